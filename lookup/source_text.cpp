/*
 * Turns text from the sources, with its markup and entities, into plain text of bounded length.
 * plain_source_text works in a fixed order: line ends, tags, entities, control characters, then
 * spacing. make_record_plain applies it in place to the text fields of a BookRecord and cuts the
 * result, so markup that was removed does not count towards the limit.
 */
#include "lookup/source_text.h"

#include "formats/outside_text.h"
#include "lookup/book_record.h"

#include <QHash>
#include <QRegularExpression>

namespace {

constexpr qsizetype longest_source_field = 1000;       // a title, a name: a sentence at most
constexpr qsizetype longest_source_summary = 100000;    // a résumé: pages, not books

// The named entities the sources use; others are numeric.
const QHash<QString, char16_t>& named_entities()
{
    // Keys are case-sensitive, as "eacute" and "Eacute" are different letters.
    static const QHash<QString, char16_t> names = {
        {"amp", u'&'},     {"lt", u'<'},      {"gt", u'>'},      {"quot", u'"'},    {"apos", u'\''},   {"nbsp", u'\u00A0'},
        {"eacute", u'é'},  {"egrave", u'è'},  {"ecirc", u'ê'},   {"euml", u'ë'},    {"agrave", u'à'},  {"acirc", u'â'},
        {"auml", u'ä'},    {"ccedil", u'ç'},  {"icirc", u'î'},   {"iuml", u'ï'},    {"ocirc", u'ô'},   {"ouml", u'ö'},
        {"ugrave", u'ù'},  {"ucirc", u'û'},   {"uuml", u'ü'},    {"Eacute", u'É'},  {"Egrave", u'È'},  {"Ecirc", u'Ê'},
        {"Agrave", u'À'},  {"Ccedil", u'Ç'},  {"oelig", u'œ'},   {"OElig", u'Œ'},   {"aelig", u'æ'},   {"laquo", u'«'},
        {"raquo", u'»'},   {"hellip", u'…'},  {"rsquo", u'’'},   {"lsquo", u'‘'},   {"ldquo", u'“'},   {"rdquo", u'”'},
        {"ndash", u'–'},   {"mdash", u'—'},   {"copy", u'©'},    {"deg", u'°'},     {"shy", u'\u00AD'}};
    return names;
}

QString decoded_entities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    // The digit limits keep any number within 32 bits, and the semicolon is required, so "R&D" is
    // left alone.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z]{2,8});"));
    QString out;
    qsizetype from = 0;
    for (auto m = entity.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch match = m.next();
        const QString name = match.captured(1);
        char32_t code = 0;
        // "#233" and "#xE9" both give 233, that is "é".
        if (name.startsWith(u'#')) {
            const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
            code = char32_t(hex ? name.mid(2).toUInt(nullptr, 16) : name.mid(1).toUInt());
        } else {
            code = named_entities().value(name, 0);
        }
        // Zero, values past the last Unicode code point and lone surrogates are no characters.
        // Skipping leaves `from` where it was, so the entity is copied with the next stretch of
        // text.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            continue; // unknown: left as written
        out += QStringView(text).mid(from, match.capturedStart() - from);
        out += QString::fromUcs4(&code, 1);
        // Output is not scanned again: "&amp;eacute;" becomes the text "&eacute;", not "é".
        from = match.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace

QString plain_source_text(const QString& text, bool paragraphs)
{
    QString s = text;
    // The pair goes first, otherwise one Windows line end would become two breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (s.contains(u'<')) {
        static const QRegularExpression breaks(QStringLiteral("<\\s*(br|p|div|li)\\b[^<>]*>"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression tag(QStringLiteral("</?[A-Za-z][A-Za-z0-9]*(\\s[^<>]*)?/?>"));
        // Breaks must be placed before the general pattern removes the same tags. That pattern
        // wants a letter after "<" or "</", so "3 < 4" survives.
        s.replace(breaks, QStringLiteral("\n"));
        s.remove(tag);
    }
    // Decoding after the tags are gone keeps "&lt;b&gt;" as the visible text "<b>"; control
    // characters come last so that those written as entities are caught too.
    s = without_control_characters(decoded_entities(s));
    if (!paragraphs)
        return s.simplified();
    QStringList lines;
    for (const QString& line : s.split(u'\n')) {
        const QString simple = line.simplified();
        if (!simple.isEmpty() || (!lines.isEmpty() && !lines.last().isEmpty()))
            lines << simple; // one empty line at most between two paragraphs
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(u'\n');
}

// A text longer than `longest` characters is cut there, with "…" to say so.
QString at_most(const QString& text, qsizetype longest)
{
    // The ellipsis counts: a text of 1,200 characters with a limit of 1,000 keeps 999 and "…".
    return text.size() <= longest ? text : text.left(longest - 1) + u'…';
}

void make_record_plain(BookRecord& r)
{
    for (QString* text : {&r.title, &r.subtitle, &r.publisher, &r.year, &r.pages, &r.series, &r.series_number, &r.language,
                          &r.author.nom, &r.author.prenom, &r.co_author.nom, &r.co_author.prenom, &r.translator.nom,
                          &r.translator.prenom})
        *text = at_most(plain_source_text(*text), longest_source_field);
    r.summary = at_most(plain_source_text(r.summary, true), longest_source_summary);
}
