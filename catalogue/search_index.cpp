#include "catalogue/search_index.h"

#include "catalogue/base.h"
#include "catalogue/cards.h"
#include "catalogue/isbn.h"
#include "catalogue/kept_search_index.h"
#include "catalogue/query.h"
#include "platform/background.h"
#include "platform/text_folding.h"

#include <QSqlError>
#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>

namespace {

SearchIndex cached;

// The ISBN's characters alone, and its ISBN-13 form when it differs: each way a user may look for it.
QString isbn_forms(const QString& isbn)
{
    if (isbn.isEmpty())
        return {};
    const QString characters = isbn_characters(isbn);
    const QString isbn13 = isbn13_form(characters);
    return isbn13 == characters ? characters : characters + u' ' + isbn13;
}

using SharedFields = std::array<int, 4>; // author, co-author, publisher, filing

// The values many books share, each kept once: the texts with their starts, as in the index,
// and each value's place by its bytes.
struct SharedValues {
    QByteArray texts;
    std::vector<int> starts{0};
    QHash<QByteArray, int> places; // every value's, once `hashed`
    bool hashed = true;
    int sought = 0; // values looked for without the hash

    // The place of a folded value, added when new.
    int place_of(const QByteArray& value)
    {
        const int found = find(value);
        if (found >= 0)
            return found;
        texts += value;
        texts += '\n'; // no word spans two values
        starts.push_back(int(texts.size()));
        const int place = int(starts.size()) - 2;
        if (hashed)
            places.insert(value, place);
        return place;
    }
    QByteArrayView value(int place) const
    {
        return QByteArrayView(texts).sliced(starts[size_t(place)], starts[size_t(place) + 1] - starts[size_t(place)] - 1);
    }
    // The index's own, taken over. A few books read again (a save) look their values up in the
    // texts themselves; more make the table of places first.
    static SharedValues of(const SearchIndex& index) { return {index.shared_texts, index.shared_starts, {}, false, 0}; }

private:
    int find(const QByteArray& value)
    {
        if (!hashed && ++sought > 64) {
            for (int place = 0; place + 1 < int(starts.size()); ++place)
                places.insert(value_bytes(place), place);
            hashed = true;
        }
        if (hashed) {
            const auto found = places.constFind(value);
            return found == places.cend() ? -1 : *found;
        }
        // A value is the bytes between two line breaks, or before the first.
        if (texts.startsWith(value + '\n'))
            return 0;
        const qsizetype at = texts.indexOf('\n' + value + '\n');
        return at < 0 ? -1 : int(std::upper_bound(starts.begin(), starts.end(), int(at + 1)) - starts.begin()) - 1;
    }
    QByteArray value_bytes(int place) const { return value(place).toByteArray(); }
};

// Folded fields joined by a separator no word crosses.
QByteArray folded_fields(std::initializer_list<QString> fields)
{
    QByteArray joined;
    bool first = true;
    for (const QString& field : fields) {
        if (!std::exchange(first, false))
            joined += '\x1f';
        append_folded_utf8(joined, field);
    }
    // A line break ends a value among the shared ones: one inside a name is a space there.
    return joined.replace('\n', ' ');
}

// A book's shared values, read among `read`, placed among `values`.
SharedFields placed(const SharedFields& fields, const SharedValues& read, SharedValues& values)
{
    SharedFields places{};
    for (size_t i = 0; i < fields.size(); ++i)
        places[i] = values.place_of(read.value(fields[i]).toByteArray());
    return places;
}

// A book as read, its folded text a slice of the texts read with it.
struct Book {
    qint64 id;
    QString title;
    qint64 author;
    std::pair<qint64, qint64> reference;
    int start, length;
    SharedFields shared; // places in the shared values read with it
};
struct ReadBooks {
    std::vector<Book> books;
    SharedValues shared;
    QByteArray texts;                // one buffer for all: no allocation for each book
    // One text for all the books of an author: by id, in a table while ids are small, as they are.
    std::vector<QString> authors;
    QHash<qint64, QString> other_authors;
    // A whole read takes the names of people and publishers from here, read once, instead of
    // joining them to each book: 100,000 books joined to 30,000 authors read the same pages again
    // and again through SQLite's small cache (400 MB asked of the system for a 56 MB base).
    bool names_apart = false;
    QHash<qint64, std::pair<QString, QString>> people; // nom, prénom
    QHash<qint64, QString> publishers;
    QString& author(qint64 id)
    {
        if (id >= 0 && id < qint64(authors.size()))
            return authors[size_t(id)];
        if (id >= 0 && id < 4 * qint64(books.capacity()) + 1024) {
            authors.resize(size_t(id) + 1 + authors.size() / 2);
            return authors[size_t(id)];
        }
        return other_authors[id];
    }
    QString author_name(qint64 id) const
    {
        return id >= 0 && id < qint64(authors.size()) ? authors[size_t(id)] : other_authors.value(id);
    }
};

const char* find_in(const char* from, const char* to, const QByteArray& word)
{
    const std::string_view text(from, size_t(to - from));
    const size_t at = text.find(std::string_view(word.constData(), size_t(word.size())));
    return at == std::string_view::npos ? nullptr : from + at;
}

} // namespace

