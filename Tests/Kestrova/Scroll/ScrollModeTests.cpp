// Scroll mode as a user meets it: hardware presses into the simulated desktop through the real tap
// and key router, the outlined areas and the hint bar, and the wheel events and scroll bar writes
// that reach the fixture's scroll views, all in virtual time.

#include "LogLines.hpp"

#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Scroll/ScrollMode.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/ClickFixtures.hpp"
#include "Platform/Sim/ScrollFixtures.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Kestrova;
using Platform::milliseconds;
using Platform::seconds;
using Platform::Rect;
using Platform::Sim::ElementSpec;
using Platform::Sim::ModifierKey;
namespace Fixtures = Platform::Sim::Fixtures;
namespace KeyCode = Platform::KeyCode;
using Fixtures::VerticalBar;

namespace {

// Sets just the role, frame and children, and leaves the other fields of the spec at their
// defaults.
ElementSpec element(std::string role, Rect frame, std::vector<ElementSpec> children = {}) {
    ElementSpec spec;
    spec.role = std::move(role);
    spec.frame = frame;
    spec.children = std::move(children);
    return spec;
}

// `depth` groups nested inside each other, holding `inner` at the bottom.
ElementSpec chain(int depth, ElementSpec inner) {
    // Wraps from the inside out: each pass makes the tree so far the single child of a new group.
    // A depth of 2 gives group, group, inner, and a depth of 0 returns inner unchanged.
    for (int level = 0; level < depth; ++level)
        inner = element("AXGroup", {{100, 100}, {800, 600}}, {std::move(inner)});
    return inner;
}

// googletest builds a new fixture for each test, so each starts with its own simulation. Virtual
// time moves on in the runFor calls, which is why the helpers that press keys end with one.
struct ScrollScenario : testing::Test {
    Platform::Sim::Simulation sim;

    ScrollScenario() {
        // Drops the log left by an earlier test, so logLines() shows what this one wrote.
        Platform::Files::remove(Log::url());
        sim.desktop.setScreens({{{{0, 0}, {1440, 900}}, {{0, 25}, {1440, 875}}, 0, "Display"}});
        Layout::rebuild();
    }
    ScrollMode& mode() { return Engine::shared().scroll(); }
    // The window exists before the engine starts, and the 1 ms of virtual time gives start-up work
    // a chance to run before the first key.
    Fixtures::ScrollWindow launch(int count, VerticalBar bar = VerticalBar::None) {
        auto window = Fixtures::scrollWindow(sim.desktop, count, bar);
        Engine::shared().start();
        sim.runFor(milliseconds(1));
        return window;
    }
    void shortcut() {
        sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, KeyCode::j);
        // These 300 ms count towards the idle time of the mode, and the idle test adds its own
        // waits to them.
        sim.runFor(milliseconds(300));
    }
    // The default wait is longer than the 0.45 s that a jump to an edge takes, so a jump has ended
    // before the next assertion reads an offset.
    void press(std::uint16_t key, Platform::Duration after = milliseconds(600)) {
        sim.keyboard.press(key);
        sim.runFor(after);
    }
    // A direction key held long enough to move: a bare press comes up before the speed rises.
    void holdFor(std::uint16_t key, Platform::Duration held = milliseconds(100)) {
        sim.keyboard.down(key);
        sim.runFor(held);
        sim.keyboard.up(key);
        // Long enough for the content to come to rest after the key-up, so the offset read next is
        // a final one.
        sim.runFor(milliseconds(300));
    }
    void shifted(std::uint16_t key) {
        sim.keyboard.chord({ModifierKey::LeftShift}, key);
        sim.runFor(milliseconds(600));
    }
    double offset(Platform::Element area) { return sim.desktop.scrollOffset(area).y; }
    std::string status() { return Island::shared().model()->status().value_or(""); }
    std::vector<std::string> keys() { return Island::shared().model()->keys(); }
    // Looks at the first overlay surface alone. A hidden surface counts as empty, so a test that
    // expects no items passes whether the overlay is gone or just not visible.
    std::vector<OverlayItem> items() {
        auto shown = mode().overlay()->shown();
        if (shown.empty() || !shown.front().visible) return {};
        return shown.front().items;
    }
    // Keeps the order in which the badges are drawn, so comparing with {1, 2, 3} checks the order
    // as well as the numbers.
    std::vector<int> badges() {
        std::vector<int> numbers;
        for (auto& item : items())
            if (auto* badge = std::get_if<OverlayMarks::AreaBadge>(&item)) numbers.push_back(badge->number);
        return numbers;
    }
    size_t outlines() {
        size_t count = 0;
        for (auto& item : items())
            count += std::holds_alternative<OverlayMarks::AreaOutline>(item);
        return count;
    }
    // Key events the applications received (none while the mode has the keyboard).
    size_t deliveredKeys() {
        // Counts key-downs and leaves key-ups out.
        size_t count = 0;
        for (auto& delivered : sim.desktop.delivered())
            count += delivered.event.type() == Platform::EventType::KeyDown;
        return count;
    }
    // Wheel motion that reached any application, as (total dx, total dy, count).
    struct Wheeled {
        // The two times mean something only when count is above zero.
        long long dx = 0, dy = 0;
        int count = 0;
        Platform::Clock::time_point first, last;
    };
    // Sums everything delivered since the simulation began, so a second call in one test includes
    // the motion the first one saw.
    Wheeled wheeled() {
        Wheeled total;
        for (auto& delivered : sim.desktop.delivered()) {
            auto& event = delivered.event;
            if (event.type() != Platform::EventType::ScrollWheel) continue;
            // Axis 1 is the vertical one and axis 2 the horizontal one.
            total.dy += event.integerField(Platform::EventField::ScrollWheelEventPointDeltaAxis1);
            total.dx += event.integerField(Platform::EventField::ScrollWheelEventPointDeltaAxis2);
            auto at = Platform::Clock::time_point(Platform::Duration(event.timestamp()));
            // The postfix increment compares the old count, so the first wheel event alone sets
            // the start time, while each one moves the end time.
            if (total.count++ == 0) total.first = at;
            total.last = at;
        }
        return total;
    }
};

