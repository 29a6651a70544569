#pragma once

#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Builders for the controls the cards are made of; each applies its colours and font at once.

// A 20-pixel-wide empty container with a background colour, drawn beside a control.
QWidget* make_colour_bar(QWidget* parent, int x, int y, int w, int h, const QColor& colour);
// White caption on a coloured background, Times New Roman 13, centred.
QLabel* make_header(QWidget* parent, int x, int y, int w, int h, const QString& text, const QColor& background);
// A value text: coloured text, centred, on the light grey background unless `background` is invalid.
QLabel* make_value(QWidget* parent, int x, int y, int w, int h, const QColor& text, int font = -1,
                   const QColor& background = QColor(213, 213, 213));
// A read-only multi-line area.
QPlainTextEdit* make_editor(QWidget* parent, int x, int y, int w, int h, const QColor& text, int font);
QLineEdit* make_filter_field(QWidget* parent, int x, int y, int w, int h, const QColor& text, const QColor& background);
QFrame* make_frame(QWidget* parent, int x, int y, int w, int h);
// Picture view whose picture is stretched to its size (the card views keep no proportions).
QLabel* make_stretched_picture(QWidget* parent, int x, int y, int w, int h);
