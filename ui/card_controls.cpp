/*
 * Creates the controls of the cards at fixed pixel positions, styled on the control itself. Each
 * is given its parent at construction, so Qt deletes it with that parent and the caller keeps the
 * pointer only to fill or read it.
 */
#include "ui/card_controls.h"

#include "ui/fonts_and_colours.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

QWidget* make_colour_bar(QWidget* parent, int x, int y, int w, int h, const QColor& colour)
{
    auto* bar = new QWidget(parent);
    bar->setGeometry(x, y, w, h);
    set_background_colour(bar, colour);
    return bar;
}

QLabel* make_header(QWidget* parent, int x, int y, int w, int h, const QString& text, const QColor& background)
{
    auto* header = new QLabel(text, parent);
    header->setGeometry(x, y, w, h);
    header->setAlignment(Qt::AlignCenter);
    set_text_colour(header, colours::caption_text);
    set_background_colour(header, background);
    set_table_font(header, 4);
    return header;
}

QLabel* make_value(QWidget* parent, int x, int y, int w, int h, const QColor& text, int font, const QColor& background)
{
    auto* value = new QLabel(parent);
    value->setGeometry(x, y, w, h);
    value->setAlignment(Qt::AlignCenter);
    set_text_colour(value, text);
    // An invalid colour, as QColor() gives, skips the fill and its auto-fill flag, so what lies
    // behind the label shows through.
    if (background.isValid())
        set_background_colour(value, background);
    // The default of -1 leaves the label its inherited font; the table goes from 0 to 11, and a
    // higher number would throw in table_font.
    if (font >= 0)
        set_table_font(value, font);
    return value;
}

QPlainTextEdit* make_editor(QWidget* parent, int x, int y, int w, int h, const QColor& text, int font)
{
    auto* editor = new QPlainTextEdit(parent);
    editor->setGeometry(x, y, w, h);
    editor->setReadOnly(true);
    // Word wrap is switched on at start-up with the other text areas.
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Both colour setters start from the control's present palette, so the text colour survives
    // the background call.
    set_text_colour(editor, text);
    set_background_colour(editor, colours::light_grey);
    set_table_font(editor, font);
    return editor;
}

QLineEdit* make_filter_field(QWidget* parent, int x, int y, int w, int h, const QColor& text, const QColor& background)
{
    auto* field = new QLineEdit(parent);
    field->setGeometry(x, y, w, h);
    set_text_colour(field, text);
    set_background_colour(field, background);
    return field;
}

QFrame* make_frame(QWidget* parent, int x, int y, int w, int h)
{
    auto* frame = new QFrame(parent);
    frame->setGeometry(x, y, w, h);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

QLabel* make_stretched_picture(QWidget* parent, int x, int y, int w, int h)
{
    auto* view = new QLabel(parent);
    view->setGeometry(x, y, w, h);
    // The label does the scaling when it draws: a picture of 100 × 200 in a view of 100 × 100
    // appears at half its height.
    view->setScaledContents(true);
    return view;
}
