#pragma once

#include <QString>

// "07/03/2012" -> "Mercredi 7 Mars 2012"; years outside 1970-2038 have no day name,
// nor has a date that does not exist. Never fails on a malformed stored text.
QString long_date_text(const QString& date_text);

// A date number as "JJ/MM/AAAA".
QString date_number_text(qint64 date_number);
