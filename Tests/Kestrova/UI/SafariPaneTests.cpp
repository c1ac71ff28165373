// The Safari pane as a person sees and drives it against the simulated Safari: the header for each
// state of the extension, the switch and "Turn On in Safari…", sharing the bookmarks with and
// without Full Disk Access, the alphabet shown as stored, one question to a slow Safari however
// often the pane shows, and a pane gone that asks nothing more.

#include "PaneTestSupport.hpp"
#include "SafariFiles.hpp"

#include "Kestrova/Safari/SafariShared.hpp"
#include "Kestrova/UI/SafariPane.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Sim/SimSafari.hpp"
#include "Platform/Window.hpp"

#include <nlohmann/json.hpp>
#include <QLabel>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using Platform::seconds;
using Safari = Platform::Sim::SafariSystem;
using Answer = Safari::Answer;
using UI::SafariPane;

// The settings and Safari's files outlast a single pane, so the fixture clears the files on both
// sides of each test and removes the settings afterwards. Tests set up Safari's answer first, then
// build the pane, then read its parts.
struct SafariPaneTest : PaneScenario {
    std::shared_ptr<SettingsNav> navigation = std::make_shared<SettingsNav>();
    std::unique_ptr<SafariPane> pane;

    SafariPaneTest() { SafariFiles::clear(); }
    // The pane goes before the files and settings do, so no live pane is left to react while they
    // are being cleared.
    ~SafariPaneTest() override {
        pane.reset();
        SafariFiles::clear();
        for (auto* key : {"safariEnabled", "safariBookmarks", "hintAlphabet", "labelTheme"})
            defaults().remove(key);
    }
    Safari& safari() { return Safari::current(); }
    // The bridge has Safari's answer before the pane is built, as it has once the program runs.
    SafariPane& open(Answer answer) {
        // The order matters: the answer is set, the bridge asks for it, and ten milliseconds of
        // simulated time let it arrive before the pane is built. While answers are held or delayed
        // for longer than that, the pane would open on whatever the bridge knew before.
        safari().setExtensionAnswer(answer);
        SafariBridge::shared().refreshExtensionState();
        sim.runFor(seconds(0.01));
        // On a second call the new pane is built before the old one is destroyed, so a test that
        // needs the old one gone first resets it itself.
        pane = std::make_unique<SafariPane>(navigation);
        return show(pane);
    }
    // Read again after every change: the button, the switch and the access row are null while the
    // pane does not show them, so a pointer kept from earlier may no longer be the current one.
    const SafariPane::Parts& parts() { return pane->parts(); }
    std::string headline() { return parts().headline->text().toStdString(); }
    // What the Safari side would read. It is empty when there is no readable copy, which is how
    // the tests see that sharing is off.
    std::optional<SafariShared::Bookmarks> copy() {
        return SafariShared::read<SafariShared::Bookmarks>(SafariShared::bookmarksFile);
    }
    // The desktop's list keeps growing during a test, so callers compare with a count taken
    // earlier instead of expecting a fixed number.
    long opened(const std::string& url) {
        auto urls = sim.desktop.application().openedURLs;
        return std::count(urls.begin(), urls.end(), url);
    }
};

