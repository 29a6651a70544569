#pragma once

#include <QString>

class QXmlStreamReader;
struct QJsonParseError;

// Why an answer could not be read, in French for the user: Qt's own words are English.
QString xml_error_in_french(const QXmlStreamReader& xml);
// `size`: the bytes read; an error at their end is an answer cut short.
QString json_error_in_french(const QJsonParseError& error, qsizetype size);
