#include "loans/loan_dialog.h"

#include <QWidget>

namespace {
LoanDialog dialog;
}

LoanDialog& loan_dialog() { return dialog; }

QWidget* build_loan_dialog(QWidget* main, int x, int y, int width, int height)
{
    dialog = LoanDialog{};
    dialog.window = new QWidget(main, Qt::Window | Qt::FramelessWindowHint);
    dialog.window->setGeometry(x, y, width, height);
    dialog.window->hide();
    return dialog.window;
}

void release_loan_dialog()
{
    delete dialog.window;
    dialog = LoanDialog{};
}
