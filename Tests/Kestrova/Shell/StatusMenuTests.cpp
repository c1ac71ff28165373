// The status menu as the user meets it: its rows, the Safari item, the glyph with the mode, the
// item's visibility against the setting, and where each row leads.

#include "AgentScenario.hpp"

#include "Kestrova/Support/BuildSettings.hpp"
#include "IndicatorScenario.hpp"

#include "Kestrova/Click/ClickMode.hpp"
#include "Kestrova/Onboarding/PermissionGuide.hpp"
#include "Platform/Sim/ClickFixtures.hpp"
#include "Platform/Sim/SimSafari.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Settings/FeedbackWindowController.hpp"
#include "Kestrova/Safari/SafariBridge.hpp"
#include "Kestrova/Scroll/ScrollMode.hpp"
#include "Kestrova/Settings/SettingsNav.hpp"
#include "Kestrova/Settings/SettingsNavBridge.hpp"
#include "Kestrova/Settings/SettingsWindowController.hpp"
#include "Kestrova/Shell/StatusMenu.hpp"
#include "Platform/StatusBar.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using Platform::seconds;
using Strings = std::vector<std::string>;
using State = SafariBridge::ExtensionState;
namespace Modifiers = Platform::MenuModifiers;

// The fixture works on the one shared StatusMenu and the system bar, and opens the menu through
// the bar, as a user's click would. The helpers read menu.menu() anew on each call, because rows
// are rebuilt at opening and the Safari row can be replaced while the menu is open.
struct StatusMenuTest : AgentScenario {
    StatusMenu& menu = StatusMenu::shared();
    Platform::StatusBar& bar = Platform::StatusBar::system();

    // Installing comes before any test body, because open() and choose() both dereference
    // menu.item().
    StatusMenuTest() { menu.install(); }
    Strings titles() {
        Strings list;
        // Separators become "-", so that one comparison of lists checks titles, order and
        // separators together.
        for (auto& item : menu.menu()->items()) list.push_back(item.separator ? "-" : item.title);
        return list;
    }
    // An unknown title records a failure without ending the test and returns a blank item, so the
    // caller's line still has something to read. Use the reference at once rather than keep it
    // across open(), which rebuilds the rows.
    const Platform::MenuItem& row(const std::string& title) {
        for (auto& item : menu.menu()->items())
            if (item.title == title) return item;
        static Platform::MenuItem none;
        ADD_FAILURE() << "no row " << title;
        return none;
    }
    void open() {
        // ASSERT_TRUE needs a function returning void; when it fails it leaves open() alone and
        // the calling test goes on.
        ASSERT_TRUE(bar.open(*menu.item()));
    }
    // Returns whether the bar carried out the choice. A disabled row such as "Modes:" gives false.
    bool choose(const std::string& title) { return bar.choose(*menu.item(), title); }
};

TEST_F(StatusMenuTest, RowsKeysAndStatesWithAndWithoutBothPermissions) {
    // The rows as they stand with both permissions granted: no "Grant permissions…" row in front.
    // There are 11 with the separators, and the Safari row has index 4, which the next test relies
    // on.
    const Strings kRows{"Modes:",  "Vim in text inputs", "Click mode", "Scroll mode", "Vim keys in Safari — Turn On in Safari…",
                        "-",       "Settings…",          "Check for Updates…", "Send Feedback…", "-", "Quit Kestrova"};
    Prefs::shared().set(Settings::vimEnabled, true);
    open();
    EXPECT_EQ(titles(), kRows);
    EXPECT_FALSE(row("Modes:").enabled);
    EXPECT_EQ(row("Vim in text inputs").state, Platform::ControlState::On);
    struct Key {
        std::string title, key;
        unsigned modifiers;
    };
    // The click and scroll rows carry the shipped shortcuts, cmd+shift+space and cmd+shift+j,
    // split into a key and a modifier mask.
    for (auto& [title, key, modifiers] : {Key{"Vim in text inputs", "e", Modifiers::command},
                                          Key{"Click mode", " ", Modifiers::shift | Modifiers::command},
                                          Key{"Scroll mode", "j", Modifiers::shift | Modifiers::command},
                                          Key{"Settings…", ",", Modifiers::command},
                                          Key{"Quit Kestrova", "q", Modifiers::command}}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(row(title).keyEquivalent, key);
        EXPECT_EQ(row(title).keyModifiers, modifiers);
    }
    EXPECT_TRUE(row("Check for Updates…").enabled); // no updater runs: the download page stands in
    // With automatic enabling off, the enabled flags the menu sets are the ones that count, which
    // keeps "Modes:" disabled.
    EXPECT_FALSE(menu.menu()->autoenablesItems);

    Prefs::shared().set(Settings::vimEnabled, false);
    // The second permission is taken away and vim switched off, then the menu is opened again,
    // since the rows take up such changes when it opens. The permission row and its separator go
    // in front and push "Modes:" from index 0 to 2.
    sim.desktop.setPermissions({true, false});
    open();
    auto rows = titles();
    EXPECT_EQ(Strings(rows.begin(), rows.begin() + 3), (Strings{"Grant permissions…", "-", "Modes:"}));
    EXPECT_EQ(row("Vim in text inputs").state, Platform::ControlState::Off);
}