namespace {

// Every book with its names, optionally only some (`where` with its values). `names_apart`:
// the columns of the people's and the publisher's names are left empty, their ids given last.
QString books_statement(int version, const QString& where, bool names_apart = false)
{
    const QString columns = QStringLiteral(
               "SELECT livres.id, livres.titre, livres.isbn, livres.resume, livres.note, suite.type, suite.langue, "
               "%1, categories.nomcate, souscategorie.nomsouscat, "
               "rangement.nom, suite.souscategorie, suite.classement, %2, livres.auteur, suite.coauteur, livres.edition ")
        .arg(QLatin1String(names_apart ? "NULL, NULL, NULL, NULL, NULL" : "auteur.nom, auteur.prenom, co.nom, co.prenom, editeur.nomediteur"),
             QLatin1String(version >= 2 ? open_loan_columns : "NULL, NULL"));
    if (!names_apart)
        return columns + QLatin1String(books_with_their_names) + where;
    return columns
        + QStringLiteral("FROM livres INNER JOIN livres AS suite INDEXED BY folian_livres_suite ON suite.id = livres.id "
                         "LEFT JOIN categories ON categories.idc = suite.categorie "
                         "LEFT JOIN souscategorie ON souscategorie.idsc = suite.souscategorie "
                         "LEFT JOIN rangement ON rangement.id = suite.rangement")
        + where;
}

// The names of every person and publisher, for a whole read. False when a statement failed.
bool read_names(ReadBooks& read)
{
    read.names_apart = true;
    QSqlQuery q;
    if (!run_query(q, QStringLiteral("SELECT id, nom, prenom FROM auteur")))
        return false;
    while (q.next())
        read.people.insert(q.value(0).toLongLong(), {q.value(1).toString(), q.value(2).toString()});
    if (q.lastError().isValid() || !run_query(q, QStringLiteral("SELECT id, nomediteur FROM editeur")))
        return false;
    while (q.next())
        read.publishers.insert(q.value(0).toLongLong(), q.value(1).toString());
    return !q.lastError().isValid();
}

// Columns 7 to 11: the author's and co-author's names, the publisher's.
std::array<QString, 5> names_of(const QSqlQuery& q, const ReadBooks& read)
{
    if (!read.names_apart)
        return {q.value(7).toString(), q.value(8).toString(), q.value(9).toString(), q.value(10).toString(), q.value(11).toString()};
    // A missing row reads as NULL, as the join gave it.
    const auto person = [&read](const QVariant& id) {
        const auto found = read.people.constFind(id.toLongLong());
        return id.isNull() || found == read.people.cend() ? std::pair<QString, QString>{} : *found;
    };
    const auto [nom, prenom] = person(q.value(19));
    const auto [co_nom, co_prenom] = person(q.value(20));
    const QVariant publisher = q.value(21);
    return {nom, prenom, co_nom, co_prenom, publisher.isNull() ? QString() : read.publishers.value(publisher.toLongLong())};
}

void read_book(const QSqlQuery& q, ReadBooks& read)
{
    Book book;
    book.id = q.value(0).toLongLong();
    book.title = q.value(1).toString();
    const std::array<QString, 5> names = names_of(q, read);
    book.author = q.value(19).toLongLong();
    QString& author = read.author(book.author);
    if (author.isNull()) {
        const QString& prenom = names[1];
        author = prenom.isEmpty() ? names[0] : names[0] + u' ' + prenom;
        if (author.isNull())
            author = QLatin1String(""); // known, with no name
    }
    book.reference = {q.value(15).toLongLong(), q.value(16).toLongLong()};
    // What many books share is kept once; the book names its values.
    book.shared = {read.shared.place_of(folded_fields({names[0], names[1]})), read.shared.place_of(folded_fields({names[2], names[3]})),
                   read.shared.place_of(folded_fields({names[4]})),
                   read.shared.place_of(folded_fields({q.value(5).toString(), q.value(6).toString(), q.value(12).toString(),
                                                       q.value(13).toString(), q.value(14).toString()}))};
    // The short fields first: a word found there spares the scan of the résumé and the notes.
    QString fields[6];
    int count = 0;
    fields[count++] = book.title;
    fields[count++] = q.value(17).toString(); // who has it now
    fields[count++] = isbn_forms(q.value(2).toString());
    fields[count++] = book_reference(book.reference.first, book.reference.second);
    fields[count++] = q.value(3).toString();
    fields[count++] = q.value(4).toString();
    // Room for the longest folding of them all, made once, then cut to what was written.
    QByteArray& texts = read.texts;
    qsizetype room = count;
    for (int f = 0; f < count; ++f)
        room += fields[f].size() * 3;
    book.start = int(texts.size());
    if (texts.capacity() < book.start + room)
        texts.reserve(std::max(texts.capacity() * 2, book.start + room));
    texts.resize(book.start + room);
    char* const begin = texts.data() + book.start;
    char* put = begin;
    for (int f = 0; f < count; ++f) {
        put = put_folded_utf8(put, fields[f]);
        *put++ = f + 1 < count ? '\x1f' : '\n'; // no word spans two fields
    }
    book.length = int(put - begin);
    texts.resize(book.start + book.length);
    read.books.push_back(std::move(book));
}

bool before(const QString& title_a, qint64 id_a, const QString& title_b, qint64 id_b)
{
    const int order = QString::compare(title_a, title_b);
    return order != 0 ? order < 0 : id_a < id_b;
}

// The first twelve UTF-16 units of a title as three numbers, a missing one as 0: prefixes that
// differ are in the order of their titles.
using TitlePrefix = std::array<quint64, 3>;
TitlePrefix title_prefix(const QString& title)
{
    TitlePrefix parts{};
    for (qsizetype i = 0; i < 12; ++i)
        parts[size_t(i / 4)] = (parts[size_t(i / 4)] << 16) | (i < title.size() ? title.at(i).unicode() : 0u);
    return parts;
}

// Adds a book after the last row, its text after the last text.
void append(SearchIndex& index, qint64 id, QByteArrayView title, int author, std::pair<qint64, qint64> reference,
            const char* text, qsizetype length, const SharedFields& shared)
{
    index.row_of_text.push_back(int(index.ids.size()));
    index.shared_of_text.push_back(shared);
    index.ids.push_back(id);
    index.starts.push_back(int(index.texts.size()));
    index.texts.append(text, length);
    index.title_texts.append(title);
    index.title_starts.push_back(int(index.title_texts.size()));
    index.author_of_row.push_back(author);
    index.references.push_back(reference);
}

QByteArrayView title_bytes(const SearchIndex& index, size_t row)
{
    return QByteArrayView(index.title_texts).sliced(index.title_starts[row], index.title_starts[row + 1] - index.title_starts[row]);
}

int author_count(const SearchIndex& index) { return int(index.author_starts.size()) - 1; }

QByteArray author_bytes(const SearchIndex& index, int author)
{
    const int start = index.author_starts[size_t(author)];
    return QByteArray(index.author_texts.constData() + start, index.author_starts[size_t(author) + 1] - start);
}

int add_author(SearchIndex& index, const QString& name)
{
    index.author_texts += name.toUtf8();
    index.author_starts.push_back(int(index.author_texts.size()));
    return author_count(index) - 1;
}

// The place of `name` in the index's authors, added when new; `known` is filled at the first call.
int author_slot(SearchIndex& index, const QString& name, QHash<QByteArray, int>& known)
{
    if (known.isEmpty())
        for (int i = 0; i < author_count(index); ++i)
            known.insert(author_bytes(index, i), i);
    const QByteArray bytes = name.toUtf8();
    const auto found = known.constFind(bytes);
    if (found != known.cend())
        return *found;
    const int added = add_author(index, name);
    known.insert(bytes, added);
    return added;
}

void sort_by_title(std::vector<Book>& books)
{
    std::sort(books.begin(), books.end(), [](const Book& a, const Book& b) { return before(a.title, a.id, b.title, b.id); });
}

// The texts stay where they were read; only the names are put in title order.
SearchIndex index_of(ReadBooks read)
{
    // What served the reading alone is let go before the index is made beside the books.
    read.shared.places = {};
    read.people = {};
    read.publishers = {};
    std::vector<Book>& books = read.books;
    std::vector<int> order(books.size());
    std::vector<TitlePrefix> prefixes(books.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = int(i);
        prefixes[i] = title_prefix(books[i].title);
    }
    // Most titles differ in their first letters: numbers compared, not strings.
    std::sort(order.begin(), order.end(), [&books, &prefixes](int a, int b) {
        const TitlePrefix& pa = prefixes[size_t(a)];
        const TitlePrefix& pb = prefixes[size_t(b)];
        if (pa != pb)
            return pa < pb;
        return before(books[size_t(a)].title, books[size_t(a)].id, books[size_t(b)].title, books[size_t(b)].id);
    });
    SearchIndex index;
    index.ids.reserve(books.size());
    index.title_starts.reserve(books.size() + 1);
    index.title_starts.push_back(0);
    index.author_of_row.reserve(books.size());
    index.references.reserve(books.size());
    index.row_of_text.resize(books.size());
    QHash<qint64, int> author_slots;
    for (size_t row = 0; row < order.size(); ++row) {
        Book& b = books[size_t(order[row])];
        index.ids.push_back(b.id);
        index.title_texts += b.title.toUtf8();
        index.title_starts.push_back(int(index.title_texts.size()));
        b.title = QString();
        auto slot = author_slots.find(b.author);
        if (slot == author_slots.end())
            slot = author_slots.insert(b.author, add_author(index, read.author_name(b.author)));
        index.author_of_row.push_back(*slot);
        index.references.push_back(b.reference);
        index.row_of_text[size_t(order[row])] = int(row);
    }
    index.title_texts.squeeze();
    index.author_texts.squeeze();
    index.starts.reserve(books.size() + 1);
    index.shared_of_text.reserve(books.size());
    for (const Book& b : books) {
        index.starts.push_back(b.start);
        index.shared_of_text.push_back(b.shared);
    }
    index.starts.push_back(int(read.texts.size()));
    read.texts.squeeze(); // the room made ahead while reading
    index.texts = std::move(read.texts);
    index.shared_texts = std::move(read.shared.texts);
    index.shared_starts = std::move(read.shared.starts);
    return index;
}

// Where the text of one row is.
size_t text_of_row(const SearchIndex& index, int row)
{
    return size_t(std::find(index.row_of_text.begin(), index.row_of_text.end(), row) - index.row_of_text.begin());
}

// Where each row's text is: the inverse of row_of_text.
std::vector<int> text_of_rows(const SearchIndex& index)
{
    std::vector<int> texts(index.row_of_text.size());
    for (size_t text = 0; text < texts.size(); ++text)
        texts[size_t(index.row_of_text[text])] = int(text);
    return texts;
}

// `progress`, when given, is told how many books are read and may end the reading early (the
// index is then of no use). The index is stamped
// with the base's `state` only when every book was read: one read in part (the base held by another
// program, a damaged page) is never taken for up to date, and is read again at the next search.
SearchIndex read_index(int version, const QString& state, const WorkProgress* progress = nullptr)
{
    ReadBooks read;
    // Room for every book at once: no copy of them all each time the list grows.
    const qint64 books = std::max<qint64>(0, single_value(QStringLiteral("SELECT count(*) FROM livres")).toLongLong());
    read.books.reserve(size_t(books));
    bool stopped = false;
    const bool whole = read_names(read)
        && read_books_in_chunks(books_statement(version, QStringLiteral(" WHERE livres.id > ? ORDER BY livres.id LIMIT ?"), true),
                                [&](const QSqlQuery& q) {
                                    read_book(q, read);
                                    stopped = progress && !(*progress)(qint64(read.books.size()), books);
                                    return !stopped;
                                });
    SearchIndex index = index_of(std::move(read));
    if (whole && !stopped)
        index.state = state;
    return index;
}

int full_reads = 0;

// Adds the ids `statement` reads, its "%rows" standing for the rowids of `rows`, bound.
void add_ids(QSet<qint64>& ids, const QString& statement, const QSet<qint64>& rows)
{
    if (rows.isEmpty())
        return;
    QStringList marks;
    QVariantList values;
    for (const qint64 row : rows) {
        marks << QStringLiteral("?");
        values << row;
    }
    QString text = statement;
    text.replace(QStringLiteral("%rows"), marks.join(u','));
    QVariantList all;
    for (int i = 0; i < statement.count(QStringLiteral("%rows")); ++i)
        all += values;
    QSqlQuery q;
    if (run_query(q, text, all))
        while (q.next())
            ids.insert(q.value(0).toLongLong());
}

// The books whose shown text the changes may have moved: changed themselves, or showing a name,
// a category or a loan that changed.
QSet<qint64> touched_books(const RowChanges& c)
{
    QSet<qint64> ids = c.books;
    add_ids(ids, QStringLiteral("SELECT id FROM livres WHERE auteur IN (SELECT id FROM auteur WHERE rowid IN (%rows)) "
                                "UNION SELECT id FROM livres WHERE coauteur IN (SELECT id FROM auteur WHERE rowid IN (%rows))"),
            c.authors);
    add_ids(ids, QStringLiteral("SELECT id FROM livres WHERE edition IN (SELECT id FROM editeur WHERE rowid IN (%rows))"), c.publishers);
    add_ids(ids, QStringLiteral("SELECT id FROM livres WHERE categorie IN (SELECT idc FROM categories WHERE rowid IN (%rows))"),
            c.categories);
    add_ids(ids, QStringLiteral("SELECT id FROM livres WHERE souscategorie IN (SELECT idsc FROM souscategorie WHERE rowid IN (%rows))"),
            c.sub_categories);
    add_ids(ids, QStringLiteral("SELECT id FROM livres WHERE rangement IN (SELECT id FROM rangement WHERE rowid IN (%rows))"), c.places);
    add_ids(ids, QStringLiteral("SELECT pretidlivre FROM pret WHERE rowid IN (%rows)"), c.loans);
    return ids;
}

// The common case of a save: a few books still there under the same title keep their row; their
// text is replaced where it stands. False (nothing changed) when a book came, went or moved.
bool replace_in_place(SearchIndex& index, const QSet<qint64>& touched, const ReadBooks& read)
{
    if (read.books.size() != size_t(touched.size()) || touched.size() > 50)
        return false;
    std::vector<size_t> rows;
    for (const Book& b : read.books) {
        const auto found = std::find(index.ids.begin(), index.ids.end(), b.id);
        if (found == index.ids.end() || title_of(index, int(found - index.ids.begin())) != b.title)
            return false;
        rows.push_back(size_t(found - index.ids.begin()));
    }
    QHash<QByteArray, int> authors_known;
    SharedValues values = SharedValues::of(index);
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t row = rows[i];
        const Book& b = read.books[i];
        const size_t text = text_of_row(index, int(row));
        index.shared_of_text[text] = placed(b.shared, read.shared, values);
        const int old_length = index.starts[text + 1] - index.starts[text];
        index.texts.replace(index.starts[text], old_length, read.texts.constData() + b.start, b.length);
        const int shift = b.length - old_length;
        if (shift != 0)
            for (size_t later = text + 1; later < index.starts.size(); ++later)
                index.starts[later] += shift;
        index.author_of_row[row] = author_slot(index, read.author_name(b.author), authors_known);
        index.references[row] = b.reference;
    }
    index.shared_texts = std::move(values.texts);
    index.shared_starts = std::move(values.starts);
    return true;
}

