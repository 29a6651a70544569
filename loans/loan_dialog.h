#pragma once

#include <QString>

class QCalendarWidget;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The small borderless window in which a loan or its return is recorded.
struct LoanDialog {
    QWidget* window = nullptr;
    QFrame* frame = nullptr;
    QLabel* heading = nullptr;
    QLabel* book_line = nullptr;
    QLineEdit* borrower = nullptr;
    QCalendarWidget* calendar = nullptr;
    QPushButton* validate = nullptr;
    QPushButton* cancel = nullptr;
};

LoanDialog& loan_dialog();
// Built hidden; shown over `main`, which it does not belong to so that disabling `main` leaves it usable.
QWidget* build_loan_dialog(QWidget* main, int x, int y, int width, int height);
void release_loan_dialog();

// The main window's lend button: lend the current book, or record its return.
void open_loan_dialog();
