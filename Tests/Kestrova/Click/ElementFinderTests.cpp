// Element discovery against the simulated desktop: the label rule, the dedupe keys and reading
// order as tables, then walks over fixtures with each kind of awkward element.

#include "Kestrova/Click/ElementFinder.hpp"
#include "Platform/Sim/ClickFixtures.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Kestrova;
using Platform::Element;
using Platform::Sim::ElementSpec;
using Platform::Sim::Simulation;
namespace Fixtures = Platform::Sim::Fixtures;

namespace {

// Turns an alphabet into the list of one-character strings that labels() takes. It goes byte by
// byte, so it suits ASCII letters only.
std::vector<std::string> letters(const std::string& text) {
    std::vector<std::string> result;
    for (char c : text)
        result.emplace_back(1, c);
    return result;
}

// Splits at single spaces; an empty text gives an empty list. For \"a b\" the first turn takes a
// and moves to 2. The second finds no space, so the length is far too large, substr stops at the
// end of the text, and start becomes the size, which ends the loop.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> result;
    for (size_t start = 0; start < text.size();) {
        auto end = text.find(' ', start);
        result.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return result;
}

// The hints made here share one element, so tests that use them tell them apart by title or frame.
Hint at(double x, double y, double width = 30, double height = 30, std::string title = {}) {
    return {Element{1}, {{x, y}, {width, height}}, std::move(title), "AXButton", ""};
}

// Compares the element itself, so a hint with the right title or frame but another element does
// not count.
bool contains(const std::vector<Hint>& hints, Element element) {
    return std::any_of(hints.begin(), hints.end(), [&](const Hint& hint) { return hint.element == element; });
}

constexpr Platform::Screen kScreen{{{0, 0}, {1440, 900}}, {{0, 25}, {1440, 875}}, 0, "Display"};

struct ElementFinderWalk : testing::Test {
    Simulation sim;
    ElementFinderWalk() { sim.desktop.setScreens({kScreen}); }
    // Runs the walk on the click queue and waits for it. Because the call is synchronous, the
    // result is filled in before it is returned, and capturing locals by reference is sound.
    std::vector<Hint> collect(int pid, ElementFinder::Scope scope = {}) {
        std::vector<Hint> found;
        Platform::Queue::serial("kestrova.click")->sync([&] { found = ElementFinder::collect(pid, scope); });
        return found;
    }
};

} // namespace

// While there are too few labels, the first one is taken out and its extensions by each letter go
// to the end. For five over ab: a b, then b aa ab, then aa ab ba bb, then ab ba bb aaa aab. A step
// adds the alphabet's size less one, so one letter would never gain anything, and the loop must
// stop by itself. Extra labels are cut: fourteen letters grow to 27, of which 20 are kept.
TEST(ElementFinderLabels, FollowTheExpansionRuleAndNeverLoop) {
    struct Case {
        int count;
        std::string alphabet;
        std::string expected; // labels separated by spaces
    };
    const Case cases[] = {
        {20, "sadfjklewcmpgh", "a d f j k l e w c m p g h ss sa sd sf sj sk sl"},
        {14, "sadfjklewcmpgh", "s a d f j k l e w c m p g h"},
        {3, "sadfjklewcmpgh", "s a d"},
        {3, "ab", "b aa ab"},
        {2, "ab", "a b"},
        {5, "ab", "ab ba bb aaa aab"},
        {0, "ab", ""},
        {-1, "ab", ""},
        {5, "", ""},
        {5, "a", "a"}, // one character makes one label, however many are asked
        {1, "a", "a"},
    };
    for (auto& test : cases) {
        auto labels = ElementFinder::labels(test.count, letters(test.alphabet));
        EXPECT_EQ(labels, test.expected.empty() ? std::vector<std::string>{} : split(test.expected))
            << test.count << " over " << test.alphabet;
    }
    // Prefix-free at a size that needs three levels.
    auto many = ElementFinder::labels(3000, letters("sadfjklewcmpgh"));
    ASSERT_EQ(many.size(), 3000u);
    // Once sorted, a label that is a prefix of others stands directly before one of them, so
    // comparing neighbours is enough. Equal labels would be caught as well, since a string starts
    // with itself.
    std::sort(many.begin(), many.end());
    for (size_t index = 1; index < many.size(); ++index)
        EXPECT_FALSE(many[index].starts_with(many[index - 1])) << many[index - 1] << " " << many[index];
}