using ScrollAreas = ScrollScenario;
using ScrollModeKeys = ScrollScenario;
using SmoothScroll = ScrollScenario;

// ---------------------------------------------------------------------------------------------
// Discovery

struct AreasCase {
    // Also forms the end of the bundle identifier of the row's application, and labels its
    // failures.
    const char* name;
    std::vector<ElementSpec> children;
    std::vector<Rect> expected; // frames in order; the window's frame stands for the fallback
    // True when the single area expected is the window itself, which is reported without an
    // element.
    bool fallback = false;
    Platform::Sim::ApplicationKnobs knobs = {};
};

// The frame expected when no scroll area is found. The groups made by chain() fill the same
// rectangle.
Rect window() { return {{100, 100}, {800, 600}}; }

// With no latency, reading thousands of elements adds no waiting for accessibility answers, so the
// long walk is judged by its element count.
Platform::Sim::ApplicationKnobs quick() {
    Platform::Sim::ApplicationKnobs knobs;
    knobs.accessibilityLatency = Platform::Duration::zero();
    return knobs;
}

std::vector<AreasCase> areaCases() {
    Rect frame{{150, 150}, {300, 200}};
    std::vector<ElementSpec> many;
    // The window and these 2999 groups make 3000 elements, which puts the next child exactly on
    // the limit.
    for (int index = 0; index < 2999; ++index)
        many.push_back(element("AXGroup", {{100, 100}, {10, 10}}));
    // The window is the first element examined: the 3001st is the 3000th child.
    many.push_back(Fixtures::scrollArea(frame));
    // Element 3002, one past the limit, so its frame is missing from the expected list.
    many.push_back(Fixtures::scrollArea({{500, 150}, {300, 200}}));
    Rect huge{{std::numeric_limits<double>::infinity(), 0}, {300, 200}};
    // Most rows sit on either side of a limit. Edges 1.5 points apart merge into one area and
    // edges 2 points apart do not; a width of 40 is refused and 41 accepted. Counting the window
    // as depth 0, chain(39) puts its area at depth 40, which is examined, and chain(40) puts it at
    // 41, which is not.
    return {
        {"WebAreaWrappedByAScrollAreaWithinTwoPoints",
         {Fixtures::scrollArea(frame, 5000, VerticalBar::None,
                               {element("AXWebArea", {{151.5, 150.5}, {298.5, 201}})})},
         {frame}},
        {"OnePointFiveApartIsOneArea",
         {Fixtures::scrollArea(frame), Fixtures::scrollArea({{151.5, 150}, {300, 200}})},
         {frame}},
        {"TwoPointsApartAreTwo",
         {Fixtures::scrollArea(frame), Fixtures::scrollArea({{152, 150}, {300, 200}})},
         {frame, {{152, 150}, {300, 200}}}},
        {"FortyWideIsTooSmallSoTheWindowStands",
         {Fixtures::scrollArea({{150, 150}, {40, 300}})}, {window()}, true},
        {"FortyOneSquareIsAnArea", {Fixtures::scrollArea({{150, 150}, {41, 41}})}, {{{150, 150}, {41, 41}}}},
        {"NothingScrollsSoTheWindowStands", {element("AXGroup", frame)}, {window()}, true},
        {"AreasInsideButtonsAndTextsAreNotSought",
         {element("AXButton", frame, {Fixtures::scrollArea(frame)}),
          element("AXStaticText", frame, {Fixtures::scrollArea(frame)})},
         {window()},
         true},
        {"NestedAreasComeInPreOrder",
         {Fixtures::scrollArea({{110, 110}, {700, 500}}, 5000, VerticalBar::None, {Fixtures::scrollArea(frame)})},
         {{{110, 110}, {700, 500}}, frame}},
        {"ANonFiniteFrameIsSkipped", {Fixtures::scrollArea(huge), Fixtures::scrollArea(frame)}, {frame}},
        {"TheWalkStopsAfter3001Elements", many, {frame}, false, quick()},
        {"DepthFortyIsExaminedAndFortyOneIsNot",
         {chain(39, Fixtures::scrollArea(frame)), chain(40, Fixtures::scrollArea({{500, 150}, {300, 200}}))},
         {frame}},
    };
}

