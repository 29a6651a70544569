#include "catalogue/search_index_books.h"

#include "catalogue/query.h"

#include <QHash>
#include <QSqlError>
#include <sqlite3.h>
#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>

// A whole read writes each book straight into the index's arrays, in the order of the ids, then
// puts the rows in title order: no record, no string of its own for each book on the way. The
// names of people, publishers, categories and places, and the open loans, are read once, apart,
// each kept as its places: 100,000 books joined to 30,000 authors read the same pages again and
// again through SQLite's small cache. The columns stored after the cover come from their index,
// read beside the books in the same order of ids instead of sought for each book.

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
    QHash<qint64, QString> categories, sub_categories, places, borrowers; // borrowers: by book, open loans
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
    static QString name_in(const QHash<qint64, QString>& names, const QVariant& id) { return id.isNull() ? QString() : names.value(id.toLongLong()); }
};

// `names`: each row's first column (an id) to its second. False when the statement failed.
bool read_names_by_id(const QString& statement, QHash<qint64, QString>& names)
{
    QSqlQuery q;
    if (!run_query(q, statement))
        return false;
    while (q.next())
        names.insert(q.value(0).toLongLong(), q.value(1).toString()); // a later row of the same id takes the place
    return !q.lastError().isValid();
}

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

// What a book is filed under, and who has it now. False when a statement failed.
bool read_places_and_loans(WholeRead& read, int version)
{
    if (!read_names_by_id(QStringLiteral("SELECT idc, nomcate FROM categories"), read.categories)
        || !read_names_by_id(QStringLiteral("SELECT idsc, nomsouscat FROM souscategorie"), read.sub_categories)
        || !read_names_by_id(QStringLiteral("SELECT id, nom FROM rangement"), read.places))
        return false;
    // Of two open loans of a book, the first made, as the book's card finds it.
    return version < 2
        || read_names_by_id(QStringLiteral("SELECT pretidlivre, pretnom FROM pret WHERE pretdateB IS NULL ORDER BY pretref DESC"),
                            read.borrowers);
}

// A row read straight from SQLite: 100,000 books through QSqlQuery's values took a fifth of the read.
struct Row {
    sqlite3_stmt* statement;
    bool null(int column) const { return sqlite3_column_type(statement, column) == SQLITE_NULL; }
    qint64 number(int column) const { return sqlite3_column_int64(statement, column); }
    QString text(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column));
    }
    QVariant id(int column) const { return null(column) ? QVariant() : QVariant(number(column)); }
};

// A book after the last row: `book` from the table, `suite` the same book's columns stored after
// its cover, from their index.
void read_whole_book(const Row& book, const Row& suite, WholeRead& read)
{
    SearchIndex& index = read.index;
    const qint64 id = book.number(0);
    const QString title = book.text(1);
    const std::pair<qint64, qint64> reference{suite.number(4), suite.number(6)};
    const Person& author = read.person(book.id(5));
    index.ids.push_back(id);
    index.title_texts += title.toUtf8();
    index.title_starts.push_back(int(index.title_texts.size()));
    index.author_of_row.push_back(author.author);
    index.references.push_back(reference);
    index.starts.push_back(int(index.texts.size()));
    append_book_text(index.texts, {title, read.borrowers.value(id), book.text(2), book.text(3), book.text(4)}, reference);
    const QByteArray filing = filing_value(suite.text(1), suite.text(2), WholeRead::name_in(read.categories, suite.id(3)),
                                           WholeRead::name_in(read.sub_categories, suite.id(4)), WholeRead::name_in(read.places, suite.id(5)));
    index.shared_of_text.push_back({author.shared, read.person(suite.id(7)).shared, read.publisher(book.id(6)), read.shared.place_of(filing)});
}

// Every book a chunk at a time, each chunk one read of its own (a write of the user waits for one
// chunk at most), the table and the index of the columns after the cover side by side. False when
// a statement failed or `row` said to stop.
bool read_all_books(const std::function<bool(const Row&, const Row&)>& row)
{
    sqlite3* connection = sqlite_connection(current_connection());
    if (!connection)
        return false;
    constexpr int chunk = 2000;
    const char* statements[] = {"SELECT id, titre, isbn, resume, note, auteur, edition FROM livres WHERE id > ? ORDER BY id LIMIT ?",
                                "SELECT id, type, langue, categorie, souscategorie, rangement, classement, coauteur "
                                "FROM livres INDEXED BY folian_livres_suite WHERE id > ? ORDER BY id LIMIT ?"};
    sqlite3_stmt* prepared[2] = {nullptr, nullptr};
    bool read = true;
    for (int s = 0; s < 2; ++s)
        read = read && !statement_fails_for_tests() && sqlite3_prepare_v2(connection, statements[s], -1, &prepared[s], nullptr) == SQLITE_OK;
    const Row books{prepared[0]}, suite{prepared[1]};
    qint64 after = std::numeric_limits<qint64>::min();
    for (int rows = chunk; read && rows == chunk;) {
        // Both statements see the same books (inside a read already begun, they do anyway).
        const bool began = execute(QStringLiteral("BEGIN"));
        for (sqlite3_stmt* statement : prepared) {
            sqlite3_bind_int64(statement, 1, after);
            sqlite3_bind_int(statement, 2, chunk);
        }
        rows = 0;
        int step = SQLITE_ROW;
        while (read && (step = sqlite3_step(books.statement)) == SQLITE_ROW) {
            ++rows;
            after = books.number(0);
            read = sqlite3_step(suite.statement) == SQLITE_ROW && suite.number(0) == after && row(books, suite);
        }
        read = read && step == SQLITE_DONE;
        for (sqlite3_stmt* statement : prepared)
            sqlite3_reset(statement);
        if (began)
            static_cast<void>(execute(QStringLiteral("COMMIT")));
    }
    for (sqlite3_stmt* statement : prepared)
        sqlite3_finalize(statement);
    return read;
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
    whole = read_names(read) && read_places_and_loans(read, version)
        && read_all_books([&](const Row& book, const Row& suite) {
               read_whole_book(book, suite, read);
               stopped = progress && !(*progress)(qint64(index.ids.size()), books);
               return !stopped;
           })
        && !stopped;
    index.starts.push_back(int(index.texts.size()));
    index.texts.squeeze(); // the room made ahead while reading
    read.people = {};
    read.publishers = {};
    read.categories = read.sub_categories = read.places = read.borrowers = {};
    put_in_title_order(index);
    index.author_texts.squeeze();
    index.shared_texts = std::move(read.shared.texts);
    index.shared_starts = std::move(read.shared.starts);
    return std::move(read.index);
}
