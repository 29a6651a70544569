#pragma once

#include "ui/record_list.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The "Auteurs" tab: the author list, its filter and the author card.
struct AuthorsTab {
    QLabel* emblem = nullptr;
    QLabel* books_header = nullptr;
    QLabel* birthplace_line = nullptr;
    QWidget* notes_bar = nullptr;
    QPlainTextEdit* notes = nullptr;
    QLabel* notes_header = nullptr;
    QLabel* dates_line = nullptr;
    QWidget* list_bar = nullptr;
    RecordList author_list;
    QWidget* name_bar = nullptr;
    QWidget* books_bar = nullptr;
    QLabel* name = nullptr;
    RecordList written_books; // "Livres écrits:"
    QLineEdit* author_filter = nullptr;
    QFrame* portrait_frame = nullptr;
    QLabel* portrait = nullptr;
    QWidget* biography_bar = nullptr;
    QLabel* biography_header = nullptr;
    QPlainTextEdit* biography = nullptr;
    QLabel* nationality_line = nullptr;
    QLabel* misc_header = nullptr;
    QWidget* nationality_bar = nullptr;
};

AuthorsTab& authors_tab();
void build_authors_tab(QWidget* page);

// Authors whose surname starts with `text`, surname first.
void filter_authors_by_name(const QString& text, const RecordList& target);
// Fills the card with the author, their portrait and their books; an unknown id empties it.
void show_author_card(qint64 author_id);
