// The permission guide in virtual time, beside a System Settings that opens at the links the guide
// sends: which list is asked for and in what order, the restart offers, the success path, where the
// panel stands beside the System Settings window, when it hides and when it gives up, and the
// reset tool, also when it hangs, fails or is missing.

#include "IndicatorScenario.hpp"
#include "LogLines.hpp"

#include "Kestrova/Indicator/Panel.hpp"
#include "Kestrova/Onboarding/PermissionGuide.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Support/BuildSettings.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Files.hpp"
#include "Platform/Sim/SystemSettingsFixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kestrova::Testing {
namespace {

using Kind = PermissionGuide::Kind;
using Platform::Sim::Permissions;
using Strings = std::vector<std::string>;

constexpr Permissions kNothing{false, false, false, true};
constexpr Permissions kGranted{true, true, false, true};
constexpr Permissions kAccessibilityOnly{true, false, false, true};
constexpr Permissions kInputOnly{false, true, false, true};
// Listen access is on, but no tap can be made in this process.
constexpr Permissions kInputNeedsRestart{true, true, false, false};
// Trusted, but every accessibility call is refused (the engine's tap still runs).
constexpr Permissions kAccessibilityRefused{true, true, true, true};

constexpr const char* kAccessibility = "Privacy_Accessibility";
constexpr const char* kInput = "Privacy_ListenEvent";

// The System Settings window, in the window list's top-left coordinates: well above the bottom.
const Rect kSettingsFrame{{200, 100}, {800, 600}};

struct GuideScenario : IndicatorScenario {
    std::unique_ptr<Platform::Sim::Fixtures::SystemSettings> settings =
        std::make_unique<Platform::Sim::Fixtures::SystemSettings>(sim.desktop, kSettingsFrame);