// The index with the touched books read again: the others are kept as they were, in order.
void patch(SearchIndex& index, const QSet<qint64>& touched)
{
    if (touched.isEmpty())
        return;
    ReadBooks read;
    const std::vector<qint64> ids(touched.begin(), touched.end());
    for (size_t from = 0; from < ids.size(); from += 500) {
        QStringList marks;
        QVariantList values;
        for (size_t i = from; i < std::min(ids.size(), from + 500); ++i) {
            marks << QStringLiteral("?");
            values << ids[i];
        }
        QSqlQuery q;
        if (run_query(q, books_statement(current_base().version, QStringLiteral(" WHERE livres.id IN (%1)").arg(marks.join(u','))), values))
            while (q.next())
                read_book(q, read);
    }
    std::vector<Book>& fresh = read.books;
    if (replace_in_place(index, touched, read))
        return;
    sort_by_title(fresh);
    // Where each new book goes among the rows, in title order: a few titles read, not all.
    std::vector<size_t> places;
    for (const Book& b : fresh) {
        size_t low = 0, high = index.ids.size();
        while (low < high) {
            const size_t middle = (low + high) / 2;
            if (before(title_of(index, int(middle)), index.ids[middle], b.title, b.id))
                low = middle + 1;
            else
                high = middle;
        }
        places.push_back(low);
    }
    // Rebuilt in title order, its texts with it.
    const std::vector<int> old_texts = text_of_rows(index);
    SearchIndex patched;
    patched.state = index.state;
    patched.author_texts = index.author_texts;
    patched.author_starts = index.author_starts;
    SharedValues values = SharedValues::of(index);
    patched.shared_of_text.reserve(index.ids.size() + fresh.size());
    QHash<QByteArray, int> authors_known;
    patched.ids.reserve(index.ids.size() + fresh.size());
    patched.row_of_text.reserve(index.ids.size() + fresh.size());
    patched.starts.reserve(index.ids.size() + fresh.size() + 1);
    patched.texts.reserve(index.texts.size() + read.texts.size());
    patched.title_starts.reserve(index.ids.size() + fresh.size() + 1);
    patched.title_starts.push_back(0);
    patched.title_texts.reserve(index.title_texts.size() + qsizetype(fresh.size()) * 64);
    const char* texts = index.texts.constData();
    size_t next_fresh = 0;
    for (size_t row = 0; row <= index.ids.size(); ++row) {
        for (; next_fresh < fresh.size() && places[next_fresh] == row; ++next_fresh) {
            const Book& b = fresh[next_fresh];
            append(patched, b.id, b.title.toUtf8(), author_slot(patched, read.author_name(b.author), authors_known), b.reference,
                   read.texts.constData() + b.start, b.length, placed(b.shared, read.shared, values));
        }
        if (row == index.ids.size())
            break;
        if (touched.contains(index.ids[row]))
            continue;
        const size_t text = size_t(old_texts[row]);
        append(patched, index.ids[row], title_bytes(index, row), index.author_of_row[row], index.references[row],
               texts + index.starts[text], index.starts[text + 1] - index.starts[text], index.shared_of_text[text]);
    }
    patched.starts.push_back(int(patched.texts.size()));
    patched.shared_texts = std::move(values.texts);
    patched.shared_starts = std::move(values.starts);
    index = std::move(patched);
}

