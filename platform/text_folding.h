#pragma once

#include <QByteArray>
#include <QString>

// Text as a French reader compares it: small letters without accents, ligatures spelt out
// ("Éditions" -> "editions", "Œuvres" -> "oeuvres"). Used by filters, search, duplicates and
// the matching of imported names; never stored.
QString folded(const QString& text);
// `text` folded, appended in UTF-8: the same as folded(text).toUtf8(), without the steps between.
void append_folded_utf8(QByteArray& out, QStringView text);
// The same written at `put`, which has room for three bytes for each UTF-16 unit of `text`;
// returns the end of what it wrote.
char* put_folded_utf8(char* put, QStringView text);
// True when `text` folded contains `folded_part` (already folded), or starts with it.
bool folded_contains(const QString& text, const QString& folded_part);
bool folded_starts_with(const QString& text, const QString& folded_part);
// Letters and digits only, folded, single spaces between words: "L'Étranger !" -> "l etranger".
QString folded_words(const QString& text);
// Two books are the same when they have the same title and the same author, case, accents and
// punctuation aside: the surname and the first name, never the surname alone ("Le Grand
// Meaulnes" by Alain Fournier is not Henri Fournier's). Used by the import and the duplicates.
QString same_book_key(const QString& titre, const QString& nom, const QString& prenom);