TEST_F(StatusMenuTest, TheSafariItemFollowsTheExtensionAndIsReplacedInPlaceWhileOpen) {
    using Answer = Platform::Sim::SafariSystem::Answer;
    // The answer as its kind and message: GCC 12 at -O3 takes a nested answer's message in a
    // table for uninitialised.
    struct Case {
        // The first three fields set the scene: the answer's kind, its message and the stored
        // setting. The rest is what the row must show once that answer has arrived.
        Answer::Kind answer;
        const char* message;
        bool safariEnabled;
        std::string title, action;
        Platform::ControlState on;
    };
    const Case cases[] = {
        {Answer::Kind::Disabled, "", true, "Vim keys in Safari — Turn On in Safari…", "enableSafari", Platform::ControlState::Off},
        {Answer::Kind::Enabled, "", true, "Vim keys in Safari", "toggleSafari", Platform::ControlState::On},
        {Answer::Kind::Enabled, "", false, "Vim keys in Safari", "toggleSafari", Platform::ControlState::Off},
        {Answer::Kind::Error, "no extension", true, "Vim keys in Safari — Set Up…", "openSafariSettings",
         Platform::ControlState::Off},
        {Answer::Kind::Nothing, "", true, "Vim keys in Safari — Set Up…", "openSafariSettings", Platform::ControlState::Off},
    };
    // The order of the cases matters, since each one opens with the state left by the one before.
    // The fourth opens with its row still On, after an enabled answer and with the setting back
    // on, and goes Off when the error arrives.
    for (auto& row : cases) {
        SCOPED_TRACE(row.title + " " + row.action);
        Prefs::shared().set(Settings::safariEnabled, row.safariEnabled);
        // Taken before the new answer is set, because this older state is what the menu draws at
        // first.
        auto before = SafariBridge::shared().extensionState();
        Platform::Sim::SafariSystem::current().setExtensionAnswer({row.answer, row.message});
        open();
        // Rebuilt at once with the state last known; the answer then replaces the Safari row alone.
        auto index = menu.menu()->indexOfItem("safari");
        // The row is found by its represented object, as its title changes from case to case. This
        // is an ASSERT because items()[4] is read straight afterwards.
        ASSERT_EQ(index, 4u);
        EXPECT_EQ(menu.menu()->items()[4].state == Platform::ControlState::On,
                  before.state == State::Case::enabled && row.safariEnabled);
        // The answer comes in later than the opening, so the virtual clock has to move before the
        // new row can be seen. The count of 11 then shows that the row was replaced and not added.
        sim.runFor(seconds(0.01));
        ASSERT_EQ(menu.menu()->items().size(), 11u);
        auto& item = menu.menu()->items()[4];
        EXPECT_EQ(item.title, row.title);
        EXPECT_EQ(item.action, row.action);
        EXPECT_EQ(item.state, row.on);
        EXPECT_EQ(item.representedObject, "safari");
        EXPECT_TRUE(item.keyEquivalent.empty());
    }
}