// Each state is drawn under both system versions, eight passes in all. The bridge is shared and
// keeps the last state it learned, so the unknown row has to come before any row that gets an
// answer.
TEST_F(SafariPaneTest, EachStateOfTheExtensionShowsItsHeaderAndWhatFollowsIt) {
    struct Row {
        const char* state;
        Answer answer;
        bool safariEnabled;
        const char* headline;
        bool turnOn, steps;
    } rows[] = {
        {"unknown", {Answer::Kind::Disabled}, true, "Turn on Kestrova in Safari", true, true},
        {"enabled-on", {Answer::Kind::Enabled}, true, "Vim keys work in Safari", false, false},
        {"enabled-off", {Answer::Kind::Enabled}, false, "Vim keys in Safari are off", false, false},
        {"unavailable",
         {Answer::Kind::Error, "SFErrorDomain error 1: no such extension"},
         true,
         "Safari extension not found",
         true,
         true},
    };
    // Unknown first: Safari's answers are held until both looks of it are drawn.
    safari().holdAnswers(true);
    for (auto& row : rows)
        for (auto version : {"15.4", "26.0"}) {
            SCOPED_TRACE(std::string(row.state) + " on " + version);
            sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version});
            defaults().set("safariEnabled", row.safariEnabled);
            // This row goes round open(), which would ask Safari and wait. Its own answer is never
            // handed to Safari; the state stays unknown because the answers are held.
            if (std::string(row.state) == "unknown") {
                pane = std::make_unique<SafariPane>(navigation);
                show(pane);
            } else {
                // Released before open(), whose question would otherwise stay unanswered and leave
                // the header as unknown. On later passes nothing is held any more and the call
                // changes nothing.
                safari().releaseAnswers();
                open(row.answer);
            }
            EXPECT_EQ(headline(), row.headline);
            // The button and the switch exclude each other. The switch is there only when the
            // extension is on in Safari, even if the stored setting is false: "enabled-off" has a
            // switch, no button and no steps.
            EXPECT_EQ(parts().turnOn != nullptr, row.turnOn);
            EXPECT_EQ(parts().enabled != nullptr, !row.turnOn);
            EXPECT_EQ(parts().steps.size(), row.steps ? 3u : 0u);
            // Safari's own error text is for the log at most. The unavailable row carries "no such
            // extension" in its message, and none of the texts on the pane may contain it.
            for (auto& text : pane->shownTexts())
                EXPECT_EQ(text.find("no such extension"), std::string::npos) << text;
            // The key list and the example labels do not depend on the extension, so the same
            // counts hold in all eight passes.
            EXPECT_EQ(parts().keyCaps.size(), 8u);
            EXPECT_EQ(parts().keyCaps[2], (std::vector<std::string>{"gg", "G"}));
            ASSERT_EQ(parts().chips.size(), 4u);
            EXPECT_EQ(parts().chips[0]->characterOpacities().size(), 2u);
            look(*pane, "safari",
                 std::string(row.state) + "-" + (std::string(version) == "26.0" ? "26" : "15"));
            // Gone before the next pass changes the system version and the setting, so the old
            // pane does not see them change.
            pane.reset();
        }
}

TEST_F(SafariPaneTest, TheSwitchChangesTheHeadlineAtOnce) {
    defaults().set("safariEnabled", false);
    open({Answer::Kind::Enabled});
    EXPECT_EQ(headline(), "Vim keys in Safari are off");
    EXPECT_EQ(parts().turnOn, nullptr);
    click(parts().enabled);
    EXPECT_TRUE(defaults().boolean("safariEnabled"));
    EXPECT_EQ(headline(), "Vim keys work in Safari");
}

// The observer notes how many times Safari had been asked at the moment the key became true. Zero
// proves the order; an empty value, meaning the key was never stored, fails the comparison as
// well.
TEST_F(SafariPaneTest, TurnOnStoresTheKeyBeforeSafariIsAsked) {
    defaults().set("safariEnabled", false);
    open({Answer::Kind::Disabled});
    std::optional<size_t> askedWhenStored;
    auto token = Platform::NotificationCenter::shared().addObserver(
        Platform::Notifications::defaultsChanged, [&](auto&) {
            // Only the first sighting counts. A later change notice would find the key still true
            // and replace the 0 with 1.
            if (!askedWhenStored && defaults().boolean("safariEnabled"))
                askedWhenStored = safari().preferencesShown().size();
        });
    click(parts().turnOn);
    sim.runFor(seconds(0.01));
    // The observer holds references to locals of this test, so it is removed before they go out of
    // scope.
    Platform::NotificationCenter::shared().removeObserver(token);
    EXPECT_EQ(askedWhenStored, 0u);
    EXPECT_EQ(safari().preferencesShown().size(), 1u);
    EXPECT_EQ(parts().enabled, nullptr); // still off in Safari: no switch
}

