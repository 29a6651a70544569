/*
 * Shortens what a card shows and picks a wrap mode from the text itself before a plain-text area
 * receives it. Both show functions end in show_text; only the card's goes through card_text first.
 */
#include "ui/long_text.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QTextOption>

namespace {

// Longer than any line of any area: such a run is no word to keep whole.
constexpr qsizetype longest_word = 500;

bool has_endless_word(const QString& text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        // Strictly greater: 500 characters in a row still wrap at words, the 501st switches the
        // whole area to breaking anywhere.
        if (run > longest_word)
            return true;
    }
    return false;
}

void show_text(QPlainTextEdit* area, const QString& text)
{
    // Set before the text, so that the new text is not laid out under the mode left by the
    // previous one.
    area->setWordWrapMode(
        has_endless_word(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    area->setPlainText(text);
}

} // namespace

QString card_text(const QString& text)
{
    if (text.size() <= card_text_limit)
        return text;
    return text.left(card_text_limit)
        + QStringLiteral(
            "…\n\n(texte abrégé ici : %1 caractères en tout, le texte entier est dans la fenêtre de saisie)")
              .arg(QLocale(QLocale::French).toString(text.size()));
}

void show_card_text(QPlainTextEdit* area, const QString& text) { show_text(area, card_text(text)); }

void show_whole_text(QPlainTextEdit* area, const QString& text) { show_text(area, text); }
