#pragma once

#include "ui/record_list.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The "Editeurs" tab: the publisher list, its filter and the publisher card.
struct PublishersTab {
    QLabel* emblem = nullptr;
    QLabel* address1 = nullptr;
    QLineEdit* publisher_filter = nullptr;
    QWidget* authors_bar = nullptr;
    QLabel* foundation_line = nullptr;
    QWidget* notes_bar = nullptr;
    QLabel* notes_header = nullptr;
    QPlainTextEdit* notes = nullptr;
    QWidget* books_bar = nullptr;
    QLabel* books_header = nullptr;
    QWidget* list_bar = nullptr;
    RecordList publisher_list;
    QWidget* name_bar = nullptr;
    QLabel* name = nullptr;
    RecordList published_books;   // "Livres Publiés:"
    RecordList published_authors; // "Auteurs publiés:"
    QLabel* authors_header = nullptr;
    QLabel* founder_line = nullptr;
    QLabel* country_line = nullptr;
    QLabel* address2 = nullptr;
    QLabel* postal_code = nullptr;
    QLabel* town = nullptr;
    QWidget* address_bar = nullptr;
    QLabel* address_header = nullptr;
    QLabel* misc_header = nullptr;
    QWidget* foundation_bar = nullptr;
};

PublishersTab& publishers_tab();
void build_publishers_tab(QWidget* page);

void filter_publishers_by_name(const QString& text, const RecordList& target);
// Fills the card and this tab's two lists for that publisher; an unknown id empties the card.
void show_publisher_card(qint64 publisher_id);
// Refills only the two lists, "Livres Publiés:" and "Auteurs publiés:" (the entry window's pick does too).
void show_publisher_lists(qint64 publisher_id);
