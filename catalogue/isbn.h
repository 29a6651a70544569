#pragma once

#include <QChar>
#include <QString>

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
