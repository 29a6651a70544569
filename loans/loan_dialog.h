#pragma once

class QWidget;

// The small borderless window in which a loan or its return is recorded.
struct LoanDialog {
    QWidget* window = nullptr;
};

LoanDialog& loan_dialog();
QWidget* build_loan_dialog(QWidget* main, int x, int y, int width, int height);
void release_loan_dialog();
