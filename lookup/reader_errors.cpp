/*
 * Words a failed read for the user: each function takes the error state a Qt reader was left in
 * and returns one French phrase, with the place of the error where that helps. Both set answers
 * cut short apart from malformed ones.
 */
#include "lookup/reader_errors.h"

#include <QJsonParseError>
#include <QXmlStreamReader>

QString xml_error_in_french(const QXmlStreamReader& xml)
{
    const QString where = QStringLiteral("ligne %1, colonne %2").arg(xml.lineNumber()).arg(xml.columnNumber());
    switch (xml.error()) {
    case QXmlStreamReader::PrematureEndOfDocumentError: return QStringLiteral("réponse coupée avant sa fin, %1").arg(where);
    case QXmlStreamReader::UnexpectedElementError: return QStringLiteral("élément inattendu, %1").arg(where);
    case QXmlStreamReader::CustomError: return xml.errorString(); // our own words
    case QXmlStreamReader::NotWellFormedError:
    case QXmlStreamReader::NoError: break;
    }
    return QStringLiteral("XML mal formé, %1").arg(where);
}

// Call it after a failed parse: NoError would fall to the default and read as malformed JSON.
QString json_error_in_french(const QJsonParseError& error, qsizetype size)
{
    // With 120 bytes read, an error at offset 120 is a cut, whatever code Qt gave; an empty body
    // goes to the switch.
    if (error.offset >= size && size > 0)
        return QStringLiteral("réponse coupée avant sa fin, octet %1").arg(error.offset);
    switch (error.error) {
    case QJsonParseError::UnterminatedObject:
    case QJsonParseError::UnterminatedArray:
    case QJsonParseError::UnterminatedString: return QStringLiteral("réponse coupée avant sa fin, octet %1").arg(error.offset);
    case QJsonParseError::DeepNesting: return QStringLiteral("trop d'imbrications, octet %1").arg(error.offset);
    case QJsonParseError::DocumentTooLarge: return QStringLiteral("réponse trop grande");
    case QJsonParseError::IllegalUTF8String: return QStringLiteral("texte qui n'est pas de l'UTF-8, octet %1").arg(error.offset);
    default: return QStringLiteral("JSON mal formé, octet %1").arg(error.offset);
    }
}
