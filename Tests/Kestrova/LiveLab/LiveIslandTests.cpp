// The island lifecycle test end to end: TextEdit, Finder, the Dock, Safari and Chrome on the
// simulated desktop, keys and clicks through the program's own tap, the indicator read as the
// controller leaves it.

#include "AgentScenario.hpp"
#include "LiveLab/LiveLabWorld.hpp"

#include "Kestrova/LiveLab/IslandTest.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "KestrovaSim/LiveCommand.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "LogLines.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

using Kestrova::LiveLab;
using Kestrova::IslandTest::Check;
using namespace Platform::Sim;

namespace {

const std::string header = "Kestrova island lifecycle test\n";

// Reads the stored settings themselves, so an absent key comes back as nullopt and stays distinct
// from a stored false or an empty array. The tests for putting settings back rest on that
// difference.
std::optional<nlohmann::json> ownValue(const std::string& key) {
    auto values = Platform::Defaults::standard().persistentValues();
    if (!values.is_object() || !values.contains(key)) return std::nullopt;
    return values[key];
}

// A refused request fails the test but does not stop it, and a missing report becomes an empty
// string, so the caller's own assertions then fail with readable output.
std::string islandReport(LiveLabWorld& world) {
    EXPECT_TRUE(world.request("island"));
    return LiveLabWorld::report("live-island.log").value_or("");
}


// Matches from the start of a line, so "T08" finds both "PASS T08 click" and "FAIL T08 Dock item",
// while "T08 click" finds only the first.
bool hasCheck(const std::string& report, const std::string& prefix) {
    for (auto& line : textLines(report))
        if (line.starts_with("PASS " + prefix) || line.starts_with("FAIL " + prefix)) return true;
    return false;
}

// What is stored under the key: first, and after each change of it; and how many settings
// changes there were at all.
struct Recorded {
    // Must stay declared before values: members are initialised in this order, and values is
    // filled by looking up key after the parameter has been moved from.
    std::string key;
    std::vector<std::optional<nlohmann::json>> values;
    int changes = 0;
    Platform::ObserverToken token;
    // The observer captures this, so a Recorded has to stay where it was built. A copy would keep
    // its own values unchanged and remove the same token again.
    explicit Recorded(std::string watched) : key(std::move(watched)), values{ownValue(key)} {
        token = Platform::NotificationCenter::shared().addObserver(Platform::Notifications::defaultsChanged,
                                                                   [this](const Platform::Notification&) {
                                                                       // Counts a change to any setting, not just the
                                                                       // watched one, so zero means that nothing at all was
                                                                       // written.
                                                                       ++changes;
                                                                       auto now = ownValue(key);
                                                                       // Compares with the last value only, so a return to
                                                                       // an earlier one is recorded too: absent, a list,
                                                                       // absent again gives three entries. The starting
                                                                       // entry guarantees that back() has something to
                                                                       // return.
                                                                       if (values.back() != now)
                                                                           values.push_back(now);
                                                                   });
    }
    // The notification centre outlives this object, so without the removal a later settings change
    // would call into a destroyed one.
    ~Recorded() { Platform::NotificationCenter::shared().removeObserver(token); }
};

// Passing nullopt demands that the key is absent, not merely that it holds a default or empty
// value.
void expectSettings(const std::optional<nlohmann::json>& vim, const std::optional<nlohmann::json>& ignored,
                    const std::optional<nlohmann::json>& strategies) {
    EXPECT_EQ(ownValue("vimEnabled"), vim);
    EXPECT_EQ(ownValue("ignoredBundles"), ignored);
    EXPECT_EQ(ownValue("appStrategies"), strategies);
}

} // namespace

TEST(LiveIslandScenario, EveryCheckPassesInTheSimulatedApplications) {
    LiveLabWorld world;
    auto report = islandReport(world);
    EXPECT_TRUE(report.starts_with(header)) << report;
    // The newline in front makes the match cover the whole last line, not just the tail of a
    // longer one.
    EXPECT_TRUE(report.ends_with("\nresult: 44 passed, 0 failed\n")) << report;
    auto all = textLines(report);
    // Counts the PASS lines independently of the summary, so a total that disagrees with the lines
    // above it is caught.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& line) { return line.starts_with("PASS T"); }),
              44)
        << report;
    EXPECT_EQ(logged("live island test finished"), 1u);
    // Only the start of the line is compared, which leaves the role that was read open but
    // requires it to be logged exactly once.
    EXPECT_EQ(world.loggedStarting("island test T41: focused role after clicking the page = "), 1);
    // Nothing of the user's stays changed, and no key of them was absent before.
    expectSettings(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(Platform::Files::exists(LiveLabWorld::supportFile("live-settings.json")));
}

