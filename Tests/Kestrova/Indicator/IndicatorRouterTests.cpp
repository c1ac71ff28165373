/*
 * Checks where IndicatorRouter::resolve sends the indicator: to the menu bar, or to an island on a
 * display or on none. Each scenario arranges simulated screens, windows, the pointer and the
 * status item, then compares the resolved target. The router keeps its last answer for a short
 * time, so a test that changes the scene and wants a new answer at once calls invalidate first.
 * Displays are named by their place in the screen list, the plain one at 0 and the notched one at
 * 1.
 */
#include "IndicatorScenario.hpp"

#include "Kestrova/Indicator/IndicatorRouter.hpp"
#include "Platform/Defaults.hpp"

using namespace Kestrova;
using namespace Kestrova::Testing;
using Platform::seconds;

namespace {

// Each value but Shows is one separate reason why the item cannot be seen. FullScreen belongs to
// the window, the others to the item or the desktop.
enum class MenuBar { Shows, NoItem, RequestedHidden, ItemHidden, FullScreen, HidesAutomatically };
enum class Where { Plain, Notch, Anywhere };
// IslandOnWindow wants the display that holds the window; IslandAnywhere wants an island that
// names no display.
enum class Expect { MenuBar, IslandOnWindow, IslandAnywhere };

struct PlacementCase {
    std::string placement;
    Where window;
    MenuBar menuBar;
    Expect expected;
};

// "notch" gives an island without a display wherever the window is. "menuBar" gives way to an
// island on the window's display once the item cannot be seen. "auto" does the same, and also
// picks the island when the window is on the notched display.
const PlacementCase kPlacementCases[] = {
    {"notch", Where::Plain, MenuBar::Shows, Expect::IslandAnywhere},
    {"notch", Where::Notch, MenuBar::Shows, Expect::IslandAnywhere},
    {"menuBar", Where::Notch, MenuBar::Shows, Expect::MenuBar},
    {"menuBar", Where::Plain, MenuBar::Shows, Expect::MenuBar},
    {"menuBar", Where::Notch, MenuBar::NoItem, Expect::IslandOnWindow},
    {"menuBar", Where::Plain, MenuBar::RequestedHidden, Expect::IslandOnWindow},
    {"menuBar", Where::Plain, MenuBar::ItemHidden, Expect::IslandOnWindow},
    {"menuBar", Where::Plain, MenuBar::FullScreen, Expect::IslandOnWindow},
    {"menuBar", Where::Plain, MenuBar::HidesAutomatically, Expect::IslandOnWindow},
    {"auto", Where::Notch, MenuBar::Shows, Expect::IslandOnWindow},
    {"auto", Where::Plain, MenuBar::Shows, Expect::MenuBar},
    {"auto", Where::Plain, MenuBar::NoItem, Expect::IslandOnWindow},
    {"auto", Where::Plain, MenuBar::RequestedHidden, Expect::IslandOnWindow},
    {"auto", Where::Plain, MenuBar::ItemHidden, Expect::IslandOnWindow},
    {"auto", Where::Plain, MenuBar::FullScreen, Expect::IslandOnWindow},
    {"auto", Where::Plain, MenuBar::HidesAutomatically, Expect::IslandOnWindow},
    {"auto", Where::Notch, MenuBar::FullScreen, Expect::IslandOnWindow},
    // Any other text is "auto".
    {"top", Where::Plain, MenuBar::Shows, Expect::MenuBar},
    {"", Where::Notch, MenuBar::Shows, Expect::IslandOnWindow},
    {"Notch", Where::Plain, MenuBar::Shows, Expect::MenuBar},
};

std::string describe(const IndicatorTarget& target) {
    if (target.kind == IndicatorTarget::Kind::MenuBar) return "menuBar";
    return "island(" + (target.display ? std::to_string(target.display->id) : std::string("none")) + ")";
}

// Has a name of its own because googletest does not allow TEST and TEST_F in one suite, and the
// plain tests below use IndicatorRouter.
struct IndicatorRouterTest : IndicatorScenario {};

// Sets the id alone, which is enough for an expected value because targets compare displays by id.
Display display(long long id) {
    Display display;
    display.id = id;
    return display;
}

} // namespace

TEST(IndicatorRouter, PlacementTextsMatchExactly) {
    for (auto placement : kIndicatorPlacements)
        EXPECT_EQ(indicatorPlacement(rawValue(placement)), placement);
    // The round trip above would still pass if both directions changed together; this pins the
    // text itself.
    EXPECT_EQ(rawValue(IndicatorPlacement::MenuBar), "menuBar");
    for (auto text : {"menubar", "Auto", "", " notch"})
        EXPECT_FALSE(indicatorPlacement(text)) << text;
}

