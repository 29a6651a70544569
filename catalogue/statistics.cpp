/*
 * Counts what the whole base holds and finds books entered more than once. read_statistics runs
 * its SQL counts in turn and asks the progress callback before each step whether to go on, so a
 * stop leaves the later figures at their defaults. duplicate_groups loads the books through
 * rows_in_title_order, then groups them in memory in one pass, by ISBN and by title with author.
 * The title order of those rows decides the order of the groups and of the books inside each.
 */
#include "catalogue/statistics.h"

#include "catalogue/base.h"
#include "catalogue/cards.h"
#include "catalogue/isbn.h"
#include "catalogue/query.h"
#include "platform/clock.h"
#include "platform/text_folding.h"

#include <QHash>
#include <map>
#include <optional>

namespace {

const QString not_given = QStringLiteral("(non renseigné)");

// The statement must give the label in column 0 and the count in column 1. Rows keep the order of
// its ORDER BY, and a failed query gives an empty list, just as a query without rows does.
std::vector<LabelledCount> counts_of(const QString& statement, const QVariantList& values = {})
{
    std::vector<LabelledCount> counts;
    QSqlQuery query;
    if (!run_query(query, statement, values))
        return counts;
    while (query.next()) {
        // NULL reads as an empty string, so NULL, '' and blanks all take the same label. SQL may
        // still return them as separate rows; folded_together adds those up for languages and
        // types.
        const QString label = query.value(0).toString().trimmed();
        counts.push_back({label.isEmpty() ? not_given : label, query.value(1).toLongLong()});
    }
    return counts;
}

qint64 count_of(const QString& statement) { return single_value(statement).toLongLong(); }

// Counts of one value written in several ways ("FRANÇAIS", "Français", "francais") fall
// together, under the form in capitals when the base has one (the entry window's), else the
// most counted; the most counted first.
std::vector<LabelledCount> folded_together(const std::vector<LabelledCount>& counts)
{
    std::vector<LabelledCount> merged;
    // Maps a folded label to its index in `merged`; an index stays right when the vector grows,
    // where a pointer would not.
    QHash<QString, size_t> at;
    for (const LabelledCount& count : counts) {
        const QString key = folded(count.label.simplified());
        const auto found = at.constFind(key);
        if (found == at.cend()) {
            at.insert(key, merged.size());
            merged.push_back(count);
            continue;
        }
        // With "Français" 5, "FRANÇAIS" 3 and "francais" 2, the entry starts as "Français", takes
        // the label "FRANÇAIS" at the second row and ends at 10. Once a label is in capitals,
        // later forms no longer replace it.
        LabelledCount& into = merged[*found];
        into.count += count.count;
        if (into.label != into.label.toUpper() && count.label == count.label.toUpper())
            into.label = count.label;
    }
    // Merging changes the totals, so the order from SQL no longer holds. The stable sort leaves
    // equal totals in the order they were first met.
    std::stable_sort(merged.begin(), merged.end(), [](const LabelledCount& a, const LabelledCount& b) { return a.count > b.count; });
    return merged;
}

} // namespace

