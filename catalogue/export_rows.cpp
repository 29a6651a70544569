/*
 * Runs one SELECT over the books and hands each row to the caller's `visit` as it is read, so the
 * whole catalogue is not held in memory here. The fields are read by position, so the column list
 * and the numbers given to `value()` must change together. The result tells whether the rows were
 * read to their end.
 */
#include "catalogue/export_rows.h"

#include "catalogue/base.h"
#include "catalogue/query.h"

#include <QSqlError>
#include <QSqlQuery>

ExportRead read_books_for_export(const std::function<void(const ExportedBook&)>& visit)
{
    // Without a `pret` table the loan columns cannot be named; two NULLs take places 16 and 17, so
    // `souscategorie` and `classement` stay at 18 and 19.
    const bool with_loans = single_value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='pret'")).toInt() > 0;
    const QString statement =
        QStringLiteral("SELECT livres.id, livres.titre, auteur.nom, auteur.prenom, co.nom, co.prenom, editeur.nomediteur, livres.sortie, "
                       "livres.isbn, suite.type, suite.langue, categories.nomcate, souscategorie.nomsouscat, rangement.nom, livres.resume, "
                       "livres.note, %1, suite.souscategorie, suite.classement ")
            .arg(QLatin1String(with_loans ? open_loan_columns : "NULL, NULL"))
        + QLatin1String(books_with_their_names);
    QSqlQuery q;
    if (!run_query(q, statement))
        return {false, reason_of(q.lastError()), held_by_another_program(q.lastError())};
    // One object serves for all rows and each field is set again for each; `visit` must copy what
    // it keeps.
    ExportedBook book;
    while (q.next()) {
        book.id = q.value(0).toLongLong();
        book.titre = q.value(1).toString();
        book.nom = q.value(2).toString();
        book.prenom = q.value(3).toString();
        book.co_nom = q.value(4).toString();
        book.co_prenom = q.value(5).toString();
        book.editeur = q.value(6).toString();
        book.sortie = q.value(7).toString();
        book.isbn = q.value(8).toString();
        book.type = q.value(9).toString();
        book.langue = q.value(10).toString();
        book.categorie = q.value(11).toString();
        book.souscategorie = q.value(12).toString();
        book.rangement = q.value(13).toString();
        book.resume = q.value(14).toString();
        book.note = q.value(15).toString();
        book.borrower = q.value(16).toString();
        book.lent_since = q.value(17).isNull() ? std::nullopt : std::optional<qint64>(q.value(17).toLongLong());
        book.souscategorie_id = q.value(18).toLongLong();
        book.classement = q.value(19).toLongLong();
        visit(book);
    }
    // A step that failed (a damaged page) ends the rows as the last would.
    if (q.lastError().isValid())
        return {false, reason_of(q.lastError()), held_by_another_program(q.lastError())};
    return {true, {}, false};
}
