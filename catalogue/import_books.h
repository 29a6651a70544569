#pragma once

#include "catalogue/import_formats.h"

#include <QString>
#include <functional>
#include <vector>

// Importing a file of books into the current base: read, preview, then one transaction.

struct ImportSource {
    ImportFormat format = ImportFormat::other;
    QStringList header;
    std::vector<ImportField> fields; // one per header column
    std::vector<QStringList> rows;
    std::vector<int> lines;
};
// Reads and recognises a file; `error` says in French why it cannot be imported.
struct ImportFile {
    ImportSource source;
    QString error;
};
ImportFile read_import_file(const QString& path);

struct RowRefusal {
    int line = 0;
    QString reason;
};
// What an import would do to the current base, found without writing anything.
struct ImportPreview {
    std::vector<ImportBook> books;      // new to the base
    std::vector<ImportBook> duplicates; // already there (same ISBN-13, or same title and author), or twice in the file
    std::vector<RowRefusal> refused;
    int authors_new = 0, authors_reused = 0;
    int publishers_new = 0, publishers_reused = 0;
    int loans = 0;
    bool loans_skipped = false; // the base, before version 2, has no loans
};
ImportPreview preview_import(const ImportSource& source);

// The category, sub-category and storage place of books whose row names none; found by name
// (case and accents aside) or created with the numbering rules.
struct ImportChoice {
    QString categorie = QStringLiteral("IMPORTS");
    QString souscategorie = QStringLiteral("à classer");
    QString rangement = QStringLiteral("À ranger");
    bool with_duplicates = false;
};
struct ImportOutcome {
    enum Kind { done, nothing_to_import, cancelled, failed };
    Kind kind = done;
    int books = 0;
    int loans = 0;
    int duplicates_skipped = 0;
    QString reason; // why it failed, in French
};
// Everything or nothing, in one transaction. `progress` is told (done, total) and returns
// false to cancel, which leaves the base as it was.
ImportOutcome run_import(const ImportPreview& preview, const ImportChoice& choice,
                         const std::function<bool(int, int)>& progress = {});
// The name given to a book whose file names no author or publisher.
inline const QString unknown_name = QStringLiteral("Inconnu");
