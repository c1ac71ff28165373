/*
 * Turns the bundle's version keys, past moments and clicks on the version line into text and state
 * changes. Both time functions first clamp the past moment to now, then share one ICU helper that
 * answers with an empty string when ICU fails. Nothing here stores a setting or opens a pane: a
 * click returns a step that describes the change, and only the click count is kept between calls.
 */
#include "Kestrova/Settings/AboutInfo.hpp"

#include "Platform/ProcessInfo.hpp"

#include <unicode/gregocal.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>

#include <array>
#include <memory>
#include <utility>

namespace Kestrova::AboutInfo {

namespace {

constexpr int kClicksToFlip = 7;

// ICU dates are milliseconds since 1970 as a double; anything finer than a millisecond is cut off.
UDate icuDate(Platform::WallClock::time_point time) {
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// "5 minutes ago", "yesterday", "now": long units, named forms where the language has them.
std::string relative(Platform::WallClock::time_point last, Platform::WallClock::time_point now) {
    auto name = Platform::localTimeZone();
    // An empty name falls back to ICU's default zone. An identifier ICU doesn't know gives a GMT
    // zone, not null.
    std::unique_ptr<icu::TimeZone> zone(
        name.empty() ? icu::TimeZone::createDefault()
                     : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    // One status runs through the ICU calls: after a failure the later ones do nothing, so testing
    // it at the end of a stretch is enough.
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, hence the release.
    icu::GregorianCalendar calendar(zone.release(), icu::Locale::getUS(), status);
    calendar.setTime(icuDate(last), status);
    // The largest unit that differs, counted on the calendar from the last check to now.
    constexpr std::array<std::pair<UCalendarDateFields, URelativeDateTimeUnit>, 7> kUnits{{
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},
        {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},
        {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},
        {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    }};
    // These starting values stand when no unit differs, and zero seconds formats as "now".
    double offset = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (auto [field, relativeUnit] : kUnits) {
        // Counts whole steps of the unit, not changed digits: from 23:00 to 01:00 the day gives 0
        // and the hour 2, so the text is "2 hours ago", not "yesterday".
        int32_t difference = calendar.fieldDifference(icuDate(now), field, status);
        if (U_FAILURE(status)) return {};
        if (difference != 0) {
            // The difference is positive for a past moment, while the formatter takes the past as
            // negative: 12:00:00 to 12:05:30 stops at the minute with 5 and formats -5.
            offset = -difference;
            unit = relativeUnit;
            break;
        }
    }
    icu::RelativeDateTimeFormatter formatter(icu::Locale::getUS(), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    formatter.format(offset, unit, text, status);
    if (U_FAILURE(status)) return {};
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace

std::string version(const Platform::Bundle& bundle) {
    auto text = bundle.infoString("CFBundleShortVersionString").value_or("0.1");
    if (auto build = bundle.infoString("CFBundleVersion")) text += " (" + *build + ")";
    return text;
}

std::string relativeTime(Platform::WallClock::time_point then, Platform::WallClock::time_point now) {
    return relative(std::min(then, now), now);
}

std::string lastCheckText(std::optional<Platform::WallClock::time_point> last,
                          Platform::WallClock::time_point now) {
    if (!last) return "Not checked yet.";
    auto shown = relative(std::min(*last, now), now);
    // An ICU failure reads the same as no check at all, so no half sentence is shown.
    if (shown.empty()) return "Not checked yet.";
    return "Last checked " + shown + ".";
}

// Clicks one to three leave the note as it is (6, 5 and 4 remain), four to six count down from "3
// more clicks…" to "1 more click…", and the seventh flips the pane and starts again from zero. The
// debugShown argument matters only on the seventh.
VersionClicks::Step VersionClicks::click(bool debugShown) {
    Step step;
    ++clicks;
    int remaining = kClicksToFlip - clicks;
    if (remaining <= 0) {
        clicks = 0;
        bool on = !debugShown;
        step.debugPane = on;
        step.logLine = on ? "debug pane enabled" : "debug pane hidden";
        step.note = on ? Step::Note::clear : Step::Note::set;
        if (!on) step.noteText = "Debug hidden.";
        step.openDebugPane = on;
        return step;
    }
    if (remaining <= 3) {
        step.note = Step::Note::set;
        step.noteText = std::to_string(remaining) + " more click" + (remaining == 1 ? "" : "s") + "…";
    }
    return step;
}

} // namespace Kestrova::AboutInfo
