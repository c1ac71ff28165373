// The onboarding's permissions step as a person meets it: the rows right on the first frame,
// each Grant starting the guide at its own list, a grant or a revocation showing within a second,
// and the restart that brings the onboarding back at this step with the choices made before.

#include "PaneTestSupport.hpp"

#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/Onboarding/PermissionGuide.hpp"
#include "Kestrova/Shell/App.hpp"
#include "Kestrova/Support/OnboardingState.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Onboarding/PermissionsStep.hpp"
#include "Platform/Sim/SystemSettingsFixture.hpp"

#include <QPainter>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using Platform::Sim::Permissions;
using UI::PermissionsPanel;

constexpr Permissions kGranted{true, true, false, true};
constexpr Permissions kNothing{false, false, false, true};
constexpr Permissions kAccessibilityOnly{true, false, false, true};
// Listen access on, but this process can make no tap: only a restart makes it work.
constexpr Permissions kInputNeedsRestart{true, true, false, false};

struct PermissionsStepTest : PaneScenario {
    Platform::Sim::Fixtures::SystemSettings settings{sim.desktop, {{200, 100}, {800, 600}}};
    std::unique_ptr<PermissionsPanel> panel;
    ~PermissionsStepTest() override {
        OnboardingController::shared().close();
    }
    PermissionsPanel& open(Permissions permissions) {
        sim.desktop.setPermissions(permissions);
        panel = std::make_unique<PermissionsPanel>();
        panel->show();
        settle();
        return *panel;
    }
    const PermissionsPanel::Parts& parts() { return panel->parts(); }
    void look(const std::string& state) { keep(onDarkGround(*panel), "onboarding-permissions-" + state); }
};

TEST_F(PermissionsStepTest, EachStateOfTheGrantsShowsItsRowsFromTheFirstFrame) {
    struct Case {
        const char* state;
        Permissions permissions;
        bool accessibility, input, restart;
    };
    const Case cases[] = {
        {"nothing", kNothing, false, false, false},
        {"accessibility", kAccessibilityOnly, true, false, false},
        {"input", Permissions{false, true, false, true}, false, true, false},
        {"granted", kGranted, true, true, false},
        {"needs-restart", kInputNeedsRestart, true, false, true},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.state);
        sim.desktop.setPermissions(row.permissions);
        // Made and not yet shown: the probes ran as the panel was made.
        PermissionsPanel made;
        EXPECT_EQ(made.parts().accessibilityBadge != nullptr, row.accessibility);
        EXPECT_EQ(made.parts().grantAccessibility != nullptr, !row.accessibility);
        EXPECT_EQ(made.parts().inputBadge != nullptr, row.input);
        EXPECT_EQ(made.parts().grantInput != nullptr, !row.input);
        EXPECT_EQ(made.parts().restart != nullptr, row.restart);
        if (made.parts().grantInput) {
            EXPECT_EQ(made.parts().grantInput->text(), "Grant…");
        }
        open(row.permissions);
        look(row.state);
    }
}

TEST_F(PermissionsStepTest, EachGrantStartsTheGuideAtItsOwnList) {
    open(kNothing);
    click(parts().grantAccessibility);
    EXPECT_EQ(PermissionGuide::shared().queue().front(), PermissionGuide::Kind::accessibility);
    EXPECT_EQ(settings.anchors(), std::vector<std::string>{"Privacy_Accessibility"});
    PermissionGuide::shared().close();
    click(parts().grantInput);
    EXPECT_EQ(PermissionGuide::shared().queue().front(), PermissionGuide::Kind::inputMonitoring);
    EXPECT_EQ(settings.anchors().back(), "Privacy_ListenEvent");
}

TEST_F(PermissionsStepTest, GrantsAndRevocationsShowWithinASecondAndOnlyWhileShown) {
    open(kNothing);
    sim.desktop.setPermissions(kGranted);
    sim.runFor(PermissionsPanel::kRefreshInterval);
    EXPECT_TRUE(parts().accessibilityBadge);
    EXPECT_TRUE(parts().inputBadge);
    sim.desktop.setPermissions(kAccessibilityOnly); // revoked in System Settings
    sim.runFor(PermissionsPanel::kRefreshInterval);
    EXPECT_TRUE(parts().grantInput);
    EXPECT_TRUE(parts().accessibilityBadge);

    panel->hide();
    EXPECT_FALSE(panel->refreshing());
    sim.desktop.setPermissions(kGranted);
    sim.runFor(PermissionsPanel::kRefreshInterval * 2);
    EXPECT_FALSE(panel->input());
}

TEST_F(PermissionsStepTest, RestartBringsTheOnboardingBackHereWithTheChoices) {
    const nlohmann::json choices = {{"step", 4}, {"hyperOn", false}, {"clickShortcut", "cmd+shift+k"}};
    OnboardingController::shared().show(choices);
    open(kInputNeedsRestart);
    ASSERT_TRUE(parts().restart);
    // Just below the card, centred on its bottom edge 52 pt down.
    auto restart = parts().restart->geometry();
    EXPECT_NEAR(restart.center().y(), parts().card->geometry().bottom() + 1 + PermissionsPanel::kRestartDrop,
                1);
    EXPECT_NEAR(restart.center().x(), panel->width() / 2, 1);
    click(parts().restart);
    auto stored = Prefs::shared().stored(Settings::resumeAfterRestart);
    ASSERT_TRUE(stored);

    // The next launch, over the same settings, once the grant works.
    OnboardingController::shared().close();
    sim.runFor(Platform::milliseconds(10));
    sim.desktop.setPermissions(Permissions{true, false, false, true});
    decideOnboarding(false);
    ASSERT_TRUE(OnboardingController::shared().model);
    auto resumed = OnboardingController::shared().model->snapshot();
    for (auto& [key, value] : choices.items())
        EXPECT_EQ(resumed[key], value) << key;
}

} // namespace
} // namespace Kestrova::Testing
