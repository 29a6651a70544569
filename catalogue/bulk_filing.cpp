/*
 * Selects books by search, category, place, arrival or empty field, and files a selection under
 * one category, sub-category and, if given, place. The selecting functions return ids in the order
 * of the books' references; file_books() takes such ids and makes all its changes in one
 * transaction. Its helpers report trouble by throwing FilingFailed, which its catch turns into a
 * rollback and a failed outcome, so those that throw must be called inside that try block.
 * filing_outcome_text() then words the counts and references gathered on the way.
 */
#include "catalogue/bulk_filing.h"

#include "catalogue/cards.h"
#include "catalogue/categories.h"
#include "catalogue/query.h"
#include "catalogue/search_index.h"
#include "catalogue/import_writing.h"
#include "platform/plurals.h"

#include <QSqlError>
#include <algorithm>

namespace {

// `held`: by another program.
struct FilingFailed {
    QString reason;
    bool held = false;
};

FilingFailed failure_of(const QSqlError& error) { return {reason_of(error), held_by_another_program(error)}; }

// The ids of a statement's first column, in the order of the books' references.
std::vector<qint64> ids_of(const QString& where, const QVariantList& values = {})
{
    // `where` goes into the statement as it is, so it must be a fixed condition with its values
    // bound through placeholders. A statement that fails gives an empty list, as one that matches
    // nothing does.
    std::vector<qint64> ids;
    QSqlQuery query;
    if (!run_query(query, QStringLiteral("SELECT id FROM livres WHERE %1 ORDER BY souscategorie, classement, id").arg(where), values))
        return ids;
    while (query.next())
        ids.push_back(query.value(0).toLongLong());
    return ids;
}

// The id of the row whose name has the same filing key, or 0.
qint64 id_named(const QString& statement, const QVariantList& values, const QString& name)
{
    // Names are compared here and not in SQL, so the statement must select the id first and the
    // name second. The first match wins: with rows ordered by id, that is the lowest id among
    // names sharing a key.
    QSqlQuery query;
    if (!run_query(query, statement, values))
        throw failure_of(query.lastError());
    while (query.next())
        if (filing_key(query.value(1).toString()) == filing_key(name))
            return query.value(0).toLongLong();
    return 0;
}

// Gives the id of a row just added, or throws. Running out of numbers gets its own sentence; for
// other failures the row's reason is passed on, and `busy` becomes `held`.
qint64 made(const NewCategoryRow& row, const QString& name)
{
    if (row.outcome == CategoryOutcome::limit_reached)
        throw FilingFailed{QStringLiteral("il n'y a plus de numéro libre pour « %1 ».").arg(name)};
    if (row.outcome != CategoryOutcome::done)
        throw FilingFailed{row.reason, row.outcome == CategoryOutcome::busy};
    return row.id;
}

// The first column of the first row; the write stops when the statement fails.
QVariant checked(const QString& statement, const QVariantList& values)
{
    QString reason;
    bool held = false;
    const std::optional<QVariant> value = checked_value(statement, values, &reason, &held);
    if (!value)
        throw FilingFailed{reason, held};
    return *value;
}

void run(QSqlQuery& query, const QVariantList& values)
{
    // Binding by position lets a query prepared once serve a whole loop; `values` must hold one
    // value for each placeholder, in their order.
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (simulated_failure(query) || !query.exec())
        throw failure_of(query.lastError());
}

} // namespace

QString empty_field_text(EmptyField field)
{
    switch (field) {
    case EmptyField::isbn: return QStringLiteral("sans ISBN");
    case EmptyField::year: return QStringLiteral("sans année");
    case EmptyField::language: return QStringLiteral("sans langue");
    case EmptyField::type: return QStringLiteral("sans type");
    case EmptyField::summary: return QStringLiteral("sans résumé");
    case EmptyField::cover: return QStringLiteral("sans couverture");
    case EmptyField::place: return QStringLiteral("sans rangement");
    }
    return {};
}

std::vector<qint64> books_found(const SearchIndex& index, const QString& words)
{
    // In the order of their references, as the other selections.
    std::vector<std::pair<std::pair<qint64, qint64>, qint64>> ordered;
    for (const int row : search_books(index, words))
        ordered.push_back({index.references[size_t(row)], index.ids[size_t(row)]});
    // Pairs compare from the left: by reference first, then by id when two books share one, which
    // matches the ORDER BY in ids_of().
    std::sort(ordered.begin(), ordered.end());
    std::vector<qint64> ids;
    for (const auto& [reference, id] : ordered)
        ids.push_back(id);
    return ids;
}