// Each round takes away one condition and keeps the other: first accessibility is refused with the
// tap on, then it is granted with the tap off. Either alone must end the run with the same report.
TEST(LiveIslandScenario, WithoutTrustOrTapTheReportIsTwoLinesAndNoSettingIsTouched) {
    for (bool trusted : {false, true}) {
        SCOPED_TRACE(trusted);
        LiveLabWorld world({}, /*tap=*/!trusted);
        if (!trusted) {
            auto permissions = world.sim.desktop.permissions();
            permissions.accessibility = false;
            world.sim.desktop.setPermissions(permissions);
        }
        // Stored before the recorder exists, so this write is not counted and the expected number
        // of changes can be zero.
        Platform::Defaults::standard().set("vimEnabled", false);
        Recorded writes("ignoredBundles");
        EXPECT_EQ(islandReport(world), header + "FAIL: app not trusted or tap not running\n");
        expectSettings(nlohmann::json(false), std::nullopt, std::nullopt);
        // Stricter than comparing the final values: a setting written and then put back would look
        // untouched above but would count as two changes here.
        EXPECT_EQ(writes.changes, 0);
        for (auto& call : world.sim.desktop.toolInvocations())
            EXPECT_FALSE(call.starts_with("/usr/bin/open")) << call;
    }
}

TEST(LiveIslandScenario, WithoutATextEditInputTheSettingsAreAsBefore) {
    LiveAppKnobs knobs;
    // The text field is held back for an hour, longer than the run waits, so the run gives up
    // before its first check.
    knobs.fieldAfter = Platform::seconds(3600);
    LiveLabWorld world(knobs);
    Platform::Defaults::standard().set("ignoredBundles", nlohmann::json::array({"com.apple.Terminal"}));
    EXPECT_EQ(islandReport(world), header + "FAIL: no TextEdit text input\n");
    expectSettings(std::nullopt, nlohmann::json::array({"com.apple.Terminal"}), std::nullopt);
}

TEST(LiveIslandScenario, IgnoringTextEditAddsItToTheStoredListAndPutsTheListBack) {
    // stored is the value before the run, and written is the full sequence the recorder should
    // hold, starting value included.
    struct Row {
        std::optional<nlohmann::json> stored;
        std::vector<std::optional<nlohmann::json>> written;
    };
    // The first row shows that an existing list is extended, not replaced. The second shows that a
    // key which was absent is removed again and not left behind as an empty list.
    const Row rows[] = {
        {nlohmann::json::array({"com.apple.Terminal"}),
         {nlohmann::json::array({"com.apple.Terminal"}),
          nlohmann::json::array({"com.apple.Terminal", "com.apple.TextEdit"}),
          nlohmann::json::array({"com.apple.Terminal"})}},
        {std::nullopt, {std::nullopt, nlohmann::json::array({"com.apple.TextEdit"}), std::nullopt}},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.stored ? row.stored->dump() : "absent");
        LiveLabWorld world;
        if (row.stored) Platform::Defaults::standard().set("ignoredBundles", *row.stored);
        // Created after the starting value is stored, so that value is the first entry and not a
        // change.
        Recorded writes("ignoredBundles");
        auto report = islandReport(world);
        // The whole sequence is compared, so an extra intermediate value fails the test even when
        // the list ends up right.
        EXPECT_EQ(writes.values, row.written);
        EXPECT_NE(report.find("PASS T17 TextEdit added to the ignored apps -> hidden\n"), std::string::npos)
            << report;
        EXPECT_NE(report.find("PASS T18 TextEdit removed from the ignored apps -> shown\n"),
                  std::string::npos)
            << report;
        EXPECT_EQ(ownValue("ignoredBundles"), row.stored);
    }
}

