/*
 * Normalises fields that the sources write each in their own way: language codes, dates, names and
 * extents. The functions share no state; the tables and patterns are built at first use. What is
 * not recognised comes back empty for a year or a page count, and trimmed but otherwise as given
 * for a language. Names are tested for an organisation before they are cut in two.
 */
#include "lookup/book_record.h"

#include "formats/import_formats.h"

#include <QHash>
#include <QRegularExpression>

QString language_in_french(const QString& code)
{
    static const QHash<QString, QString> names = {
        {"fr", "Français"}, {"fre", "Français"}, {"fra", "Français"}, {"en", "Anglais"}, {"eng", "Anglais"},
        {"de", "Allemand"}, {"ger", "Allemand"}, {"deu", "Allemand"}, {"es", "Espagnol"}, {"spa", "Espagnol"},
        {"it", "Italien"}, {"ita", "Italien"}, {"pt", "Portugais"}, {"por", "Portugais"}, {"nl", "Néerlandais"},
        {"dut", "Néerlandais"}, {"nld", "Néerlandais"}, {"la", "Latin"}, {"lat", "Latin"}, {"el", "Grec"},
        {"gre", "Grec"}, {"grc", "Grec ancien"}, {"ru", "Russe"}, {"rus", "Russe"}, {"ja", "Japonais"},
        {"jpn", "Japonais"}, {"zh", "Chinois"}, {"chi", "Chinois"}, {"zho", "Chinois"}, {"ar", "Arabe"},
        {"ara", "Arabe"}, {"pl", "Polonais"}, {"pol", "Polonais"}, {"sv", "Suédois"}, {"swe", "Suédois"},
        {"da", "Danois"}, {"dan", "Danois"}, {"no", "Norvégien"}, {"nor", "Norvégien"}, {"fi", "Finnois"},
        {"fin", "Finnois"}, {"ca", "Catalan"}, {"cat", "Catalan"}, {"br", "Breton"}, {"bre", "Breton"},
        {"oc", "Occitan"}, {"oci", "Occitan"}, {"eu", "Basque"}, {"baq", "Basque"}, {"eus", "Basque"},
        {"ko", "Coréen"}, {"kor", "Coréen"}, {"he", "Hébreu"}, {"heb", "Hébreu"}, {"tr", "Turc"}, {"tur", "Turc"},
        {"cs", "Tchèque"}, {"cze", "Tchèque"}, {"ces", "Tchèque"}, {"hu", "Hongrois"}, {"hun", "Hongrois"},
        {"ro", "Roumain"}, {"rum", "Roumain"}, {"ron", "Roumain"}, {"mul", "Multilingue"},
    };
    // The key is lowercased for the lookup only: " FRE " gives "Français", while an unlisted "Xyz"
    // comes back with its capital.
    const QString key = code.trimmed().toLower();
    return names.value(key, code.trimmed());
}

QString year_of_date(const QString& date)
{
    // The lookarounds refuse four digits inside a longer number, so "19721" gives nothing; of
    // several years the first wins, "2010, cop. 1998" giving 2010.
    static const QRegularExpression year(QStringLiteral("(?<!\\d)(1[0-9]{3}|20[0-9]{2})(?!\\d)"));
    const QRegularExpressionMatch match = year.match(date);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool looks_like_organisation(const QString& name)
{
    // Words that name a body, never a person: a company, a society, a school, a public office.
    static const QRegularExpression body(
        QStringLiteral("\\b(corporation|corp\\.|inc\\.|ltd\\.?|llc|gmbh|company|society|association|institute|institut|"
                       "university|université|universite|college|collège|school|école|ecole|academy|académie|academie|"
                       "council|conseil|committee|comité|comite|foundation|fondation|museum|musée|musee|ministry|"
                       "ministère|ministere|department|bureau|office|agency|agence|organisation|organization|"
                       "federation|fédération|union|société|societe|collectif|centre|center|bibliothèque|library|"
                       "press|éditions|editions|publishing|group|groupe|laboratory|laboratoire)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // Unicode properties make accented letters count as word letters, without which \b would not
    // see the start of "école".
    return body.match(name).hasMatch();
}

PersonName person_or_body(const QString& written)
{
    PersonName name;
    const QString text = written.simplified();
    if (looks_like_organisation(text))
        name.nom = text;
    else
        split_person_name(text, name.nom, name.prenom);
    return name;
}

QString pages_of_extent(const QString& extent)
{
    // The count before "p.", "pages", "pp." or "f." (leaves): "XII-245 p." says 245 numbered pages.
    static const QRegularExpression pages(QStringLiteral("(?<![\\d.,])(\\d{1,5})\\s*(?:\\]\\s*)?(?:p\\.|pp\\.?|p\\b|pages?\\b|pagina|f\\.|ff\\.)"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // In "1 vol. (245 p.)" the 1 is passed over, as no page mark follows it, and 245 is captured.
    // The lookbehind stops a match from starting inside a number, so "1.245 p." gives nothing
    // rather than 245.
    const QRegularExpressionMatch match = pages.match(extent);
    if (!match.hasMatch())
        return {};
    const int number = match.captured(1).toInt();
    // "0 p." is taken as no count, and the passage through int drops leading zeros.
    return number >= 1 ? QString::number(number) : QString();
}