// Access can come back in two ways, by the regular refresh or by a window becoming key, and each
// gets its own pass. The settings page may open only once per pass, at the click that turns
// sharing on.
TEST_F(SafariPaneTest, SharingWithoutAccessAsksOnceAndTheRowGoesWhenAccessComes) {
    SafariFiles::plant(SafariFiles::good());
    for (bool byWindow : {false, true}) {
        SCOPED_TRACE(byWindow ? "a window becomes key" : "within one tick");
        sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, byWindow ? "26.0" : "15.4"});
        defaults().set("safariBookmarks", false);
        safari().setFullDiskAccess(Safari::Grant::Denied);
        open({Answer::Kind::Enabled});
        // Denied access alone is no reason for the row; it appears only once sharing has been
        // switched on.
        EXPECT_EQ(parts().accessRow, nullptr);
        auto before = opened(SafariBridge::fullDiskAccessURL);
        click(parts().bookmarks);
        EXPECT_TRUE(defaults().boolean("safariBookmarks"));
        EXPECT_EQ(opened(SafariBridge::fullDiskAccessURL), before + 1);
        ASSERT_TRUE(parts().accessRow);
        look(*pane, "safari", byWindow ? "access-needed-26" : "access-needed-15");
        click(parts().checkAgain); // still denied: the row stays, nothing more opens
        EXPECT_TRUE(parts().accessRow);
        EXPECT_EQ(opened(SafariBridge::fullDiskAccessURL), before + 1);

        safari().setFullDiskAccess(Safari::Grant::Granted);
        // This branch adds no refresh interval of its own, so the window becoming key is what
        // should make the pane look again.
        if (byWindow) {
            auto window = Platform::Window::make({{0, 0}, {300, 200}}, Platform::WindowMask::titled);
            window->makeKeyAndOrderFront();
            settle();
        } else {
            sim.runFor(SafariPaneModel::kRefreshInterval + seconds(0.05));
        }
        EXPECT_EQ(parts().accessRow, nullptr);
        EXPECT_TRUE(copy());
        EXPECT_EQ(opened(SafariBridge::fullDiskAccessURL), before + 1);

        click(parts().bookmarks); // off: the copy goes, and the row never shows
        EXPECT_FALSE(copy());
        safari().setFullDiskAccess(Safari::Grant::Denied);
        // With sharing off, losing access must not bring the row back, however many refreshes
        // pass.
        sim.runFor(seconds(5));
        EXPECT_EQ(parts().accessRow, nullptr);
    }
}

TEST_F(SafariPaneTest, ACorruptBookmarksFileIsLoggedOnceAndCopiedOnceItIsFixed) {
    for (auto [what, bytes] : {std::pair{"without a dictionary", SafariFiles::withoutDictionary()},
                               std::pair{"nested too deep", SafariFiles::tooDeep()}}) {
        SCOPED_TRACE(what);
        // The log starts empty in each pass, so the count of one below belongs to this file alone.
        Platform::Files::remove(Log::url());
        // The previous pass left sharing on. Without this the click below would turn it off.
        defaults().set("safariBookmarks", false);
        SafariFiles::plant(bytes);
        open({Answer::Kind::Enabled});
        click(parts().bookmarks);
        // The row also stands for a file that can be opened but not understood: access is never
        // changed in this test, and mending the file is enough to make the row go.
        ASSERT_TRUE(parts().accessRow);
        // A minute of refreshes over the same broken file may add only one line to the log.
        sim.runFor(seconds(60));
        EXPECT_EQ(loggedStartingWith("safari: bookmarks not readable"), 1u);
        EXPECT_FALSE(copy());

        SafariFiles::plant(SafariFiles::good("https://fixed.example/"));
        sim.runFor(SafariPaneModel::kRefreshInterval + seconds(0.05));
        ASSERT_TRUE(copy());
        EXPECT_EQ(copy()->front().url, "https://fixed.example/");
        EXPECT_EQ(parts().accessRow, nullptr);
        // A rewrite with the same contents would still move the modification date, so an equal
        // date after ten seconds shows that unchanged bookmarks are not written again.
        auto written = Platform::Files::modificationDate(*SafariShared::url(SafariShared::bookmarksFile));
        sim.runFor(seconds(10));
        EXPECT_EQ(Platform::Files::modificationDate(*SafariShared::url(SafariShared::bookmarksFile)),
                  written);
        pane.reset();
        SafariFiles::clear();
    }
}