TEST(LiveIslandScenario, ExpectationsDecideOnWhatTheyReadAndSayWhatTheyReadLast) {
    using Kestrova::Island;
    using Kestrova::IslandTest::Expectations;
    LiveLabWorld world;
    // Normal mode where Insert is expected: polled to the limit, never passed.
    Expectations normal([] { return Island::State{true, "NORMAL", std::nullopt}; });
    auto started = Platform::Clock::now();
    auto check = world.onWorker<Check>([&] { return normal.visible("T02 x", "INSERT", 1.6); });
    EXPECT_EQ(check, (Check{"T02 x", false, "expected visible mode=INSERT, got expanded=true mode=NORMAL"}));
    // Shows that a mismatch on the first read does not end the check early: it keeps reading until
    // the 1.6 seconds are over.
    EXPECT_GE(Platform::Clock::now() - started, Platform::seconds(1.6));
    // With nullopt as the mode any mode will do, so the same NORMAL state that failed above passes
    // here.
    EXPECT_TRUE(world.onWorker<Check>([&] { return normal.visible("T14 x", std::nullopt, 1.6); }).ok);

    // One hidden read among visible ones fails a stays-visible check, visible again or not.
    int reads = 0;
    // Reads 1 to 4 are visible, the fifth is hidden and the sixth is visible again. That is why
    // the failure text below says expanded=true although a hidden read caused it.
    Expectations flicker([&] { return Island::State{++reads != 5, "INSERT", std::nullopt}; });
    check = world.onWorker<Check>([&] { return flicker.staysVisible("T03 x", 0.9); });
    EXPECT_EQ(check, (Check{"T03 x", false, "expected to stay visible for 0.9s, got expanded=true"}));
    EXPECT_EQ(reads, 6); // the fifth read failed it; the detail is one more

    Expectations shown([] { return Island::State{true, "INSERT", std::nullopt}; });
    check = world.onWorker<Check>([&] { return shown.hidden("T06 x", 1.6); });
    EXPECT_EQ(check, (Check{"T06 x", false, "expected hidden, got expanded=true mode=INSERT"}));
    // A failed check puts its detail on an indented second line, while a passed one drops it, so
    // the word "unused" must not appear. A blank line separates the checks from the totals.
    EXPECT_EQ(
        Kestrova::IslandTest::report({check, {"T07 y", true, "unused"}}),
        "FAIL T06 x\n     expected hidden, got expanded=true mode=INSERT\nPASS T07 y\n\nresult: 1 passed, 1 "
        "failed\n");
}

// Without a Dock its two checks are left out and nothing fails: 44 - 2 = 42. With a Dock that
// lacks Finder, one failed lookup takes the place of those two.
TEST(LiveIslandScenario, WithoutADockNoDockCheckRunsAndADockWithoutFinderFailsOne) {
    {
        LiveAppKnobs knobs;
        knobs.system.dock = false;
        LiveLabWorld world(knobs);
        auto report = islandReport(world);
        EXPECT_FALSE(hasCheck(report, "T08")) << report;
        EXPECT_FALSE(hasCheck(report, "T09")) << report;
        EXPECT_TRUE(report.ends_with("\nresult: 42 passed, 0 failed\n")) << report;
    }
    LiveAppKnobs knobs;
    knobs.system.dockItems = {"TextEdit", "Trash"};
    LiveLabWorld world(knobs);
    auto report = islandReport(world);
    // The three results are matched as one piece of text, which also proves that T09 is skipped
    // and that the run carries on with T10 after the failure.
    EXPECT_NE(
        report.find("PASS T07 menu closed, text field has the focus again -> INSERT shown (fresh field)\n"
                    "FAIL T08 Dock item\n     Finder icon not found in the Dock\nPASS T10 Esc -> NORMAL\n"),
        std::string::npos)
        << report;
    EXPECT_TRUE(report.ends_with("\nresult: 42 passed, 1 failed\n")) << report;
}

TEST(LiveIslandScenario, WithoutSafariOrChromeEachIsOneFailedCheck) {
    LiveAppKnobs knobs;
    knobs.notInstalled = {"Safari", "Google Chrome"};
    LiveLabWorld world(knobs);
    auto report = islandReport(world);
    // Missing Safari must not keep Chrome from being tried. The ten checks that need the two
    // browsers shrink to two failures, so 44 becomes 34 passed and 2 failed.
    EXPECT_NE(
        report.find(
            "PASS T58 menu closed -> shown, fresh field starts in INSERT\nFAIL T30 Safari\n     no Safari "
            "text input\nFAIL T40 Chrome\n     no Chrome text input\n\nresult: 34 passed, 2 failed\n"),
        std::string::npos)
        << report;
}

TEST(LiveIslandScenario, NonFiniteFramesCountAsNoneAndAreNeverClickedAt) {
    LiveLabWorld world;
    // TextEdit runs before the test, and its window and the Dock's Finder item report garbage.
    world.onWorker<bool>([] {
        // Opened up front so that there is a process and a window to tamper with; the lookups
        // below dereference their results without checking.
        LiveLab::targets().at("textedit").open();
        return true;
    });
    auto textEdit = *livePid(world.sim.desktop, "com.apple.TextEdit");
    auto window = world.sim.desktop.findByRole(textEdit, "AXWindow");
    // Only x is NaN and y is an ordinary number, so one bad coordinate has to be enough to discard
    // the frame.
    world.sim.desktop.setAttribute(window, "AXPosition",
                                   Platform::Point{std::numeric_limits<double>::quiet_NaN(), 120});
    auto dock = *livePid(world.sim.desktop, "com.apple.dock");
    auto finderItem = world.sim.desktop.findByRole(dock, "AXDockItem");
    // Unlike the NaN above, 1e300 is a finite double, and the Finder icon is still expected to
    // count as not found.
    world.sim.desktop.setAttribute(finderItem, "AXSize", Platform::Size{1e300, 56});

    auto report = islandReport(world);
    // Spelled "T08 click" because the bare "T08" would also match the Dock item failure expected
    // just below.
    for (auto* skipped : {"T08 click", "T09", "T13", "T14", "T52", "T53"})
        EXPECT_FALSE(hasCheck(report, skipped)) << skipped << "\n" << report;
    EXPECT_NE(report.find("FAIL T08 Dock item\n     Finder icon not found in the Dock\n"), std::string::npos)
        << report;
    // The six skipped checks leave 44 - 6 = 38, and the failed Dock lookup is added as one of its
    // own.
    EXPECT_TRUE(report.ends_with("\nresult: 38 passed, 1 failed\n")) << report;
    // Looks at the clicks the desktop received, so a click at a bad point is caught even if the
    // report does not mention it.
    for (auto& click : world.sim.desktop.clicks()) {
        EXPECT_TRUE(std::isfinite(click.at.x) && std::isfinite(click.at.y));
        EXPECT_NE(click.pid, dock);
    }
}

