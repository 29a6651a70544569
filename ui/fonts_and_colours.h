#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// The colour palette: each kind of record has its own colour.
namespace colours {
inline const QColor books(16, 62, 251);
inline const QColor authors(146, 19, 9);
inline const QColor authors_strip(148, 17, 0);
inline const QColor publishers(147, 66, 251);
inline const QColor publishers_value(148, 55, 255);
inline const QColor categories(0, 144, 145);
inline const QColor books_strip(4, 50, 255);
inline const QColor caption_text(254, 255, 255);
inline const QColor light_grey(213, 213, 213);
inline const QColor filter_grey(146, 146, 146);
inline const QColor author_filter_grey(121, 121, 121);
inline const QColor warning(255, 38, 0);
inline const QColor publisher_line(146, 39, 144);
inline const QColor black(0, 0, 0);
} // namespace colours

// Loads the font table (numbers 0 to 11), with substitutes for the families
// that Linux does not have.
void load_font_table();
const QFont& table_font(int number);

// Per-control styling, applied right after a control is created.
void set_text_colour(QWidget* control, const QColor& colour);
void set_background_colour(QWidget* control, const QColor& colour);
void set_table_font(QWidget* control, int number);
