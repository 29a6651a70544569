#pragma once

class QWidget;

// Builds the main window's frame with its tabs and wires the bottom bar.
QWidget* build_main_window(int x, int y, int width, int height);
void release_main_window();
