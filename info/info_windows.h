#pragma once

#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The about window, built each time it is opened.
struct AboutWindow {
    QWidget* window = nullptr;
    QLabel* title = nullptr;
    QLabel* version = nullptr;
    QLabel* logo = nullptr;
    QLabel* credits[3] = {};
    QLabel* maker_line = nullptr;
    QPushButton* close = nullptr;
    QPushButton* versions = nullptr;
    QLabel* maker_logo = nullptr;
    QLabel* address = nullptr;
};

// The history window, with the donation page.
struct HistoryWindow {
    QWidget* window = nullptr;
    QLabel* title = nullptr;
    QPlainTextEdit* history = nullptr;
    QWidget* donation_view = nullptr; // the web engine's view
    QLabel* small_logo = nullptr;
    QPushButton* close = nullptr;
};

AboutWindow& about_window();
HistoryWindow& history_window();

// The main window's about button: hides the main window and shows the about window.
void open_about_window();
void close_about_window();   // "Fermer"
void open_history_window();  // "Détail des versions"
void close_history_window(); // "Femer"
void release_info_windows();

// The donation page, one line of HTML; letters outside ASCII written as character references.
QString donation_page_text();
QString donation_page_path();
