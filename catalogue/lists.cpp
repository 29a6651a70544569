#include "catalogue/lists.h"

#include "catalogue/base.h"
#include "catalogue/query.h"
#include "platform/text_folding.h"

#include <numeric>

namespace {

qint64 count_of(const char* table)
{
    return single_value(QStringLiteral("Select count(*) from ") + QLatin1String(table)).toLongLong();
}

} // namespace

namespace {

// A list in the order a French reader expects (case and accents aside, then the text itself),
// with each row's folded text for the filters. Kept until the base changes.
struct FrenchList {
    IdRows rows;
    // Every row's folded text in UTF-8, one after the other: one block for all, no string each.
    QByteArray keys;
    std::vector<int> key_starts; // where each row's key starts, and the end of the last
    QString state;

    QByteArrayView key(size_t row) const
    {
        return QByteArrayView(keys.constData() + key_starts[row], key_starts[row + 1] - key_starts[row]);
    }
};

// The folded texts of `texts`, one after the other, and where each starts.
void fold_all(const TextColumn& texts, QByteArray& keys, std::vector<int>& starts)
{
    qsizetype room = 0;
    for (qsizetype row = 0; row < texts.size(); ++row)
        room += texts.utf8_at(row).size() * 3; // no fewer UTF-8 bytes than UTF-16 units, each folded into three at most
    keys.resize(room);
    starts.reserve(size_t(texts.size()) + 1);
    char* const begin = keys.data();
    char* put = begin;
    for (qsizetype row = 0; row < texts.size(); ++row) {
        starts.push_back(int(put - begin));
        put = put_folded_utf8(put, texts.at(row));
    }
    starts.push_back(int(put - begin));
    keys.resize(put - begin);
    keys.squeeze();
}

const FrenchList& french_list(FrenchList& cache, const char* statement, int text_column, int second_column = -1)
{
    const ReadsWithoutIndexes first_columns;
    const QString state = base_state_key();
    if (!state.isEmpty() && state == cache.state)
        return cache;
    IdRows read = read_id_rows(QString::fromLatin1(statement), {}, text_column, second_column);
    FrenchList unsorted;
    fold_all(read.texts, unsorted.keys, unsorted.key_starts);
    const qsizetype n = read.texts.size();
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // UTF-8 bytes compare in the order of the characters.
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (const int by_key = unsorted.key(size_t(a)).compare(unsorted.key(size_t(b))))
            return by_key < 0;
        if (const int by_text = QString::compare(read.texts.at(a), read.texts.at(b))) // the same but for case and accents: rare
            return by_text < 0;
        return read.ids[size_t(a)] < read.ids[size_t(b)];
    });
    cache = FrenchList{};
    cache.rows.ids.reserve(size_t(n));
    cache.rows.texts.reserve(n);
    cache.keys.reserve(unsorted.keys.size());
    cache.key_starts.reserve(size_t(n) + 1);
    for (const qsizetype i : order) {
        cache.rows.ids.push_back(read.ids[size_t(i)]);
        cache.rows.texts.append_utf8(read.texts.utf8_at(i));
        cache.key_starts.push_back(int(cache.keys.size()));
        cache.keys.append(unsorted.key(size_t(i)));
    }
    cache.key_starts.push_back(int(cache.keys.size()));
    cache.state = state;
    return cache;
}

// The end of the UTF-8 character that starts at `at`.
qsizetype after_character(QByteArrayView text, qsizetype at)
{
    do
        ++at;
    while (at < text.size() && (uchar(text[at]) & 0xC0) == 0x80);
    return at;
}

// SQL's LIKE with a '%' after the pattern: '%' stands for any text, '_' for any one character.
// Greedy with one point to come back to: no pattern makes it slow, however long the text.
// Text and pattern in UTF-8: '_' takes a whole character, a come-back starts on one.
bool like_prefix(QByteArrayView text, QByteArrayView pattern_start)
{
    const QByteArray pattern = pattern_start.toByteArray() + '%';
    qsizetype t = 0, p = 0, star = -1, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern.at(p) == '_') {
            t = after_character(text, t);
            ++p;
        } else if (p < pattern.size() && pattern.at(p) == text.at(t)) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern.at(p) == '%') {
            star = p++;
            mark = t;
        } else if (star >= 0) {
            p = star + 1;
            t = mark = after_character(text, mark);
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == '%')
        ++p;
    return p == pattern.size();
}