// The read under way on the worker thread, and the index it gives.
struct Building {
    std::shared_ptr<BackgroundJob> job;
    std::shared_ptr<SearchIndex> result;
    QString opening; // the opening of the base it reads
};
Building building;
std::atomic<int> kept_loads{0};
// The base file's key for which the index is kept on disk, as far as this process knows.
QByteArray kept_key;

// Whether the index holds as many books as the base, the last one the same: a kept index is
// never taken on its key alone.
bool matches_base(const SearchIndex& index)
{
    QSqlQuery q;
    if (!run_query(q, QStringLiteral("SELECT count(*), max(id) FROM livres")) || !q.next())
        return false;
    const qint64 last = index.ids.empty() ? 0 : *std::max_element(index.ids.begin(), index.ids.end());
    return q.value(0).toLongLong() == qint64(index.ids.size()) && q.value(1).toLongLong() == last;
}

// The base file's key, read while nothing can be committed to it; empty when it cannot be read.
QByteArray locked_file_key(const QString& path)
{
    const BaseReading reading;
    return reading.busy ? QByteArray() : base_file_key(path);
}

// On the worker thread: the index kept at the last run when the base is as it was then, else every
// book read (and kept for the next start when nothing was committed meanwhile).
SearchIndex read_or_take_kept(const QString& path, int version, const QString& state, bool keep, const WorkProgress& progress)
{
    // A change after this point, by this program or another, is seen against `state` as usual.
    const QByteArray key = keep ? locked_file_key(path) : QByteArray();
    if (keep) {
        std::optional<SearchIndex> kept = kept_search_index(path, key);
        if (kept && matches_base(*kept)) {
            ++kept_loads;
            kept->state = state;
            kept->file_key = key;
            return std::move(*kept);
        }
    }
    SearchIndex index = read_index(version, state, &progress);
    if (keep && !index.state.isEmpty() && !key.isEmpty() && locked_file_key(path) == key && keep_search_index(index, path, key))
        index.file_key = key;
    return index;
}

} // namespace