TEST_F(ScrollAreas, FoundInTreeOrderWithinTheBudgets) {
    for (auto& row : areaCases()) {
        auto app = Fixtures::windowWith(sim.desktop, row.children, row.knobs, std::string("com.example.") + row.name);
        std::vector<ScrollMode::Area> found;
        // The search runs on the mode's own queue. Because sync waits for the block to finish, it
        // can write to a local captured by reference.
        mode().queue()->sync([&] { found = ScrollMode::findAreas(app.pid); });
        std::vector<Rect> frames;
        for (auto& area : found)
            frames.push_back(area.frame);
        // An EXPECT rather than an ASSERT, so one failing row doesn't hide the results of the rows
        // after it.
        EXPECT_EQ(frames, row.expected) << row.name;
        // Guards front(), which is undefined on an empty vector.
        if (!found.empty()) {
            EXPECT_EQ(!found.front().element, row.fallback) << row.name;
        }
        // Ends the row's application so that its window is gone before the next row launches one.
        sim.desktop.terminate(app.pid);
    }
}

TEST_F(ScrollAreas, RootFromTheWindowListOrNone) {
    auto app = Fixtures::windowWith(sim.desktop, {Fixtures::scrollArea({{150, 150}, {300, 200}})});
    // Replaces the focused window with an empty value, so the root has to come from the
    // application's list of windows. The area found still has an element, which tells it from the
    // window fallback.
    sim.desktop.setAttribute(sim.desktop.applicationElement(app.pid), "AXFocusedWindow", Platform::AXValue{});
    std::vector<ScrollMode::Area> found;
    mode().queue()->sync([&] { found = ScrollMode::findAreas(app.pid); });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found.front().element);

    // This application is given no window, so there is no frame to fall back on and the result is
    // empty, not a single fallback area.
    Platform::Sim::ApplicationSpec empty;
    empty.name = "Empty";
    empty.bundleIdentifier = "com.example.Empty";
    auto pid = sim.desktop.launch(empty);
    mode().queue()->sync([&] { found = ScrollMode::findAreas(pid); });
    EXPECT_TRUE(found.empty());
}

