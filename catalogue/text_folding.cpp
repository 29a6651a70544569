/*
 * Reduces text to a form that compares without case or accents, and builds search words and book
 * keys from it. The other functions all pass through folded, which handles ASCII by arithmetic,
 * looks up characters below U+0250 in a table and lowers the rest.
 */
#include "catalogue/text_folding.h"

#include <array>

namespace {

// Folded forms of the characters below U+0250 (Latin-1 and Latin Extended-A/B), built once.
struct FoldTable {
    std::array<QString, 0x250> forms;
    FoldTable()
    {
        for (char16_t c = 0; c < 0x250; ++c) {
            const QChar ch(c);
            // 'É' decomposes to 'E' plus an accent; the first part is kept and lowered to 'e'.
            // Compatibility decompositions are left alone.
            QString form = ch.decomposition().isEmpty() || ch.decompositionTag() != QChar::Canonical
                ? QString(ch)
                : QString(ch.decomposition().at(0));
            forms[c] = form.toLower();
        }
        // Ligatures have no canonical decomposition, so the loop leaves them whole.
        forms[u'Œ'] = forms[u'œ'] = QStringLiteral("oe");
        forms[u'Æ'] = forms[u'æ'] = QStringLiteral("ae");
        forms[u'ß'] = QStringLiteral("ss");
        forms[0x00A0] = QStringLiteral(" "); // no-break space
    }
};

const FoldTable& fold_table()
{
    // Built at the first call, and only once even if several threads arrive together.
    static const FoldTable table;
    return table;
}

} // namespace

QString folded(const QString& text)
{
    const FoldTable& table = fold_table();
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80)
            result.append(c >= u'A' && c <= u'Z' ? QChar(c + 32) : ch);
        else if (c < 0x250)
            result.append(table.forms[c]);
        else if (ch.isMark())
            continue; // combining accents typed apart from their letter
        else
            result.append(ch.toLower());
    }
    return result;
}

bool folded_contains(const QString& text, const QString& folded_part)
{
    return folded(text).contains(folded_part);
}

bool folded_starts_with(const QString& text, const QString& folded_part)
{
    return folded(text).startsWith(folded_part);
}

QString folded_words(const QString& text)
{
    const QString f = folded(text);
    QString result;
    result.reserve(f.size());
    bool space = false;
    for (const QChar ch : f) {
        if (ch.isLetterOrNumber()) {
            // The space waits for the next word, so none is left at either end.
            if (space && !result.isEmpty())
                result.append(u' ');
            result.append(ch);
            space = false;
        } else {
            space = true;
        }
    }
    return result;
}

QString same_book_key(const QString& titre, const QString& nom, const QString& prenom)
{
    // folded_words never outputs a tab, so the three parts cannot run into each other.
    return folded_words(titre) + u'\t' + folded_words(nom) + u'\t' + folded_words(prenom);
}
