#pragma once

// ICU's calendar types for basekit's own sources; the public headers speak Qt types only.

#include "basekit/Calendar.h"

#include <QDateTime>
#include <QTimeZone>

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <memory>

namespace basekit {

// A fresh ICU calendar of the calendar's kind, locale and zone, set to the given instant; null
// only when ICU cannot make one.
std::unique_ptr<icu::Calendar> icuCalendar(const Calendar& calendar, const QDateTime& date);
// The ICU form of a Qt time zone; fixed-offset zones ICU does not know keep their offset.
std::unique_ptr<icu::TimeZone> icuTimeZone(const QTimeZone& zone);

// Conversions between Qt's instants and ICU's milliseconds since 1970.
double toUDate(const QDateTime& date);
QDateTime fromUDate(double milliseconds);

} // namespace basekit