TEST(ElementFinderDedupe, KeysByThirdsAndKeepsTheFirst) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Platform::Rect frame;
        std::optional<std::string> key;
    };
    // The key is x, y, width and height divided by three with the fraction dropped: 100, 50, 80
    // and 20 give 33, 16, 26 and 6. A number that is not finite, or is too large as 1e300 is,
    // gives no key at all.
    const Case cases[] = {
        {{{100, 50}, {80, 20}}, "33,16,26,6"},
        {{{0, 0}, {30, 30}}, "0,0,10,10"},
        {{{2, 2}, {31, 31}}, "0,0,10,10"},
        {{{3, 0}, {30, 30}}, "1,0,10,10"},
        {{{-4, -2}, {30, 30}}, "-1,0,10,10"}, // toward zero
        {{{nan, 0}, {30, 30}}, std::nullopt},
        {{{std::numeric_limits<double>::infinity(), 0}, {30, 30}}, std::nullopt},
        {{{1e300, 0}, {30, 30}}, std::nullopt},
    };
    for (auto& test : cases)
        EXPECT_EQ(ElementFinder::dedupeKey(test.frame), test.key) << test.frame.origin.x;

    // \"twin\" and \"again\" have the key of \"first\", 0,0,10,10, and are dropped. \"moved\"
    // starts at 3 and so has 1 in front, though it is only a point from \"twin\": the key is a
    // grid, not a distance. \"broken\" has no key and is dropped too.
    auto kept = ElementFinder::dedupe({at(0, 0, 30, 30, "first"), at(2, 2, 31, 31, "twin"), at(3, 0, 30, 30, "moved"),
                                       at(nan, 0, 30, 30, "broken"), at(0, 0, 30, 30, "again")});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].title, "first");
    EXPECT_EQ(kept[1].title, "moved");
}

TEST(ElementFinderOrder, RowsWithinTwelvePointsReadLeftToRight) {
    std::vector<Hint> hints{at(300, 100, 30, 30, "right"), at(100, 110, 30, 30, "left"), at(50, 113 + 100, 30, 30, "below"),
                            at(200, 100, 30, 30, "middle"), at(200, 100, 30, 30, "middle twin")};
    // The tops at 100 and 110 count as one row, so x decides there and \"left\" comes first
    // although it is lower. The row at 213 follows. The two hints with the same frame keep the
    // order they were given in.
    ElementFinder::sortInReadingOrder(hints);
    std::vector<std::string> titles;
    for (auto& hint : hints)
        titles.push_back(hint.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"left", "middle", "middle twin", "right", "below"}));
    // The limit from both sides: 13 points apart are two rows and the upper one comes first, while
    // 12 are still one row, where x = 0 comes before x = 500.
    EXPECT_TRUE(ElementFinder::readsBefore(at(500, 100), at(0, 113)));
    EXPECT_FALSE(ElementFinder::readsBefore(at(500, 100), at(0, 112)));
}

TEST_F(ElementFinderWalk, WindowRootsFocusedWindowElseEveryWindowWithAFrame) {
    auto app = Fixtures::buttonWindow(sim.desktop, 4, 4);
    EXPECT_EQ(collect(app.pid).size(), 4u);

    // No focused window: both windows are roots.
    Platform::Sim::ApplicationSpec spec;
    spec.bundleIdentifier = "com.example.Two";
    for (double y : {100.0, 400.0}) {
        ElementSpec window;
        window.role = "AXWindow";
        window.frame = {{100, y}, {400, 200}};
        window.children.push_back(Fixtures::button("In " + std::to_string(int(y)), {{120, y + 20}, {80, 24}}));
        spec.windows.push_back(window);
    }
    int two = sim.desktop.launch(spec);
    auto app2 = sim.desktop.applicationElement(two);
    // An empty value makes the attribute unreadable, which sends the walk to the window list; one
    // button from each window gives two.
    sim.desktop.setAttribute(app2, "AXFocusedWindow", Platform::AXValue{});
    EXPECT_EQ(collect(two).size(), 2u);

    // A focused window whose frame cannot be read: no roots at all, not the window list.
    sim.desktop.setAttribute(app2, "AXFocusedWindow", sim.desktop.findByRole(two, "AXWindow", 1));
    sim.desktop.setAttribute(sim.desktop.findByRole(two, "AXWindow", 1), "AXSize", Platform::AXValue{});
    EXPECT_EQ(collect(two).size(), 0u);
}

