#pragma once

#include "catalogue/document_families.h"
#include "formats/default_templates.h"

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class RecordTableModel;
class QWidget;

// The print window, shown in place of the main window.
struct PrintWindow {
    QWidget* window = nullptr;
    QPushButton* leave = nullptr;
    QPushButton* choose = nullptr;
    QPushButton* print_chosen = nullptr;
    QLabel* large_logo = nullptr;
    QPushButton* new_copy = nullptr;
    QPushButton* modify_copy = nullptr;
    QPushButton* delete_copy = nullptr;
    QPushButton* print_copy = nullptr;
    QPushButton* small_copy = nullptr;
    QPushButton* hidden_button = nullptr;
    QLabel* small_logo = nullptr;
    QPushButton* family_buttons[4] = {};
    QPushButton* print_card = nullptr;
    QPushButton* print_list = nullptr;
    QListWidget* placeholder_list = nullptr;
    QLabel* placeholder_caption = nullptr;
    QTableView* record_list = nullptr;
    RecordTableModel* records = nullptr;
    QLineEdit* search_field = nullptr;
    QLabel* search_caption = nullptr;
    QLabel* document_label = nullptr;
    QComboBox* column_chooser = nullptr;
    QPushButton* list_kind = nullptr;
    QPushButton* card_kind = nullptr;
    QPushButton* check_all = nullptr;
    QPushButton* uncheck_all = nullptr;

    // Window state.
    QString current_document; // the user's own template; empty: none
    QString document_kind = QStringLiteral("fiche");
    Family family = Family::books;
};

PrintWindow& print_window();
QWidget* build_print_window(int x, int y, int width, int height);
void release_print_window();
// The web view that loads and prints the filled document, made when first needed
// so the web engine does not start with the program. Null when the engine cannot be loaded.
QWidget* print_view();

// The main window's print button, and "Annuler".
void open_print_window();
void leave_print_window();

void select_family(Family family);
void fill_record_list(const QString& pattern);
// Fills impprov.html from the template and the checked rows and loads it in the print view.
// False, after saying why, when the template cannot be read or the document written: nothing is
// left in the view to print.
bool merge_document(const QString& template_path);
void set_document_kind(QPushButton* toggle);
void print_document();
void print_default_document(DefaultTemplate which);
// The path of the filled document.
QString filled_document_path();
