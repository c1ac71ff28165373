#pragma once
// What the About pane says that is worked out rather than written: the version line, when the
// updater last checked, and the click counter on the version line that shows and hides the Debug
// pane.

#include "Platform/Bundle.hpp"
#include "Platform/Time.hpp"

#include <optional>
#include <string>

namespace Kestrova::AboutInfo {

// "1.4 (52)": the short version ("0.1" when it is not a string), and the build in parentheses
// when that is a string.
std::string version(const Platform::Bundle& bundle);

// "5 minutes ago", "yesterday", "now": the largest calendar unit that differs, in the user's time
// zone, long units and named forms where the language has them. A time after `now` reads as now.
std::string relativeTime(Platform::WallClock::time_point then, Platform::WallClock::time_point now);

// "Last checked 5 minutes ago.", "Last checked yesterday.", or "Not checked yet." without a date;
// the largest calendar unit that differs, in the user's time zone. A check after `now` (the clock
// was set back) reads as now.
std::string lastCheckText(std::optional<Platform::WallClock::time_point> last,
                          Platform::WallClock::time_point now);

// Seven clicks on the version line flip `debugMenuEnabled`; the fourth to sixth count down.
struct VersionClicks {
    int clicks = 0;

    struct Step {
        enum class Note { keep, clear, set } note = Note::keep;
        std::string noteText;          // for `set`
        std::optional<bool> debugPane; // the new value of `debugMenuEnabled`, on the seventh click
        std::string logLine;           // on the seventh click
        bool openDebugPane = false;
    };
    // One click, with the Debug pane shown (`debugShown`) or hidden before it.
    Step click(bool debugShown);
};

} // namespace Kestrova::AboutInfo