    GuideScenario() { Platform::Files::remove(Log::url()); }
    static PermissionGuide& guide() { return PermissionGuide::shared(); }
    static const PermissionGuideModel& model() { return *guide().model(); }
    void allow(Permissions permissions) { sim.desktop.setPermissions(permissions); }
    // A tick due at the end of a run has run too.
    void ticks(int count) { sim.runFor(PermissionGuide::kTick * count + Platform::milliseconds(1)); }
    Strings anchors() { return settings->anchors(); }
    static bool shown() { return guide().panel() && guide().panel()->isVisible(); }
    static Rect panelFrame() { return guide().panel()->frame(); }
    // The tap runs once Input Monitoring works.
    void startEngine() {
        Engine::shared().start();
        ASSERT_TRUE(sim.runUntil([] { return Engine::shared().running(); }));
    }
    int ownPid() { return Platform::workspace().currentPid(); }
    std::string step() const {
        return "Step " + std::to_string(model().position()) + " of " + std::to_string(model().total()) +
               ": " + PermissionGuide::displayName(model().current());
    }
};

struct FlowCase {
    const char* name;
    Permissions start;
    std::function<void(GuideScenario&)> play;
    friend void PrintTo(const FlowCase& row, std::ostream* out) { *out << row.name; }
};

struct PermissionGuideFlow : GuideScenario, ::testing::WithParamInterface<FlowCase> {};

TEST_P(PermissionGuideFlow, Runs) {
    allow(GetParam().start);
    GetParam().play(*this);
}

const FlowCase kFlowCases[] = {
    {"FirstGivenGoesFirstAndItsListOpensTwice", kNothing,
     [](GuideScenario& s) {
         s.guide().begin(Kind::inputMonitoring);
         EXPECT_EQ(s.guide().queue(), (std::vector{Kind::inputMonitoring, Kind::accessibility}));
         EXPECT_EQ(s.step(), "Step 1 of 2: Input Monitoring");
         EXPECT_TRUE(s.shown());
         s.sim.runFor(PermissionGuide::kReopenAfter + Platform::milliseconds(10));
         // The second link finds System Settings open, at the same list.
         EXPECT_EQ(s.anchors(), (Strings{kInput, kInput}));
     }},
    {"NothingMissingShowsNothing", kGranted,
     [](GuideScenario& s) {
         s.guide().begin(Kind::inputMonitoring);
         s.ticks(4);
         EXPECT_FALSE(s.guide().panel());
         EXPECT_TRUE(s.anchors().empty());
     }},
    {"AGrantedFirstChangesNothing", kAccessibilityOnly,
     [](GuideScenario& s) {
         s.guide().begin(Kind::accessibility);
         EXPECT_EQ(s.guide().queue(), std::vector{Kind::inputMonitoring});
         EXPECT_EQ(s.step(), "Step 1 of 1: Input Monitoring");
     }},
    {"NextListWithinOneTick", kNothing,
     [](GuideScenario& s) {
         s.guide().begin(std::nullopt);
         s.ticks(4);
         s.allow(kAccessibilityOnly);
         s.ticks(1);
         EXPECT_EQ(s.step(), "Step 2 of 2: Input Monitoring");
         EXPECT_EQ(s.anchors(), (Strings{kAccessibility, kAccessibility, kInput}));
     }},
    {"SuccessShowsNoPlacementThenClosesAndActivates", kGranted,
     [](GuideScenario& s) {
         s.startEngine();
         s.allow(kAccessibilityRefused);
         s.guide().begin(std::nullopt);
         s.ticks(1);
         auto before = s.panelFrame();
         auto activations = s.sim.desktop.application().activationsIgnoringOthers;
         s.settings->setFrame({{300, 150}, {800, 600}});
         s.allow(kGranted);
         s.ticks(1);
         EXPECT_TRUE(s.model().finished());
         EXPECT_EQ(s.panelFrame(), before); // the success tick places nothing
         s.sim.runFor(PermissionGuide::kCloseAfter - Platform::milliseconds(300));
         EXPECT_TRUE(s.guide().panel());
         s.sim.runFor(Platform::milliseconds(400));
         EXPECT_FALSE(s.guide().panel());
         EXPECT_EQ(s.sim.desktop.application().activationsIgnoringOthers, activations + 1);
         EXPECT_EQ(s.sim.desktop.frontmostPid(), s.ownPid());
     }},
    {"AllOnWithoutTheTapOffersTheRestartAfterFiveSeconds", kAccessibilityOnly,
     [](GuideScenario& s) {
         s.guide().begin(std::nullopt);
         s.allow(kGranted); // the tap can be made, but the engine's does not run
         s.ticks(1);
         EXPECT_FALSE(s.model().offerRestart());
         s.sim.runFor(PermissionGuide::kRestartAfterAllGranted - PermissionGuide::kTick);
         EXPECT_FALSE(s.model().offerRestart());
         s.ticks(2);
         EXPECT_TRUE(s.model().offerRestart());
         EXPECT_TRUE(s.model().restartLikely());
         EXPECT_FALSE(s.model().finished());
     }},
    {"NeedsRestartOffersTheRestartAtOnce", kAccessibilityOnly,
     [](GuideScenario& s) {
         s.guide().begin(std::nullopt);
         s.allow(kInputNeedsRestart);
         s.ticks(1);
         EXPECT_EQ(s.model().current(), Kind::inputMonitoring);
         EXPECT_TRUE(s.model().offerRestart());
         EXPECT_TRUE(s.model().restartLikely());
     }},
    {"TwelveSecondsOffersTheResetAndAResetCountsAgain", kInputOnly,
     [](GuideScenario& s) {
         s.guide().begin(std::nullopt);
         s.sim.runFor(PermissionGuide::kRestartAfterStep - PermissionGuide::kTick);
         EXPECT_FALSE(s.model().offerRestart());
         s.ticks(2);
         EXPECT_TRUE(s.model().offerRestart());
         EXPECT_FALSE(s.model().restartLikely());
         s.guide().resetEntry(s.model().current());
         EXPECT_FALSE(s.model().offerRestart());
         EXPECT_EQ(s.anchors().back(), kAccessibility);
         s.sim.runFor(PermissionGuide::kRestartAfterStep - PermissionGuide::kTick);
         EXPECT_FALSE(s.model().offerRestart());
         s.ticks(2);
         EXPECT_TRUE(s.model().offerRestart());
     }},
    {"HidesBehindAnotherApplication", kNothing,
     [](GuideScenario& s) {
         s.guide().begin(std::nullopt);
         s.ticks(4); // past the second link, which brings System Settings forward again
         EXPECT_TRUE(s.shown());
         s.openWindow({{0, 30}, {400, 400}});
         s.ticks(1);
         EXPECT_FALSE(s.shown());
         s.sim.desktop.activate(*s.settings->pid());
         s.ticks(1);
         EXPECT_TRUE(s.shown());
         s.openWindow({{0, 30}, {400, 400}}, false, "Other");
         s.ticks(1);
         EXPECT_FALSE(s.shown());
         s.sim.desktop.activate(s.ownPid());
         s.ticks(1);
         EXPECT_TRUE(s.shown());
     }},
    {"ClosesOnTheThirteenthTickWithoutSystemSettings", kNothing,
     [](GuideScenario& s) {
         s.guide().begin(std::nullopt);
         s.ticks(4); // past the second link, which would launch it again
         s.settings->quit();
         s.ticks(PermissionGuide::kMostMissedTicks);
         EXPECT_TRUE(s.guide().panel());
         s.ticks(1);
         EXPECT_FALSE(s.guide().panel());
         EXPECT_EQ(Platform::Timer::live(), 0);
     }},
    {"NeverSeenNeverGivesUpAndStaysAtTheBottomCentre", kNothing,
     [](GuideScenario& s) {
         s.settings.reset(); // the links open nothing
         s.guide().begin(std::nullopt);
         s.ticks(40);
         ASSERT_TRUE(s.shown());
         // The plain display's visible frame is (0, 0, 1440, 875) in window coordinates.
         EXPECT_EQ(s.panelFrame().origin, (Platform::Point{720 - 230, 60}));
     }},
    {"BeginWhileShowingReusesThePanel", kNothing,
     [](GuideScenario& s) {
         s.guide().begin(std::nullopt);
         s.allow(kAccessibilityOnly);
         s.ticks(1);
         EXPECT_EQ(s.model().position(), 2);
         auto* panel = s.guide().panel();
         s.allow(kNothing);
         s.guide().begin(Kind::inputMonitoring);
         EXPECT_EQ(s.guide().panel(), panel);
         EXPECT_EQ(s.step(), "Step 1 of 2: Input Monitoring");
         EXPECT_EQ(Platform::Timer::live(), 1);
     }},
    {"ResetWhileIdleRunsTheToolAndOpensTheListOnly", kNothing,
     [](GuideScenario& s) {
         s.guide().resetEntry(Kind::inputMonitoring);
         EXPECT_FALSE(s.guide().panel());
         EXPECT_EQ(s.anchors(), Strings{kInput});
         EXPECT_EQ(s.sim.desktop.toolInvocations(),
                   Strings{"/usr/bin/tccutil reset ListenEvent com.kestrova.Kestrova"});
         EXPECT_EQ(logLines(), Strings{"reset ListenEvent entry"});
     }},
    {"TheGeneralPanesDoubleResetOpensBothListsThenTheFirstWithThePanel", kGranted,
     [](GuideScenario& s) {
         s.guide().resetEntry(Kind::accessibility);
         s.guide().resetEntry(Kind::inputMonitoring);
         // The tool really took both grants away.
         EXPECT_EQ(s.sim.desktop.permissions().accessibility, false);
         EXPECT_EQ(s.sim.desktop.permissions().listenEvents, false);
         s.guide().begin(std::nullopt);
         EXPECT_EQ(s.anchors(), (Strings{kAccessibility, kInput, kAccessibility}));
         EXPECT_TRUE(s.shown());
         EXPECT_EQ(s.step(), "Step 1 of 2: Accessibility");
     }},
};

INSTANTIATE_TEST_SUITE_P(EdgeCases, PermissionGuideFlow, ::testing::ValuesIn(kFlowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the panel (460 × 176 without a toolkit) stands beside the System Settings window, on the
// plain display (0, 0, 1440, 875 visible, window coordinates) or the notch display to its right
// (1440, −82, 1512, 944 visible).
struct PlaceCase {
    const char* name;
    Rect settings;          // top-left coordinates, as the window list has it
    Platform::Point origin; // window coordinates
};

TEST_F(GuideScenario, PermissionGuidePlacement) {
    const PlaceCase cases[] = {
        {"below, centred", {{200, 100}, {800, 600}}, {600 - 230, 200 - 8 - 176}},
        {"right, bottoms aligned", {{100, 400}, {700, 480}}, {808, 20}},
        {"left", {{700, 400}, {700, 480}}, {700 - 8 - 460, 20}},
        {"inside, above the bottom", {{100, 300}, {1240, 590}}, {720 - 230, 10 + 12}},
        {"clamped at the left", {{-100, 100}, {400, 600}}, {4, 200 - 8 - 176}},
        {"clamped at the right", {{1200, 100}, {400, 600}}, {1440 - 460 - 4, 200 - 8 - 176}},
        {"below on the second display", {{1700, 100}, {800, 600}}, {2100 - 230, 16}},
        {"right on the second display", {{1500, 400}, {800, 560}}, {2308, -60}},
    };
    allow(kNothing);
    guide().begin(std::nullopt);
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        settings->setFrame(row.settings);
        ticks(1);
        EXPECT_EQ(panelFrame().origin, row.origin);
    }
    // Half a point or less does not move the panel; more does.
    settings->setFrame({{1500.4, 400.4}, {800, 560}});
    ticks(1);
    EXPECT_EQ(panelFrame().origin, (Platform::Point{2308, -60}));
    settings->setFrame({{1500.6, 400}, {800, 560}});
    ticks(1);
    EXPECT_NEAR(panelFrame().origin.x, 2308.6, 1e-9);
}

TEST_F(GuideScenario, TheSettingsWindowIsTheLargestOrdinaryOneOnScreen) {
    EXPECT_FALSE(PermissionGuide::settingsWindow()); // not running
    settings->launch();
    // Flipped with the first display's height (900).
    EXPECT_EQ(PermissionGuide::settingsWindow(), (Rect{{200, 200}, {800, 600}}));
    settings->setFrame({{200, 100}, {800, 300}}); // too small to be the settings window
    EXPECT_FALSE(PermissionGuide::settingsWindow());
    sim.desktop.setScreens({});
    settings->setFrame(kSettingsFrame);
    EXPECT_FALSE(PermissionGuide::settingsWindow());
}

// The faults: a reset tool that hangs, fails or is missing; no bundle identifier; a grant taken
// away after it was passed; a begin during the success path's last two seconds.
TEST_F(GuideScenario, TccutilThatHangsIsStoppedAfterFiveSeconds) {
    struct Case {
        const char* name;
        Platform::Sim::ToolKnobs knobs;
        std::string failure;
    };
    const Case cases[] = {
        {"hung", {Platform::seconds(60), false, 0}, "tccutil failed: no answer within 5 s"},
        {"failing", {Platform::Duration::zero(), false, 1}, "tccutil failed: exit status 1"},
        {"missing",
         {Platform::Duration::zero(), true, 0},
         "tccutil failed: could not launch /usr/bin/tccutil: No such file or directory"},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        Platform::Files::remove(Log::url());
        sim.desktop.setPrivacyToolKnobs(row.knobs);
        auto started = Platform::Clock::now();
        guide().resetEntry(Kind::accessibility);
        EXPECT_LE(Platform::Clock::now() - started,
                  PermissionGuide::kToolTimeout + Platform::milliseconds(200));
        EXPECT_EQ(logLines(), (Strings{row.failure, "reset Accessibility entry"}));
        EXPECT_EQ(anchors().back(), kAccessibility);          // the list opens again all the same
        EXPECT_TRUE(sim.desktop.permissions().accessibility); // nothing was reset
    }
}

TEST_F(GuideScenario, TccutilGetsTheBuiltIdentifierWhenTheBundleHasNone) {
    for (std::optional<std::string> identifier :
         {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        Platform::Bundle bundle;
        bundle.bundlePath = "/Applications/Kestrova.app";
        bundle.bundleIdentifier = identifier;
        sim.desktop.setBundle(bundle);
        guide().resetEntry(Kind::inputMonitoring);
        EXPECT_EQ(sim.desktop.toolInvocations().back(),
                  std::string("/usr/bin/tccutil reset ListenEvent ") + BuildSettings::bundleIdentifier);
    }
}

TEST_F(GuideScenario, RevokedAfterPassingIsAskedForAgain) {
    allow(kNothing);
    guide().begin(std::nullopt);
    allow(kAccessibilityOnly);
    ticks(1);
    EXPECT_EQ(step(), "Step 2 of 2: Input Monitoring");
    allow(kInputOnly); // Input Monitoring on, Accessibility taken away again
    ticks(1);
    EXPECT_FALSE(model().finished());
    EXPECT_FALSE(model().offerRestart());
    EXPECT_EQ(step(), "Step 3 of 3: Accessibility");
    EXPECT_EQ(anchors().back(), kAccessibility);
}

TEST_F(GuideScenario, BeginWithinTheSuccessPathsTwoSecondsKeepsItsPanel) {
    startEngine();
    allow(kAccessibilityRefused);
    guide().begin(std::nullopt);
    allow(kGranted);
    ticks(1);
    ASSERT_TRUE(model().finished());
    sim.runFor(Platform::seconds(1));
    allow(kAccessibilityRefused);
    guide().begin(std::nullopt);
    EXPECT_FALSE(model().finished());
    sim.runFor(Platform::seconds(2));
    EXPECT_TRUE(shown());
    EXPECT_EQ(step(), "Step 1 of 1: Accessibility");
}

} // namespace
} // namespace Kestrova::Testing
