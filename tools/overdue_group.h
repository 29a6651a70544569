#pragma once

#include "catalogue/loans.h"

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
    void set_loans(const std::vector<OverdueLoan>* loans);

private:
    const std::vector<OverdueLoan>* loans_ = nullptr;
};

// The "Prêts en retard" group of the tools tab: the current loans older than the loan length.
struct OverdueGroup {
    QSpinBox* loan_days = nullptr; // kept in the per-user settings
    QLabel* count = nullptr;       // in red when loans are late
    QTableView* loans = nullptr;   // Return or a double click opens the book
    OverdueModel* model = nullptr;
    QPushButton* print = nullptr;
    std::vector<OverdueLoan> shown;
    QString shown_for; // the base state (and choices) the group shows: shown again only when it changes
};

OverdueGroup& overdue_group();
void build_overdue_group(QGroupBox* group);
void show_overdue_loans();
// Prints the list as a reminder sheet through the print service.
void print_overdue_loans();
// The per-user loan length: 30 days unless the user chose another.
int loan_length_days();
// The reminder sheet: a page for each borrower to hand out (the books, since when, days late),
// then the whole list; every value escaped.
QString reminder_sheet_html(const std::vector<OverdueLoan>& loans, int loan_days);
