#pragma once

#include <QColor>

#include "ui/record_list.h"

#include <QByteArray>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

// A picture waiting to be stored: the bytes of the chosen file or of the stored blob.
using PendingImage = std::optional<QByteArray>;

// The "Auteur" and "Co-Auteur" pages: the same controls at the same places.
struct AuthorPage {
    QWidget* page = nullptr;
    QLabel* name_caption = nullptr;
    QLineEdit* name = nullptr;
    QLabel* id_label = nullptr;
    QLabel* first_name_caption = nullptr;
    QLineEdit* first_name = nullptr;
    QLabel* pick_caption = nullptr;
    QWidget* colour_bar = nullptr;
    RecordList pick_list;
    QLabel* birth_caption = nullptr;
    QLineEdit* birth = nullptr;
    QLabel* birthplace_caption = nullptr;
    QLineEdit* birthplace = nullptr;
    QLabel* death_caption = nullptr;
    QLineEdit* death = nullptr;
    QLabel* nationality_caption = nullptr;
    QLineEdit* nationality = nullptr;
    QLabel* biography_caption = nullptr;
    QFrame* biography_frame = nullptr;
    QPlainTextEdit* biography = nullptr;
    QLabel* notes_caption = nullptr;
    QFrame* notes_frame = nullptr;
    QPlainTextEdit* notes = nullptr;
    QLabel* portrait = nullptr;
    QPushButton* choose_portrait = nullptr;
    QPushButton* remove_portrait = nullptr;
    PendingImage pending_portrait;
};

struct PublisherPage {
    QWidget* page = nullptr;
    QLabel* name_caption = nullptr;
    QLineEdit* name = nullptr;
    QLabel* id_label = nullptr;
    QWidget* colour_bar = nullptr;
    RecordList pick_list;
    QLabel* address_caption = nullptr;
    QLineEdit* address1 = nullptr;
    QLineEdit* address2 = nullptr;
    QLabel* postal_code_caption = nullptr;
    QLineEdit* postal_code = nullptr;
    QLabel* city_caption = nullptr;
    QLineEdit* city = nullptr;
    QLabel* foundation_caption = nullptr;
    QLineEdit* foundation_year = nullptr;
    QLabel* founder_caption = nullptr;
    QLineEdit* founder = nullptr;
    QLabel* country_caption = nullptr;
    QLineEdit* country = nullptr;
    QLabel* notes_caption = nullptr;
    QFrame* notes_frame = nullptr;
    QPlainTextEdit* notes = nullptr;
};

// The entry window, where one book is created or modified with its author,
// co-author and publisher. Shown in place of the main window.
struct EntryWindow {
    QWidget* window = nullptr;
    QLabel* large_logo = nullptr;
    QLabel* small_logo = nullptr;
    QLabel* cover = nullptr;
    QLabel* title_caption = nullptr;
    QLineEdit* title = nullptr;
    QLabel* language_caption = nullptr;
    QLineEdit* language = nullptr;
    QLabel* year_caption = nullptr;
    QLineEdit* year = nullptr;
    QLabel* type_caption = nullptr;
    QLineEdit* type = nullptr;
    QLabel* isbn_caption = nullptr;
    QLineEdit* isbn = nullptr;
    QLabel* resume_caption = nullptr;
    QFrame* resume_frame = nullptr;
    QPlainTextEdit* resume = nullptr;
    QLabel* notes_caption = nullptr;
    QFrame* notes_frame = nullptr;
    QPlainTextEdit* notes = nullptr;
    QLabel* storage_caption = nullptr;
    QFrame* storage_frame = nullptr;
    QComboBox* storage_choice = nullptr;
    QLabel* category_caption = nullptr;
    QFrame* category_frame = nullptr;
    QComboBox* category_choice = nullptr;
    QComboBox* sub_category_choice = nullptr;
    QPushButton* choose_cover = nullptr;
    QPushButton* remove_cover = nullptr;
    QLabel* book_id_label = nullptr;
    QTabWidget* tab_panel = nullptr;
    AuthorPage author;
    AuthorPage co_author;
    PublisherPage publisher;
    QLabel* reference_caption = nullptr;
    QLabel* reference_value = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* modify_copy = nullptr;
    QPushButton* delete_copy = nullptr;
    QPushButton* print_copy = nullptr;
    QPushButton* loan_copy = nullptr;
    QPushButton* cancel_button = nullptr;
    PendingImage pending_cover;
};

EntryWindow& entry_window();
QWidget* build_entry_window(int x, int y, int width, int height);
void release_entry_window();
// An ISBN whose check digit is wrong shows in orange, the expected digit in its tooltip; it is
// only a warning: the save goes on and the error report does not mention it.
void mark_isbn_check_digit();
inline const QColor isbn_warning_colour(255, 140, 0);

// The main window's new and modify buttons.
void open_new_entry();
// Opens the creation mode filled with a book found elsewhere (an ISBN look-up): its texts, its
// cover, and its author, co-author and publisher picked when the base has them by that name.
// The user completes it and saves through the usual checks.
struct ImportBook;
void open_new_entry_with(const ImportBook& book);
void open_entry_for_book();
// Every control back to its empty state; used by "Annuler" and after a save.
void reset_entry_form();
// Leaves the entry window for the main window (its "Annuler").
void cancel_entry();

namespace entry_messages {
inline const QString unsaved_title = QStringLiteral("FOLIAN TOME");
inline const QString unsaved_question =
    QStringLiteral("Le livre en cours de saisie n'est pas enregistré. Voulez-vous quitter sans l'enregistrer ?");
} // namespace entry_messages

// Closing the entry window ends the program: when something was typed or chosen since the
// form opened, the user is asked first. True when the program may end.
bool may_close_entry_window();
