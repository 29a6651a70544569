#pragma once

#include <QString>

class QPlainTextEdit;

// Text areas lay out a paragraph line by line; a run of letters without a space is searched
// for a place to break at every line, which grows with the square of its length (a million
// characters froze the window for minutes). These keep every text shown at once.

// A card's read-only area: the first `card_text_limit` characters, more than anyone reads
// there, then a line saying how long the whole text is (it stays whole in the base and in the
// entry window).
inline constexpr qsizetype card_text_limit = 20000;
void show_card_text(QPlainTextEdit* area, const QString& text);
// An area that edits the value: all of it, wrapped anywhere when it holds a run without a space
// longer than a line, so that its layout stays in proportion to its length.
void show_whole_text(QPlainTextEdit* area, const QString& text);
// The card's view of `text`.
QString card_text(const QString& text);
