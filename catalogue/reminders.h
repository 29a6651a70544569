#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

// Loans that chase themselves: a message to each borrower late (a mail link or a .eml file), the
// due dates as a calendar (.ics), and the reminders already made, so that none goes out for a
// book returned and none twice by mistake. What is remembered (addresses, reminders made) is
// the user's own, in the per-user settings: a base never holds it.

// The per-user loan length: 30 days unless the user chose another.
int loan_length_days();
void set_loan_length_days(int days);

struct ChasedLoan {
    qint64 pretref = 0;
    qint64 book_id = 0;
    QString borrower;
    QString title;
    QString author; // "Prénom Nom", or empty
    qint64 start = 0; // date number
    qint64 days_late = 0;
};
// The open loans begun more than `loan_days` days before `today` (a date number), oldest first.
std::vector<ChasedLoan> late_loans(qint64 today, int loan_days);
// Every open loan, oldest first: the calendar's due dates.
std::vector<ChasedLoan> open_loans();
// The borrowers of these loans, in alphabetical order, each once.
QStringList borrowers_of(const std::vector<ChasedLoan>& loans);

// The message, with the fields #emprunteur#, #livres# (a line a book) and #date# (today).
struct ReminderTemplate {
    QString subject;
    QString body;
};
ReminderTemplate default_reminder_template();
ReminderTemplate reminder_template(); // the user's, else the default
void set_reminder_template(const ReminderTemplate& chosen);

struct Reminder {
    QString borrower;
    QString address; // may be empty
    QString subject;
    QString body;
    std::vector<qint64> pretrefs;
};
// The reminder of one borrower for their loans among `loans`.
Reminder reminder_for(const QString& borrower, const std::vector<ChasedLoan>& loans, const ReminderTemplate& chosen, const QDate& today);
// "mailto:" with the subject and the body, as RFC 6068 writes them.
QUrl mail_link(const Reminder& reminder);
// The message as a .eml file (RFC 5322, MIME, UTF-8), a draft a mail program opens; `from`
// may be empty.
QByteArray eml_of(const Reminder& reminder, const QDateTime& now, const QString& from);
// "Relance Philippe 2026-12-17.eml": a file name for the borrower, whatever their name holds.
QString reminder_file_name(const QString& borrower, const QDate& today);

// Every open loan as an iCalendar event (RFC 5545) on the day it is due, with an alarm the day
// before; a loan keeps its UID, so that importing the file again updates its event.
QByteArray calendar_of(const std::vector<ChasedLoan>& loans, int loan_days, const QDateTime& now, const QString& base_path);

// A borrower's address, asked once and kept, by the name the loans give them.
QString borrower_address(const QString& borrower);
void remember_borrower_address(const QString& borrower, const QString& address);
// The user's own address, the sender of the .eml files (may be empty).
QString own_address();
void set_own_address(const QString& address);

// The reminders made, by base, borrower and loans.
void remember_reminder(const QString& base_path, const Reminder& reminder, const QDate& day);
// The last day a reminder went out for this loan.
std::optional<QDate> last_reminded(const QString& base_path, qint64 pretref);
// The last day within `days` before `today` a reminder went out for one of these loans.
std::optional<QDate> reminded_lately(const QString& base_path, const std::vector<qint64>& pretrefs, const QDate& today, int days = 7);
