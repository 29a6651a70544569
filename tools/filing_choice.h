#pragma once

#include "catalogue/import_books.h"

class QComboBox;
class QFormLayout;

// Where added books are filed when their own line names nothing: a category, a sub-category
// and a storage place, each chosen from the base or typed (created at the import).
struct FilingChoice {
    QComboBox* category = nullptr;
    QComboBox* sub_category = nullptr;
    QComboBox* place = nullptr;
};
// The three choices, as rows of `form`.
FilingChoice build_filing_choice(QFormLayout* form);
// Fills them from the current base, the import's own choice selected.
void fill_filing_choice(const FilingChoice& choice);
// What is chosen; an empty choice falls back to the import's own.
ImportChoice chosen_filing(const FilingChoice& choice);
