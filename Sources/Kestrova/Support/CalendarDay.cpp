/*
 * Formats a moment as a calendar day with ICU, in the platform's named time zone or, when that
 * name is empty, ICU's default one.
 */
#include "Kestrova/Support/CalendarDay.hpp"

#include "Platform/ProcessInfo.hpp"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace Kestrova {

std::string calendarDay(Platform::WallClock::time_point time) {
    auto name = Platform::localTimeZone();
    std::unique_ptr<icu::TimeZone> zone(
        name.empty() ? icu::TimeZone::createDefault()
                     : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, hence the release.
    icu::GregorianCalendar calendar(zone.release(), status);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    calendar.setTime(static_cast<UDate>(millis), status);
    // A calendar that could not be set up gives an empty string.
    if (U_FAILURE(status)) return {};
    char text[48];
    // ICU counts months from 0, so January needs the 1 added to read "01".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", calendar.get(UCAL_YEAR, status),
                  calendar.get(UCAL_MONTH, status) + 1, calendar.get(UCAL_DATE, status));
    return text;
}

} // namespace Kestrova
