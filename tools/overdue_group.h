#pragma once

#include "catalogue/loans.h"
#include "catalogue/reminders.h"

#include <QDate>
#include <QHash>
#include <QAbstractTableModel>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

// The loans shown: borrower, title, since, days late; the book's id as the borrower's user data.
// Filled in one pass: nothing is measured again for each cell.
class OverdueModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // `reminded`: the last reminder of each loan, by its pretref.
    void set_loans(const std::vector<OverdueLoan>* loans, const QHash<qint64, QDate>* reminded);

private:
    const std::vector<OverdueLoan>* loans_ = nullptr;
    const QHash<qint64, QDate>* reminded_ = nullptr;
};

// The "Prêts en retard" group of the tools tab: the current loans older than the loan length,
// a message to each borrower, the due dates as a calendar.
struct OverdueGroup {
    QSpinBox* loan_days = nullptr; // kept in the per-user settings
    QLabel* count = nullptr;       // in red when loans are late
    QTableView* loans = nullptr;   // Return or a double click opens the book
    OverdueModel* model = nullptr;
    QPushButton* print = nullptr;
    QPushButton* write = nullptr;         // "Écrire à Philippe", or "Écrire à tous" when no loan is chosen
    QPushButton* save_messages = nullptr; // "Enregistrer les messages…": a .eml file per borrower
    QPushButton* calendar = nullptr;      // "Exporter le calendrier…"
    QPushButton* message_template = nullptr;
    std::vector<OverdueLoan> shown;
    QHash<qint64, QDate> reminded; // the last reminder of each loan shown
    QString shown_for; // the base state (and choices) the group shows: shown again only when it changes
};

OverdueGroup& overdue_group();
void build_overdue_group(QGroupBox* group);
void show_overdue_loans();
// Prints the list as a reminder sheet through the print service.
void print_overdue_loans();
// "Écrire à …": the mail program opens on a message to the chosen borrower, or to each borrower
// late; only loans still open now are in it, and a reminder within 7 days is asked about first.
void write_to_borrowers();
// "Enregistrer les messages…": the same messages as .eml files, one a borrower, in a folder.
void save_reminder_files();
// "Exporter le calendrier…": every open loan due on its day, as an iCalendar file.
void export_loans_calendar();
// "Modèle du message…": the subject, the text and the sender of the messages.
void edit_reminder_template();
// At start, once a day: "3 prêts en retard" under the list of the tools, a click leads here.
void say_late_loans_once_a_day();
// The reminder sheet: a page for each borrower to hand out (the books, since when, days late),
// then the whole list; every value escaped.
QString reminder_sheet_html(const std::vector<OverdueLoan>& loans, int loan_days);