std::vector<qint64> books_in_category(qint64 idc) { return ids_of(QStringLiteral("categorie = ?"), {idc}); }
std::vector<qint64> books_in_sub_category(qint64 idsc) { return ids_of(QStringLiteral("souscategorie = ?"), {idsc}); }
std::vector<qint64> books_in_place(qint64 place) { return ids_of(QStringLiteral("rangement = ?"), {place}); }

std::vector<qint64> books_of_arrival(const Arrival& arrival)
{
    // Both ends are included, and only the books of that range still in the base are given.
    return ids_of(QStringLiteral("id BETWEEN ? AND ?"), {arrival.first_book, arrival.last_book});
}

std::vector<qint64> books_without(EmptyField field)
{
    // A NULL field and one holding only spaces both count as empty, through coalesce() and trim().
    // A place also counts as empty when its number has no row in `rangement`; NULL needs its own
    // test there, since NULL NOT IN a non-empty list is not true in SQL.
    switch (field) {
    case EmptyField::isbn: return ids_of(QStringLiteral("trim(coalesce(isbn, '')) = ''"));
    case EmptyField::year: return ids_of(QStringLiteral("trim(coalesce(sortie, '')) = ''"));
    case EmptyField::language: return ids_of(QStringLiteral("trim(coalesce(langue, '')) = ''"));
    case EmptyField::type: return ids_of(QStringLiteral("trim(coalesce(type, '')) = ''"));
    case EmptyField::summary: return ids_of(QStringLiteral("trim(coalesce(resume, '')) = ''"));
    case EmptyField::cover: return ids_of(QStringLiteral("image IS NULL OR length(image) = 0"));
    case EmptyField::place: return ids_of(QStringLiteral("rangement IS NULL OR rangement NOT IN (SELECT id FROM rangement)"));
    }
    return {};
}

QStringList reference_and_title_lines(const std::vector<qint64>& ids, size_t limit)
{
    QStringList lines;
    QSqlQuery query(current_connection());
    if (!query.prepare(QStringLiteral("SELECT souscategorie, classement, titre FROM livres WHERE id = ?")))
        return lines;
    // `limit` bounds the ids tried, not the lines given: with a limit of 3, if the second book is
    // no longer in the base, two lines come back.
    for (size_t i = 0; i < ids.size() && i < limit; ++i) {
        query.bindValue(0, ids[i]);
        if (query.exec() && query.next())
            lines << QStringLiteral("%1  %2").arg(book_reference(query.value(0).toLongLong(), query.value(1).toLongLong()),
                                                  query.value(2).toString());
    }
    return lines;
}