TEST_F(ElementFinderWalk, RowsNeedPressButTheirButtonsAreLabelledInsideTheRowsClip) {
    auto app = Fixtures::listWindow(sim.desktop);
    auto found = collect(app.pid);
    EXPECT_TRUE(contains(found, app.pressableRow));
    EXPECT_FALSE(contains(found, app.plainRow));
    EXPECT_FALSE(contains(found, app.list));
    EXPECT_TRUE(contains(found, app.firstButton));
    EXPECT_TRUE(contains(found, app.secondButton)); // reaches past the row, yet meets its clip
    // The pressable row and the two buttons make three, so nothing else in the window was
    // labelled, neither the list nor the plain row.
    EXPECT_EQ(found.size(), 3u);
}

TEST_F(ElementFinderWalk, AwkwardElementsArePassedOverAndTheirChildrenStillVisited) {
    auto app = Fixtures::awkwardWindow(sim.desktop);
    auto found = collect(app.pid);
    for (auto element : app.labelled)
        EXPECT_TRUE(contains(found, element)) << element.id;
    for (auto element : app.notLabelled)
        EXPECT_FALSE(contains(found, element)) << element.id;
    // The window is depth 0, group n depth n, its button depth n + 1: buttons deeper than 40 stay unseen.
    for (size_t index = 0; index < app.deepButtons.size(); ++index)
        EXPECT_EQ(contains(found, app.deepButtons[index]), index + 2 <= 40) << "level " << index + 1;
    // A frame without a key cannot be compared for duplicates, so no such hint may come out of the
    // walk.
    for (auto& hint : found)
        EXPECT_TRUE(ElementFinder::dedupeKey(hint.frame).has_value());
}

TEST_F(ElementFinderWalk, ElementsOutsideTheWindowAreNotLabelledAndTheLimitCountsVisits) {
    auto app = Fixtures::windowWith(sim.desktop, {Fixtures::button("Inside", {{120, 120}, {80, 24}}),
                                                  Fixtures::button("Outside", {{1000, 120}, {80, 24}})});
    auto found = collect(app.pid);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].title, "Inside");
    auto many = Fixtures::buttonWindow(sim.desktop, 50, 10, {}, "com.example.Many");
    // Eleven visits less one for the window leave ten of the fifty buttons. The limit therefore
    // bounds the elements visited, not the labels returned.
    EXPECT_EQ(collect(many.pid, {.limit = 11}).size(), 10u); // the window is the first visit
}

