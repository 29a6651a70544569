#include "catalogue/search_index_books.h"

#include "catalogue/query.h"

#include <QHash>
#include <QSqlError>
#include <algorithm>
#include <numeric>

// A whole read writes each book straight into the index's arrays, in the order of the ids, then
// puts the rows in title order: no record, no string of its own for each book on the way. The
// names of people and publishers are read once, apart, and each kept as its places: 100,000 books
// joined to 30,000 authors read the same pages again and again through SQLite's small cache.

namespace {

char32_t code_point_at(QByteArrayView text, qsizetype at)
{
    const uchar lead = uchar(text[at]);
    const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    char32_t point = length == 1 ? lead : lead & (0x7fu >> length);
    for (qsizetype next = at + 1; next < at + length && next < text.size(); ++next)
        point = (point << 6) | (uchar(text[next]) & 0x3fu);
    return point;
}

// QString::compare's order on UTF-8: by code point, except that one beyond the first 65,536 goes
// where its first UTF-16 unit, a surrogate, puts it.
int compare_as_utf16(QByteArrayView a, QByteArrayView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype at = 0;
    while (at < common && a[at] == b[at])
        ++at;
    if (at == common)
        return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
    while (at > 0 && (uchar(a[at]) & 0xc0u) == 0x80u) // back to the first byte of the character
        --at;
    const auto first_unit = [](char32_t point) { return point < 0x10000 ? point : 0xd800 + ((point - 0x10000) >> 10); };
    const char32_t x = code_point_at(a, at);
    const char32_t y = code_point_at(b, at);
    if (first_unit(x) != first_unit(y))
        return first_unit(x) < first_unit(y) ? -1 : 1;
    return x < y ? -1 : 1;
}

struct Person {
    int shared = 0; // "nom prénom" folded, among the shared values
    int author = 0; // "Nom Prénom" as shown, among the index's authors
};

struct WholeRead {
    SearchIndex index; // its rows in the order read until put in title order
    SharedValues shared;
    QHash<qint64, Person> people;
    QHash<qint64, int> publishers; // the name's place among the shared values
    Person nobody;                 // a missing person: no name
    int no_publisher = 0;

    int add_author(const QString& name)
    {
        index.author_texts += name.toUtf8();
        index.author_starts.push_back(int(index.author_texts.size()));
        return int(index.author_starts.size()) - 2;
    }
    // A missing row reads as NULL, as a join would give it.
    const Person& person(const QVariant& id) const
    {
        const auto found = id.isNull() ? people.cend() : people.constFind(id.toLongLong());
        return found == people.cend() ? nobody : *found;
    }
    int publisher(const QVariant& id) const { return id.isNull() ? no_publisher : publishers.value(id.toLongLong(), no_publisher); }
};

// The names of every person and publisher. False when a statement failed.
bool read_names(WholeRead& read)
{
    read.nobody = {read.shared.place_of(folded_fields({QString(), QString()})), read.add_author(QString())};
    read.no_publisher = read.shared.place_of(folded_fields({QString()}));
    QSqlQuery q;
    if (!run_query(q, QStringLiteral("SELECT id, nom, prenom FROM auteur")))
        return false;
    while (q.next()) {
        const QString nom = q.value(1).toString();
        const QString prenom = q.value(2).toString();
        read.people.insert(q.value(0).toLongLong(), {read.shared.place_of(folded_fields({nom, prenom})),
                                                     read.add_author(prenom.isEmpty() ? nom : nom + u' ' + prenom)});
    }
    if (q.lastError().isValid() || !run_query(q, QStringLiteral("SELECT id, nomediteur FROM editeur")))
        return false;
    while (q.next())
        read.publishers.insert(q.value(0).toLongLong(), read.shared.place_of(folded_fields({q.value(1).toString()})));
    return !q.lastError().isValid();
}

// A row of books_statement(…, names apart) after the last row.
void read_whole_book(const QSqlQuery& q, WholeRead& read)
{
    SearchIndex& index = read.index;
    const QString title = q.value(1).toString();
    const std::pair<qint64, qint64> reference{q.value(15).toLongLong(), q.value(16).toLongLong()};
    const Person& author = read.person(q.value(19));
    index.ids.push_back(q.value(0).toLongLong());
    index.title_texts += title.toUtf8();
    index.title_starts.push_back(int(index.title_texts.size()));
    index.author_of_row.push_back(author.author);
    index.references.push_back(reference);
    index.starts.push_back(int(index.texts.size()));
    append_book_text(index.texts, q, title, reference);
    index.shared_of_text.push_back({author.shared, read.person(q.value(20)).shared, read.publisher(q.value(21)),
                                    read.shared.place_of(filing_value(q))});
}

// new[row] = old[order[row]], in place: one cycle of the permutation after the other.
template <typename T>
void take_in_order(std::vector<T>& values, const std::vector<int>& order)
{
    std::vector<bool> placed(order.size());
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start])
            continue;
        T first = std::move(values[start]);
        for (size_t row = start;;) {
            placed[row] = true;
            const size_t from = size_t(order[row]);
            if (from == start) {
                values[row] = std::move(first);
                break;
            }
            values[row] = std::move(values[from]);
            row = from;
        }
    }
}