TEST_F(StatusMenuTest, TheIndicatorShortensLongDetailsAndNeedsAModeForItsTitle) {
    auto item = menu.item();
    struct Case {
        std::optional<std::string> mode;
        std::string detail, title;
        Platform::ImagePosition position;
    };
    // Characters, not code points: each "é" here is two.
    std::string accents, lastAccents = "…";
    // Fifteen characters made of thirty code points. The expected title is the ellipsis and the
    // last 13 characters, 14 in all, and no accent is parted from its letter.
    for (int count = 0; count < 15; ++count) accents += "e\u0301";
    for (int count = 0; count < 13; ++count) lastAccents += "e\u0301";
    // Up to 14 characters stay whole. With 15, the first two go and "…" takes their place:
    // "abcdefghijklmno" becomes "…cdefghijklmno". The end of the detail is what survives. Without
    // a mode the detail is dropped and the image stands alone.
    const Case cases[] = {
        {"VISUAL", accents, lastAccents, Platform::ImagePosition::ImageLeading},
        {"NORMAL", "abcdefghijklmn", "abcdefghijklmn", Platform::ImagePosition::ImageLeading},  // 14 stay
        {"NORMAL", "abcdefghijklmno", "…cdefghijklmno", Platform::ImagePosition::ImageLeading}, // 15 shorten
        {"NORMAL", "", "", Platform::ImagePosition::ImageOnly},
        {std::nullopt, "d2w", "", Platform::ImagePosition::ImageOnly},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.detail);
        menu.setIndicator(row.mode, row.detail);
        EXPECT_EQ(IndicatorScenario::statusItemShows(), IndicatorScenario::shown(row.mode, row.title));
        EXPECT_EQ(item->imagePosition(), row.position);
        // An empty title has no text style to compare, so the full ButtonTitle is checked just for
        // the cases that show text.
        if (!row.title.empty()) {
            EXPECT_EQ(item->title(), (Platform::ButtonTitle{row.title, 11.5, "semibold", true, 0.5}));
        }
    }
}

TEST_F(StatusMenuTest, RemovingTheIconByHandTurnsTheSettingOffAndTurningItOnRecreatesAHiddenItem) {
    applyMenuBarIconRule(); // as the launch does: the icon is wanted
    // Kept so that later lines can act on the old item and tell it from its replacement.
    auto first = menu.item();
    EXPECT_EQ(menu.requestedVisible, true);
    sim.runFor(seconds(0.6)); // the check after showing finds it
    bar.userRemoves(*first);
    sim.runFor(seconds(0.01));
    EXPECT_FALSE(Prefs::shared()[Settings::showMenuBarIcon]);
    EXPECT_EQ(menu.requestedVisible, false);
    EXPECT_EQ(Platform::Defaults::standard().object(Platform::StatusBar::rememberedVisibleKey), false);

    // The simulated item now refuses to appear, which forces the path that creates a new one.
    first->setStaysHidden(true);
    Platform::Defaults::standard().set("NSStatusItem VisibleCC Item-0", false);
    Prefs::shared().set(Settings::showMenuBarIcon, true);
    applyMenuBarIconRule();
    // These two check that the remembered values are gone, not that they hold false. The rule has
    // to clear both before the item can show again.
    EXPECT_FALSE(Platform::Defaults::standard().object(Platform::StatusBar::rememberedVisibleKey));
    EXPECT_FALSE(Platform::Defaults::standard().object("NSStatusItem VisibleCC Item-0"));
    // 0.49 and then 0.02 seconds put the check between 0.49 and 0.51 seconds after the rule ran:
    // the old item is still there before it and replaced after it.
    sim.runFor(seconds(0.49));
    EXPECT_EQ(menu.item(), first);
    sim.runFor(seconds(0.02));
    ASSERT_NE(menu.item(), first);
    EXPECT_TRUE(menu.item()->isVisible());
    // The old item has left the bar, so the user does not end up with two icons.
    EXPECT_EQ(bar.items(), std::vector{menu.item()});
    EXPECT_EQ(logLines(), (Strings{"menu bar icon visible=true", "menu bar icon visible=false",
                                   "menu bar icon still hidden after turning it on; creating a new status item",
                                   "menu bar icon visible after recreating: true"}));
    sim.runFor(seconds(1)); // the new item is watched and in step: nothing more happens
    // Dropping the first item must not count as a removal by hand, which would have turned the
    // setting off again.
    EXPECT_TRUE(Prefs::shared()[Settings::showMenuBarIcon]);
    EXPECT_EQ(logLines().size(), 4u);
}

