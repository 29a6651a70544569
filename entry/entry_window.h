#pragma once

class QWidget;

// The entry window, where one book is created or modified. Shown in place of the main window.
struct EntryWindow {
    QWidget* window = nullptr;
};

EntryWindow& entry_window();
QWidget* build_entry_window(int x, int y, int width, int height);
void release_entry_window();