// The rows put in title order; the texts stay where they were read, each naming its row.
void put_in_title_order(SearchIndex& index)
{
    const auto title = [&index](size_t row) {
        return QByteArrayView(index.title_texts).sliced(index.title_starts[row], index.title_starts[row + 1] - index.title_starts[row]);
    };
    std::vector<int> order(index.ids.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int by_title = compare_as_utf16(title(size_t(a)), title(size_t(b)));
        return by_title != 0 ? by_title < 0 : index.ids[size_t(a)] < index.ids[size_t(b)];
    });
    QByteArray titles;
    titles.reserve(index.title_texts.size());
    std::vector<int> title_starts;
    title_starts.reserve(order.size() + 1);
    title_starts.push_back(0);
    index.row_of_text.resize(order.size());
    for (size_t row = 0; row < order.size(); ++row) {
        titles += title(size_t(order[row]));
        title_starts.push_back(int(titles.size()));
        index.row_of_text[size_t(order[row])] = int(row);
    }
    index.title_texts = std::move(titles);
    index.title_starts = std::move(title_starts);
    take_in_order(index.ids, order);
    take_in_order(index.author_of_row, order);
    take_in_order(index.references, order);
}

} // namespace

SearchIndex read_whole_index(int version, const WorkProgress* progress, bool& whole)
{
    WholeRead read;
    SearchIndex& index = read.index;
    // Room for every book at once: no copy of them all each time an array grows.
    const qint64 books = std::max<qint64>(0, single_value(QStringLiteral("SELECT count(*) FROM livres")).toLongLong());
    const size_t room = size_t(books);
    index.ids.reserve(room);
    index.title_starts.reserve(room + 1);
    index.title_starts.push_back(0);
    index.author_of_row.reserve(room);
    index.references.reserve(room);
    index.starts.reserve(room + 1);
    index.shared_of_text.reserve(room);
    bool stopped = false;
    whole = read_names(read)
        && read_books_in_chunks(books_statement(version, QStringLiteral(" WHERE livres.id > ? ORDER BY livres.id LIMIT ?"), true),
                                [&](const QSqlQuery& q) {
                                    read_whole_book(q, read);
                                    stopped = progress && !(*progress)(qint64(index.ids.size()), books);
                                    return !stopped;
                                })
        && !stopped;
    index.starts.push_back(int(index.texts.size()));
    index.texts.squeeze(); // the room made ahead while reading
    read.people = {};
    read.publishers = {};
    put_in_title_order(index);
    index.author_texts.squeeze();
    index.shared_texts = std::move(read.shared.texts);
    index.shared_starts = std::move(read.shared.starts);
    return std::move(read.index);
}