LibraryStatistics read_statistics(const QDate& today, const WorkProgress& progress)
{
    LibraryStatistics s;
    // Must match the number of go_on calls below, which report steps 0 to 11; the last one covers
    // all the loan figures.
    constexpr int steps = 12;
    int step = 0;
    // Between two statements: false when the reading is to stop.
    const auto go_on = [&] { return !progress || progress(step++, steps); };
    if (!go_on())
        return s;
    s.books = count_of(QStringLiteral("SELECT count(*) FROM livres"));
    if (!go_on())
        return s;
    // SQLite refuses a statement whose INDEXED BY index does not exist, and the list is then
    // empty. The inner join leaves out books whose category has no row, so these counts can add up
    // to less than `books`.
    s.per_category = counts_of(QStringLiteral(
        "SELECT categories.nomcate, count(*) FROM livres INDEXED BY folian_livres_categorie "
        "JOIN categories ON categories.idc = livres.categorie GROUP BY livres.categorie ORDER BY count(*) DESC, livres.categorie"));
    if (!go_on())
        return s;
    s.per_sub_category = counts_of(QStringLiteral(
        "SELECT categories.nomcate || ' / ' || souscategorie.nomsouscat, count(*) FROM livres INDEXED BY folian_livres_souscategorie "
        "JOIN souscategorie ON souscategorie.idsc = livres.souscategorie "
        "JOIN categories ON categories.idc = souscategorie.refmere GROUP BY livres.souscategorie "
        "ORDER BY count(*) DESC, livres.souscategorie"));
    if (!go_on())
        return s;
    // The integer division drops the last digit: 1957 / 10 * 10 gives 1950. Text that does not
    // start with a number casts to 0, which the range excludes.
    s.per_decade = counts_of(QStringLiteral(
        "SELECT CAST(sortie AS INTEGER) / 10 * 10 AS decade, count(*) FROM livres "
        "WHERE CAST(sortie AS INTEGER) BETWEEN 1000 AND 2999 GROUP BY decade ORDER BY decade"));
    if (!go_on())
        return s;
    // The descending count matters to folded_together: the first spelling it meets is the label it
    // keeps when none is in capitals.
    s.per_language = folded_together(counts_of(QStringLiteral(
        "SELECT langue, count(*) FROM livres INDEXED BY folian_livres_suite GROUP BY langue ORDER BY count(*) DESC, langue")));
    if (!go_on())
        return s;
    s.per_type = folded_together(counts_of(QStringLiteral(
        "SELECT type, count(*) FROM livres INDEXED BY folian_livres_suite GROUP BY type ORDER BY count(*) DESC, type")));
    if (!go_on())
        return s;
    // A book counts once for its author and once for its co-author, but only once when both are
    // the same person, because the OR matches a pair of rows a single time.
    s.top_authors = counts_of(QStringLiteral(
        "SELECT auteur.nom || ' ' || auteur.prenom, count(*) FROM auteur JOIN livres ON livres.auteur = auteur.id "
        "OR livres.coauteur = auteur.id GROUP BY auteur.id ORDER BY count(*) DESC, auteur.nom LIMIT 10"));
    if (!go_on())
        return s;
    s.top_publishers = counts_of(QStringLiteral(
        "SELECT editeur.nomediteur, count(*) FROM editeur JOIN livres ON livres.edition = editeur.id "
        "GROUP BY editeur.id ORDER BY count(*) DESC, editeur.nomediteur LIMIT 10"));
    if (!go_on())
        return s;
    s.without_cover = count_of(QStringLiteral("SELECT count(*) FROM livres WHERE image IS NULL OR length(image) = 0"));
    if (!go_on())
        return s;
    s.without_isbn = count_of(QStringLiteral("SELECT count(*) FROM livres WHERE isbn IS NULL OR trim(isbn) = ''"));
    if (!go_on())
        return s;
    // NULL needs its own test, since NULL NOT IN a list that has rows is not true in SQL. An id
    // that matches no row of rangement also counts as no place.
    s.without_place = count_of(QStringLiteral(
        "SELECT count(*) FROM livres INDEXED BY folian_livres_rangement WHERE rangement IS NULL OR rangement NOT IN "
        "(SELECT id FROM rangement)"));
    if (!go_on())
        return s;
    // Read on a worker thread: the base itself says whether it has loans (a version 2 base), never
    // the current base's record, which a base switch on the main thread may be rewriting.
    if (count_of(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'pret'")) > 0) {
        s.top_borrowers = counts_of(QStringLiteral(
            "SELECT pretnom, count(*) FROM pret GROUP BY pretnom ORDER BY count(*) DESC, pretnom LIMIT 10"));
        // 24 months up to this one, each counted, empty months included.
        const QDate first(today.addMonths(-23).year(), today.addMonths(-23).month(), 1);
        // Keyed "yyyy-MM", the form strftime gives. For a `today` in March 2025, `first` is 1
        // April 2023 and the last month of the loop is March 2025.
        std::map<QString, qint64> by_month;
        QSqlQuery query;
        if (run_query(query, QStringLiteral("SELECT strftime('%Y-%m', pretdateA, 'unixepoch'), count(*) FROM pret "
                                            "WHERE pretdateA >= ? GROUP BY 1"),
                      {date_number_of(QDateTime(first, QTime(0, 0)))}))
            while (query.next())
                by_month[query.value(0).toString()] = query.value(1).toLongLong();
        // The [] lookup creates a zero for a month the query did not return, so the list has 24
        // entries even when there are no loans.
        for (int i = 0; i < 24; ++i) {
            const QDate month = first.addMonths(i);
            s.loans_per_month.push_back({month.toString(QStringLiteral("MM/yyyy")), by_month[month.toString(QStringLiteral("yyyy-MM"))]});
        }
    }
    return s;
}

namespace {

// `order` is the title in UTF-8, kept only for sorting; `titre` is the text shown.
struct DuplicateRow {
    qint64 id;
    QByteArray order;
    QString titre, isbn, nom, prenom;
    qint64 sub_category, number;
};

// Every book with its author, read a chunk at a time (a save meanwhile waits for one chunk at
// most), then put in title order as SQLite orders text: by its UTF-8 bytes. Nothing when the
// reading failed or was stopped.
std::optional<std::vector<DuplicateRow>> rows_in_title_order(const WorkProgress& progress)
{
    // The total serves only the callback, so it is not counted without one.
    const qint64 total = progress ? single_value(QStringLiteral("SELECT count(*) FROM livres")).toLongLong() : 0;
    qint64 read = 0;
    std::vector<DuplicateRow> rows;
    bool stopped = false;
    // Each chunk resumes after an id instead of skipping rows, which is why the order must be by
    // id here and the title sort comes later. The LEFT JOIN keeps books without an author, whose
    // names then read as empty.
    if (!read_books_in_chunks(QStringLiteral("SELECT livres.id, livres.titre, livres.isbn, auteur.nom, auteur.prenom, "
                                             "suite.souscategorie, suite.classement FROM livres "
                                             "INNER JOIN livres AS suite INDEXED BY folian_livres_suite ON suite.id = livres.id "
                                             "LEFT JOIN auteur ON auteur.id = livres.auteur WHERE livres.id > ? ORDER BY livres.id LIMIT ?"),
                              [&](const QSqlQuery& q) {
                                  // The callback hears from every 2000th book: with 4500 books it
                                  // is called at 2000 and 4000, and below 2000 not at all.
                                  if (progress && ++read % 2000 == 0 && !progress(read, total)) {
                                      stopped = true;
                                      return false;
                                  }
                                  rows.push_back({q.value(0).toLongLong(), q.value(1).toString().toUtf8(), q.value(1).toString(),
                                                  q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                                                  q.value(5).toLongLong(), q.value(6).toLongLong()});
                                  return true;
                              })
        || stopped)
        return std::nullopt;
    // Byte order puts "Zola" before "abc" and "abc" before "École". The id settles equal titles,
    // as std::sort promises no order for ties.
    std::sort(rows.begin(), rows.end(),
              [](const DuplicateRow& a, const DuplicateRow& b) { return a.order != b.order ? a.order < b.order : a.id < b.id; });
    return rows;
}

} // namespace

// A failed or stopped reading gives an empty list, which a caller cannot tell from a base without
// duplicates.
std::vector<DuplicateGroup> duplicate_groups(const WorkProgress& progress)
{
    const std::optional<std::vector<DuplicateRow>> rows = rows_in_title_order(progress);
    if (!rows)
        return {};
    struct Book {
        qint64 id;
        QString description;
    };
    QHash<QString, std::vector<Book>> by_isbn, by_title;
    // QHash iterates in no fixed order, so these keep the keys as first met and make the result
    // repeatable.
    std::vector<QString> isbn_order, title_order;
    for (const DuplicateRow& row : *rows) {
        const QString author = (row.nom + u' ' + row.prenom).trimmed();
        // The three texts go in with a single arg call, so a "%2" inside a title is not taken for
        // a placeholder.
        const Book book{row.id, QStringLiteral("%1 — %2 (%3)").arg(row.titre, author, book_reference(row.sub_category, row.number))};
        const QString isbn = isbn13_form(row.isbn);
        // Without this test, all books lacking an ISBN-13 form would share the empty key and make
        // one false group.
        if (!isbn.isEmpty()) {
            auto& group = by_isbn[isbn];
            if (group.empty())
                isbn_order.push_back(isbn);
            group.push_back(book);
        }
        const QString title = same_book_key(row.titre, row.nom, row.prenom);
        auto& group = by_title[title];
        if (group.empty())
            title_order.push_back(title);
        group.push_back(book);
    }
    std::vector<DuplicateGroup> groups;
    QSet<qint64> grouped_by_isbn;
    // Ids and descriptions are filled together: the same index means the same book in both.
    auto add = [&](const QString& reason, const std::vector<Book>& books) {
        DuplicateGroup group{reason, {}, {}};
        for (const Book& b : books) {
            group.book_ids.push_back(b.id);
            group.descriptions.append(b.description);
        }
        groups.push_back(group);
    };
    for (const QString& isbn : isbn_order)
        if (by_isbn[isbn].size() > 1) {
            add(QStringLiteral("ISBN ") + isbn, by_isbn[isbn]);
            for (const Book& b : by_isbn[isbn])
                grouped_by_isbn.insert(b.id);
        }
    // The same title and author, unless the ISBN group already holds them all.
    for (const QString& title : title_order) {
        const std::vector<Book>& books = by_title[title];
        if (books.size() < 2)
            continue;
        // If books 1 and 2 share an ISBN and 1, 2 and 3 share a title, book 3 is new and the title
        // group is added; with 1 and 2 alone it is skipped.
        bool all_known = true;
        for (const Book& b : books)
            all_known = all_known && grouped_by_isbn.contains(b.id);
        if (!all_known)
            add(QStringLiteral("même titre et même auteur"), books);
    }
    return groups;
}
