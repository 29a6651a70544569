#pragma once

#include "formats/import_books.h"
#include "tools/filing_choice.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

// The "Échanges" group of the tools tab: import a file of books, export the catalogue to CSV.
struct ExchangesGroup {
    QPushButton* import_button = nullptr;
    QPushButton* export_button = nullptr;
    QComboBox* export_layout = nullptr;  // French spreadsheet or Goodreads
    QCheckBox* filtered_only = nullptr;  // only the books the "Livres" filter shows
    QLabel* explanation = nullptr;
    // Unchecked (the default): titles, languages and types that arrive (files, look-ups) are
    // stored in capitals, as the entry window writes them; checked, as their source wrote them.
    QCheckBox* keep_source_case = nullptr;
};

// The preview of an import: the columns as matched, what will be created or reused, the rows
// refused and why, the first books as they will be stored, and where they will be filed.
struct ImportDialog {
    QDialog* dialog = nullptr;
    QLabel* format_line = nullptr;
    QTableWidget* columns = nullptr; // file column, then the field it fills (a choice)
    QLabel* summary = nullptr;
    QListWidget* problems = nullptr; // refused rows and duplicates
    QTableWidget* first_rows = nullptr;
    FilingChoice filing; // category, sub-category and place of the books whose line names none
    QCheckBox* with_duplicates = nullptr;
    QListWidget* shelves = nullptr; // Goodreads shelves, each checked to be imported
    QPushButton* import_button = nullptr;
    QPushButton* cancel_button = nullptr;
    ImportSource source;
    ImportPreview preview;
};

ExchangesGroup& exchanges_group();
ImportDialog& import_dialog();
void build_exchanges_group(QGroupBox* group);

// "Importer…": asks for the file, reads it and opens the preview (the import runs from there).
void start_import();
// "Exporter…": asks for the file and writes it.
void export_catalogue();