// ---------------------------------------------------------------------------------------------
// Keys

TEST_F(ScrollModeKeys, OneAreaIsSelectedAtOnceWithoutANumber) {
    // With one area there is nothing to pick: the status goes straight to scrolling, and an
    // outline is drawn without a badge.
    auto app = launch(1);
    shortcut();
    ASSERT_TRUE(mode().active);
    auto lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "scroll mode: 1 areas"), lines.end());
    EXPECT_EQ(status(), "Scrolling");
    EXPECT_EQ(outlines(), 1u);
    EXPECT_TRUE(badges().empty());
    // The shortcut again is a key of the mode: the default one a fast "j".
    sim.keyboard.hold(ModifierKey::LeftCommand);
    // The modifiers are held by hand because chord() has no duration, and j must stay down for a
    // while before the content moves.
    sim.keyboard.hold(ModifierKey::LeftShift);
    holdFor(KeyCode::j);
    sim.keyboard.release(ModifierKey::LeftShift);
    sim.keyboard.release(ModifierKey::LeftCommand);
    EXPECT_TRUE(mode().active);
    EXPECT_GT(offset(app.areas[0]), 0);
    EXPECT_EQ(deliveredKeys(), 0u);
}

// With three areas the selection runs 3, Tab to 1, Up to 3, Up to 2, Shift+Tab to 1, so it wraps
// at both ends. Before a pick, Up selects nothing.
TEST_F(ScrollModeKeys, NumbersPickAndTabAndArrowsWrap) {
    Prefs::shared().set(Settings::scrollPulse, false); // each key redraws, so the hint bar shows every name
    auto app = launch(3);
    shortcut();
    EXPECT_EQ(status(), "Pick an area");
    EXPECT_EQ(badges(), (std::vector<int>{1, 2, 3}));
    press(KeyCode::up); // picks nothing
    EXPECT_EQ(status(), "Pick an area");
    press(KeyCode::digit3);
    EXPECT_EQ(status(), "Area 3 of 3");
    press(KeyCode::tab);
    EXPECT_EQ(status(), "Area 1 of 3");
    press(KeyCode::up);
    EXPECT_EQ(status(), "Area 3 of 3");
    press(KeyCode::up);
    EXPECT_EQ(status(), "Area 2 of 3");
    shifted(KeyCode::tab);
    EXPECT_EQ(status(), "Area 1 of 3");
    press(KeyCode::digit9); // names no area
    EXPECT_EQ(status(), "Area 1 of 3");
    // The very first Up has dropped out. The 9 is listed although it picked nothing, and Shift+Tab
    // shows the same sign as Tab.
    EXPECT_EQ(keys(), (std::vector<std::string>{"3", "⇥", "↑", "↑", "⇥", "9"})); // the last six of seven
    press(KeyCode::escape);
    EXPECT_FALSE(mode().active);
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(deliveredKeys(), 0u);
    (void)app;
}

TEST_F(ScrollModeKeys, WithoutNumbersOnlyOutlinesAndDigitsStillPick) {
    // Turning the numbers off removes the badges but not the meaning of the digits.
    Prefs::shared().set(Settings::scrollNumbers, false);
    launch(3);
    shortcut();
    EXPECT_EQ(outlines(), 3u);
    EXPECT_TRUE(badges().empty());
    press(KeyCode::digit2);
    EXPECT_EQ(status(), "Area 2 of 3");
}