TEST(LiveIslandScenario, FinderNotFrontmostGetsNoCloseKeysAndTextEditKeepsItsWindows) {
    LiveLabWorld world;
    auto finder = *livePid(world.sim.desktop, "com.apple.finder");
    auto knobs = world.sim.desktop.knobs(finder);
    // Finder keeps running but will not come to the front, so keys meant for it would land in
    // whatever application is there instead.
    knobs.refusesActivation = true;
    world.sim.desktop.setKnobs(finder, knobs);
    auto report = islandReport(world);
    EXPECT_NE(report.find("FAIL T01 Finder in front (no text field) -> hidden\n     expected hidden, got "
                          "expanded=true mode=INSERT\n"),
              std::string::npos)
        << report;
    auto textEdit = *livePid(world.sim.desktop, "com.apple.TextEdit");
    EXPECT_TRUE(world.sim.desktop.findByRole(textEdit, "AXWindow"));
    // Checks key presses delivered to every process, not just TextEdit, so a close shortcut sent
    // to the wrong application is found wherever it went.
    for (auto& delivered : world.sim.desktop.delivered())
        EXPECT_FALSE(delivered.event.type() == Platform::EventType::KeyDown &&
                     delivered.event.keyCode() == Platform::KeyCode::w)
            << delivered.pid;
}

TEST(LiveIslandScenario, ARunAbortedMidTablePutsTheSettingsBack) {
    LiveLabWorld world;
    // Two settings start with stored values and ignoredBundles starts absent, so the final check
    // covers both ways of putting things back: rewriting a value and removing a key.
    Platform::Defaults::standard().set("vimEnabled", false);
    Platform::Defaults::standard().set("appStrategies", nlohmann::json{{"com.apple.Notes", "keyboard"}});
    // The run's T17 write ends it the hard way, once: the writes that put things back run on.
    auto thrown = std::make_shared<bool>(false);
    auto token = Platform::NotificationCenter::shared().addObserver(
        Platform::Notifications::defaultsChanged, [thrown](const Platform::Notification&) {
            auto ignored = ownValue("ignoredBundles");
            // Every settings change arrives here, so the callback waits for a non-empty ignored
            // list. The flag keeps it to one throw: a restoring write made while the list is still
            // filled would otherwise throw again and cut the restore short.
            if (*thrown || !ignored || !ignored->is_array() || ignored->empty()) return;
            *thrown = true;
            throw std::runtime_error("aborted");
        });
    auto report = islandReport(world);
    // The notification centre is shared by the whole process, so the observer would stay
    // registered after this test.
    Platform::NotificationCenter::shared().removeObserver(token);
    // The aborted run leaves just this line, with neither the header nor the results of checks
    // that had already finished.
    EXPECT_EQ(report, "FAIL: internal error\n");
    expectSettings(nlohmann::json(false), std::nullopt, nlohmann::json{{"com.apple.Notes", "keyboard"}});
}

namespace {

struct LiveIslandScenarioAgent : Kestrova::Testing::AgentScenario {
    LiveIslandScenarioAgent() {
        // Stored before launch() so that the agent finds onboarding already done when it starts.
        Kestrova::Prefs::shared().set(Kestrova::Settings::onboardingDone, true);
        launch();
    }
};

} // namespace

// Takes the route of the live command instead of a direct request, and expects the same 44 passes
// both in the returned outcome and in the printed report.
TEST_F(LiveIslandScenarioAgent, TheLiveCommandRunsIt) {
    std::ostringstream out, errors;
    EXPECT_EQ(Kestrova::Sim::runLive(sim, "island", out, errors), Kestrova::Sim::LiveOutcome::passed)
        << out.str() << errors.str();
    EXPECT_NE(out.str().find("\nresult: 44 passed, 0 failed\n"), std::string::npos) << out.str();
}
