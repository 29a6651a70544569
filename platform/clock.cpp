/*
 * Reads the time from one replaceable source, so that fixing it also fixes the second count and
 * the year taken from it.
 */
#include "platform/clock.h"


namespace {
std::optional<QDateTime> fixed_now;
}

QDateTime clock_now() { return fixed_now ? *fixed_now : QDateTime::currentDateTime(); }

void set_clock_for_tests(std::optional<QDateTime> fixed) { fixed_now = std::move(fixed); }

qint64 date_number_of(const QDateTime& local)
{
    // Relabelled, not converted: 1 January 1970 at 01:00 local gives 3600 in any zone.
    return QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch();
}

qint64 date_number_now() { return date_number_of(clock_now()); }

int current_year() { return clock_now().date().year(); }