// Zero stands for area 10, as there is no single key for ten. Leaving and entering again clears
// the selection, and Shift+Tab from that state goes to the first area, not the last.
TEST_F(ScrollModeKeys, ZeroPicksTheTenthAndShiftTabTheFirst) {
    launch(10);
    shortcut();
    press(KeyCode::digit0);
    EXPECT_EQ(status(), "Area 10 of 10");
    press(KeyCode::escape);
    shortcut();
    shifted(KeyCode::tab);
    EXPECT_EQ(status(), "Area 1 of 10");
}

// A single g only waits for a second one, so each step here checks which keys in between keep it,
// drop it or leave the content alone.
TEST_F(ScrollModeKeys, GKeysAndLettersThatDoNothing) {
    auto app = launch(2, VerticalBar::Shown);
    shortcut();
    press(KeyCode::digit1);
    press(KeyCode::g);
    holdFor(KeyCode::j); // g then j: down, and no g left pending
    auto afterJ = offset(app.areas[0]);
    EXPECT_GT(afterJ, 0);
    press(KeyCode::g);
    EXPECT_EQ(offset(app.areas[0]), afterJ);
    shifted(KeyCode::d); // "D" is not a key of the mode
    EXPECT_EQ(offset(app.areas[0]), afterJ);
    // Selects the second area, which is still at offset 0. The assertion below therefore shows
    // just that the g did not send the first area to its top.
    press(KeyCode::tab); // g survives Tab: the new area goes to the top
    press(KeyCode::g);
    EXPECT_EQ(offset(app.areas[0]), afterJ);
    shifted(KeyCode::g); // G: the selected area to the bottom
    // The furthest offset. It fits 5000 points of content in a view 170 high, whose half page is
    // the 85 points that the motion tests expect.
    EXPECT_EQ(offset(app.areas[1]), 4830);
    press(KeyCode::g);
    press(KeyCode::g);
    EXPECT_EQ(offset(app.areas[1]), 0);
    EXPECT_EQ(status(), "Area 2 of 2");
}

// A setting of three characters is not used, and j still scrolls down. With four, the position
// gives the direction: s is second in "asdf", as j is second in the default order.
TEST_F(ScrollModeKeys, DirectionKeysNeedExactlyFourCharacters) {
    Prefs::shared().set(Settings::scrollKeys, "abc");
    auto app = launch(1);
    shortcut();
    holdFor(KeyCode::j);
    EXPECT_GT(offset(app.areas[0]), 0);
    // Changed while the mode is active: the next key already follows the new setting, without
    // leaving the mode and entering it again.
    Prefs::shared().set(Settings::scrollKeys, "asdf");
    auto before = offset(app.areas[0]);
    holdFor(KeyCode::j);
    EXPECT_EQ(offset(app.areas[0]), before);
    holdFor(KeyCode::s); // now down
    EXPECT_GT(offset(app.areas[0]), before);
}

TEST_F(ScrollModeKeys, KeysTypedDuringDiscoveryApplyOnceTheAreasAreKnown) {
    auto app = launch(3);
    auto knobs = sim.desktop.knobs(app.pid);
    // Slow answers keep the discovery going beyond the 5 ms at which the test looks at the status.
    knobs.accessibilityLatency = milliseconds(20);
    sim.desktop.setKnobs(app.pid, knobs);
    // Pressed directly, because shortcut() would run 300 ms and could let discovery finish before
    // the digit arrives.
    sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, KeyCode::j);
    sim.keyboard.press(KeyCode::digit2);
    sim.runFor(milliseconds(5));
    EXPECT_EQ(status(), "Finding scroll areas…");
    sim.runFor(seconds(1));
    EXPECT_EQ(status(), "Area 2 of 3");
    // Esc in the finding state ends the mode once discovery is over.
    press(KeyCode::escape);
    sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, KeyCode::j);
    sim.keyboard.press(KeyCode::escape);
    sim.runFor(milliseconds(5));
    // The Esc has been typed but waits its turn behind the discovery, so the mode is still on at
    // this point.
    EXPECT_TRUE(mode().active);
    sim.runFor(seconds(1));
    EXPECT_FALSE(mode().active);
    EXPECT_EQ(deliveredKeys(), 0u);
}

