#pragma once

#include "ui/record_list.h"

#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The "Livres" tab: the book list, its title filter and the book card.
struct BooksTab {
    QLabel* loan_banner = nullptr;
    QLabel* author_line = nullptr;
    QWidget* list_bar = nullptr;
    RecordList book_list;
    QWidget* title_bar = nullptr;
    QLabel* title = nullptr;
    QFrame* cover_frame = nullptr;
    QLabel* cover = nullptr;
    QLineEdit* title_filter = nullptr;
    QPlainTextEdit* resume = nullptr;
    QLabel* resume_header = nullptr;
    QLabel* emblem = nullptr;
    QWidget* reference_bar = nullptr;
    QWidget* place_bar = nullptr;
    QLabel* place_line = nullptr;
    QWidget* resume_bar = nullptr;
    QLabel* isbn_line = nullptr;
    QWidget* details_bar = nullptr;
    QLabel* details_header = nullptr;
    QLabel* publisher_line = nullptr;
    QLabel* release_line = nullptr;
    QLabel* type_line = nullptr;
    QLabel* language_line = nullptr;
    QWidget* notes_bar = nullptr;
    QLabel* notes_header = nullptr;
    QPlainTextEdit* notes = nullptr;
    QLabel* place_header = nullptr;
    QLabel* reference_line = nullptr;
    QLabel* reference_header = nullptr;
};

BooksTab& books_tab();
void build_books_tab(QWidget* page);

void filter_books_by_title(const QString& text);
// Fills the card and the card state from one book; 0 empties the card.
void show_book_card(qint64 book_id);
// The Publishers and Authors tabs show these cards (the book shown's); while a base made elsewhere
// is being prepared they show them later: once it is, or when one of them is shown.
void follow_in_other_tabs(qint64 publisher, qint64 author);
void show_followed_cards();
// Opens the record selected in `source` in its own tab, selected in `target`.
void jump_to_record(const RecordList& target, const RecordList& source, int tab_index);
// Shows a book's card on the "Livres" tab, selected in the list (the title filter is emptied
// when it hides the book).
void open_book_card(qint64 id);
// Modify, delete and lend are enabled exactly when "Livres" is current and a book is selected.
void apply_bottom_bar_rule();
