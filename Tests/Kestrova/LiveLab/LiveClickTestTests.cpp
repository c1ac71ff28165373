// The Click discovery test end to end: Finder in front, the Apple menu, a Dock item's menu and a
// status item's menu opened through accessibility, Click mode's labels, the Esc through the tap.

#include "AgentScenario.hpp"
#include "LiveLab/LiveLabWorld.hpp"

#include "Kestrova/Click/ClickMode.hpp"
#include "Kestrova/LiveLab/ClickTest.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "KestrovaSim/LiveCommand.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "LogLines.hpp"

#include <limits>
#include <sstream>

using Kestrova::LiveLab;
using namespace Platform::Sim;

namespace {

const std::string header = "click mode discovery test\n";

// Asks for the test and returns the report it wrote. A missing report reads as empty text, so the
// comparisons that follow fail instead of dereferencing nothing.
std::string clickReport(LiveLabWorld& world) {
    EXPECT_TRUE(world.request("clicktest"));
    return LiveLabWorld::report("live-clicktest.log").value_or("");
}


// Gives the first matching line, or empty text if there is none. Comparing the result with "" is
// thus how the tests below state that a line must be absent.
std::string lineStarting(const std::string& report, const std::string& prefix) {
    for (auto& line : textLines(report))
        if (line.starts_with(prefix)) return line;
    return {};
}

// Counts from 1, so numbered("Net", 12) ends with "Net 12".
std::vector<std::string> numbered(const std::string& stem, int count) {
    std::vector<std::string> titles;
    for (int i = 1; i <= count; ++i)
        titles.push_back(stem + " " + std::to_string(i));
    return titles;
}

// Counts key-down events only, so that an Esc press followed by its release is one Esc.
long escapesDelivered(LiveLabWorld& world) {
    long count = 0;
    for (auto& delivered : world.sim.desktop.delivered())
        count += delivered.event.type() == Platform::EventType::KeyDown &&
                 delivered.event.keyCode() == Platform::KeyCode::escape;
    return count;
}

// An id listed in app.menus is not enough to call a menu open; the model must still hold a node
// for it.
bool anyMenuOpen(LiveLabWorld& world) {
    auto& model = world.sim.desktop.model();
    // Held for the whole walk, since the apps and nodes must not change while they are being read.
    std::unique_lock held(model.lock);
    for (auto& [pid, app] : model.apps)
        for (auto id : app.menus)
            if (model.node(id)) return true;
    return false;
}

} // namespace

