/*
 * Turns a book into its bytes in the search index: its own fields become one folded line at the
 * end of a growing buffer, while values that many books share go into SharedValues once and are
 * named by their place. Equal values must arrive as equal bytes, so they are folded by
 * folded_fields() before place_of() looks them up or adds them. The numbered columns read here
 * follow the select list of books_statement(), so both change together.
 */
#include "catalogue/search_index_books.h"

#include "catalogue/cards.h"
#include "catalogue/isbn.h"
#include "catalogue/query.h"
#include "platform/text_folding.h"

#include <QHashFunctions>
#include <algorithm>
#include <utility>

namespace {

// The ISBN's characters alone, and its ISBN-13 form when it differs: each way a user may look for it.
QString isbn_forms(const QString& isbn)
{
    if (isbn.isEmpty())
        return {};
    const QString characters = isbn_characters(isbn);
    const QString isbn13 = isbn13_form(characters);
    return isbn13 == characters ? characters : characters + u' ' + isbn13;
}

// Storing and finding must hash alike: otherwise find() would start at another slot, miss a value
// already there, and place_of() would add it twice.
size_t hash_of(QByteArrayView value) { return qHash(value, 0); }

} // namespace

SharedValues SharedValues::of(const SearchIndex& index)
{
    SharedValues values;
    values.texts = index.shared_texts;
    values.starts = index.shared_starts;
    values.hashed = false;
    return values;
}

int SharedValues::place_of(QByteArrayView value)
{
    const int found = find(value);
    if (found >= 0)
        return found;
    texts += value;
    texts += '\n'; // no word spans two values
    // The end of this value is the start of the next, and it raises count(): put_in_table() below
    // relies on both.
    starts.push_back(int(texts.size()));
    const int place = count() - 1;
    if (hashed)
        put_in_table(place);
    return place;
}

QByteArrayView SharedValues::value(int place) const
{
    return QByteArrayView(texts).sliced(starts[size_t(place)], starts[size_t(place) + 1] - starts[size_t(place)] - 1);
}

void SharedValues::make_table()
{
    size_t size = 64;
    while (size < size_t(count()) * 2)
        size *= 2;
    table.assign(size, 0);
    for (int place = 0; place < count(); ++place)
        put_in_table(place);
}

void SharedValues::put_in_table(int place)
{
    // The new value is already counted: with 64 slots the 32nd value still fits, the 33rd gives 66
    // > 64 and the table grows to 128. Staying at most half full leaves empty slots, which end the
    // probing here and in find().
    if (size_t(count()) * 2 > table.size()) {
        make_table(); // puts every value, this one with them
        return;
    }
    const size_t mask = table.size() - 1;
    size_t slot = hash_of(value(place)) & mask;
    while (table[slot] != 0)
        slot = (slot + 1) & mask;
    table[slot] = place + 1;
}

int SharedValues::find(QByteArrayView value)
{
    // The first 64 lookups scan the texts; the 65th builds the table from all the values,
    // including those added meanwhile.
    if (!hashed && ++sought > 64) {
        hashed = true;
        make_table();
    }
    if (hashed) {
        if (table.empty())
            return -1;
        const size_t mask = table.size() - 1;
        for (size_t slot = hash_of(value) & mask; table[slot] != 0; slot = (slot + 1) & mask)
            if (this->value(table[slot] - 1) == value)
                return table[slot] - 1;
        return -1;
    }
    // A value is the bytes between two line breaks, or before the first.
    const QByteArray line = value.toByteArray() + '\n';
    if (texts.startsWith(line))
        return 0;
    const qsizetype at = texts.indexOf('\n' + line);
    // `at` is the line break before the value, so at + 1 is its start. With "ab\ncde\n" and starts
    // 0, 3, 7, "cde" is found at 2; the first start beyond 3 is at position 2, so the place is 1.
    return at < 0 ? -1 : int(std::upper_bound(starts.begin(), starts.end(), int(at + 1)) - starts.begin()) - 1;
}

QByteArray folded_fields(std::initializer_list<QString> fields)
{
    QByteArray joined;
    bool first = true;
    for (const QString& field : fields) {
        // An empty field keeps its separator, so a name without a first name differs from a first
        // name without a name.
        if (!std::exchange(first, false))
            joined += '\x1f';
        append_folded_utf8(joined, field);
    }
    // A line break ends a value among the shared ones: one inside a name is a space there.
    return joined.replace('\n', ' ');
}

QByteArray filing_value(const QString& type, const QString& language, const QString& category, const QString& sub_category,
                        const QString& place)
{
    return folded_fields({type, language, category, sub_category, place});
}

QByteArray filing_value(const QSqlQuery& q)
{
    return filing_value(q.value(5).toString(), q.value(6).toString(), q.value(12).toString(), q.value(13).toString(), q.value(14).toString());
}

int append_book_text(QByteArray& texts, const QSqlQuery& q, const QString& title, std::pair<qint64, qint64> reference)
{
    return append_book_text(texts, {title, q.value(17).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4).toString()},
                            reference);
}

int append_book_text(QByteArray& texts, const BookTexts& book, std::pair<qint64, qint64> reference)
{
    const QString fields[] = {book.title,
                              book.borrower, // who has it now
                              isbn_forms(book.isbn),
                              book_reference(reference.first, reference.second),
                              book.resume,
                              book.note};
    const qsizetype count = qsizetype(std::size(fields));
    // Room for the longest folding of them all, made once, then cut to what was written.
    qsizetype room = count;
    // A UTF-16 unit takes at most three bytes in UTF-8; `count` already holds one byte for the
    // mark after each field.
    for (const QString& field : fields)
        room += field.size() * 3;
    const qsizetype start = texts.size();
    // At least doubling keeps a long run of books from copying the whole buffer for each one.
    if (texts.capacity() < start + room)
        texts.reserve(std::max(texts.capacity() * 2, start + room));
    texts.resize(start + room);
    char* const begin = texts.data() + start;
    char* put = begin;
    for (qsizetype f = 0; f < count; ++f) {
        put = put_folded_utf8(put, fields[f]);
        *put++ = f + 1 < count ? '\x1f' : '\n'; // no word spans two fields
    }
    texts.resize(start + (put - begin));
    return int(put - begin);
}

QString books_statement(int version, const QString& where)
{
    // Either choice for %1 must fill columns 17 and 18, or the ids after them would shift. `where`
    // is added after arg(), so a % in it stays as written.
    return QStringLiteral("SELECT livres.id, livres.titre, livres.isbn, livres.resume, livres.note, suite.type, suite.langue, "
                          "auteur.nom, auteur.prenom, co.nom, co.prenom, editeur.nomediteur, categories.nomcate, souscategorie.nomsouscat, "
                          "rangement.nom, suite.souscategorie, suite.classement, %1, livres.auteur, suite.coauteur, livres.edition ")
               .arg(QLatin1String(version >= 2 ? open_loan_columns : "NULL, NULL"))
        + QLatin1String(books_with_their_names) + where;
}

bool title_before(const QString& title_a, qint64 id_a, const QString& title_b, qint64 id_b)
{
    // Must agree with the sort of the whole read, which compares UTF-8 titles in this same UTF-16
    // order; the id settles equal titles.
    const int order = QString::compare(title_a, title_b);
    return order != 0 ? order < 0 : id_a < id_b;
}
