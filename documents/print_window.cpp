#include "documents/print_window.h"

#include <QWidget>

namespace {
PrintWindow printing;
}

PrintWindow& print_window() { return printing; }

QWidget* build_print_window(int x, int y, int width, int height)
{
    printing = PrintWindow{};
    printing.window = new QWidget(nullptr, Qt::Window);
    printing.window->setWindowTitle(QStringLiteral("Folian TOME: imprimer"));
    printing.window->move(x, y);
    // The user cannot resize it: it always takes the main window's size.
    printing.window->setFixedSize(width, height);
    printing.window->hide();
    return printing.window;
}

void release_print_window()
{
    delete printing.window;
    printing = PrintWindow{};
}
