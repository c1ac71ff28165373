// The General pane as a person sees and drives it: the permission rows for each state of the two
// grants, a grant showing up on its own within one refresh, Grant, Reset entries and Restart, and
// the Application switches with the login item's real answer.

#include "PaneTestSupport.hpp"

#include "Kestrova/Shell/App.hpp"
#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/Onboarding/PermissionGuide.hpp"
#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/Services/Resume.hpp"
#include "Kestrova/Shell/StatusMenu.hpp"
#include "Kestrova/UI/SettingsPanes.hpp"
#include "Platform/NotificationCenter.hpp"

#include <QLabel>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using UI::GeneralPane;

// Runs the General settings pane on a simulated desktop whose grants and login item answers are
// set by the tests, and which records the tools run and the links opened. A test sets the grants,
// builds and shows the pane, clicks its parts and checks the rows, the stored settings, the log
// and the permission guide. The onboarding controller, the guide and the preferences are shared
// instances, so the destructor closes an onboarding window that a test opened.
struct GeneralPaneTest : PaneScenario {
    std::unique_ptr<GeneralPane> pane;
    ~GeneralPaneTest() override { OnboardingController::shared().close(); }
    GeneralPane& open(Platform::Sim::Permissions permissions) {
        // The grants are set before the pane is built, so its first rows already match them. Each
        // call replaces the previous pane, and parts fetched from that one must not be used
        // afterwards.
        sim.desktop.setPermissions(permissions);
        pane = std::make_unique<GeneralPane>();
        return show(pane);
    }
    const GeneralPane::Parts& parts() { return pane->parts(); }
};

constexpr Platform::Sim::Permissions kGranted{true, true, false, true};
constexpr Platform::Sim::Permissions kNothing{false, false, false, false};
// Switched on, but the running process cannot use the grant.
constexpr Platform::Sim::Permissions kOnButUnusable{true, true, true, false};

TEST_F(GeneralPaneTest, EachStateOfTheGrantsShowsItsRows) {
    struct Case {
        const char* state;
        Platform::Sim::Permissions permissions;
        const char* title;
        bool grantButtons, restartRow, troubleshooting;
        const char* footer;
    };
    // Grant buttons appear whenever a permission is not usable. The restart row belongs only to
    // grants that are switched on but unusable, and the troubleshooting rows only to the state
    // with nothing granted.
    const Case cases[] = {
        {"granted", kGranted, "Kestrova is running", false, false, false,
         "Both permissions are active. What you type never leaves your Mac."},
        {"restart-needed", kOnButUnusable, "Kestrova needs permissions", true, true, false,
         "Granted means Kestrova can really use it, not only that the switch is on. What you type never "
         "leaves your Mac."},
        {"nothing", kNothing, "Kestrova needs permissions", true, false, true,
         "Granted means Kestrova can really use it, not only that the switch is on. What you type never "
         "leaves your Mac."},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.state);
        open(row.permissions);
        EXPECT_EQ(parts().title->text(), row.title);
        // A row that is not offered has a null part, so presence is checked by pointer and not by
        // visibility.
        EXPECT_EQ(parts().grantAccessibility != nullptr, row.grantButtons);
        EXPECT_EQ(parts().grantInputMonitoring != nullptr, row.grantButtons);
        EXPECT_EQ(parts().restart != nullptr, row.restartRow);
        EXPECT_EQ(parts().resetEntries != nullptr, row.troubleshooting);
        EXPECT_EQ(parts().troubleRestart != nullptr, row.troubleshooting);
        EXPECT_EQ(parts().permissionsFooter->text(), row.footer);
        EXPECT_TRUE(
            parts().privacyFooter->text().startsWith("Details are in the Privacy Policy at https://"));
        EXPECT_TRUE(parts().privacyFooter->text().endsWith("."));
        look(*pane, "general", row.state);
    }
}