SearchIndex read_search_index()
{
    return read_index(current_base().version, base_state_key());
}

void start_search_index_build()
{
    const QString state = base_state_key();
    if (building.job || state.isEmpty() || state == cached.state)
        return;
    // The base opened again as it was when its index was last up to date: no reading at all.
    if (!cached.file_key.isEmpty() && !current_base().damaged && locked_file_key(current_base().path) == cached.file_key) {
        static_cast<void>(take_row_changes());
        cached.state = state;
        return;
    }
    // What changed before this point is in the read; what changes after is followed from here.
    static_cast<void>(take_row_changes());
    ++full_reads;
    building.opening = base_opening_key();
    building.result = std::make_shared<SearchIndex>();
    // A damaged base is read as it can be, never kept.
    building.job = run_in_worker([path = current_base().path, version = current_base().version, state, keep = !current_base().damaged,
                                  result = building.result](const WorkProgress& progress) {
        const WorkerReading connection(path);
        *result = read_or_take_kept(path, version, state, keep, progress);
    });
}

void refresh_search_index_in_background()
{
    const QString state = base_state_key();
    // Another base, or a change by another program: read again, on the worker thread.
    if (!state.isEmpty() && !building.job
        && (cached.state.isEmpty() || state.section(u'|', 0, -3) != cached.state.section(u'|', 0, -3)
            || others_part_of(state) != others_part_of(cached.state)))
        start_search_index_build();
}

