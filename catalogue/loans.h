#pragma once

#include "catalogue/write_result.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

// Dates are date numbers: seconds since 1970 counted in local time.

// The `pretref` of the book's open loan (no return date), or 0.
qint64 current_loan(qint64 book_id);

// The open loan of a book: who has it and since when.
struct OpenLoan {
    qint64 pretref = 0;
    QString borrower;
    qint64 start = 0;
};
std::optional<OpenLoan> open_loan_of(qint64 book_id);

struct [[nodiscard]] LoanOutcome {
    enum Kind {
        recorded,
        needs_upgrade, // a base before version 2 has no loans table
        overlap,       // an earlier loan of the book covers the start date: `borrower` had it
        already_lent,  // the book is out already (lent from another program meanwhile): `borrower` has it
        refused,       // a return for a book that is not lent
        failed,        // the write failed: `reason` says why
    };
    Kind kind = recorded;
    QString borrower;
    QString reason;
};
// A new loan starting on `start`, recorded at `created`.
LoanOutcome create_loan(qint64 book_id, const QString& borrower, qint64 start, qint64 created);
// A return cannot be dated before the loan began: the date a return takes when `chosen` is earlier.
qint64 return_date_within_loan(qint64 chosen, qint64 loan_start);
// Closes the book's open loan on `date` (never before the loan began).
LoanOutcome return_loan(qint64 book_id, qint64 date);
WriteResult delete_loan(qint64 pretref);
// The book a loan is about, or 0.
qint64 book_of_loan(qint64 pretref);

// The loans list: all loans, the open ones, or those begun between two dates and returned;
// title and borrower filters keep the rows that contain them.
struct LoanFilter {
    enum Mode { all, current, range };
    Mode mode = all;
    qint64 range_start = 0;
    qint64 range_end = 0;
    QString title;
    QString borrower;
};
// One row of the loans list: "Début", "Fin" ("En cours" while out), "Titre", "Preté à:", and its `pretref`.
struct LoanListRow {
    std::array<QString, 4> cells;
    qint64 pretref = 0;
};
// By start date. Empty on a base before version 2.
std::vector<LoanListRow> loan_rows(const LoanFilter& filter);

// An open loan older than the loan length: who has which book since when, and how late it is.
struct OverdueLoan {
    qint64 pretref = 0;
    qint64 book_id = 0;
    QString borrower;
    QString title;
    qint64 start = 0;
    qint64 days_late = 0;
};
// The open loans begun more than `loan_days` days before `today` (a date number), the latest
// returned first. Empty on a base before version 2.
std::vector<OverdueLoan> overdue_loans(qint64 today, int loan_days);