// The shortcut's 300 ms and these 5700 ms make 6 s, when the mode must still be on. Another 1050
// ms make 7.05 s, by which it must have ended.
TEST_F(ScrollModeKeys, EndsWhenIdleOnlyWithAPositiveSetting) {
    launch(3);
    shortcut();
    sim.runFor(milliseconds(5700)); // 6 s since the activation
    EXPECT_TRUE(mode().active);
    sim.runFor(milliseconds(1050));
    EXPECT_FALSE(mode().active);

    // Zero switches the idle end off: the mode outlasts 20 s, far beyond the limit seen above.
    Prefs::shared().set(Settings::scrollIdleSeconds, 0);
    shortcut();
    sim.runFor(seconds(20));
    EXPECT_TRUE(mode().active);
    press(KeyCode::escape);
}

// ---------------------------------------------------------------------------------------------
// Motion

TEST_F(SmoothScroll, ATapScrollsAboutTenPoints) {
    // Only about 3 of the 10 points are covered while the key is down. The other 7 come after the
    // key-up, as the speed dies away.
    auto app = launch(1);
    shortcut();
    sim.keyboard.down(KeyCode::j);
    sim.runFor(milliseconds(50));
    sim.keyboard.up(KeyCode::j);
    sim.runFor(milliseconds(2));
    EXPECT_NEAR(offset(app.areas[0]), 3, 1.5);
    sim.runFor(milliseconds(300));
    EXPECT_NEAR(offset(app.areas[0]), 10, 2);
}

// A key a program posts is down for a few milliseconds; it still moves the content, as the
// shortest tap a person makes does, and a 50 ms tap is not changed by that floor.
TEST_F(SmoothScroll, AFewMillisecondTapScrollsAsAPersonsShortestTap) {
    auto app = launch(1);
    shortcut();
    sim.keyboard.down(KeyCode::j);
    sim.runFor(milliseconds(6));
    sim.keyboard.up(KeyCode::j);
    sim.runFor(milliseconds(300));
    // The tolerance ends at 1.4 points, so the test fails if a 6 ms press, shorter than the 8 ms
    // between two wheel events, moves nothing.
    EXPECT_NEAR(offset(app.areas[0]), 2.4, 1);
}

TEST_F(SmoothScroll, HoldingASecondReachesFullSpeedAndDecays) {
    auto app = launch(1);
    shortcut();
    sim.keyboard.down(KeyCode::j);
    sim.runFor(seconds(1));
    auto held = offset(app.areas[0]);
    // Fits a speed that rises to 1800 points/s over 0.25 s, which covers 225 points, and then
    // stays there for 0.75 s, which covers 1350.
    EXPECT_NEAR(held, 1575, 15);
    sim.keyboard.up(KeyCode::j);
    sim.runFor(milliseconds(300));
    EXPECT_NEAR(offset(app.areas[0]) - held, 60, 8);
    // Taken 300 ms after the key-up, so it holds the whole motion. About 137 events 8 ms apart
    // span 1.1 s: the second of holding and roughly 0.1 s of slowing down.
    auto wheels = sim.desktop.wheels();
    sim.runFor(milliseconds(300));
    EXPECT_EQ(sim.desktop.wheels().size(), wheels.size()); // still
    // About one event every 8 ms, each a whole number of points, downwards.
    EXPECT_NEAR(static_cast<double>(wheels.size()), 137, 6);
    // A negative vertical delta moves the content down and makes the offset grow.
    for (auto& wheel : wheels)
        EXPECT_LT(wheel.dy, 0);
    // Shift+j tops out at twice the speed.
    auto before = offset(app.areas[0]);
    sim.keyboard.hold(ModifierKey::LeftShift);
    sim.keyboard.down(KeyCode::j);
    sim.runFor(milliseconds(500));
    sim.keyboard.up(KeyCode::j);
    sim.keyboard.release(ModifierKey::LeftShift);
    sim.runFor(milliseconds(300));
    // With a top speed of 3600 points/s, the 0.25 s of rise give 450 points, the remaining 0.25 s
    // give 900, and the slowing down gives 120, twice the 60 seen without Shift.
    EXPECT_NEAR(offset(app.areas[0]) - before, 450 + 900 + 120, 20);
}

