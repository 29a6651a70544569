#pragma once

#include <QtGlobal>

class QCalendarWidget;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class LoansModel;
class QWidget;

// The "Pret" tab: the loans, listed by state, dates, title and borrower.
struct LoansTab {
    QFrame* option_frame = nullptr;
    QRadioButton* all_loans = nullptr;
    QRadioButton* current_loans = nullptr;
    QRadioButton* date_range = nullptr;
    QLabel* start_caption = nullptr;
    QCalendarWidget* start_calendar = nullptr;
    QLabel* end_caption = nullptr;
    QCalendarWidget* end_calendar = nullptr;
    QTableView* loans_list = nullptr;
    LoansModel* loans = nullptr; // its rows
    QLabel* title_filter_caption = nullptr;
    QLineEdit* title_filter = nullptr;
    QLabel* borrower_filter_caption = nullptr;
    QLineEdit* borrower_filter = nullptr;
    QLabel* count_label = nullptr;
    QPushButton* delete_button = nullptr;
};

LoansTab& loans_tab();
void build_loans_tab(QWidget* page);

void refresh_loans_list();
// Deletes a loan after confirmation; 0 or less (no row selected) does nothing.
void confirm_and_delete_loan(qint64 pretref);
// The `pretref` of the selected row, or 0.
qint64 selected_loan();
