#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

// ISBN as people write them: with or without hyphens and spaces, 10 or 13 characters.

// Digits and a final X, nothing else: "978-2-07-036002-4" -> "9782070360024".
QString isbn_characters(const QString& text);
// The ISBN-13 form of an ISBN-10 or ISBN-13 (a 10-character one takes 978 and a new check
// digit); empty when the text is neither.
QString isbn13_form(const QString& text);

// The check of an ISBN's last character. Only texts that look like an ISBN are checked:
// 13 digits beginning 978 or 979, or 10 characters (9 digits then a digit or X).
struct IsbnCheck {
    bool checked = false;
    bool valid = true;
    QChar expected; // the check character the other digits call for
};
IsbnCheck check_isbn(const QString& text);

// An ISBN typed, pasted or read from a barcode, as a book's ISBN-13, or why it is not one.
// ISBN-10 become ISBN-13; a wrong check character, printed music (979-0) and serials (977)
// are refused.
struct BookIsbn {
    QString isbn13;  // empty when refused
    QString refusal; // in French, e.g. "Clé de contrôle fausse : 4 attendu"
};
BookIsbn read_book_isbn(const QString& typed);
// The ISBN-10 form of an ISBN-13 beginning with 978; empty otherwise.
QString isbn10_form(const QString& isbn13);
// True when the ISBN is French: 978-2 or 979-10.
bool is_french_isbn(const QString& isbn13);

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