TEST_F(SmoothScroll, HalfPagesAgainstHolds) {
    auto app = launch(1);
    shortcut();
    auto area = app.areas[0];
    // A direction key during a half page is ignored; its first repeat after the half page holds.
    sim.keyboard.press(KeyCode::d);
    sim.runFor(milliseconds(50));
    sim.keyboard.down(KeyCode::j);
    sim.runFor(milliseconds(300));
    EXPECT_NEAR(offset(area), 85, 1);
    // By now the half page is over and j is still down, so the repeat starts the hold that the
    // first key-down could not. An offset above 95 means over 10 points beyond the half page.
    sim.keyboard.autorepeat(KeyCode::j);
    sim.runFor(milliseconds(100));
    sim.keyboard.up(KeyCode::j);
    sim.runFor(milliseconds(300));
    EXPECT_GT(offset(area), 95);
    // d twice: the second starts again from where the first had got to.
    auto start = offset(area);
    // The second d replaces what is left of the first instead of adding to it. The end is
    // therefore 85 points from midway, not 170 from the start.
    sim.keyboard.press(KeyCode::d);
    sim.runFor(milliseconds(110));
    auto midway = offset(area);
    sim.keyboard.press(KeyCode::d);
    sim.runFor(milliseconds(400));
    EXPECT_GT(midway - start, 20);
    EXPECT_NEAR(offset(area) - midway, 85, 2);
    // d while j is held: nothing; the hold's end drops it.
    sim.keyboard.down(KeyCode::j);
    sim.runFor(milliseconds(300));
    sim.keyboard.press(KeyCode::d);
    sim.runFor(milliseconds(200));
    sim.keyboard.up(KeyCode::j);
    sim.runFor(milliseconds(300));
    // Read after the hold has died away. If the d had been kept for later, the offset would change
    // in the next 300 ms.
    auto ended = offset(area);
    sim.runFor(milliseconds(300));
    EXPECT_EQ(offset(area), ended);
}

TEST_F(SmoothScroll, HoldingDScrollsHalfAPageThenContinuously) {
    auto app = launch(1);
    shortcut();
    sim.keyboard.down(KeyCode::d);
    sim.runFor(milliseconds(300));
    EXPECT_NEAR(offset(app.areas[0]), 85, 1);
    // Six repeats 83 ms apart keep d held for 498 ms, the half second used in the sum below. The
    // parts of that sum are 1050, 900 and 200 points, 2150 in all.
    for (int repeat = 0; repeat < 6; ++repeat) {
        sim.keyboard.autorepeat(KeyCode::d);
        sim.runFor(milliseconds(83));
    }
    sim.keyboard.up(KeyCode::d);
    sim.runFor(milliseconds(300));
    // 0.35 s of ramp then 6000 points/s for the rest of the half second, and the decay.
    EXPECT_NEAR(offset(app.areas[0]) - 85, 0.175 * 6000 + 0.15 * 6000 + 200, 60);
}

