/*
 * Gives a QCalendarWidget, which knows only days, a value in seconds since the epoch, read and
 * written as UTC. The selection holds the day and a dynamic property holds the time of day:
 * set_calendar stores both, calendar_date_number joins them.
 */
#include "loans/calendar.h"

#include "platform/clock.h"

#include <QCalendarWidget>
#include <QSignalBlocker>

namespace {
const char* const time_property = "folian_time_of_day";

QDateTime from_date_number(qint64 date_number) { return QDateTime::fromSecsSinceEpoch(date_number, Qt::UTC); }
} // namespace

QCalendarWidget* make_calendar(QWidget* parent, int x, int y, int w, int h)
{
    auto* calendar = new QCalendarWidget(parent);
    calendar->setGeometry(x, y, w, h);
    calendar->setGridVisible(true);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Seven columns of about 27 pixels: "lun." and "mar." would be cut to "l…" and "m…".
    calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    set_calendar_to_now(calendar);
    return calendar;
}

qint64 calendar_date_number(const QCalendarWidget* calendar)
{
    // Picking a day leaves the property alone: a calendar set at 14:30 still answers 14:30 on the
    // new day.
    const QTime time = calendar->property(time_property).toTime();
    return QDateTime(calendar->selectedDate(), time.isValid() ? time : QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

void set_calendar(QCalendarWidget* calendar, qint64 date_number)
{
    const QDateTime moment = from_date_number(date_number);
    // Handlers of selectionChanged call this to correct the date; unblocked, the signal would run
    // them again from inside themselves.
    const QSignalBlocker quiet(calendar);
    calendar->setProperty(time_property, moment.time());
    calendar->setSelectedDate(moment.date());
}

void set_calendar_to_now(QCalendarWidget* calendar) { set_calendar(calendar, date_number_now()); }
