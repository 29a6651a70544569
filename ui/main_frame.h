#pragma once

#include <QString>
#include <initializer_list>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;
class QPixmap;

// The main window's frame: header band, tabs, bottom bar of image buttons. Built by the application;
// the windows reach its controls here.
struct MainWindow {
    QWidget* window = nullptr;
    QTabWidget* tab_panel = nullptr;
    QWidget* pages[7] = {};
    QLabel* books_count = nullptr;
    QLabel* authors_count = nullptr;
    QLabel* publishers_count = nullptr;
    QLabel* categories_count = nullptr;
    QLabel* current_base_label = nullptr;
    QLabel* large_logo = nullptr;
    QPushButton* new_button = nullptr;
    QPushButton* modify_button = nullptr;
    QPushButton* delete_button = nullptr;
    QPushButton* print_button = nullptr;
    QPushButton* about_button = nullptr;
    QLabel* version_label = nullptr;
    QGroupBox* counts_frame = nullptr;
    QLabel* small_logo = nullptr;
    QPushButton* lend_button = nullptr;
};

enum TabIndex { books_tab_index = 0, authors_tab_index, publishers_tab_index, categories_tab_index, loans_tab_index, options_tab_index,
               tools_tab_index };

MainWindow& main_window();

// "Base actuelle: " + base name, and "version de la base: " + version text.
void show_current_base_label();
void show_version_label();

// Helpers shared by the windows that copy the frame's look.
QLabel* make_text(QWidget* parent, int x, int y, int w, int h, const QString& text = {});
QLabel* make_picture(QWidget* parent, int x, int y, int w, int h, const QPixmap& picture);
QPushButton* make_image_button(QWidget* parent, int x, int y, int w, int h, const QPixmap& picture);
QPushButton* make_button(QWidget* parent, const QString& text, int x, int y, int w, int h);
// Tab and Shift+Tab walk these controls in the order given.
void chain_tab_order(std::initializer_list<QWidget*> controls);

// Moves a window up or left until it lies inside the screen's available area (never makes it smaller).
void keep_inside_screen(QWidget* window);
// Shows a full-size window (entry, print) at the main window's place and size, and hides the main window.
void show_in_place_of_main_window(QWidget* window);