TEST(LiveClickTest, FourMenusOpenAndEachOneAndTheLabelsPass) {
    LiveLabWorld world;
    auto report = clickReport(world);
    // The process ids are looked up in the simulated desktop, because the report names them and
    // the expected text is built from them.
    auto finder = *livePid(world.sim.desktop, "com.apple.finder");
    auto dock = *livePid(world.sim.desktop, "com.apple.dock");
    EXPECT_TRUE(report.starts_with(header + "frontmost: Finder pid " + std::to_string(finder) + "\n"))
        << report;
    EXPECT_EQ(lineStarting(report, "pressing menu bar item "), "pressing menu bar item 'Apple'");
    EXPECT_EQ(lineStarting(report, "PASS Apple menu open: "),
              "PASS Apple menu open: 10 menu items: About This Mac | System Settings… | App Store… | Recent "
              "Items | "
              "Force Quit… | Sleep | Restart… | Shut Down… | Lock Screen | Log Out…");
    // The 10 matches the ten Apple menu items above. The total after "of" is left open, as it
    // counts the other labels too.
    EXPECT_TRUE(lineStarting(report, "PASS click mode labels for menu items: 10 of ").ends_with(" labels"))
        << report;
    EXPECT_EQ(lineStarting(report, "showing Dock menu of "), "showing Dock menu of 'Finder'");
    EXPECT_EQ(lineStarting(report, "AXShowMenu result: "),
              "AXShowMenu result: 0; actions: AXPress,AXShowMenu");
    EXPECT_NE(report.find("overlay window pid " + std::to_string(dock) +
                          " (Dock) layer 20 bounds (436.0, 910.0, "
                          "640.0, 66.0)\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(lineStarting(report, "item children roles: "), "item children roles: []");
    EXPECT_EQ(
        lineStarting(report, "PASS Dock menu open: "),
        "PASS Dock menu open: 5 menu items: New Finder Window | New Smart Folder | Find… | Options | Hide");
    EXPECT_EQ(lineStarting(report, "extras of Tailscale "),
              "extras of Tailscale (io.tailscale.ipn.macsys): AXMenuBarItem/Tailscale@1260,0 30x38");
    // An empty title names the item as empty; its description is not used.
    EXPECT_NE(lineStarting(report, "com.apple.controlcenter AXMenuBar children: ")
                  .find("; AXMenuBarItem/@1374,0 24x38;"),
              std::string::npos)
        << report;
    EXPECT_EQ(lineStarting(report, "com.apple.systemuiserver AXMenuBar"),
              "com.apple.systemuiserver AXMenuBar err=-25204");
    EXPECT_TRUE(lineStarting(report, "menu bar extras via AXExtrasMenuBar: 6: ").size() > 0) << report;
    EXPECT_EQ(lineStarting(report, "pressing extra "), "pressing extra 'Tailscale'");
    EXPECT_EQ(lineStarting(report, "PASS extra menu open: "),
              "PASS extra menu open: 8 items: Connected | This Device | Network Devices | Exit Nodes | "
              "Disconnect | "
              "Settings… | About Tailscale | Quit Tailscale");
    EXPECT_TRUE(lineStarting(report, "menu bar extras seen: 6 (").ends_with(")")) << report;
    // The prefix also covers "FAIL:" lines, so no step of any kind may have failed.
    EXPECT_EQ(lineStarting(report, "FAIL"), "") << report;
    EXPECT_EQ(Kestrova::Sim::judge(report), Kestrova::Sim::LiveOutcome::passed);
    // Every menu and Click mode closed again, by the Esc through the tap.
    EXPECT_FALSE(anyMenuOpen(world));
    EXPECT_FALSE(Kestrova::Engine::shared().click().active);
    // The log line belongs to the fallback that turns Click mode off directly. Without this check,
    // the mode being inactive would not show whether Esc had done it.
    EXPECT_EQ(logged("live: click mode still active after Esc, switched off"), 0u);
}

TEST(LiveClickTest, WithoutTrustTheReportIsTwoLinesAndNothingIsPressed) {
    LiveLabWorld world;
    // This is a copy, so the change counts only once setPermissions hands it back, which has to
    // happen before the request.
    auto permissions = world.sim.desktop.permissions();
    permissions.accessibility = false;
    world.sim.desktop.setPermissions(permissions);
    // Compares the whole report, which proves that the run ends at the trust check and writes
    // nothing after it.
    EXPECT_EQ(clickReport(world), header + "FAIL: not trusted\n");
    EXPECT_TRUE(world.sim.desktop.performedActions().empty());
    EXPECT_EQ(escapesDelivered(world), 0);
}

TEST(LiveClickTest, AnEmptyAppleMenuFailsItsLineAndTheLabelLine) {
    LiveAppKnobs knobs;
    // The knobs are read when the world is built, so they have to be set before it.
    knobs.system.appleMenu = {};
    LiveLabWorld world(knobs);
    auto report = clickReport(world);
    // The text spans two lines and begins with a line break, so it also checks that the label line
    // directly follows the menu line. With no menu items there is nothing to label, and 0 labels
    // count as a failure too.
    EXPECT_NE(
        report.find("\nFAIL Apple menu open: 0 menu items: \nFAIL click mode labels for menu items: 0 of "),
        std::string::npos)
        << report;
}

TEST(LiveClickTest, LongMenusListTheirFirstTwelveOrTenTitlesAndCountThemAll) {
    LiveAppKnobs knobs;
    // Each menu is two titles longer than its list may be: 14 against 12 here and 12 against 10
    // for the status item. Count and list then differ, which shows that the count is taken before
    // the cut.
    knobs.system.appleMenu = numbered("Apple", 14);
    knobs.system.tailscaleMenu = numbered("Net", 12);
    LiveLabWorld world(knobs);
    auto report = clickReport(world);
    EXPECT_EQ(
        lineStarting(report, "PASS Apple menu open: "),
        "PASS Apple menu open: 14 menu items: Apple 1 | Apple 2 | Apple 3 | Apple 4 | Apple 5 | Apple 6 | "
        "Apple 7 | Apple 8 | Apple 9 | Apple 10 | Apple 11 | Apple 12");
    EXPECT_EQ(lineStarting(report, "PASS extra menu open: "),
              "PASS extra menu open: 12 items: Net 1 | Net 2 | Net 3 | Net 4 | Net 5 | Net 6 | Net 7 | Net 8 "
              "| Net 9 | "
              "Net 10");
}

TEST(LiveClickTest, NonFiniteStatusItemReadsAsADashAndIsNeverPressed) {
    // 1e300 is finite but far beyond any integer type, so a check for NaN and infinity alone would
    // let it through to the conversion.
    for (auto bad : {std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        SCOPED_TRACE(bad);
        // A new world for each value keeps the changed position and the performed actions of one
        // round out of the next.
        LiveLabWorld world;
        auto tailscale = *livePid(world.sim.desktop, "io.tailscale.ipn.macsys");
        auto item = world.sim.desktop.findByRole(tailscale, "AXMenuBarItem");
        // Replaces the position before the run; the report then shows "-" where the normal run has
        // "1260,0 30x38".
        world.sim.desktop.setAttribute(item, "AXPosition", Platform::Point{bad, 0});
        auto report = clickReport(world);
        EXPECT_EQ(lineStarting(report, "extras of Tailscale "),
                  "extras of Tailscale (io.tailscale.ipn.macsys): AXMenuBarItem/Tailscale@-");
        EXPECT_EQ(lineStarting(report, "pressing extra "), "") << report;
        // Looks at the actions the desktop received, since the missing "pressing extra" line alone
        // would not prove that the item was left alone.
        for (auto& [element, action] : world.sim.desktop.performedActions())
            EXPECT_NE(element, item);
    }
}

TEST(LiveClickTest, WithoutAMatchingExtraNothingIsPressedAndNoEscFollows) {
    LiveAppKnobs knobs;
    // Leaves five extras where the default world has six, and none of the five is one that the
    // test would press.
    knobs.system.statusItems = false;
    LiveLabWorld world(knobs);
    auto report = clickReport(world);
    EXPECT_EQ(lineStarting(report, "pressing extra "), "") << report;
    EXPECT_EQ(lineStarting(report, "PASS extra menu open"), "") << report;
    EXPECT_TRUE(lineStarting(report, "menu bar extras via AXExtrasMenuBar: 5: ").size() > 0) << report;
    // Click mode takes the first Esc; the Apple menu and the Dock's one each.
    EXPECT_EQ(escapesDelivered(world), 2);
}

TEST(LiveClickTest, WithTheTapOffClickModeIsSwitchedOffAfterItsEsc) {
    // Without the tap the Esc never reaches Click mode, so the run has to switch it off itself and
    // says so once in the log. The labels do not depend on the tap, and their line still passes.
    LiveLabWorld world({}, /*tap=*/false);
    auto report = clickReport(world);
    EXPECT_NE(lineStarting(report, "PASS click mode labels for menu items: "), "") << report;
    EXPECT_FALSE(Kestrova::Engine::shared().click().active);
    EXPECT_EQ(logged("live: click mode still active after Esc, switched off"), 1u);
}

TEST(LiveClickTest, TextsOfTheReport) {
    using namespace Kestrova::ClickTest;
    // The limit cuts the list without any mark that more titles followed.
    EXPECT_EQ(joinedTitles({"a", "b", "c"}, 2), "a | b");
    // An empty title keeps its place between the bars, so positions still match the menu. A limit
    // above the number of titles changes nothing.
    EXPECT_EQ(joinedTitles({"a", "", "c"}, 12), "a |  | c");
    EXPECT_EQ(listText({}), "[]");
    EXPECT_EQ(listText({"AXMenu", "?"}), "[\"AXMenu\", \"?\"]");
}

namespace {

// Runs against the launched app instead of a LiveLabWorld. The onboarding setting is stored before
// launch, so that it is already in place when the app starts.
struct LiveClickTestAgent : Kestrova::Testing::AgentScenario {
    LiveClickTestAgent() {
        Kestrova::Prefs::shared().set(Kestrova::Settings::onboardingDone, true);
        launch();
    }
};

} // namespace

TEST_F(LiveClickTestAgent, TheLiveCommandRunsIt) {
    std::ostringstream out, errors;
    // Both streams are added to the failure message, because the outcome alone does not tell which
    // step went wrong.
    EXPECT_EQ(Kestrova::Sim::runLive(sim, "clicktest", out, errors), Kestrova::Sim::LiveOutcome::passed)
        << out.str() << errors.str();
    auto all = textLines(out.str());
    // The four are the Apple menu, the click mode labels, the Dock menu and the extra menu. The
    // space in the prefix keeps any other word beginning with PASS from being counted.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& line) { return line.starts_with("PASS "); }), 4)
        << out.str();
}
