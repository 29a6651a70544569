#pragma once

#include <QString>
#include <optional>
#include <vector>

// The catalogue to a spreadsheet: CSV in UTF-8 with a byte order mark.
enum class ExportLayout {
    french,    // semicolons, French headers: what French spreadsheets open as they are
    goodreads, // commas, the columns of Goodreads' export, which reading sites import
};
struct [[nodiscard]] ExportOutcome {
    bool done = false;
    int books = 0;
    // Not done: the base could not be read to its end (damaged, held), or the file could not be written.
    enum Failure { none, base_unread, file_unwritten } failure = none;
    QString reason; // why, in French
    bool base_held = false; // unread because another program holds the base
};
// What the user reads when an export was not done.
QString export_failure_text(const ExportOutcome& outcome, const QString& path);
// The French headers, in order.
extern const char* const french_export_headers[16];
// Every book of the current base, or only `book_ids`, by title. Written to a temporary file
// renamed at the end: a failure leaves no half file under `path`.
ExportOutcome export_books(const QString& path, ExportLayout layout, const std::optional<std::vector<qint64>>& book_ids = {});
