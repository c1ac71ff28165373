// What the Safari pane shows of the bridge, in virtual time: the status texts and sample labels,
// one question to Safari at a time however slow or hung its extension manager is, a bookmarks file
// the copy refuses tried again only once it changed, and a model gone that hears nothing more.

#include "AgentScenario.hpp"
#include "SafariFiles.hpp"

#include "Kestrova/Safari/SafariShared.hpp"
#include "Kestrova/Settings/SafariPaneModel.hpp"
#include "Platform/Sim/SimSafari.hpp"
#include "Platform/Window.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using Platform::seconds;
using Safari = Platform::Sim::SafariSystem;
using Answer = Safari::Answer;
using Case = SafariBridge::ExtensionState::Case;
using Strings = std::vector<std::string>;

// Counting this line in the log tells how many times a copy was tried and refused.
constexpr const char* kUnreadable = "safari: bookmarks not readable (Full Disk Access missing?)";

// The bookmarks files and the preference outlast a single test, so they are cleared on both sides
// of it. The destructor's body runs before the base class is taken down, while the simulation
// still stands.
struct SafariPaneModelTest : AgentScenario {
    SafariPaneModelTest() { SafariFiles::clear(); }
    ~SafariPaneModelTest() override {
        SafariFiles::clear();
        Prefs::shared().remove(Settings::safariBookmarks);
    }
    // Reads what the bridge has written for the extension; empty as long as there is no copy.
    std::optional<SafariShared::Bookmarks> copy() {
        return SafariShared::read<SafariShared::Bookmarks>(SafariShared::bookmarksFile);
    }
};

TEST(SafariPaneModelTexts, HeadlineAndDetailFollowTheStateAndTheSwitch) {
    // Unknown and disabled share this text, whichever way the switch stands in their rows. Once
    // the extension is enabled, the switch decides between two texts. The reason that comes with
    // unavailable is not shown to the user.
    const std::string turnOn =
        "Optional. Safari asks you to turn on extensions yourself; Kestrova cannot do it for you.";
    struct Row {
        SafariBridge::ExtensionState state;
        bool enabled;
        std::string headline, detail;
    } rows[] = {
        {{Case::unknown, {}}, true, "Turn on Kestrova in Safari", turnOn},
        {{Case::disabled, {}}, false, "Turn on Kestrova in Safari", turnOn},
        {{Case::enabled, {}},
         true,
         "Vim keys work in Safari",
         "Link hints, scrolling, tabs, find and a quick switcher in every web page."},
        {{Case::enabled, {}},
         false,
         "Vim keys in Safari are off",
         "Turn it back on below or from the menu bar."},
        {{Case::unavailable, "The extension is not installed"},
         true,
         "Safari extension not found",
         "Move Kestrova to the Applications folder and open it from there, then try again."},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.state.text());
        EXPECT_EQ(SafariPaneModel::headline(row.state, row.enabled), row.headline);
        EXPECT_EQ(SafariPaneModel::detail(row.state, row.enabled), row.detail);
    }
}

// Letters and digits are kept, made upper case, and repeats dropped after that, so "Aa" is one
// character. The first kept one is then paired with each of the first four, itself included: "1
// 2-x" keeps 1, 2 and X and gives 11, 12 and 1X. A lone character stands unpaired, and nothing
// kept means no labels.
TEST(SafariPaneModelTexts, PreviewLabelsPairTheFirstKeptCharacterWithTheFirstFour) {
    const std::pair<const char*, Strings> rows[] = {
        {"aab", {"AA", "AB"}},
        {"a", {"A"}},
        {"---", {}},
        {"", {}},
        {"Aa", {"A"}},
        {"aAbB", {"AA", "AB"}},
        {"sadfjklewcmpgh", {"SS", "SA", "SD", "SF"}},
        {"1 2-x", {"11", "12", "1X"}},
        {"éa", {"ÉÉ", "ÉA"}},
    };
    for (auto& [alphabet, labels] : rows)
        EXPECT_EQ(SafariPaneModel::previewLabels(alphabet), labels) << alphabet;
}