TEST(IndicatorRouter, TargetsCompareByKindAndDisplay) {
    auto first = display(1), second = display(2), firstMoved = display(1);
    // Same id, other frame: a display that moves or changes size must remain the same target.
    firstMoved.frame = {{5, 5}, {10, 10}};
    EXPECT_EQ(IndicatorTarget::menuBar(), IndicatorTarget::menuBar());
    EXPECT_EQ(IndicatorTarget::island(std::nullopt), IndicatorTarget::island(std::nullopt));
    EXPECT_EQ(IndicatorTarget::island(first), IndicatorTarget::island(firstMoved));
    EXPECT_NE(IndicatorTarget::island(first), IndicatorTarget::island(second));
    EXPECT_NE(IndicatorTarget::island(first), IndicatorTarget::island(std::nullopt));
    EXPECT_NE(IndicatorTarget::island(std::nullopt), IndicatorTarget::menuBar());
}

TEST(IndicatorRouter, PlacementNotchMenuBarAndFullScreen) {
    for (const auto& test : kPlacementCases) {
        // Built anew for each row: a NoItem row comes after rows that installed the item and must
        // find none.
        Platform::Sim::Simulation sim;
        ShellWiring wiring;
        // The order matters: the index 0 or 1 used below to find the window's display relies on
        // it.
        sim.desktop.setScreens({kPlainScreen, kNotchScreen});
        auto& menu = StatusMenu::shared();
        if (test.menuBar != MenuBar::NoItem) menu.install();
        if (test.menuBar == MenuBar::RequestedHidden) menu.requestedVisible = false;
        if (test.menuBar == MenuBar::ItemHidden) menu.item()->setVisible(false); // no room left for it
        if (test.menuBar == MenuBar::HidesAutomatically) sim.desktop.setMenuBarHidesAutomatically(true);
        Prefs::shared().set(Settings::indicatorPlacement, test.placement);
        Platform::Sim::ElementSpec window;
        window.role = "AXWindow";
        window.frame = test.window == Where::Notch ? kOnNotch : kOnPlain;
        // The frame stays as it was, so the attribute alone has to tell the router about full
        // screen.
        if (test.menuBar == MenuBar::FullScreen) window.attributes["AXFullScreen"] = true;
        Platform::Sim::ApplicationSpec app;
        app.name = "Editor";
        app.windows.push_back(window);
        sim.desktop.activate(sim.desktop.launch(app));

        auto screens = Platform::workspace().screens();
        auto onWindow = screens.at(test.window == Where::Notch ? 1 : 0);
        IndicatorTarget expected = test.expected == Expect::MenuBar ? IndicatorTarget::menuBar()
                                   : test.expected == Expect::IslandAnywhere
                                       ? IndicatorTarget::island(std::nullopt)
                                       : IndicatorTarget::island(display(onWindow.displayId));
        auto target = IndicatorRouter::resolve();
        // The row number is a pointer difference, so test must stay a reference into the table; a
        // copy would give nonsense. The first "auto" row prints as 9.
        EXPECT_EQ(target, expected) << "placement '" << test.placement << "' row " << (&test - kPlacementCases)
                                    << ": got " << describe(target);
    }
}

TEST_F(IndicatorRouterTest, TheLargerShareOfAWindowDecidesAndTiesGoToTheFirstDisplay) {
    struct WindowCase {
        Rect frame;
        size_t display;
    };
    // The displays meet at x = 1440. A window at 1100 therefore has 340 points on the plain
    // display and 60 on the notched one, and the window at -900 ends at -500, touching neither.
    const WindowCase cases[] = {
        {{{1300, 100}, {400, 300}}, 1}, // 140 on the plain display, 260 on the notched one
        {{{1240, 100}, {400, 300}}, 0}, // 200 and 200: the first listed
        {{{1100, 100}, {400, 300}}, 0},
        {{{5000, 3000}, {400, 300}}, 0}, // on no display at all
        {{{-900, 100}, {400, 300}}, 0},
    };
    place("menuBar");
    hideStatusItem(); // the island, on the window's display
    for (const auto& test : cases) {
        // Otherwise the target cached for the previous row could answer for this one.
        IndicatorRouter::invalidate();
        openWindow(test.frame);
        auto target = IndicatorRouter::resolve();
        ASSERT_EQ(target.kind, IndicatorTarget::Kind::Island);
        ASSERT_TRUE(target.display);
        EXPECT_EQ(target.display->id, displayId(test.display)) << test.frame.origin.x << "," << test.frame.origin.y;
        // Window coordinates: the notched display is taller than the first one and reaches below it.
        EXPECT_EQ(target.display->frame.origin.y, test.display == 0 ? 0 : -82);
    }
}