TEST_F(SmoothScroll, EdgesByTheBarOrByThirtyThousandPoints) {
    auto app = launch(1, VerticalBar::Shown);
    shortcut();
    auto area = app.areas[0];
    auto bar = sim.desktop.verticalScrollBar(area);
    shifted(KeyCode::g);
    EXPECT_EQ(offset(area), 4830);
    // Counts all writes to the bar since the simulation began, so the test compares two readings
    // rather than using one as it is.
    auto writes = [&] {
        int count = 0;
        for (auto& access : sim.desktop.accesses(bar))
            count += access.kind == Platform::Sim::AttributeAccess::Write;
        return count;
    };
    auto before = writes();
    press(KeyCode::g, milliseconds(1));
    press(KeyCode::g);
    EXPECT_EQ(offset(area), 0);
    // Steps of 8 ms over 0.45 s come to about 56, which matches the writes expected here. With a
    // bar the jump is made by these writes alone, so no wheel event is seen.
    EXPECT_NEAR(writes() - before, 57, 2);
    EXPECT_EQ(wheeled().count, 0);
    // Inverted, the bar still goes to the bottom.
    Prefs::shared().set(Settings::scrollInvert, true);
    shifted(KeyCode::g);
    EXPECT_EQ(offset(area), 4830);
    press(KeyCode::escape);
    // Removes the window with the bar, so that the next shortcut works on the new window, which
    // has nothing that scrolls.
    sim.desktop.terminate(app.pid);

    // The window fallback: 30000 points of wheel motion within the 0.45 s, up for gg.
    Prefs::shared().set(Settings::scrollInvert, false);
    Fixtures::windowWith(sim.desktop, {element("AXGroup", {{150, 150}, {300, 200}})});
    shortcut();
    EXPECT_EQ(status(), "Scrolling");
    sim.keyboard.press(KeyCode::g);
    sim.keyboard.press(KeyCode::g);
    sim.runFor(seconds(1));
    auto total = wheeled();
    EXPECT_EQ(total.dy, 30000);
    EXPECT_EQ(total.dx, 0);
    // The 0.45 s of the jump with 10 ms to spare.
    EXPECT_LE(total.last - total.first, milliseconds(460));
    // Inverted without a bar, G moves the content up.
    Prefs::shared().set(Settings::scrollInvert, true);
    shifted(KeyCode::g);
    sim.runFor(seconds(1));
    // The total includes the 30000 from gg. Inverted, G adds another 30000 in the same direction,
    // while without the inversion it would bring the sum back to 0.
    EXPECT_EQ(wheeled().dy, 60000);
}

// Both keys that normally go up now go down: u by a half page of 85 points, then k further on from
// there.
TEST_F(SmoothScroll, InvertedKeysGoTheOtherWay) {
    Prefs::shared().set(Settings::scrollInvert, true);
    auto app = launch(1);
    shortcut();
    press(KeyCode::u);
    EXPECT_NEAR(offset(app.areas[0]), 85, 1);
    holdFor(KeyCode::k);
    EXPECT_GT(offset(app.areas[0]), 85);
}

TEST_F(SmoothScroll, ALostKeyUpEndsTheHoldAfterTwoAndAHalfSeconds) {
    auto app = launch(1);
    shortcut();
    sim.keyboard.down(KeyCode::j);
    sim.runFor(milliseconds(500));
    sim.keyboard.autorepeat(KeyCode::j);
    auto lastRepeat = Platform::Clock::now();
    // Well beyond the 2.5 s limit, so the motion has ended by itself when the events are read.
    sim.runFor(seconds(4)); // the key-up never comes
    auto wheels = sim.desktop.wheels();
    // Stops the test here if nothing was sent, since back() on an empty vector is undefined.
    ASSERT_FALSE(wheels.empty());
    // Measured from the last repeat, not from the key-down. The 120 ms allowed above the limit
    // leave room for the speed to die away after the hold is given up.
    auto stoppedAfter = wheels.back().at - lastRepeat;
    EXPECT_GT(stoppedAfter, milliseconds(2500));
    EXPECT_LT(stoppedAfter, milliseconds(2620));
    (void)app;
}

TEST_F(SmoothScroll, LeavingStopsTheMotionByTheNextTick) {
    auto app = launch(1);
    shortcut();
    sim.keyboard.down(KeyCode::j);
    sim.runFor(milliseconds(500));
    sim.keyboard.press(KeyCode::escape);
    sim.runFor(milliseconds(5));
    EXPECT_FALSE(mode().active);
    auto left = Platform::Clock::now();
    sim.runFor(seconds(1));
    // Allows one more 8 ms tick and no gradual slowing, unlike a key-up, after which the content
    // glides on for about 0.1 s.
    EXPECT_LT(sim.desktop.wheels().back().at - left, milliseconds(9));
    // The key is still down in the simulation, so it is let go after the measurement.
    sim.keyboard.up(KeyCode::j);
    (void)app;
}

} // namespace