TEST(SafariPaneModelTexts, KeyRowsSplitOnSingleSpaces) {
    EXPECT_EQ(SafariPaneModel::splitKeys("gg G"), (Strings{"gg", "G"}));
    // Spaces at the ends or in a row would leave empty pieces; these are dropped, so no blank key
    // is drawn.
    EXPECT_EQ(SafariPaneModel::splitKeys(" j  k "), (Strings{"j", "k"}));
    EXPECT_EQ(SafariPaneModel::splitKeys("?"), Strings{"?"});
    auto& table = SafariPaneModel::keyTable();
    EXPECT_EQ(table.front().title, "Click a link · in a new tab");
    EXPECT_EQ(table.back().keys, "?");
}

TEST_F(SafariPaneModelTest, StartsFromTheBridgeAndFollowsItsNewsWithoutAskingSafari) {
    Safari::current().setExtensionAnswer({Answer::Kind::Enabled, {}});
    // The bridge learns the state before the model exists, so the model can only have it from the
    // bridge when it is checked right after make().
    SafariBridge::shared().refreshExtensionState();
    // The answer does not come within the call; a moment of virtual time has to pass for it to
    // arrive.
    sim.runFor(seconds(0.01));
    SafariFiles::plant(SafariFiles::good());
    auto model = SafariPaneModel::make();
    EXPECT_EQ(model->state().state, Case::enabled);
    EXPECT_TRUE(model->bookmarksReadable()); // the probe ignores the setting
    int heard = 0;
    auto token = model->observe([&] { ++heard; });
    // Taken before the next question, so that the one asked below by the test itself is the only
    // one allowed. A model that answered the news with a question of its own would make it two.
    int asked = Safari::current().stateQueries();
    Safari::current().setExtensionAnswer({Answer::Kind::Disabled, {}});
    SafariBridge::shared().refreshExtensionState(); // someone else asks; the bridge posts its news
    sim.runFor(seconds(0.01));
    EXPECT_EQ(model->state().state, Case::disabled);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(Safari::current().stateQueries(), asked + 1);
}

TEST_F(SafariPaneModelTest, SlowSafariGetsOneQuestionAtATime) {
    auto& safari = Safari::current();
    safari.setExtensionAnswer({Answer::Kind::Enabled, {}});
    safari.setAnswerDelay(seconds(10));
    auto model = SafariPaneModel::make();
    auto window = Platform::Window::make({{0, 0}, {300, 200}}, Platform::WindowMask::titled);
    // Three triggers compete here: the model's timer, a window becoming key every third second and
    // a refresh every second. With answers ten seconds late, most of them fall while a question is
    // still open and must not add another.
    for (int tick = 0; tick < 30; ++tick) {
        sim.runFor(seconds(1));
        if (tick % 3 == 0) {
            window->makeKeyAndOrderFront(); // a window becoming key asks too
            window->resignKey();
        }
        model->refresh(); // and every show of the pane
        EXPECT_LE(safari.outstandingQueries(), 1) << tick;
    }
    EXPECT_EQ(model->state().state, Case::enabled);
    // About one question per answer: 30 s of 10 s answers, not a question per trigger.
    EXPECT_LE(safari.stateQueries(), 4);

    safari.holdAnswers(true); // hung
    // Eleven seconds outlast the ten-second delay, so the question under way has come due, and is
    // held, before the count is taken.
    sim.runFor(seconds(11));
    int asked = safari.stateQueries();
    // A minute of timer ticks without an answer: the open question blocks new ones for as long as
    // it takes, with no time limit that would let a second one through.
    sim.runFor(seconds(60));
    EXPECT_EQ(safari.stateQueries(), asked);
    EXPECT_EQ(safari.outstandingQueries(), 1);
    // Without the delay, the wait below has to cover just the held answer and one tick of the
    // timer.
    safari.setAnswerDelay({});
    safari.releaseAnswers();
    sim.runFor(seconds(2.5));
    EXPECT_GT(safari.stateQueries(), asked); // answered: the timer asks again
}

