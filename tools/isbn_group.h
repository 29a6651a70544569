#pragma once

#include "lookup/isbn_list.h"
#include "phone/phone_server.h"
#include "tools/filing_choice.h"
#include "tools/isbn_camera.h"

class BookLookup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSoundEffect;
class QTableWidget;

// The "Ajout par ISBN" group of the tools tab, the one door of every book that arrives without
// being typed: ISBNs typed, pasted, scanned, read from a picture or the camera, or opened from a
// list file go into the waiting list, are looked up online, reviewed and filed, then added to
// the base or opened in the entry window.
struct IsbnGroup {
    QLineEdit* isbn = nullptr; // Enter adds what it holds to the list; it keeps the keyboard
    QPushButton* read_image = nullptr;
    QPushButton* camera_button = nullptr;
    QLabel* status = nullptr; // what the last scan did: "9782070360024 : ajouté à la liste"
    IsbnCamera camera;
    QTableWidget* lines = nullptr;
    QLabel* cover_view = nullptr; // the selected line's cover, larger
    // The selected line's fields, editable before adding.
    QLineEdit* title = nullptr;
    QLineEdit* author_nom = nullptr;
    QLineEdit* author_prenom = nullptr;
    QLineEdit* publisher = nullptr;
    QLineEdit* year = nullptr;
    QLineEdit* language = nullptr;
    QPlainTextEdit* summary = nullptr;
    FilingChoice filing;
    QPushButton* add_button = nullptr;
    QPushButton* open_entry = nullptr;
    QPushButton* file_lines = nullptr; // the filing chosen, given to the selected lines
    QPushButton* search_again = nullptr;
    QPushButton* remove_button = nullptr;
    QPushButton* remove_added = nullptr;
    std::vector<QCheckBox*> sources; // one a source, in the order of lookup_sources()
    QCheckBox* sounds = nullptr;
    QLabel* privacy_line = nullptr;
    std::vector<IsbnLine> list; // one per table row, in the same order
    BookLookup* lookup = nullptr;
};

IsbnGroup& isbn_group();
void build_isbn_group(QGroupBox* group);
// The group came into view: lines added meanwhile by the command line taken in, the books
// added meanwhile marked, the filing of the current base shown, the ISBN field listening.
void show_isbn_group();

// What one arrival of ISBNs did, as the status line says it.
struct ScanCounts {
    int added = 0, listed = 0, in_base = 0, refused = 0;
};
// Adds each ISBN of the text (one a line) to the list, looks it up, and says what it did.
ScanCounts add_isbn_text(const QString& text, IsbnLine::Origin origin = IsbnLine::typed_in);
// The ISBNs of a list file ("Importer…" of the Échanges group): into the list, the group shown.
void add_isbn_list_file(const QString& name, const IsbnList& list);
// A code read or typed on the phone: into the list as any other, and what became of it, in the
// phone's words ("Ajouté à la liste", "Déjà dans la base : 1010-0007", the refusal…).
PhoneLine take_phone_code(const QString& code);
// The line of that ISBN now, as the phone shows it; none when it left the list.
std::optional<PhoneLine> phone_line(const QString& isbn13);
// "Lire une image…": the book ISBNs of a picture file go to the list.
void read_isbns_from_picture();
// "Rechercher à nouveau": the lines that waited offline or failed are asked again.
void search_again();
// "Ajouter à la base": the checked found books, each filed as its line or the group says, in
// one transaction.
void add_checked_books();
// "Ouvrir dans la saisie": the selected line in the entry window's creation mode, filed.
void open_selected_in_entry();
// "Classer les lignes choisies": the filing chosen becomes the selected lines' own.
void file_selected_lines();
// An edition chosen among the candidates of a search by title: a found line of the list.
void add_chosen_book(const BookRecord& chosen, const QByteArray& cover);
// "Retirer les livres ajoutés": the lines whose book is in the base leave the list.
void remove_added_lines();
// The list as kept between runs: written on a worker, once per batch of changes.
void save_isbn_group_list();

inline const QString isbn_title = QStringLiteral("Folian Tome:ISBN");
