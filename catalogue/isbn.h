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