TEST_F(SafariPaneModelTest, ABookmarksFileTheCopyRefusesIsTriedAgainOnlyOnceItChanged) {
    for (auto [what, bytes] : {std::pair{"without a dictionary", SafariFiles::withoutDictionary()},
                               std::pair{"nested too deep", SafariFiles::tooDeep()}}) {
        SCOPED_TRACE(what);
        // The log is emptied so that each round counts its own refusals from zero.
        Platform::Files::remove(Log::url());
        SafariFiles::plant(bytes);
        Prefs::shared().set(Settings::safariBookmarks, true);
        auto model = SafariPaneModel::make();
        model->checkBookmarks(true); // the switch turned on
        EXPECT_FALSE(model->bookmarksReadable());
        // Many ticks pass over the same bytes. One logged refusal shows that the model remembers
        // the file it was refused and does not try the copy on each tick.
        sim.runFor(seconds(60));
        EXPECT_EQ(countLogged(kUnreadable), 1);
        EXPECT_FALSE(copy());

        SafariFiles::plant(SafariFiles::good("https://fixed.example/"));
        // Long enough for one tick to notice that the file is a different one. The count stays at
        // one because the good file is copied without a complaint.
        sim.runFor(seconds(2.1));
        EXPECT_TRUE(model->bookmarksReadable());
        ASSERT_TRUE(copy());
        EXPECT_EQ(copy()->front().url, "https://fixed.example/");
        EXPECT_EQ(countLogged(kUnreadable), 1);
        // The copy has to go as well, or the second round would find the first one's where it
        // expects none.
        SafariFiles::clear();
    }
}

TEST_F(SafariPaneModelTest, AccessGrantedShowsWithinOneTickOrAtOnceWhenAWindowBecomesKey) {
    SafariFiles::plant(SafariFiles::good());
    auto& safari = Safari::current();
    Prefs::shared().set(Settings::safariBookmarks, true);
    for (bool byWindow : {false, true}) {
        SCOPED_TRACE(byWindow ? "a window becomes key" : "the timer");
        // Denied before the model is made, so that it starts out unable to read a file that is
        // itself good.
        safari.setFullDiskAccess(Safari::Grant::Denied);
        auto model = SafariPaneModel::make();
        model->checkBookmarks(true);
        EXPECT_FALSE(model->bookmarksReadable());
        // Turning the switch on without access also opens the system's settings page for it.
        EXPECT_EQ(sim.desktop.application().openedURLs.back(), SafariBridge::fullDiskAccessURL);
        sim.runFor(seconds(0.5));
        safari.setFullDiskAccess(Safari::Grant::Granted);
        // Only about half a second has passed since the model was made, less than a tick, so here
        // the window must be what brings the new check. The other branch waits until 2.1 s in all,
        // 0.5 before the grant and 1.6 after, and leaves it to the timer.
        if (byWindow) {
            auto window = Platform::Window::make({{0, 0}, {300, 200}}, Platform::WindowMask::titled);
            window->makeKeyAndOrderFront();
            sim.runFor(seconds(0.01));
        } else {
            sim.runFor(seconds(1.6));
        }
        EXPECT_TRUE(model->bookmarksReadable());
        EXPECT_TRUE(copy());
        // Removed so that the second round has to make its own copy to pass.
        Platform::Files::remove(*SafariShared::url(SafariShared::bookmarksFile));
    }
}

TEST_F(SafariPaneModelTest, AModelGoneAsksNothingMoreAndALateAnswerTouchesNothing) {
    auto& safari = Safari::current();
    safari.setExtensionAnswer({Answer::Kind::Enabled, {}});
    safari.holdAnswers(true);
    int heard = 0;
    {
        auto model = SafariPaneModel::make();
        auto token = model->observe([&] { ++heard; });
        // The question is left open on purpose: the model ends at the brace below while its answer
        // is still held.
        model->refresh();
        EXPECT_EQ(safari.outstandingQueries(), 1);
    }
    int asked = safari.stateQueries();
    auto window = Platform::Window::make({{0, 0}, {300, 200}}, Platform::WindowMask::titled);
    // Both triggers that made a living model ask are tried again, the key window here and the
    // timer during the ten seconds that follow.
    window->makeKeyAndOrderFront();
    sim.runFor(seconds(10));
    EXPECT_EQ(safari.stateQueries(), asked);
    // The late answer arrives when the model that asked is gone. It must reach the bridge, which
    // outlives the panes, without going through the dead model.
    safari.releaseAnswers();
    sim.runFor(seconds(1));
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(SafariBridge::shared().extensionState().state, Case::enabled); // the bridge still hears it
}

} // namespace
} // namespace Kestrova::Testing
