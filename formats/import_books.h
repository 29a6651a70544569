#pragma once

#include "catalogue/import_writing.h"
#include "formats/import_formats.h"
#include "formats/isbn_lists.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>
#include <functional>
#include <vector>

// Importing a file of books into the current base: read, preview, then one transaction.

struct RowRefusal {
    int line = 0;
    QString reason;
};
// A file to import and how to read it. Its rows are never held whole: the preview reads them
// once, the import once more.
struct ImportSource {
    QString path;
    qint64 size = 0;
    QDateTime modified; // the file as it was recognised: the import refuses one changed since
    ImportFormat format = ImportFormat::other;
    QStringList header;
    std::vector<ImportField> fields; // one per header column
    ImportReading reading;           // the user's choices for reading the rows
    QStringList left_out_shelves;    // Goodreads shelves whose books are not imported ("to-read")
};
// Reads a file's header and recognises it; `error` says in French why it cannot be imported.
struct ImportFile {
    ImportSource source;
    QString error;
};
ImportFile read_import_file(const QString& path);

struct DuplicateBook {
    int line = 0;
    QString titre;
};
// The books shown before an import, at most.
inline constexpr size_t previewed_books = 20;

// What an import would do to the current base, found without writing anything.
struct ImportPreview {
    int new_books = 0;                    // new to the base
    std::vector<ImportBook> books;        // the first of them, shown before the import
    std::vector<DuplicateBook> duplicates; // already there (same ISBN-13, or same title and author), or twice in the file
    std::vector<RowRefusal> refused;
    std::vector<RowRefusal> warnings; // imported, with a value left out (and why)
    int rows = 0;                     // rows of the file, read or not
    int windows_1252_lines = 0;       // lines of the file read as Windows-1252
    std::vector<std::pair<QString, int>> shelves; // each shelf of the file and its books, in order of appearance
    int left_out = 0;                             // books of the shelves left out
    int authors_new = 0, authors_reused = 0;
    int publishers_new = 0, publishers_reused = 0;
    int loans = 0;
    bool loans_skipped = false; // the base, before version 2, has no loans
    QString error;              // the file could not be read to its end, in French
    bool cancelled = false;
    // What the import reads again: the file, or the books given whole (an ISBN look-up).
    ImportSource source;
    std::vector<ImportBook> given;
    std::vector<bool> duplicate_at; // for each book in order: a duplicate when the base is as the preview saw it
    QString state_key;              // the base as the preview saw it: the import reads again only if it changed
};
// Reads the whole file once. `progress` is told (bytes read, file size) and returns false to cancel.
ImportPreview preview_import(const ImportSource& source, const std::function<bool(qint64, qint64)>& progress = {});
// "3 lignes lues en Windows-1252".
QString windows_lines_text(int lines);
// The same for books read elsewhere (an ISBN look-up): which are new, which already there.
ImportPreview preview_books(std::vector<ImportBook> books);

// True when an import of the previewed books must first make a backup: it writes books into a
// base that has some (a bad import can be undone only from the copy made just before it).
bool import_needs_backup(const ImportPreview& preview, bool with_duplicates);

// The previewed books written (`write_import`): the file read again, or the books given.
// Everything or nothing, in one transaction. `progress` is told (done, total) and returns
// false to cancel, which leaves the base as it was. The books written are remembered as one
// arrival (`recent_arrivals`), to be filed together afterwards.
ImportOutcome run_import(const ImportPreview& preview, const ImportChoice& choice,
                         const std::function<bool(int, int)>& progress = {});

