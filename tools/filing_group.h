#pragma once

#include "catalogue/bulk_filing.h"
#include "tools/filing_choice.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

// The "Classement" group of the tools tab: many books filed at once. The user picks which
// books (a search, a category, a sub-category, a storage place, the books of one arrival, or
// those without a field), sees them, and gives them a category, a sub-category and a place in
// one transaction, after a backup that undoes it.
struct FilingGroup {
    QComboBox* kind = nullptr;        // which way the books are chosen
    QStackedWidget* values = nullptr; // the words, or the category… to choose from, by kind
    QLineEdit* words = nullptr;
    QComboBox* category = nullptr;
    QComboBox* sub_category = nullptr;
    QComboBox* place = nullptr;
    QComboBox* arrival = nullptr;
    QComboBox* empty_field = nullptr;
    QLabel* count = nullptr;          // "120 livres choisis"
    QListWidget* books = nullptr;     // their references and titles
    FilingChoice target;              // where they go; an empty place keeps each book's own
    QPushButton* file_button = nullptr;
    std::vector<qint64> chosen;       // the books, in the order of their references
};

FilingGroup& filing_group();
void build_filing_group(QGroupBox* box);
// The group came into view: the choices read again from the base.
void show_filing_group();
// The books of the choice made, counted and listed.
void choose_books_to_file();
// "Classer": asks, backs up, files, says what changed.
void file_chosen_books();
