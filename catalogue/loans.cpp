/*
 * Records, closes, deletes and lists the loans in the `pret` table, where a null `pretdateB` marks
 * a loan as still open. create_loan() adds such a row inside a write transaction; return_loan()
 * finds it through open_loan_of(), itself built on current_loan(), and fills in the end date.
 * loan_rows() and overdue_loans() read the same table joined to `livres` for the titles. These two
 * and create_loan() first test the version of the current base, and below 2 they leave without
 * touching the table.
 */
#include "catalogue/loans.h"

#include "catalogue/base.h"
#include "catalogue/long_date.h"
#include "catalogue/query.h"
#include "platform/text_folding.h"

#include <QSqlError>

namespace {

// Each condition with a `?` appends its values in the same step, so `values` stays in the order of
// the placeholders; a new condition must keep that pairing.
QString loans_statement(const LoanFilter& filter, QVariantList& values)
{
    // The inner join leaves out a loan whose book is not in `livres`.
    QString statement = QStringLiteral("SELECT pret.pretref, pret.pretdateA, pret.pretdateB, livres.titre, pret.pretnom "
                                       "FROM pret INNER JOIN livres ON pret.pretidlivre = livres.id");
    QStringList conditions;
    if (filter.mode == LoanFilter::current)
        conditions << QStringLiteral("pret.pretdateB IS NULL");
    if (filter.mode == LoanFilter::range) {
        // Whole days, whatever the time of day the calendars were set at.
        conditions << QStringLiteral("pret.pretdateA >= ? AND pret.pretdateA < ? AND pret.pretdateB IS NOT NULL");
        // The end moves on one day because the comparison with it is strict: an end of 90000
        // becomes 86400 + 86400 = 172800, so a loan begun at any time on that last day is kept.
        values << filter.range_start - filter.range_start % 86400 << filter.range_end - filter.range_end % 86400 + 86400;
    }
    // Case and accents aside: "miserables" finds "Les Misérables".
    if (!filter.title.isEmpty()) {
        conditions << QStringLiteral("folded(livres.titre) LIKE ?");
        values << QLatin1Char('%') + folded(filter.title) + QLatin1Char('%');
    }
    if (!filter.borrower.isEmpty()) {
        conditions << QStringLiteral("folded(pret.pretnom) LIKE ?");
        values << QLatin1Char('%') + folded(filter.borrower) + QLatin1Char('%');
    }
    if (!conditions.isEmpty())
        statement += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return statement + QStringLiteral(" ORDER BY pret.pretdateA");
}

} // namespace

qint64 current_loan(qint64 book_id)
{
    return single_value(QStringLiteral("SELECT pretref FROM pret WHERE pretidlivre=? AND pretdateB IS NULL"), {book_id})
        .toLongLong();
}

std::optional<OpenLoan> open_loan_of(qint64 book_id)
{
    const ReadsWithoutIndexes loans_are_few;
    const qint64 loan = current_loan(book_id);
    QSqlQuery query;
    // Zero from current_loan() means no open loan, and the second query is then skipped.
    if (loan > 0 && run_query(query, QStringLiteral("SELECT pretnom, pretdateA FROM pret WHERE pretref=?"), {loan})
        && query.next())
        return OpenLoan{loan, query.value(0).toString(), query.value(1).toLongLong()};
    return std::nullopt;
}

