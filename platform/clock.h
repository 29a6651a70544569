#pragma once

#include <QDateTime>
#include <optional>

// The current local date and time. Tests fix it.
QDateTime clock_now();
void set_clock_for_tests(std::optional<QDateTime> fixed);

// Whole seconds since 1 January 1970 counted in local time: the local date and
// time read as if they were UTC, with no time-zone conversion.
qint64 date_number_of(const QDateTime& local);
qint64 date_number_now();
int current_year();
