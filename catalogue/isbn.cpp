/*
 * Reduces typed text to digits and X, then decides by length and prefix whether it is an ISBN-10
 * or ISBN-13. The public functions start from isbn_characters, so the helpers index and sum
 * characters already known to be ASCII. Check characters are computed from the other digits,
 * either to compare with the one typed or to build the other form.
 */
#include "catalogue/isbn.h"

#include <QRegularExpression>

namespace {

bool all_digits(const QString& text, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        if (!text.at(i).isDigit())
            return false;
    return true;
}

bool looks_like_isbn13(const QString& s)
{
    return s.size() == 13 && all_digits(s, 13) && (s.startsWith(u"978") || s.startsWith(u"979"));
}

bool looks_like_isbn10(const QString& s)
{
    return s.size() == 10 && all_digits(s, 9) && (s.at(9).isDigit() || s.at(9) == u'X');
}

// Weights alternate 1 and 3: 978207036002 sums to 86, so the check is 10 - 6 = 4. The outer % 10
// turns 10 into 0.
QChar isbn13_check(const QString& first12)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += first12.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    return QChar(u'0' + (10 - sum % 10) % 10);
}

// Weights fall from 10 to 2: 207036002 sums to 128, 128 % 11 is 7, so the check is 4. A result of
// 10 is written X.
QChar isbn10_check(const QString& first9)
{
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += first9.at(i).digitValue() * (10 - i);
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? QChar(u'X') : QChar(u'0' + check);
}

} // namespace

QString isbn_characters(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text)
        if (ch.isDigit() && ch.unicode() < 0x80)
            result.append(ch);
        else if (ch == u'X' || ch == u'x')
            result.append(u'X');
    return result;
}

// The typed check character is not verified here; read_book_isbn does that before calling.
QString isbn13_form(const QString& text)
{
    const QString s = isbn_characters(text);
    if (looks_like_isbn13(s))
        return s;
    if (looks_like_isbn10(s)) {
        const QString first12 = QStringLiteral("978") + s.left(9);
        return first12 + isbn13_check(first12);
    }
    return {};
}

IsbnCheck check_isbn(const QString& text)
{
    const QString s = isbn_characters(text);
    // Only a text made of an ISBN's characters: a title or a note typed there is left alone.
    QString stripped = text;
    stripped.remove(u'-').remove(u' ');
    if (stripped.size() != s.size())
        return {};
    IsbnCheck check;
    if (looks_like_isbn13(s))
        check.expected = isbn13_check(s.left(12));
    else if (looks_like_isbn10(s))
        check.expected = isbn10_check(s.left(9));
    else
        return {};
    check.checked = true;
    // An unchecked text also has valid true, so callers must look at checked first.
    check.valid = s.at(s.size() - 1) == check.expected;
    return check;
}

BookIsbn read_book_isbn(const QString& typed)
{
    const QString s = isbn_characters(typed);
    if (s.size() == 13 && all_digits(s, 13)) {
        // Tested before the check character, since a 979-0 code with a right one would otherwise
        // pass as a book.
        if (s.startsWith(u"977"))
            return {{}, QStringLiteral("Code 977 : un périodique, pas un livre")};
        if (s.startsWith(u"9790"))
            return {{}, QStringLiteral("Code 979-0 : une partition, pas un livre")};
    }
    const IsbnCheck check = check_isbn(s);
    if (!check.checked || (s.size() == 13 && !looks_like_isbn13(s)))
        return {{}, QStringLiteral("Ce n'est pas un ISBN")};
    if (!check.valid)
        return {{}, QStringLiteral("Clé de contrôle fausse : %1 attendu").arg(check.expected)};
    return {isbn13_form(s), {}};
}

QString isbn10_form(const QString& isbn13)
{
    const QString s = isbn_characters(isbn13);
    if (s.size() != 13 || !s.startsWith(u"978"))
        return {};
    // The ISBN-13 check digit is dropped because the two forms weigh digits differently.
    const QString first9 = s.mid(3, 9);
    return first9 + isbn10_check(first9);
}

bool is_french_isbn(const QString& isbn13)
{
    const QString s = isbn_characters(isbn13);
    return s.startsWith(u"9782") || s.startsWith(u"97910");
}