TEST_F(GeneralPaneTest, AGrantShowsWithinOneRefreshAndOnlyWhileShown) {
    open(kNothing);
    sim.desktop.setPermissions(kGranted);
    // Time stops 10 ms short of the refresh, then moves on 20 ms to land 10 ms past it. The change
    // must show in the second check and not in the first.
    sim.runFor(GeneralPane::kRefreshInterval - Platform::milliseconds(10));
    EXPECT_FALSE(pane->trusted());
    sim.runFor(Platform::milliseconds(20));
    EXPECT_TRUE(pane->trusted());
    EXPECT_TRUE(pane->listening());
    EXPECT_EQ(parts().title->text(), "Kestrova is running");
    EXPECT_EQ(parts().grantAccessibility, nullptr);

    // Hiding stops the refresh. The grants are then withdrawn and two whole intervals pass, yet
    // the pane keeps the last state it read.
    pane->hide();
    EXPECT_FALSE(pane->refreshing());
    sim.desktop.setPermissions(kNothing);
    sim.runFor(GeneralPane::kRefreshInterval * 2);
    EXPECT_TRUE(pane->trusted());
}

TEST_F(GeneralPaneTest, GrantAndResetOpenTheGuideAndTheLists) {
    open(kNothing);
    click(parts().grantInputMonitoring);
    auto& guide = PermissionGuide::shared();
    ASSERT_TRUE(guide.panel());
    // The guide starts with the permission whose button was clicked, then adds the other missing
    // one.
    EXPECT_EQ(guide.queue(), (std::vector{PermissionGuide::Kind::inputMonitoring, PermissionGuide::Kind::accessibility}));

    // Each reset opens its own list; the begin after them opens the first missing one again.
    click(parts().resetEntries);
    auto tools = sim.desktop.toolInvocations();
    EXPECT_NE(
        std::find(tools.begin(), tools.end(), "/usr/bin/tccutil reset Accessibility com.kestrova.Kestrova"),
        tools.end());
    EXPECT_NE(
        std::find(tools.begin(), tools.end(), "/usr/bin/tccutil reset ListenEvent com.kestrova.Kestrova"),
        tools.end());
    // One reset click clears both entries, and each is logged once.
    EXPECT_EQ(loggedStartingWith("reset Accessibility entry"), 1u);
    EXPECT_EQ(loggedStartingWith("reset ListenEvent entry"), 1u);
    auto accessibility = PermissionGuide::settingsLink(PermissionGuide::Kind::accessibility);
    auto input = PermissionGuide::settingsLink(PermissionGuide::Kind::inputMonitoring);
    // The order tells the whole story: Grant opened the input monitoring list, the two resets
    // opened accessibility and then input monitoring, and the guide starting again opened
    // accessibility, the first one still missing.
    EXPECT_EQ(sim.desktop.application().openedURLs, (std::vector{input, accessibility, input, accessibility}));
    EXPECT_EQ(guide.model()->current(), PermissionGuide::Kind::accessibility);
}

TEST_F(GeneralPaneTest, RestartKeepsOnlyThePermissionsFlagAndRunsOnce) {
    open(kNothing);
    click(parts().troubleRestart);
    // With no onboarding open there is no progress to carry over, so the flag is stored alone.
    EXPECT_EQ(Prefs::shared().stored(Settings::resumeAfterRestart), (nlohmann::json{{"permissions", true}}));
    // A second press before the process ends starts no second copy.
    OnboardingController::shared().show(nlohmann::json{{"step", 3}});
    click(parts().troubleRestart);
    EXPECT_EQ(Prefs::shared().stored(Settings::resumeAfterRestart), (nlohmann::json{{"permissions", true}}));
    auto tools = sim.desktop.toolInvocations();
    // The relaunch goes through a shell command, so counting those calls counts the copies
    // started.
    EXPECT_EQ(std::count_if(tools.begin(), tools.end(), [](auto& call) { return call.starts_with("/bin/sh"); }), 1);
}

