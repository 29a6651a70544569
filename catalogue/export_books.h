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
    QString reason; // why the file could not be written, in French
};
// The French headers, in order.
extern const char* const french_export_headers[16];
// Every book of the current base, or only `book_ids`, by title. Written to a temporary file
// renamed at the end: a failure leaves no half file under `path`.
ExportOutcome export_books(const QString& path, ExportLayout layout, const std::optional<std::vector<qint64>>& book_ids = {});