void finish_search_index_build()
{
    if (!building.job)
        return;
    wait_for_job(*building.job);
    const Building built = std::exchange(building, {});
    if (built.opening == base_opening_key() && !built.job->cancelled) {
        cached = std::move(*built.result);
        if (!cached.file_key.isEmpty())
            kept_key = cached.file_key;
    } else
        cached.state.clear(); // the changes taken when it began are in no index: read all again
}

void stop_search_index_build()
{
    if (building.job)
        building.job->cancelled = true;
    finish_search_index_build();
}

bool search_index_build_ended()
{
    return !building.job || building.job->finished;
}

namespace {

// Up to date already, or brought up to date by reading again the books this program touched;
// false when it must be read whole.
bool patched_to_date()
{
    const QString state = base_state_key();
    if (!state.isEmpty() && state == cached.state)
        return true;
    // Changed by this program alone since the index was read: only the books it touched are read again.
    const bool ours_only = !state.isEmpty() && !cached.state.isEmpty()
        && state.section(u'|', 0, -3) == cached.state.section(u'|', 0, -3) && others_part_of(state) == others_part_of(cached.state);
    // Rows changed but none told (SQLite deletes a whole table without telling each row): all again.
    const RowChanges changes = take_row_changes();
    cached.file_key.clear();
    if (ours_only && !changes.unknown && !changes.empty()) {
        patch(cached, touched_books(changes));
        cached.state = state;
        return true;
    }
    return false;
}

// Reads again what changed; `wait` false: a whole read starts on the worker thread instead, the
// index as it was answering meanwhile (false given back).
bool bring_up_to_date(bool wait)
{
    if (patched_to_date())
        return true;
    const QString state = base_state_key();
    // Only an index of this very opening of the base may answer meanwhile.
    const bool same_opening = !state.isEmpty() && !cached.state.isEmpty() && state.section(u'|', 0, -3) == cached.state.section(u'|', 0, -3);
    if (!wait && same_opening && !cached.ids.empty()) {
        cached.state.clear(); // what changed is in the read that starts now, not in this index
        start_search_index_build();
        return false;
    }
    // Nothing to answer with meanwhile: the index is taken as kept at the last run when it can be,
    // else read whole, and waited for.
    start_search_index_build();
    finish_search_index_build();
    if (cached.state.isEmpty() || cached.state != base_state_key()) {
        ++full_reads;
        cached = read_search_index();
    }
    return true;
}

} // namespace

