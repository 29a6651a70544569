#include "lookup/book_record.h"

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
    const QString key = code.trimmed().toLower();
    return names.value(key, code.trimmed());
}

QString year_of_date(const QString& date)
{
    static const QRegularExpression year(QStringLiteral("(?<!\\d)(1[0-9]{3}|20[0-9]{2})(?!\\d)"));
    const QRegularExpressionMatch match = year.match(date);
    return match.hasMatch() ? match.captured(1) : QString();
}
