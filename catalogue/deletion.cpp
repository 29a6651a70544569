/*
 * Deletes books, authors and publishers, and reads what is needed to decide on each deletion.
 * book_to_delete has to run before delete_book_row, since it takes the author, co-author and
 * publisher ids from the row that is about to go. The two "without_books" functions look at the
 * books as they stand, so they tell whether this book was the last one only when called after its
 * deletion.
 */
#include "catalogue/deletion.h"

#include "catalogue/base.h"

#include "catalogue/query.h"

#include <QSqlError>

namespace {

bool any_row(const QString& statement, const QVariantList& values)
{
    QSqlQuery query;
    return run_query(query, statement, values) && query.next();
}

} // namespace

BookToDelete book_to_delete(qint64 book_id)
{
    BookToDelete book;
    QSqlQuery query;
    // The SELECT order differs from the order of the struct's fields: id is column 2, title 3,
    // author 0. A row that does not exist leaves found false with an empty reason; only a failed
    // read fills the reason.
    if (!run_query(query, QStringLiteral("SELECT auteur, coauteur, id, titre, edition FROM livres WHERE id=?"), {book_id}))
        book.reason = reason_of(query.lastError());
    else if (query.next())
        book = {true, query.value(2).toLongLong(), query.value(3).toString(), query.value(0).toLongLong(),
                query.value(1).toLongLong(), query.value(4).toLongLong(), {}};
    return book;
}

WriteResult delete_book_row(qint64 book_id)
{
    // The book and its loans go together: a loan of a book that is gone means nothing, and a
    // base held by another program between the two must not keep one without the other.
    if (current_base().version < 2) // no loans before version 2
        return write_statement(QStringLiteral("DELETE FROM livres WHERE id=?"), {book_id});
    QString reason;
    if (!execute(QStringLiteral("BEGIN IMMEDIATE"), {}, &reason))
        return WriteResult::failed(reason);
    for (const QString& statement : {QStringLiteral("DELETE FROM livres WHERE id=?"), QStringLiteral("DELETE FROM pret WHERE pretidlivre=?")})
        if (!execute(statement, {book_id}, &reason)) {
            // Undoes the first DELETE when the second one fails, so the book comes back with its
            // loans.
            execute(QStringLiteral("ROLLBACK"));
            return WriteResult::failed(reason);
        }
    // A COMMIT refused by a busy base leaves the transaction open in SQLite; without the ROLLBACK
    // the next BEGIN would fail.
    if (!execute(QStringLiteral("COMMIT"), {}, &reason)) {
        execute(QStringLiteral("ROLLBACK"));
        return WriteResult::failed(reason);
    }
    return {};
}

std::optional<QString> author_without_books(qint64 author_id)
{
    // The id is bound twice, once for each role a person can have in a book.
    if (any_row(QStringLiteral("SELECT 1 FROM livres WHERE auteur=? OR coauteur=?"), {author_id, author_id}))
        return std::nullopt;
    QSqlQuery author;
    if (!run_query(author, QStringLiteral("SELECT prenom, nom FROM auteur WHERE id=?"), {author_id}) || !author.next())
        return std::nullopt;
    return author.value(0).toString() + QLatin1Char(' ') + author.value(1).toString();
}

WriteResult delete_author(qint64 author_id) { return write_statement(QStringLiteral("DELETE FROM auteur WHERE id=?"), {author_id}); }

std::optional<QString> publisher_without_books(qint64 publisher_id)
{
    if (any_row(QStringLiteral("SELECT 1 FROM livres WHERE edition=?"), {publisher_id}))
        return std::nullopt;
    const QVariant name = single_value(QStringLiteral("SELECT nomediteur FROM editeur WHERE id=?"), {publisher_id});
    if (!name.isValid())
        return std::nullopt;
    return name.toString();
}

WriteResult delete_publisher(qint64 publisher_id)
{
    return write_statement(QStringLiteral("DELETE FROM editeur WHERE id=?"), {publisher_id});
}
