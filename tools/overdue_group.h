#pragma once

#include "catalogue/loans.h"

#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The "Prêts en retard" group of the tools tab: the current loans older than the loan length.
struct OverdueGroup {
    QSpinBox* loan_days = nullptr; // kept in the per-user settings
    QLabel* count = nullptr;       // in red
    QTableWidget* loans = nullptr; // borrower, title, since, days late; the book's id as data
    QPushButton* print = nullptr;
    std::vector<OverdueLoan> shown;
};

OverdueGroup& overdue_group();
void build_overdue_group(QGroupBox* group);
void show_overdue_loans();
// Prints the list as a reminder sheet through the print service.
void print_overdue_loans();
// The per-user loan length: 30 days unless the user chose another.
int loan_length_days();
// The reminder sheet's page: title, borrower, since when, every value escaped.
QString reminder_sheet_html(const std::vector<OverdueLoan>& loans, int loan_days);