TEST_F(GeneralPaneTest, RestartWithTheOnboardingOpenCarriesItsSnapshot) {
    open(kOnButUnusable);
    OnboardingController::shared().show(nlohmann::json{{"step", 3}, {"hyperOn", false}});
    // The expected value is the snapshot taken before the click plus the permissions flag, which
    // is what the restart has to store.
    auto saved = OnboardingController::shared().model->snapshot();
    saved["permissions"] = true;
    click(parts().restart);
    EXPECT_EQ(Prefs::shared().stored(Settings::resumeAfterRestart), saved);
    // These check the snapshot itself: it must hold the step and the switch given to show(), or
    // the comparison above would prove little.
    EXPECT_EQ(saved["step"], 3);
    EXPECT_EQ(saved["hyperOn"], false);
}

TEST_F(GeneralPaneTest, GrantAfterAccessibilityBecameEffectiveGoesToInputMonitoring) {
    open(Platform::Sim::Permissions{false, false, false, true});
    // No simulated time runs after this change, so the pane still shows its old rows. The click
    // has to read the grants afresh; with accessibility now in effect, only input monitoring is
    // left to ask for.
    sim.desktop.setPermissions(Platform::Sim::Permissions{true, false, false, true});
    click(parts().grantAccessibility); // the row still offers Grant until the next refresh
    EXPECT_EQ(PermissionGuide::shared().queue(), std::vector{PermissionGuide::Kind::inputMonitoring});
}

TEST_F(GeneralPaneTest, LaunchAtLoginShowsTheSystemsAnswer) {
    struct Case {
        Platform::Sim::LoginItemAnswer answer;
        bool shownOn;
        size_t failures;
    };
    // Waiting for approval leaves the switch off but is no failure, so nothing is logged. A
    // refusal also leaves it off and logs one line.
    const Case cases[] = {{Platform::Sim::LoginItemAnswer::Registers, true, 0},
                          {Platform::Sim::LoginItemAnswer::AwaitsApproval, false, 0},
                          {Platform::Sim::LoginItemAnswer::Refuses, false, 1}};
    for (auto& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.answer));
        // The log is cleared for each case, so the count below covers this case alone.
        Platform::Files::remove(Log::url());
        sim.desktop.setLoginItemAnswer(row.answer);
        open(kGranted);
        click(parts().launchAtLogin);
        // The click asks for on; the switch then shows what the system answered, which can be off.
        EXPECT_EQ(parts().launchAtLogin->isChecked(), row.shownOn);
        EXPECT_EQ(pane->launchAtLogin(), row.shownOn);
        EXPECT_EQ(loggedStartingWith("launch at login failed: "), row.failures);
        // Only a registered item can be switched off again, and that second click must withdraw
        // the registration.
        if (row.shownOn) {
            click(parts().launchAtLogin);
            EXPECT_FALSE(parts().launchAtLogin->isChecked());
            EXPECT_EQ(sim.desktop.loginItemStatus(), Platform::LoginItemStatus::notRegistered);
        }
    }
}

TEST_F(GeneralPaneTest, BoundSwitchesWriteAtOnceAndMenuBarOffHidesTheStatusItem) {
    open(kGranted);
    // What start-up's settings observer does.
    auto token = Platform::NotificationCenter::shared().addObserver(
        Platform::Notifications::defaultsChanged,
        [](const Platform::Notification&) { applyMenuBarIconRule(); }, Platform::Queue::main());
    EXPECT_TRUE(parts().showInMenuBar->isChecked());
    click(parts().showInMenuBar);
    EXPECT_FALSE(defaults().boolean("showMenuBarIcon"));
    EXPECT_FALSE(StatusMenu::shared().item()->isVisible());
    click(parts().sounds);
    EXPECT_TRUE(defaults().boolean("clickSounds"));
    defaults().set("analyticsEnabled", false); // written elsewhere: the switch follows
    // The switch follows the outside write only once the change notification has been delivered.
    settle();
    EXPECT_FALSE(parts().analytics->isChecked());
    Platform::NotificationCenter::shared().removeObserver(token);
}

} // namespace
} // namespace Kestrova::Testing
