#include "entry/entry_window.h"

#include <QWidget>

namespace {
EntryWindow entry;
}

EntryWindow& entry_window() { return entry; }

QWidget* build_entry_window(int x, int y, int width, int height)
{
    entry = EntryWindow{};
    entry.window = new QWidget(nullptr, Qt::Window);
    entry.window->setWindowTitle(QStringLiteral("Folian TOME: saisie"));
    entry.window->move(x, y);
    // The user cannot resize it: it always takes the main window's size.
    entry.window->setFixedSize(width, height);
    entry.window->hide();
    return entry.window;
}

void release_entry_window()
{
    delete entry.window;
    entry = EntryWindow{};
}
