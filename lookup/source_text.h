#pragma once

#include <QString>

struct BookRecord;

// A text as a source sent it, made plain: markup tags removed ("<b>Dune</b>" -> "Dune"),
// entities decoded ("&amp;" -> "&", "&#233;" -> "é"), control characters and direction
// overrides dropped, spaces made single. With `paragraphs`, paragraphs and line breaks of
// the markup are kept as line breaks (a résumé); otherwise the text is one line.
QString plain_source_text(const QString& text, bool paragraphs = false);
// Every text of a record made plain; the résumé keeps its paragraphs. A title or a name longer
// than 1,000 characters, a résumé longer than 100,000, is cut with "…".
void make_record_plain(BookRecord& record);
