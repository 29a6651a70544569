#pragma once

#include <QtGlobal>

class QCalendarWidget;
class QWidget;

// A month calendar whose value is a date number: the chosen day at the time of day
// it was last set to (the calendar itself shows only days).
QCalendarWidget* make_calendar(QWidget* parent, int x, int y, int w, int h);
qint64 calendar_date_number(const QCalendarWidget* calendar);
// Sets the calendar without running its handlers.
void set_calendar(QCalendarWidget* calendar, qint64 date_number);
void set_calendar_to_now(QCalendarWidget* calendar);