TEST_F(StatusMenuTest, EveryRowLeadsWhereItSays) {
    sim.desktop.setPermissions({true, false});
    // The test holds the navigation itself so that it can watch which pane the Safari row selects
    // at the end.
    auto navigation = std::make_shared<SettingsNav>();
    SettingsNavBridge::attach(navigation);
    open();
    EXPECT_TRUE(choose("Vim in text inputs"));
    EXPECT_FALSE(Prefs::shared()[Settings::vimEnabled]);
    // Click mode starts only over a frontmost application.
    Platform::Sim::Fixtures::buttonWindow(sim.desktop, 2);
    EXPECT_TRUE(choose("Click mode"));
    EXPECT_TRUE(Engine::shared().click().active);
    // Click mode is ended here so that the scroll row is tried with no click mode running.
    Engine::shared().click().deactivate();
    EXPECT_TRUE(choose("Scroll mode"));
    EXPECT_TRUE(Engine::shared().scroll().active);
    EXPECT_FALSE(choose("Modes:"));
    EXPECT_TRUE(choose("Vim keys in Safari — Turn On in Safari…"));
    EXPECT_TRUE(Platform::Defaults::standard().boolean("safariEnabled"));
    EXPECT_TRUE(choose("Grant permissions…"));
    EXPECT_TRUE(choose("Check for Updates…"));
    // Input Monitoring is the one missing: the guide asks for it alone.
    ASSERT_TRUE(PermissionGuide::shared().panel());
    EXPECT_EQ(PermissionGuide::shared().model()->current(), PermissionGuide::Kind::inputMonitoring);
    EXPECT_EQ(PermissionGuide::shared().model()->total(), 1);
    EXPECT_EQ(Platform::Sim::SafariSystem::current().preferencesShown(),
              (Strings{std::string(SafariShared::extensionBundleID)}));
    // This copy does not update itself: the check opens the download page.
    auto opened = sim.desktop.application().openedURLs;
    // Counts the download page alone, so other addresses opened along the way do not matter, but a
    // second opening of this one would fail.
    EXPECT_EQ(std::count(opened.begin(), opened.end(), BuildSettings::downloadPage), 1);

    EXPECT_TRUE(choose("Send Feedback…"));
    ASSERT_TRUE(FeedbackWindowController::shared().model());
    EXPECT_EQ(FeedbackWindowController::shared().model()->kind, FeedbackKind::bug);
    EXPECT_TRUE(choose("Settings…"));
    EXPECT_TRUE(SettingsWindowController::shared().window()->isKeyWindow());

    // The new answer changes the row's title, so the menu is reopened and given time to receive it
    // before the row can be chosen by that title.
    Platform::Sim::SafariSystem::current().setExtensionAnswer({Platform::Sim::SafariSystem::Answer::Kind::Error, "none"});
    open();
    sim.runFor(seconds(0.01));
    EXPECT_TRUE(choose("Vim keys in Safari — Set Up…"));
    // The pane changes about 0.2 seconds after the choice: still general at 0.19, Safari at 0.21.
    sim.runFor(seconds(0.19));
    EXPECT_EQ(navigation->current, Pane::general);
    sim.runFor(seconds(0.02));
    EXPECT_EQ(navigation->current, Pane::safari);

    // Quitting comes last; the simulated application records the exit status and the test process
    // lives on.
    EXPECT_TRUE(choose("Quit Kestrova"));
    EXPECT_EQ(sim.desktop.application().exitStatus, 0);
}

} // namespace
} // namespace Kestrova::Testing
