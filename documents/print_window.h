#pragma once

class QWidget;

// The print window, shown in place of the main window.
struct PrintWindow {
    QWidget* window = nullptr;
};

PrintWindow& print_window();
QWidget* build_print_window(int x, int y, int width, int height);
void release_print_window();
