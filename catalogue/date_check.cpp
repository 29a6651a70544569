/*
 * Reads a number from the front of a text and judges JJ/MM/AAAA dates with it: check_date_text
 * cuts the text at fixed positions and passes each piece to numeric_value.
 */
#include "catalogue/date_check.h"

#include "platform/clock.h"

qint64 numeric_value(const QString& text)
{
    qint64 value = 0;
    for (QChar c : text) {
        if (!c.isDigit() || c.unicode() > 127)
            break;
        // Tested before the multiplication, so the value stops near 10^15 at most and cannot
        // overflow a qint64.
        if (value > 100000000000000LL)
            break;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

int check_date_text(const QString& text)
{
    const int this_year = current_year();
    const qint64 day = numeric_value(text.mid(0, 2));
    const qint64 month = numeric_value(text.mid(3, 2));
    const qint64 year = numeric_value(text.mid(6, 4));
    // Later tests overwrite earlier ones: "32/13/1990" sets 2, then 3, and returns 3.
    int code = 0;
    if (text.mid(2, 1) != QStringLiteral("/") || text.mid(5, 1) != QStringLiteral("/"))
        code = 1;
    if (month < 1 || month > 12)
        code = 2;
    if (day > 31)
        code = 3;
    if (day > 29 && month == 2)
        code = 4;
    if ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30)
        code = 5;
    if (year < 1000 || year > this_year)
        code = 6;
    return code;
}