TEST_F(IndicatorRouterTest, WithoutAFocusedWindowThePointerDecides) {
    place("menuBar");
    hideStatusItem();
    // Nothing but the program itself is running: its own panels never count.
    sim.desktop.activate(sim.ownPid);
    struct PointerCase {
        Platform::Point pointer;
        std::optional<size_t> main;
        size_t expected;
    };
    // In the first two rows the main display is the one not expected, so only the pointer can give
    // the right answer. The last two differ only in the main display, which shows that it comes
    // before the first listed.
    const PointerCase cases[] = {
        {{2000, 500}, 0, 1},
        {{100, 500}, 1, 0},
        {{-50, -50}, 1, 1},           // on no display: the main display
        {{-50, -50}, std::nullopt, 0}, // and without one, the first
    };
    for (const auto& test : cases) {
        IndicatorRouter::invalidate();
        sim.desktop.movePointer(test.pointer);
        sim.desktop.setMainScreen(test.main);
        auto target = IndicatorRouter::resolve();
        ASSERT_TRUE(target.display);
        EXPECT_EQ(target.display->id, displayId(test.expected)) << test.pointer.x << "," << test.pointer.y;
    }
}

TEST_F(IndicatorRouterTest, AnApplicationWithoutWindowsOrThatHangsCountsAsNoWindow) {
    place("menuBar");
    hideStatusItem();
    // On the notched display, so that falling back to the pointer gives index 1 and cannot be
    // mistaken for the first display.
    sim.desktop.movePointer({2000, 500});
    Platform::Sim::ApplicationSpec bare;
    bare.name = "Finder";
    sim.desktop.activate(sim.desktop.launch(bare));
    EXPECT_EQ(IndicatorRouter::resolve().display->id, displayId(1));

    // The island found for the windowless application would otherwise still be cached.
    IndicatorRouter::invalidate();
    int pid = openWindow(kOnPlain, true);
    auto knobs = sim.desktop.knobs(pid);
    knobs.hung = true;
    sim.desktop.setKnobs(pid, knobs);
    // With the item left hidden the answer would be an island whatever the hung application did;
    // shown again, it lets the menu bar win.
    showStatusItem();
    auto start = Platform::Clock::now();
    // Full screen is unreadable too, so the menu bar counts as showing the item.
    EXPECT_EQ(IndicatorRouter::resolve(), IndicatorTarget::menuBar());
    // Two time-outs in a row would take 0.3 s and fail, so resolve may wait for a hung application
    // only once.
    EXPECT_LE(Platform::Clock::now() - start, seconds(0.2)); // the 0.15 s time-out bounds the wait
}

TEST_F(IndicatorRouterTest, TheCacheAnswersForFourTenthsOfASecondUnlessInvalidated) {
    openWindow(kOnNotch, false, "First");
    auto first = IndicatorRouter::resolve();
    ASSERT_EQ(first, IndicatorTarget::island(display(displayId(1))));
    openWindow(kOnPlain, false, "Second");
    sim.runFor(seconds(0.3));
    EXPECT_EQ(IndicatorRouter::resolve(), first);
    // The age is now 0.41 s. The answer at 0.3 s must not have renewed the cache, or it would be
    // only 0.11 s old here and still give the first target.
    sim.runFor(seconds(0.11));
    EXPECT_EQ(IndicatorRouter::resolve(), IndicatorTarget::menuBar());

    openWindow(kOnNotch, false, "Third");
    // The previous resolve stored a new answer, so the third window goes unnoticed until
    // invalidate.
    EXPECT_EQ(IndicatorRouter::resolve(), IndicatorTarget::menuBar());
    IndicatorRouter::invalidate();
    EXPECT_EQ(IndicatorRouter::resolve(), first);
}

// With no first display left to fall back on, the island carries an empty display, so a caller has
// to check it before reading it.
TEST_F(IndicatorRouterTest, NoDisplayAtAllGivesTheIslandWithoutOne) {
    sim.desktop.setScreens({});
    sim.desktop.setMainScreen(std::nullopt);
    openWindow(kOnPlain);
    EXPECT_EQ(IndicatorRouter::resolve(), IndicatorTarget::island(std::nullopt));
}