const SearchIndex& current_search_index()
{
    finish_search_index_build(); // a search typed before the index is ready waits for it
    static_cast<void>(bring_up_to_date(true));
    return cached;
}

const SearchIndex& search_index_at_once(bool& fresh)
{
    if (!search_index_build_ended()) {
        fresh = false;
        return cached;
    }
    finish_search_index_build();
    fresh = bring_up_to_date(false);
    return cached;
}

int search_index_full_reads_for_tests() { return full_reads; }
int search_index_kept_loads_for_tests() { return kept_loads; }

void hold_search_index_over_reopening()
{
    stop_search_index_build();
    const CurrentBase& base = current_base();
    if (base.path.isEmpty() || base.damaged || cached.state.isEmpty())
        return;
    const BaseReading reading;
    if (!reading.busy && patched_to_date())
        cached.file_key = base_file_key(base.path);
}

void keep_search_index_for_next_start()
{
    hold_search_index_over_reopening();
    if (!cached.file_key.isEmpty() && cached.file_key != kept_key && keep_search_index(cached, current_base().path, cached.file_key))
        kept_key = cached.file_key;
}

int book_count(const SearchIndex& index) { return int(index.ids.size()); }

QString title_of(const SearchIndex& index, int row)
{
    const QByteArrayView title = title_bytes(index, size_t(row));
    return QString::fromUtf8(title.data(), title.size());
}

