#pragma once

#include "lookup/isbn_list.h"
#include "tools/filing_choice.h"
#include "tools/isbn_camera.h"

class BookLookup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The "Ajout par ISBN" group of the tools tab: ISBNs typed, pasted, scanned or read from a
// picture are looked up online; the books found are checked and edited, then added to the base
// or opened in the entry window.
struct IsbnGroup {
    QLineEdit* isbn = nullptr; // Enter adds what it holds to the list
    QPushButton* read_image = nullptr;
    QPushButton* camera_button = nullptr;
    IsbnCamera camera;
    QTableWidget* lines = nullptr;
    // The selected line's fields, editable before adding.
    QLineEdit* title = nullptr;
    QLineEdit* author_nom = nullptr;
    QLineEdit* author_prenom = nullptr;
    QLineEdit* publisher = nullptr;
    QLineEdit* year = nullptr;
    QLineEdit* language = nullptr;
    QPlainTextEdit* summary = nullptr;
    FilingChoice filing;
    QPushButton* search_again = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* open_entry = nullptr;
    QPushButton* remove_button = nullptr;
    QCheckBox* use_bnf = nullptr;
    QCheckBox* use_openlibrary = nullptr;
    QCheckBox* use_googlebooks = nullptr;
    QLabel* privacy_line = nullptr;
    std::vector<IsbnLine> list; // one per table row, in the same order
    BookLookup* lookup = nullptr;
};

IsbnGroup& isbn_group();
void build_isbn_group(QGroupBox* group);
// The group came into view: the lines already added meanwhile are marked, the filing refilled.
void show_isbn_group();

// Adds each ISBN of the text (one a line) to the list and looks it up.
void add_isbn_text(const QString& text);
// "Lire une image…": the book ISBNs of a picture file go to the list.
void read_isbns_from_picture();
// "Rechercher à nouveau": the lines that waited offline or failed are asked again.
void search_again();
// "Ajouter à la base": the checked found books, filed as chosen, in one transaction.
void add_checked_books();
// "Ouvrir dans la saisie": the selected line in the entry window's creation mode.
void open_selected_in_entry();
// The list as kept between runs.
void save_isbn_group_list();

inline const QString isbn_title = QStringLiteral("Folian Tome:ISBN");
