#pragma once

#include "catalogue/import_book.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The files people bring from other catalogues, recognised from their header line, and the
// reading of one row into a book as this catalogue stores it.

enum class ImportFormat { goodreads, librarything, libib, calibre, folian, other };
// "Goodreads", "LibraryThing", … , "CSV" for a file of our own columns matched by name.
QString import_format_name(ImportFormat format);
ImportFormat detect_import_format(const QStringList& header);

// What a column of the file holds.
enum class ImportField {
    ignored, title, author, author_last_first, author_last_name, author_first_name, co_author, co_author_last_first,
    co_authors, publisher, reference, series_number, pages, rating, shelf,
    publication, year, isbn, isbn13, type, language, summary, notes, review, private_notes, category, sub_category,
    place, borrower, loan_start, loan_end, series,
};
// The fields a user may give a column by hand, with their French names, "ignored" first.
struct ImportFieldName {
    ImportField field;
    QString name;
};
const std::vector<ImportFieldName>& import_field_names();
// One field per header column, found by name (never by position); unknown columns are ignored.
std::vector<ImportField> default_column_fields(ImportFormat format, const QStringList& header);

struct ImportRow {
    std::optional<ImportBook> book;
    QString refusal; // why the row is not a book, when it is not
    QString warning; // what was left out of the book, and why
    QString shelf;   // Goodreads' exclusive shelf ("to-read" is often a wish list)
};
// How rows are read: `keep_other_media` imports rows whose type says film, music, game or
// magazine, which are otherwise refused.
struct ImportReading {
    bool keep_other_media = false;
    int this_year = 0; // read once for a whole file (the clock costs a file lookup each time); 0: now
};
// Longer texts in a row are cut with "…" and the row's warning says so.
inline constexpr qsizetype longest_imported_name = 1000;     // a title, a name, a place
inline constexpr qsizetype longest_imported_text = 1 << 20;  // a résumé, notes: 1 M characters
ImportRow read_import_row(const std::vector<ImportField>& fields, const QStringList& row, int line,
                          const ImportReading& reading = {});

// "Herbert, Frank" and "Frank Herbert" both give nom "Herbert", prénom "Frank". In "Prénom Nom"
// the surname starts at an article or a foreign particle ("Jean de La Fontaine": "La Fontaine",
// "Jean de"; "Daphne du Maurier": "du Maurier", "Daphne"); a name that starts with an article
// has no first name ("Le Corbusier").
void split_person_name(const QString& written, QString& nom, QString& prenom);
// A value a spreadsheet would run as a formula: =, +, -, @, a tab or a carriage return first.
bool looks_like_formula(const QString& value);
// "Nom, Prénom"; without a comma, the whole is the surname.
void split_last_first(const QString& written, QString& nom, QString& prenom);