QString author_of(const SearchIndex& index, int row)
{
    const int author = index.author_of_row[size_t(row)];
    const int start = index.author_starts[size_t(author)];
    return QString::fromUtf8(index.author_texts.constData() + start, index.author_starts[size_t(author) + 1] - start);
}

QString reference_of(const SearchIndex& index, int row)
{
    const auto [sub_category, filing] = index.references[size_t(row)];
    return book_reference(sub_category, filing);
}

QByteArray searched_text(const SearchIndex& index, int row)
{
    const size_t text = text_of_row(index, row);
    QByteArray searched = index.texts.mid(index.starts[text], index.starts[text + 1] - index.starts[text]);
    for (const int value : index.shared_of_text[text])
        searched += index.shared_texts.mid(index.shared_starts[size_t(value)], index.shared_starts[size_t(value) + 1] - index.shared_starts[size_t(value)]);
    return searched;
}

QStringList search_words(const QString& query)
{
    // A whole query that is an ISBN, however it is spaced, is looked for in its ISBN-13 form.
    QString compact = query;
    compact.remove(u' ').remove(u'-');
    const QString isbn = isbn13_form(compact);
    if (!isbn.isEmpty() && isbn_characters(compact).size() == compact.size())
        return {isbn};
    return folded(query).split(u' ', Qt::SkipEmptyParts);
}

namespace {

// For each shared value, whether it holds `word`: one scan of them all.
std::vector<bool> shared_values_with(const SearchIndex& index, const QByteArray& word)
{
    std::vector<bool> holds(index.shared_starts.size() - 1);
    const char* begin = index.shared_texts.constData();
    const char* end = begin + index.shared_texts.size();
    size_t value = 0;
    for (const char* at = begin; (at = find_in(at, end, word)) != nullptr;) {
        const int offset = int(at - begin);
        while (index.shared_starts[value + 1] <= offset)
            ++value;
        holds[value] = true;
        at = begin + index.shared_starts[value + 1];
    }
    return holds;
}

} // namespace

std::vector<int> search_books(const SearchIndex& index, const QString& query)
{
    std::vector<QByteArray> words;
    for (const QString& word : search_words(query))
        words.push_back(word.toUtf8());
    std::vector<int> rows;
    if (words.empty() || index.ids.empty())
        return rows;
    // The longest word is the rarest: it is sought through the whole text at once, the others
    // only in the books where it was found.
    std::sort(words.begin(), words.end(), [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
    std::vector<std::vector<bool>> in_shared;
    for (const QByteArray& word : words)
        in_shared.push_back(shared_values_with(index, word));
    const auto shared_holds = [&](size_t text, size_t w) {
        for (const int value : index.shared_of_text[text])
            if (in_shared[w][size_t(value)])
                return true;
        return false;
    };
    const char* begin = index.texts.constData();
    const auto own_holds = [&](size_t text, size_t w) {
        return find_in(begin + index.starts[text], begin + index.starts[text + 1], words[w]) != nullptr;
    };
    // The books whose own text holds the first word, found in one scan of all the texts.
    std::vector<bool> first(index.starts.size() - 1);
    const char* end = begin + index.texts.size();
    size_t text = 0;
    for (const char* at = begin; (at = find_in(at, end, words.front())) != nullptr;) {
        // Hits come in the order of the texts: the text moves forward only.
        const int offset = int(at - begin);
        while (index.starts[text + 1] <= offset)
            ++text;
        first[text] = true;
        at = begin + index.starts[text + 1];
    }
    // Marked by row, then read out in order: no sort of thousands of results.
    std::vector<bool> found(index.ids.size());
    for (text = 0; text < first.size(); ++text) {
        if (!first[text] && !shared_holds(text, 0))
            continue;
        bool all = true;
        for (size_t w = 1; w < words.size() && all; ++w)
            all = shared_holds(text, w) || own_holds(text, w);
        if (all)
            found[size_t(index.row_of_text[text])] = true;
    }
    for (size_t row = 0; row < found.size(); ++row)
        if (found[row])
            rows.push_back(int(row));
    return rows;
}