// The stored text has spaces, a repeated letter and a dash. The link shows it untouched, while the
// example labels use what is usable in it, leaving two chips where the alphabet of the first test
// gives four.
TEST_F(SafariPaneTest, TheLabelCharactersLinkShowsTheAlphabetAsStored) {
    defaults().set("hintAlphabet", " aab  a-");
    open({Answer::Kind::Enabled});
    std::vector<QString> texts;
    for (auto* label : parts().labelCharacters->findChildren<QLabel*>())
        texts.push_back(label->text());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString(" aab  a-")), texts.end());
    ASSERT_EQ(parts().chips.size(), 2u); // AA AB
    EXPECT_EQ(parts().labelCharacters->pane(), Pane::click);
    click(parts().labelColors);
    EXPECT_EQ(navigation->current, Pane::appearance);
}

// Twenty shows, one second apart, meet answers that take ten seconds, so new shows keep arriving
// while a question is still open. They have to share it instead of adding their own.
TEST_F(SafariPaneTest, ASlowOrHungSafariGetsOneQuestionHoweverOftenThePaneShows) {
    open({Answer::Kind::Enabled});
    sim.runFor(seconds(0.01)); // the show's own question answered
    safari().setAnswerDelay(seconds(10));
    for (int turn = 0; turn < 20; ++turn) {
        pane->hide();
        pane->show();
        sim.runFor(seconds(1));
        // One or none: an answer may have arrived since the last show.
        EXPECT_LE(safari().outstandingQueries(), 1) << turn;
    }
    safari().holdAnswers(true);
    // Longer than the ten-second delay, so the pane has had time to put the one question that will
    // now hang before the count is taken.
    sim.runFor(seconds(12));
    int asked = safari().stateQueries();
    for (int turn = 0; turn < 10; ++turn) {
        pane->hide();
        pane->show();
        sim.runFor(seconds(3));
    }
    // Thirty more seconds and ten more shows add nothing: a question without an answer is neither
    // repeated nor given up for a new one.
    EXPECT_EQ(safari().stateQueries(), asked);
}

TEST_F(SafariPaneTest, APaneGoneAsksNothingMoreAndALateAnswerTouchesNothing) {
    open({Answer::Kind::Disabled});
    // Held before the next refresh, so its question is still open when the pane is destroyed. The
    // new answer differs from the known one, which makes its late arrival visible in the bridge.
    safari().holdAnswers(true);
    safari().setExtensionAnswer({Answer::Kind::Enabled});
    sim.runFor(SafariPaneModel::kRefreshInterval + seconds(0.05));
    EXPECT_EQ(safari().outstandingQueries(), 1);
    // A weak pointer does not keep the model alive, so its expiry shows that the open question
    // does not own the model either.
    std::weak_ptr<SafariPaneModel> model = pane->model();
    pane.reset();
    EXPECT_TRUE(model.expired());
    int asked = safari().stateQueries();
    sim.runFor(seconds(10));
    EXPECT_EQ(safari().stateQueries(), asked);
    safari().releaseAnswers();
    sim.runFor(seconds(1));
    // The bridge outlives the pane and still takes the late answer.
    EXPECT_EQ(SafariBridge::shared().extensionState().state, SafariBridge::ExtensionState::Case::enabled);
}

} // namespace
} // namespace Kestrova::Testing
