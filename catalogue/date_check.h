#pragma once

#include <QString>

// 0 when `text` is an acceptable JJ/MM/AAAA date, otherwise the code of the last failing test (1 to 6).
int check_date_text(const QString& text);

// The numeric value of a text: its leading digits, 0 when it does not start with one.
qint64 numeric_value(const QString& text);