FilingOutcome file_books(const std::vector<qint64>& ids, const FilingTarget& target)
{
    FilingOutcome outcome;
    if (ids.empty()) {
        outcome.kind = FilingOutcome::nothing_to_file;
        return outcome;
    }
    QString reason;
    bool held = false;
    // The write lock is taken before anything is read, so no other program can add a category or
    // take a number between the reads below and the updates. A failure here needs no rollback, as
    // no transaction has begun.
    if (!execute(QStringLiteral("BEGIN IMMEDIATE"), {}, &reason, &held))
        return {FilingOutcome::failed, 0, 0, {}, {}, {}, {}, {}, reason, held};
    try {
        qint64 category = id_named(QStringLiteral("SELECT idc, nomcate FROM categories ORDER BY idc"), {}, target.categorie);
        if (category == 0)
            category = made(add_category_row(target.categorie), target.categorie);
        // Only the sub-categories of the chosen category are searched: the same name under another
        // category is not reused, and a new row is made. Rows made here vanish with the rollback
        // if a later step fails.
        qint64 sub_category = id_named(QStringLiteral("SELECT idsc, nomsouscat FROM souscategorie WHERE refmere = ? ORDER BY idsc"),
                                       {category}, target.souscategorie);
        if (sub_category == 0)
            sub_category = made(add_sub_category_row(category, target.souscategorie), target.souscategorie);
        QVariant place; // NULL: each book keeps its own
        if (!target.rangement.trimmed().isEmpty()) {
            qint64 id = id_named(QStringLiteral("SELECT id, nom FROM rangement ORDER BY id"), {}, target.rangement);
            if (id == 0) {
                QSqlQuery insert;
                if (!run_query(insert, QStringLiteral("INSERT INTO rangement (nom) VALUES (?)"), {target.rangement.trimmed()}))
                    throw failure_of(insert.lastError());
                id = insert.lastInsertId().toLongLong();
            }
            place = id;
        }
        // Where each book stands now, to keep their order on the shelf.
        struct Standing {
            qint64 sub_category, classement, id;
            // The default comparison follows the order of the members, so sorting goes by
            // sub-category, then number, then id. Moving a member would change the order in which
            // books are renumbered.
            auto operator<=>(const Standing&) const = default;
        };
        std::vector<Standing> books;
        books.reserve(ids.size());
        QSqlQuery read(current_connection());
        // SQLite refuses to prepare this statement when the named index is missing or cannot serve
        // it, so the base must have its indexes before books are filed.
        if (!read.prepare(QStringLiteral("SELECT souscategorie, classement FROM livres INDEXED BY folian_livres_suite WHERE id = ?")))
            throw failure_of(read.lastError());
        // Ids no longer in the base are left out and not counted. The ids must be distinct, since
        // one given twice would be updated and counted twice.
        for (const qint64 id : ids) {
            run(read, {id});
            if (read.next())
                books.push_back({read.value(0).toLongLong(), read.value(1).toLongLong(), id});
        }
        std::sort(books.begin(), books.end());
        // Moved books are numbered after the highest one in use: if it is 7, books standing at (3,
        // 2), (3, 5) and (9, 1) become 8, 9 and 10. In an empty sub-category max() gives NULL,
        // read as 0, so numbering starts at 1.
        qint64 highest = checked(QStringLiteral("SELECT max(classement) FROM livres WHERE souscategorie = ?"), {sub_category}).toLongLong();
        QSqlQuery update(current_connection());
        if (!update.prepare(QStringLiteral("UPDATE livres SET categorie = ?, souscategorie = ?, classement = ?, "
                                           "rangement = coalesce(?, rangement) WHERE id = ?")))
            throw failure_of(update.lastError());
        for (const Standing& book : books) {
            // A book already in the target sub-category keeps its number and reference, but is
            // still updated for its category and place, and still counted in `books`.
            const bool moves = book.sub_category != sub_category;
            const qint64 classement = moves ? ++highest : book.classement;
            run(update, {category, sub_category, classement, place, book.id});
            ++outcome.books;
            if (!moves)
                continue;
            const QString reference = book_reference(sub_category, classement);
            // Numbers rise by one with each book moved, so the first and last references bound an
            // unbroken run.
            if (outcome.renumbered++ == 0)
                outcome.first_reference = reference;
            outcome.last_reference = reference;
        }
        // The names are read back from the base because a row matched by filing key may be spelled
        // otherwise than the target asked for.
        outcome.categorie = checked(QStringLiteral("SELECT nomcate FROM categories WHERE idc = ?"), {category}).toString();
        outcome.souscategorie = checked(QStringLiteral("SELECT nomsouscat FROM souscategorie WHERE idsc = ?"), {sub_category}).toString();
        if (!place.isNull())
            outcome.rangement = checked(QStringLiteral("SELECT nom FROM rangement WHERE id = ?"), {place}).toString();
        // A failed COMMIT can leave the transaction open, so it is thrown to reach the ROLLBACK
        // below.
        if (!execute(QStringLiteral("COMMIT"), {}, &reason, &held))
            throw FilingFailed{reason, held};
        return outcome;
    } catch (const FilingFailed& failure) {
        execute(QStringLiteral("ROLLBACK"));
        return {FilingOutcome::failed, 0, 0, {}, {}, {}, {}, {}, failure.reason, failure.held};
    }
}

QString filing_outcome_text(const FilingOutcome& o)
{
    QString text = QStringLiteral("%1 dans %2/%3").arg(counted(o.books, QStringLiteral("livre classé"), QStringLiteral("livres classés")),
                                                       o.categorie, o.souscategorie);
    if (!o.rangement.isEmpty())
        text += QStringLiteral(", rangement %1").arg(o.rangement);
    // The wording depends on how many references changed, not only on how many books were filed: 3
    // books with 1 renumbered say "une référence change", 3 with 2 say "2 références changent",
    // and 3 with 3 say "leurs références changent".
    if (o.renumbered == 0)
        return text + (o.books == 1 ? QStringLiteral(" ; sa référence ne change pas") : QStringLiteral(" ; leurs références ne changent pas"));
    if (o.renumbered == 1)
        return text + QStringLiteral(" ; %1 : %2").arg(o.books == 1 ? QStringLiteral("sa référence change") : QStringLiteral("une référence change"),
                                                       o.first_reference);
    return text + QStringLiteral(" ; %1 : %2 à %3")
                      .arg(o.renumbered == o.books ? QStringLiteral("leurs références changent")
                                                   : QStringLiteral("%1 références changent").arg(o.renumbered),
                           o.first_reference, o.last_reference);
}
