#pragma once

#include <QString>

// Text as a French reader compares it: small letters without accents, ligatures spelt out
// ("Éditions" -> "editions", "Œuvres" -> "oeuvres"). Used by filters, search, duplicates and
// the matching of imported names; never stored.
QString folded(const QString& text);
// True when `text` folded contains `folded_part` (already folded), or starts with it.
bool folded_contains(const QString& text, const QString& folded_part);
bool folded_starts_with(const QString& text, const QString& folded_part);
// Letters and digits only, folded, single spaces between words: "L'Étranger !" -> "l etranger".
QString folded_words(const QString& text);