LoanOutcome create_loan(qint64 book_id, const QString& borrower, qint64 start, qint64 created)
{
    if (current_base().version < 2)
        return {LoanOutcome::needs_upgrade, {}, {}};
    // The checks and the insert are one transaction that holds the write lock from the start:
    // two programs lending the same book cannot both find it free.
    QString reason;
    if (!execute(QStringLiteral("BEGIN IMMEDIATE"), {}, &reason))
        return {LoanOutcome::failed, {}, reason};
    // The outcome passed in is built before the ROLLBACK runs, so borrower names and error texts
    // are read from their query first. Every exit after a successful BEGIN, except the final
    // success, must go through here, or the write lock would stay held.
    auto refuse = [](LoanOutcome outcome) {
        execute(QStringLiteral("ROLLBACK"));
        return outcome;
    };
    // A check that cannot be read refuses the loan rather than let it pass unchecked.
    QSqlQuery open;
    if (!run_query(open, QStringLiteral("SELECT pretnom FROM pret WHERE pretidlivre=? AND pretdateB IS NULL"), {book_id}))
        return refuse({LoanOutcome::failed, {}, reason_of(open.lastError())});
    if (open.next())
        return refuse({LoanOutcome::already_lent, open.value(0).toString(), {}});
    open.finish();
    QString earlier_borrower;
    QSqlQuery returned;
    if (!run_query(returned, QStringLiteral("SELECT pretnom, pretdateA, pretdateB FROM pret WHERE pretidlivre=? AND pretdateB IS NOT NULL"),
                   {book_id}))
        return refuse({LoanOutcome::failed, {}, reason_of(returned.lastError())});
    // Both ends count: with an earlier loan from 1000 to 2000, a start of 2000 overlaps and 2001
    // does not. If several loans match, the last one read gives the name.
    while (returned.next())
        if (returned.value(1).toLongLong() <= start && start <= returned.value(2).toLongLong())
            earlier_borrower = returned.value(0).toString();
    returned.finish();
    if (!earlier_borrower.isNull())
        return refuse({LoanOutcome::overlap, earlier_borrower, {}});
    // SQLite can leave the transaction open when COMMIT fails, so that case is rolled back too.
    if (!execute(QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateC) VALUES (?, ?, ?, ?)"),
                 {book_id, borrower, start, created}, &reason)
        || !execute(QStringLiteral("COMMIT"), {}, &reason))
        return refuse({LoanOutcome::failed, {}, reason});
    // The default kind is `recorded`, so an empty outcome means success.
    return {};
}

qint64 return_date_within_loan(qint64 chosen, qint64 loan_start) { return std::max(chosen, loan_start); }

LoanOutcome return_loan(qint64 book_id, qint64 date)
{
    const std::optional<OpenLoan> open = open_loan_of(book_id);
    if (!open)
        return {LoanOutcome::refused, {}, {}};
    QString reason;
    // Updating by `pretref` rather than by book leaves the dates of the book's earlier loans
    // alone.
    if (!execute(QStringLiteral("UPDATE pret SET pretdateB=? WHERE pretref=?"),
                 {return_date_within_loan(date, open->start), open->pretref}, &reason))
        return {LoanOutcome::failed, {}, reason};
    return {};
}

WriteResult delete_loan(qint64 pretref) { return write_statement(QStringLiteral("DELETE FROM pret WHERE pretref=?"), {pretref}); }

qint64 book_of_loan(qint64 pretref)
{
    return single_value(QStringLiteral("SELECT pretidlivre FROM pret WHERE pretref=?"), {pretref}).toLongLong();
}

std::vector<LoanListRow> loan_rows(const LoanFilter& filter)
{
    std::vector<LoanListRow> rows;
    if (current_base().version < 2)
        return rows;
    QVariantList values;
    const QString statement = loans_statement(filter, values);
    const ReadsWithoutIndexes loans_then_each_title; // the loans are few; each book found by its id
    QSqlQuery query;
    if (!run_query(query, statement, values))
        return rows;
    while (query.next()) {
        const QString end = query.value(2).isNull() ? QStringLiteral("En cours") : date_number_text(query.value(2).toLongLong());
        rows.push_back({{date_number_text(query.value(1).toLongLong()), end, query.value(3).toString(), query.value(4).toString()},
                        query.value(0).toLongLong()});
    }
    return rows;
}

std::vector<OverdueLoan> overdue_loans(qint64 today, int loan_days)
{
    std::vector<OverdueLoan> loans;
    if (current_base().version < 2)
        return loans;
    // Whole days: a loan made in the evening is one day old the next morning.
    const qint64 today_start = today - today % 86400;
    QSqlQuery query;
    // With today as day 100 and 30 loan days, the bound is the start of day 71. A loan of day 70
    // is therefore read, then dropped below at 100 - 70 - 30 = 0 days late, while one of day 69 is
    // kept as 1 day late. The left join keeps a loan without a matching book, its title empty.
    if (!run_query(query,
                   QStringLiteral("SELECT pret.pretref, pret.pretidlivre, pret.pretnom, livres.titre, pret.pretdateA FROM pret "
                                  "LEFT JOIN livres ON livres.id = pret.pretidlivre "
                                  "WHERE pret.pretdateB IS NULL AND pret.pretdateA < ? ORDER BY pret.pretdateA, pret.pretref"),
                   {today_start - qint64(loan_days) * 86400 + 86400}))
        return loans;
    while (query.next()) {
        OverdueLoan loan{query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toString(),
                         query.value(3).toString(), query.value(4).toLongLong(), 0};
        const qint64 start_day = loan.start - loan.start % 86400;
        loan.days_late = (today_start - start_day) / 86400 - loan_days;
        if (loan.days_late > 0)
            loans.push_back(loan);
    }
    return loans;
}