// The rows whose text starts with `prefix`, case and accents aside: "ed" finds "Éditions".
// As in the lists' first version, '%' and '_' typed there are wildcards.
IdRows with_prefix(const FrenchList& list, const QString& prefix)
{
    QByteArray wanted;
    append_folded_utf8(wanted, prefix);
    if (wanted.isEmpty())
        return list.rows;
    const bool plain = !wanted.contains('%') && !wanted.contains('_');
    IdRows rows;
    for (size_t i = 0; i < list.rows.ids.size(); ++i)
        if (plain ? list.key(i).startsWith(wanted) : like_prefix(list.key(i), wanted)) {
            rows.ids.push_back(list.rows.ids[i]);
            rows.texts.append_utf8(list.rows.texts.utf8_at(qsizetype(i)));
        }
    return rows;
}

FrenchList books_cache, authors_cache, publishers_cache, places_cache;

const FrenchList& books() { return french_list(books_cache, "SELECT id, titre FROM livres", 1); }
const FrenchList& authors() { return french_list(authors_cache, "SELECT id, nom, prenom FROM auteur", 1, 2); }
const FrenchList& publishers() { return french_list(publishers_cache, "SELECT id, nomediteur FROM editeur", 1); }

} // namespace

IdRows book_rows() { return books().rows; }
IdRows books_with_title_prefix(const QString& prefix) { return with_prefix(books(), prefix); }
IdRows author_rows() { return authors().rows; }
IdRows authors_with_name_prefix(const QString& prefix) { return with_prefix(authors(), prefix); }
IdRows publisher_rows() { return publishers().rows; }
IdRows publishers_with_name_prefix(const QString& prefix) { return with_prefix(publishers(), prefix); }
IdRows place_rows() { return french_list(places_cache, "SELECT id, nom FROM rangement", 1).rows; }

std::vector<CategoryNode> category_tree()
{
    const ReadsWithoutIndexes small_tables;
    std::vector<CategoryNode> nodes;
    QSqlQuery query;
    if (run_query(query, QStringLiteral("SELECT idc, nomcate FROM categories ORDER BY idc")))
        while (query.next())
            nodes.push_back({query.value(0).toLongLong(), query.value(0).toString() + QStringLiteral(": ") + query.value(1).toString(), {}});
    query.finish();

    QSqlQuery sub_query;
    if (!run_query(sub_query,
                   QStringLiteral("SELECT idsc, refdanscat, nomsouscat FROM souscategorie WHERE refmere=? ORDER BY refdanscat"),
                   {qint64(0)}))
        return nodes;
    for (CategoryNode& node : nodes) {
        sub_query.bindValue(0, node.idc);
        if (sub_query.exec())
            while (sub_query.next())
                node.sub_categories.emplace_back(sub_query.value(0).toLongLong(),
                                                 sub_query.value(1).toString() + QStringLiteral(": ") + sub_query.value(2).toString());
    }
    return nodes;
}

IdRows sub_category_rows(qint64 idc)
{
    const ReadsWithoutIndexes small_table;
    IdRows rows;
    QSqlQuery query;
    if (!run_query(query, QStringLiteral("SELECT idsc, nomsouscat, refdanscat FROM souscategorie WHERE refmere=? ORDER BY refdanscat"),
                   {idc}))
        return rows;
    while (query.next()) {
        rows.ids.push_back(query.value(0).toLongLong());
        rows.texts.append(query.value(2).toString() + QStringLiteral(": ") + query.value(1).toString());
    }
    return rows;
}

Counters catalogue_counters()
{
    const ReadsWithoutIndexes counts;
    return {count_of("livres"), count_of("auteur"), count_of("editeur"), count_of("categories")};
}
