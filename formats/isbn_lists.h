#pragma once

#include <QString>
#include <vector>

// A file of ISBNs, one a line, as phone scanning apps export them: an optional header line
// naming "ISBN" or "EAN", then the ISBN first on each line (hyphens or not, ISBN-10 or 13,
// quoted or not, other columns after it), blank lines anywhere. Each line that holds an ISBN
// with its number in the file; `not_isbns` the lines that hold something else. Not a list (no
// line at all) when less than half of the lines hold an ISBN: a table of books, not a list.
struct IsbnListLine {
    int line = 0; // from 1, the header included
    QString text; // the ISBN as written
};
// At most this many ISBNs are read from one list: each is a question to the online services.
inline constexpr int largest_isbn_list = 10000;
struct IsbnList {
    std::vector<IsbnListLine> lines;
    std::vector<IsbnListLine> not_isbns;
    int left_out = 0; // ISBNs after the first `largest_isbn_list`
    bool is_list() const { return !lines.empty(); }
};
IsbnList read_isbn_list(const QString& text);
// A file that is a list of ISBNs (`read_isbn_list`); not a list when it cannot be read, is not
// a regular file, or is larger than an import may be.
IsbnList read_isbn_list_file(const QString& path);