TEST_F(ElementFinderWalk, DockAndMenuBarAreWalkedWithTheScreenUnion) {
    // The second display starts where the first ends, so the union reaches x = 2440. The \"Far\"
    // item at 2000 lies inside it but well outside the owner's window, which ends at 400.
    sim.desktop.setScreens({kScreen, {{{1440, 0}, {1000, 800}}, {{1440, 0}, {1000, 800}}, 0, "Second"}});
    auto dock = Fixtures::dock(sim.desktop, {"Finder", "Mail"});
    ElementSpec bar;
    bar.role = "AXMenuBar";
    bar.frame = {{0, 0}, {1440, 24}};
    for (int index = 0; index < 3; ++index) {
        ElementSpec item;
        item.role = "AXMenuBarItem";
        item.title = "Menu " + std::to_string(index);
        item.frame = {{10.0 + 60 * index, 0}, {50, 24}};
        bar.children.push_back(item);
    }
    ElementSpec far; // on the second display, outside the target's window
    far.role = "AXMenuBarItem";
    far.title = "Far";
    far.frame = {{2000, 0}, {50, 24}};
    bar.children.push_back(far);
    Platform::Sim::ApplicationSpec owner;
    owner.bundleIdentifier = "com.example.Owner";
    owner.name = "Owner";
    owner.menuBar = bar;
    owner.windows.push_back({});
    owner.windows.back().frame = {{100, 100}, {300, 200}};
    owner.windows.back().children.push_back(Fixtures::button("Owned", {{120, 120}, {80, 24}}));
    int ownerPid = sim.desktop.launch(owner);
    sim.desktop.activate(ownerPid);

    auto none = collect(ownerPid);
    // By default neither the menu bar nor the Dock is walked, which leaves the window's one
    // button.
    EXPECT_EQ(none.size(), 1u);
    auto both = collect(ownerPid, {.includeMenuBar = true, .includeDock = true});
    std::vector<std::string> titles;
    for (auto& hint : both)
        titles.push_back(hint.title);
    // Only presence is checked, so the test does not depend on the order in which the window, the
    // menu bar and the Dock are walked.
    for (auto* title : {"Owned", "Menu 0", "Menu 1", "Menu 2", "Far", "Finder", "Mail"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;

    // The menu bar comes from its owner, not from the target.
    auto target = Fixtures::buttonWindow(sim.desktop, 1, 1, {}, "com.example.Target");
    // The target and the menu bar's owner are now different processes, so a \"Menu 1\" in the
    // target's result can only have come through the owner.
    sim.desktop.setMenuBarOwner(ownerPid);
    auto fromOwner = collect(target.pid, {.includeMenuBar = true});
    EXPECT_TRUE(std::any_of(fromOwner.begin(), fromOwner.end(), [](auto& h) { return h.title == "Menu 1"; }));
    (void)dock;
}

TEST_F(ElementFinderWalk, MenuBarExtrasKeepOnlyUsableItemsWithTheirTitleChain) {
    // Of the four items the second is 3 points wide and the third sits at y = 60, so both are
    // dropped. The first and fourth are 40 by 20 near the top of the screen and stay.
    auto extras = Fixtures::statusItems(sim.desktop, "Clock",
                                        {{{1300, 2}, {40, 20}}, {{1250, 2}, {3, 20}}, {{1200, 60}, {40, 20}},
                                         {{1150, 2}, {40, 20}}},
                                        {"Clock", "", ""});
    auto found = ElementFinder::menuBarExtras();
    std::vector<std::string> titles;
    for (auto& hint : found) {
        EXPECT_EQ(hint.role, "AXMenuBarItem");
        // Discovery leaves the label empty.
        EXPECT_EQ(hint.label, "");
        titles.push_back(hint.title);
    }
    std::sort(titles.begin(), titles.end());
    // The fourth item was given an empty title, yet comes out as \"status-3\", so a name was found
    // further along the chain; the 3 is its place counted from zero.
    EXPECT_EQ(titles, (std::vector<std::string>{"Clock", "status-3"})); // too thin and too low dropped
    (void)extras;
}

TEST_F(ElementFinderWalk, OpenMenusAreRootsGrownByTwoAndKeyedOnce) {
    auto app = Fixtures::buttonWindow(sim.desktop, 2, 2);
    ElementSpec menu;
    menu.frame = {{400, 300}, {160, 80}};
    for (int index = 0; index < 3; ++index) {
        ElementSpec item;
        item.role = "AXMenuItem";
        // The middle item has no title and is 8 points high instead of 22, as a separator would
        // be. The count of empty titles below shows that it gets no label.
        item.title = index == 1 ? "" : "Item " + std::to_string(index);
        item.frame = {{400, 300 + 25.0 * index}, {160, index == 1 ? 8.0 : 22.0}}; // an untitled separator
        menu.children.push_back(item);
    }
    auto opened = sim.desktop.openMenu(app.pid, menu);
    ASSERT_TRUE(opened);
    auto menus = ElementFinder::openMenus(app.pid, {{0, 0}, {1440, 900}}, 6);
    EXPECT_EQ(menus, std::vector<Element>{opened});
    // The same menu with bounds that end at 100: it starts at (400, 300), does not meet them, and
    // is no longer reported.
    EXPECT_TRUE(ElementFinder::openMenus(app.pid, {{0, 0}, {100, 100}}, 6).empty());

    auto found = collect(app.pid);
    std::vector<std::string> titles;
    for (auto& hint : found)
        titles.push_back(hint.title);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Item 0"), 1); // one root for the menu
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Item 2"), 1);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), ""), 0);
    auto windows = ElementFinder::overlayWindows(sim.ownPid);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].layer, 101);
}

TEST_F(ElementFinderWalk, AHungApplicationCostsOnlyItsTimeouts) {
    auto app = Fixtures::buttonWindow(sim.desktop, 20, 5);
    auto knobs = sim.desktop.knobs(app.pid);
    knobs.hung = true;
    sim.desktop.setKnobs(app.pid, knobs);
    auto started = Platform::Clock::now();
    EXPECT_TRUE(collect(app.pid, {.includeMenuBar = true}).empty());
    auto spent = Platform::Clock::now() - started;
    // The focused window, the window list, the menu bar and the extras, 0.3 s or 0.15 s each.
    EXPECT_LE(spent, Platform::seconds(1.5));
}
