// The About pane's worked-out texts: the version line from the bundle, the last update check in
// words in the user's time zone, and the click counter that shows and hides the Debug pane.

#include "Kestrova/Settings/AboutInfo.hpp"
#include "Platform/ProcessInfo.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using Platform::WallClock;
using Note = AboutInfo::VersionClicks::Step::Note;

// A key counts when its value is a string. A missing short version falls back to "0.1", while a
// missing build drops the parentheses. In the last row the numbers 2 and 7 are ignored, which
// gives "0.1" and not "2 (7)".
TEST(AboutInfo, TheVersionLineTakesTheShortVersionAndTheBuildWhenTheyAreStrings) {
    struct Row {
        const char* what;
        nlohmann::json info;
        const char* shown;
    } rows[] = {
        {"both", {{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "52"}}, "1.4 (52)"},
        {"no build", {{"CFBundleShortVersionString", "1.4"}}, "1.4"},
        {"no short version", {{"CFBundleVersion", "52"}}, "0.1 (52)"},
        {"neither", nlohmann::json::object(), "0.1"},
        {"numbers, not strings", {{"CFBundleShortVersionString", 2}, {"CFBundleVersion", 7}}, "0.1"},
    };
    for (auto& row : rows) {
        Platform::Bundle bundle{"/Applications/Kestrova.app", std::nullopt, "", row.info};
        EXPECT_EQ(AboutInfo::version(bundle), row.shown) << row.what;
    }
}

TEST(AboutInfo, TheLastCheckReadsInTheLargestUnitThatDiffersInTheUsersTimeZone) {
    // The zone is process-wide state that decides where one day ends and the next begins; the
    // moment itself is passed in as `now`, so the real clock plays no part.
    Platform::installTimeZone("Europe/Berlin");
    // Wednesday 10 June 2026, 14:00 in Berlin.
    auto now = WallClock::time_point(std::chrono::seconds(1781092800));
    using std::chrono::hours;
    using std::chrono::minutes;
    using std::chrono::seconds;
    // A whole day back reads "yesterday" and not "24 hours ago", and 21 days read as 3 weeks. A
    // check later than `now` is shown as "now", so the pane doesn't speak of a check still to
    // come.
    struct Row {
        const char* what;
        std::optional<WallClock::time_point> last;
        const char* shown;
    } rows[] = {
        {"never", std::nullopt, "Not checked yet."},
        {"just now", now, "Last checked now."},
        {"30 s", now - seconds(30), "Last checked 30 seconds ago."},
        {"5 minutes", now - minutes(5), "Last checked 5 minutes ago."},
        {"3 hours", now - hours(3), "Last checked 3 hours ago."},
        {"yesterday", now - hours(24), "Last checked yesterday."},
        {"three weeks", now - hours(24 * 21), "Last checked 3 weeks ago."},
        {"in the future (the clock was set back)", now + hours(3), "Last checked now."},
    };
    for (auto& row : rows)
        EXPECT_EQ(AboutInfo::lastCheckText(row.last, now), row.shown) << row.what;
    // Takes the override back for the tests that follow. A failed EXPECT doesn't leave the
    // function, so a wrong row still gets here.
    Platform::installTimeZone(std::nullopt);
}

// The notes and flips of a run of clicks, starting with the Debug pane shown or hidden.
struct Run {
    std::vector<std::string> notes; // "" where a click leaves the note alone, "-" where it clears it
    // Clicks are numbered from 1 but `notes` is indexed from 0, so click 7 has its note at
    // `notes[6]`.
    std::vector<int> flips;         // the clicks that flipped the key
    bool debugShown;
};

// The counter is told the pane's state at every click, so a flip has to be carried into the next
// call through `run.debugShown`.
Run clickTimes(int times, bool debugShown) {
    AboutInfo::VersionClicks counter;
    Run run{{}, {}, debugShown};
    for (int click = 1; click <= times; ++click) {
        auto step = counter.click(run.debugShown);
        run.notes.push_back(step.note == Note::keep ? "" : step.note == Note::clear ? "-" : step.noteText);
        // Tests whether there is a value, not what it is: a present `false` is a flip that hides
        // the pane.
        if (step.debugPane) {
            run.debugShown = *step.debugPane;
            run.flips.push_back(click);
            EXPECT_EQ(step.logLine, run.debugShown ? "debug pane enabled" : "debug pane hidden");
            EXPECT_EQ(step.openDebugPane, run.debugShown);
        }
    }
    return run;
}

TEST(AboutInfo, SevenClicksFlipTheDebugPaneAndTheFourthToSixthCountDown) {
    using Notes = std::vector<std::string>;
    auto hidden = clickTimes(7, false);
    // Click 4 leaves 7 - 4 = 3 to go. Showing the pane ends by clearing the countdown, whereas
    // hiding it ends with a note of its own.
    EXPECT_EQ(hidden.notes, (Notes{"", "", "", "3 more clicks…", "2 more clicks…", "1 more click…", "-"}));
    EXPECT_TRUE(hidden.debugShown);

    auto shown = clickTimes(7, true);
    EXPECT_EQ(shown.notes.back(), "Debug hidden.");
    EXPECT_FALSE(shown.debugShown);

    // Click 7 hides the pane and click 14 shows it again, so the count must start afresh after a
    // flip.
    auto fourteen = clickTimes(14, true);
    EXPECT_EQ(fourteen.flips, (std::vector<int>{7, 14}));
    EXPECT_EQ(fourteen.notes[6], "Debug hidden.");
    // Indexes 7 to 9 are clicks 8 to 10. They leave the note alone, so "Debug hidden." stays until
    // click 11 starts the second countdown.
    EXPECT_EQ((Notes(fourteen.notes.begin() + 7, fourteen.notes.begin() + 10)), (Notes{"", "", ""}));
    EXPECT_EQ(fourteen.notes[10], "3 more clicks…");
    EXPECT_EQ(fourteen.notes[13], "-");
    EXPECT_TRUE(fourteen.debugShown);
}

} // namespace
} // namespace Kestrova::Testing
