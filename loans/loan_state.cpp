/*
 * Finds a book's open loan, the one whose return date is NULL; a failed query also gives 0.
 */
#include "loans/loan_state.h"

#include "storage/catalogue_db.h"

qint64 current_loan(qint64 book_id)
{
    QSqlQuery query;
    if (run_query(query, QStringLiteral("SELECT pretref FROM pret WHERE pretidlivre=? AND pretdateB IS NULL"), {book_id})
        && query.next())
        return query.value(0).toLongLong();
    return 0;
}
