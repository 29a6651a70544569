/*
 * Turns dates into French display text, either from a stored dd/MM/yyyy string read by fixed
 * positions or from a count of seconds.
 */
#include "catalogue/long_date.h"

#include <QDate>
#include <QDateTime>

namespace {
const char* const day_names[] = {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"};
const char* const month_names[] = {"Janvier", "Février", "Mars",      "Avril",   "Mai",      "Juin",
                                   "Juillet", "Août",    "Septembre", "Octobre", "Novembre", "Décembre"};

// Text that is too short or not a number gives 0, which the month and date checks then reject.
int number_in(const QString& text, int from, int length) { return text.mid(from, length).trimmed().toInt(); }
} // namespace

QString long_date_text(const QString& date_text)
{
    if (date_text.isEmpty())
        return {};
    const int day = number_in(date_text, 0, 2);
    const int month = number_in(date_text, 3, 2);
    const int year = number_in(date_text, 6, 4);
    const QString month_name = month >= 1 && month <= 12 ? QString::fromUtf8(month_names[month - 1]) : QString();
    const QString words = QString::number(day) + QLatin1Char(' ') + month_name + QLatin1Char(' ') + QString::number(year);
    const QDate date(year, month, day);
    // Qt numbers Monday 1 to Sunday 7; the remainder by 7 puts Sunday at index 0.
    if (year > 1969 && year < 2039 && date.isValid())
        return QString::fromUtf8(day_names[date.dayOfWeek() % 7]) + QLatin1Char(' ') + words;
    return words;
}

QString date_number_text(qint64 date_number)
{
    // The number already counts local time, so reading it as UTC avoids a second shift.
    return QDateTime::fromSecsSinceEpoch(date_number, Qt::UTC).toString(QStringLiteral("dd/MM/yyyy"));
}
