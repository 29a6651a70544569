#include "ui/fonts_and_colours.h"

#include <QPalette>
#include <QWidget>
#include <array>

namespace {

struct FontEntry {
    const char* family;
    int size;
    bool bold;
    bool italic;
};

constexpr std::array<FontEntry, 12> font_entries = {{
    {"Lucida Grande", 13, true, false},   // 0 loan banner of the book card
    {"Lucida Bright", 14, false, true},   // 1 author line of the book card
    {"Lucida Grande", 24, true, false},   // 2 titles of the cards
    {"Times New Roman", 12, false, true}, // 3 summary and notes of the book card
    {"Times New Roman", 13, false, false},// 4 captions
    {"Times New Roman", 13, false, true}, // 5 values of the author and publisher cards, Options paths
    {"Lucida Grande", 12, false, false},  // 6 ISBN line, count of lent books
    {"Times New Roman", 12, false, false},// 7 detail lines of the book card
    {"Times New Roman", 14, true, false}, // 8 reference of the book card
    {"Times New Roman", 18, false, true}, // 9 second title line of the category card
    {"Times New Roman", 10, false, true}, // 10 version label
    {"Lucida Grande", 14, true, false},   // 11 texts of the loan dialog
}};

std::array<QFont, 12> fonts;

} // namespace

void load_font_table()
{
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("Lucida Grande"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Lucida Bright"), QStringLiteral("DejaVu Serif"));
    for (size_t i = 0; i < font_entries.size(); ++i) {
        const FontEntry& e = font_entries[i];
        QFont font(QString::fromLatin1(e.family));
        // Sizes are in pixels: the windows are laid out in pixels.
        font.setPixelSize(e.size);
        font.setBold(e.bold);
        font.setItalic(e.italic);
        fonts[i] = font;
    }
}

const QFont& table_font(int number) { return fonts.at(static_cast<size_t>(number)); }

void set_text_colour(QWidget* control, const QColor& colour)
{
    QPalette palette = control->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour);
    control->setPalette(palette);
}

void set_background_colour(QWidget* control, const QColor& colour)
{
    QPalette palette = control->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, colour);
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

void set_table_font(QWidget* control, int number) { control->setFont(table_font(number)); }
