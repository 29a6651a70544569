#pragma once

#include "formats/import_books.h"

class QComboBox;
class QFormLayout;
class QGridLayout;

// Where books are filed: a category, a sub-category and a storage place, each chosen from the
// base or typed (created when the books are written).
struct FilingChoice {
    QComboBox* category = nullptr;
    QComboBox* sub_category = nullptr;
    QComboBox* place = nullptr;
};
// The three choices, as rows of `form`.
FilingChoice build_filing_choice(QFormLayout* form);
// The same side by side, on row `row` of `grid` (a caption, then its choice, three times).
FilingChoice build_filing_row(QGridLayout* grid, int row);
// Fills them from the current base with `chosen` selected (by default the import's own).
void fill_filing_choice(const FilingChoice& choice, const ImportChoice& chosen = {});
// What is chosen; an empty choice falls back to the import's own.
ImportChoice chosen_filing(const FilingChoice& choice);
// "ROMANS / policier / Salon".
QString filing_text(const QString& categorie, const QString& souscategorie, const QString& rangement);
