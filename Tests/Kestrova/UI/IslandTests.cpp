/*
 * Drives the shared island in simulated time and checks what comes out: the model's sizes and
 * contents, rendered pixels, the panel on the simulated desktop, the status item and the log.
 * Tests advance the clock between a show or hide and the checks on it, often to just before and
 * just after a deadline, so a changed delay can break several of them. The fixture starts with the
 * island placed at the notch, and routing tests call place again to send the indicator elsewhere.
 * On the menu bar route the model stays collapsed while the island's own state still reports it as
 * expanded.
 */
#include "UITestSupport.hpp"

#include "Kestrova/Indicator/IndicatorRouter.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Indicator/Panel.hpp"
#include "Kestrova/Indicator/Toolkit.hpp"
#include "Kestrova/UI/IslandView.hpp"
#include "Platform/Thread.hpp"

#include <cmath>

using namespace Kestrova;
using namespace Kestrova::Testing;
using Platform::seconds;

namespace {

// That leaves 200 points, the width the geometry test expects to be derived from the same display.
constexpr double kNotchWidth = 1512 - 656 - 656; // the notched display's frame less its menu-bar areas

// Rounds each text up to a whole point on its own. Expectations that add several texts must round
// them one by one, because rounding the sum could give a smaller number.
double measured(const std::string& text, double size, FontWeight weight, FontDesign design = FontDesign::Default) {
    return std::ceil(Toolkit::current().textWidth(text, {size, weight, design}));
}

// Members are initialised in declaration order and model is reached through island, so island has
// to stay first.
struct IslandTest : DrawingScenario {
    Island& island = Island::shared();
    IslandModel& model = *island.model();

    IslandTest() { place("notch"); }

    // One simulated second outlasts the size animation and the staged hide, so a picture taken
    // afterwards shows a resting shape.
    void settle() { sim.runFor(seconds(1)); }
    UI::IslandView* view() { return UI::islandView(island); }
    QImage render() { return UI::Render::widget(*view()); }
    // Gives nothing both for no window and for more than one, so a test that finds a panel here
    // has also shown that no second window was made.
    std::optional<Platform::Sim::PublishedWindow> panelOnDesktop() {
        auto windows = sim.desktop.ownWindows();
        if (windows.size() != 1) return std::nullopt;
        return windows.front();
    }
    // The width of the black shape along the display's top edge, in points.
    double topRowWidth(const QImage& image) {
        // Row 0 spans the full shape because its top corners are square. Counting pixels more than
        // half opaque keeps a blended edge from adding to the width.
        int opaque = 0;
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, 0)) > 128) ++opaque;
        return opaque / UI::Render::kScale;
    }
};

} // namespace

// A detail that starts with "/", "?" or ":" becomes one line of text, while the others are split
// into a key per character. An empty detail gives neither, and no empty text, which would open the
// search line.
TEST_F(IslandTest, PendingKeysBecomeKeyCapsAndALineDetailTheSearchLine) {
    struct DetailCase {
        std::string detail;
        std::vector<std::string> keys;
        std::optional<std::string> text;
    };
    const DetailCase cases[] = {
        {"d2", {"d", "2"}, std::nullopt},
        {"/foo", {}, "/foo"},
        {"?bar", {}, "?bar"},
        {":%s/a/b/g", {}, ":%s/a/b/g"},
        {"", {}, std::nullopt},
        {"\"ay", {"\"", "a", "y"}, std::nullopt},
    };
    // The island is not hidden between cases, so each one also proves that the last contents are
    // replaced: "/foo" must leave none of the keys of "d2".
    for (const auto& test : cases) {
        island.show({.mode = "NORMAL", .detail = test.detail});
        sim.runFor(seconds(0.05));
        EXPECT_EQ(model.keys(), test.keys) << test.detail;
        EXPECT_EQ(model.text(), test.text) << test.detail;
        // A text line adds 34 points below the 38-point notch, so "/foo" gives 72 and "d2" stays
        // at 38.
        EXPECT_EQ(model.height(), 38 + (test.text ? 34 : 0)) << test.detail;
        EXPECT_DOUBLE_EQ(model.wing(), (model.width() - model.notchWidth()) / 2);
    }
    // Given keys win over the detail, and keep the text beside them.
    island.show({.mode = "NORMAL",
                 .detail = "xyz",
                 .keys = std::vector<std::string>{"g"},
                 .text = "",
                 .matchCount = 3});
    sim.runFor(seconds(0.05));
    EXPECT_EQ(model.keys(), std::vector<std::string>{"g"});
    // The model's text is optional, and an absent one would not equal "". This tells an empty
    // search line apart from no search line.
    EXPECT_EQ(model.text(), "");
    EXPECT_EQ(model.matchCount(), 3);
}

TEST_F(IslandTest, TheIslandIsSizedFromMeasuredTexts) {
    island.show({.mode = "NORMAL", .detail = "d2"});
    sim.runFor(seconds(0.05));
    // The left wing holds a 12-point inset, the 22-point badge, a gap of 7 and the mode's name,
    // with 14 points left before the notch. The name is measured as "Normal", not as the mode
    // string "NORMAL".
    double base = 22 + 12 + 7 + measured("Normal", 12, FontWeight::Semibold) + 14;
    double caps = 12 + 4 + 12;
    for (auto key : {"d", "2"})
        caps += std::max(measured(key, 12, FontWeight::Semibold, FontDesign::Monospaced), 17.0) + 8;
    EXPECT_EQ(model.notchWidth(), kNotchWidth);
    EXPECT_EQ(model.notchHeight(), 38);
    // Both wings take the larger need, which keeps the notch centred. With the floor of 48 per
    // wing the island is never narrower than 200 + 96 = 296 here.
    EXPECT_DOUBLE_EQ(model.width(), std::max(kNotchWidth + 2 * std::max({base, caps, 48.0}), kNotchWidth + 96));

    // A status is measured only without a text line; large scale and compact style change the base.
    Prefs::shared().set(Settings::hudSize, "large");
    // Both settings are changed before the next show, whose layout is then expected to use them.
    Prefs::shared().set(Settings::hudStyle, "compact");
    const std::string status = "128 elements";
    island.show({.mode = "CLICK", .status = status, .keys = std::vector<std::string>{}});
    sim.runFor(seconds(0.05));
    EXPECT_EQ(model.scale(), 1.25);
    EXPECT_TRUE(model.compact());
    // The status font grows from 12 to 15 points at scale 1.25, but the insets of 12 and 14 stay
    // unscaled.
    double need = measured(status, 15, FontWeight::Medium) + 12 + 14;
    // Compact style drops the name and its gap, leaving 22 * 1.25 + 12 + 14 = 53.5 points for the
    // left wing.
    EXPECT_DOUBLE_EQ(model.width(), kNotchWidth + 2 * std::max({22 * 1.25 + 12 + 14, need, 48.0}));
    island.show({.mode = "CLICK", .status = status, .keys = std::vector<std::string>{}, .text = ""});
    sim.runFor(seconds(0.05));
    // The status is still given but no longer counts once there is a text line, so the width falls
    // back to 200 + 2 * 53.5 = 307. The added row does scale: 38 + 42.5 = 80.5.
    EXPECT_DOUBLE_EQ(model.width(), kNotchWidth + 2 * (22 * 1.25 + 12 + 14));
    EXPECT_DOUBLE_EQ(model.height(), 38 + 34 * 1.25);
}

// The model keeps all eight keys and the cut to six happens in measuring and drawing. Showing just
// the last six must therefore give the same width and the same picture, pixel for pixel.
TEST_F(IslandTest, OnlyTheLastSixKeysAreMeasuredAndDrawn) {
    island.show({.mode = "NORMAL", .detail = "abcdefgh"});
    settle();
    auto eight = render();
    double eightWide = model.width();
    EXPECT_EQ(model.keys().size(), 8u);
    island.show({.mode = "NORMAL", .detail = "cdefgh"});
    settle();
    EXPECT_EQ(model.width(), eightWide);
    EXPECT_EQ(render(), eight);
    keep(eight, "island-keys");
}

// An empty search line is measured as if its placeholder had been typed, so typing exactly those
// words must not change the width.
TEST_F(IslandTest, TheSearchLineIsSizedForItsTextThePlaceholderAndTheCount) {
    island.show({.mode = "CLICK", .text = ""});
    sim.runFor(seconds(0.05));
    double placeholder = model.width();
    island.show({.mode = "CLICK", .text = "Type to search"});
    sim.runFor(seconds(0.05));
    EXPECT_EQ(model.width(), placeholder);

    // The query has to be long enough for the search line, not the wings, to decide the width;
    // otherwise the sum below would not be what is tested.
    const std::string query = "a search long enough to need more room than the wings";
    island.show({.mode = "CLICK", .text = query});
    sim.runFor(seconds(0.05));
    double without = model.width();
    // The text sits between margins of 16 points, with another 40 points kept free beside it.
    EXPECT_DOUBLE_EQ(without, measured(query, 13.5, FontWeight::Medium, FontDesign::Monospaced) + 16 + 40 + 16);
    island.show({.mode = "CLICK", .text = query, .matchCount = 0});
    settle();
    EXPECT_EQ(model.width(), without + 40); // a count of 0 still has its capsule
    keep(render(), "island-search");
}

TEST_F(IslandTest, ALongHintStopsAtTheWidthLimit) {
    island.show(
        {.mode = "INSERT",
         .hint = "Press esc twice to leave Insert mode and go back to the application as it was before"});
    settle();
    EXPECT_EQ(model.width(), 560);
    // The drawn shape is checked as well as the model, since the view could otherwise overflow or
    // lag behind the limit.
    EXPECT_EQ(topRowWidth(render()), 560);
    island.show({.mode = "INSERT", .hint = "Press esc for Normal mode"});
    settle();
    auto image = render();
    EXPECT_EQ(topRowWidth(image), model.width());
    keep(image, "island-hint");
}

// Only a change of mode writes a line, so a new detail or hint under the same mode stays silent
// and four shows give two lines.
TEST_F(IslandTest, EachModeIsLoggedOnceUntilItChanges) {
    island.show({.mode = "NORMAL", .detail = "d"});
    island.show({.mode = "NORMAL", .detail = "d2"});
    island.show({.mode = "INSERT"});
    island.show({.mode = "INSERT", .hint = "hint"});
    sim.runFor(seconds(0.1));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"island shown mode=NORMAL", "island shown mode=INSERT"}));
    // A hide makes the next show log again, even in the same mode. That line ends in "hint"
    // because a hint is already present when it is written.
    island.hide("requested");
    island.show({.mode = "INSERT", .hint = "hint"});
    sim.runFor(seconds(0.1));
    EXPECT_EQ(logLines().back(), "island shown mode=INSERT hint");
    EXPECT_EQ(loggedStartingWith("island hidden reason=requested"), 1u);
}

// The new show comes 0.2 s after the hide, before the contents are cleared at 0.5 s and the panel
// is ordered out shortly after. The following second runs past both deadlines, so either one left
// pending would show up.
TEST_F(IslandTest, AShowSoonAfterAHideKeepsTheIslandOpen) {
    island.show({.mode = "NORMAL", .detail = "d2"});
    sim.runFor(seconds(0.1));
    island.hide("requested");
    sim.runFor(seconds(0.2));
    EXPECT_FALSE(model.expanded());
    EXPECT_TRUE(model.collapsing());
    // The model takes its collapsed width at once; the view animates towards it.
    EXPECT_EQ(model.width(), model.notchWidth());
    island.show({.mode = "NORMAL", .detail = "d2"});
    sim.runFor(seconds(1));
    EXPECT_TRUE(model.expanded());
    EXPECT_FALSE(model.collapsing());
    EXPECT_EQ(model.keys(), (std::vector<std::string>{"d", "2"})); // the 0.5 s clearing stood back
    ASSERT_TRUE(panelOnDesktop());
    EXPECT_TRUE(panelOnDesktop()->orderedIn); // the order-out was cancelled
}

// The order matters: contents stay while the shape shrinks, are cleared at about 0.5 s, and the
// panel leaves only after that, between 0.55 and 0.65 s.
TEST_F(IslandTest, AHideCollapsesInStagesAndOrdersThePanelOut) {
    island.show({.mode = "NORMAL", .detail = "d2", .hint = "hint"});
    settle();
    island.hide("mode ended");
    sim.runFor(seconds(0.45));
    EXPECT_TRUE(model.visible()); // a notch stays black
    EXPECT_TRUE(model.hint());
    sim.runFor(seconds(0.1));
    EXPECT_FALSE(model.hint());
    EXPECT_TRUE(model.keys().empty());
    EXPECT_TRUE(panelOnDesktop()->orderedIn);
    sim.runFor(seconds(0.1));
    EXPECT_FALSE(panelOnDesktop()->orderedIn);
    EXPECT_EQ(logLines().back(), "island hidden reason=mode ended");
    settle();
    // The view can still be rendered with its panel ordered out, and has shrunk to the bare notch.
    auto image = render();
    EXPECT_EQ(topRowWidth(image), kNotchWidth);
    keep(image, "island-collapsed");
}

// An expired hint takes away only its row, from 72 back to 38 points, and leaves the island open.
// An automatic hide closes it and logs the same reason as a requested one.
TEST_F(IslandTest, TheHintExpiresAndAutoHideHides) {
    island.show({.mode = "INSERT", .hint = "Press esc", .hintFor = 2.0});
    sim.runFor(seconds(1.9));
    EXPECT_TRUE(model.hint());
    EXPECT_EQ(model.height(), 38 + 34);
    sim.runFor(seconds(0.2));
    EXPECT_FALSE(model.hint());
    EXPECT_TRUE(model.expanded());
    EXPECT_EQ(model.height(), 38);

    island.show({.mode = "SCROLL", .status = "3", .autoHide = 1.5});
    sim.runFor(seconds(1.4));
    EXPECT_EQ(loggedStartingWith("island hidden reason="), 0u);
    sim.runFor(seconds(0.2));
    EXPECT_EQ(logLines().back(), "island hidden reason=requested");
    EXPECT_FALSE(island.state().expanded);
}

// Three shows are queued before the clock moves, yet they must share one panel.
TEST_F(IslandTest, ThePanelIsMadeOncePublishedAndLetsClicksThrough) {
    for (auto mode : {"NORMAL", "INSERT", "VISUAL"})
        island.show({.mode = mode});
    sim.runFor(seconds(0.1));
    auto panel = panelOnDesktop();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->panelStyle);
    EXPECT_EQ(*panel->panelStyle,
              (Platform::WindowStyle{1000, Platform::MouseEvents::PassThrough, Platform::Spaces::All}));
    EXPECT_TRUE(panel->orderedIn);
    // Top centre of the notched display, in the desktop's top-left coordinates.
    EXPECT_EQ(panel->frame, (Rect{{1440 + 756 - 380, 0}, {760, 120}}));
    EXPECT_EQ(view()->size(), QSize(760, 120));

    // A click on the island reaches the window beneath it.
    int pid = openWindow({{1440, 0}, {1512, 600}});
    // 2196 is 1440 + 756, the middle of the island, so the click hits the black shape and not just
    // the clear margin.
    sim.desktop.postHardware(Platform::Event::mouse(Platform::EventType::LeftMouseDown, {2196, 10},
                                                    Platform::MouseButton::Left));
    sim.settle();
    auto delivered = sim.desktop.delivered();
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered.back().pid, pid);
}

TEST_F(IslandTest, ShowHUDOffTurnsEveryShowIntoAHide) {
    island.show({.mode = "NORMAL", .detail = "d"});
    sim.runFor(seconds(0.1));
    Prefs::shared().set(Settings::showHUD, false);
    // The setting is changed while the island is open, and the next show is what collapses it.
    island.show({.mode = "NORMAL", .detail = "dd"});
    sim.runFor(seconds(0.1));
    EXPECT_FALSE(model.expanded());
    EXPECT_EQ(logLines().back(), "island hidden reason=requested");
}

TEST_F(IslandTest, StateHopsOntoTheMainThreadFromElsewhere) {
    island.show({.mode = "VISUAL"});
    sim.runFor(seconds(0.1));
    std::optional<Island::State> seen;
    Platform::startThread("kestrova.focuswatch", [&] { seen = island.state(); });
    // The hop needs a running main thread to answer it, so the clock is advanced here. The result
    // is written through a reference and stays empty if no answer comes.
    sim.runFor(seconds(0.1));
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->expanded);
    EXPECT_EQ(seen->mode, "VISUAL");
}

// With automatic placement and the window on the plain display, the mode goes to the status item.
// It carries at most the last six characters here: "abcdefgh" becomes "cdefgh".
TEST_F(IslandTest, TheMenuBarRouteShowsTheModeInTheStatusItem) {
    place("auto");
    openWindow(kOnPlain);
    island.show({.mode = "NORMAL", .detail = "abcdefgh"});
    sim.runFor(seconds(0.1));
    EXPECT_EQ(statusItemShows(), shown("NORMAL", "cdefgh"));
    EXPECT_TRUE(island.state().expanded);
    EXPECT_FALSE(model.expanded());
    EXPECT_FALSE(panelOnDesktop()); // never needed yet
    island.show({.mode = "NORMAL", .detail = ":wq"});
    sim.runFor(seconds(0.1));
    EXPECT_EQ(statusItemShows(), shown("NORMAL", ":wq"));
    island.hide("requested");
    sim.runFor(seconds(0.1));
    EXPECT_EQ(statusItemShows(), shown(std::nullopt, ""));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"indicator in menu bar mode=NORMAL",
                                                    "indicator in menu bar cleared reason=requested"}));
}

// Menu bar placement falls back to the island because the status item is hidden, and the island
// then follows the active window's display.
TEST_F(IslandTest, ActivatingAnApplicationOnAnotherDisplayMovesTheIsland) {
    place("menuBar");
    hideStatusItem();
    openWindow(kOnNotch, false, "First");
    island.show({.mode = "NORMAL", .detail = "d"});
    sim.runFor(seconds(0.5));
    EXPECT_EQ(panelOnDesktop()->frame.origin.x, 1440 + 756 - 380);
    openWindow(kOnPlain, false, "Second");
    // The move waits 0.25 s after the activation: at 0.2 s the panel is still on the notched
    // display, at 0.3 s it is centred on the plain one at 720 - 380 = 340.
    sim.runFor(seconds(0.2));
    EXPECT_EQ(panelOnDesktop()->frame.origin.x, 1440 + 756 - 380);
    sim.runFor(seconds(0.1));
    EXPECT_EQ(panelOnDesktop()->frame.origin.x, 720 - 380);
    EXPECT_FALSE(model.hasNotch());
    EXPECT_EQ(model.notchWidth(), 28);
    EXPECT_EQ(model.notchHeight(), 25);

    // The status item shows again: the next change of Space takes the indicator there.
    showStatusItem();
    sim.desktop.switchSpace();
    sim.runFor(seconds(0.3));
    EXPECT_EQ(statusItemShows(), shown("NORMAL", "d"));
    EXPECT_FALSE(panelOnDesktop()->orderedIn);
}

TEST_F(IslandTest, ADisplayChangeReroutesAndAnIslandShownOnAPlainDisplayFadesOut) {
    place("menuBar");
    hideStatusItem();
    openWindow(kOnPlain);
    island.show({.mode = "NORMAL", .detail = "d2"});
    settle();
    EXPECT_EQ(model.width(), 28 + 2 * model.wing());
    EXPECT_EQ(model.height(), 25);
    auto image = render();
    EXPECT_EQ(topRowWidth(image), model.width());
    keep(image, "island-plain");

    // Without a notch there is nothing to stay black, so the model turns invisible once the
    // collapse has had its time, between 0.31 and 0.33 s.
    island.hide("requested");
    sim.runFor(seconds(0.31));
    EXPECT_TRUE(model.visible());
    sim.runFor(seconds(0.02));
    EXPECT_FALSE(model.visible());

    // Screens change under a shown island: it moves 0.25 s later.
    island.show({.mode = "NORMAL", .detail = "d2"});
    sim.runFor(seconds(0.1));
    auto plain = kPlainScreen;
    plain.frame.origin.x = 3000;
    plain.visibleFrame.origin.x = 3000;
    sim.desktop.setScreens({kNotchScreen, plain});
    sim.runFor(seconds(0.3));
    EXPECT_TRUE(model.hasNotch()); // the window is now on no display: the first one takes it
}

TEST_F(IslandTest, RenderedStates) {
    Prefs::shared().set(Settings::hudStyle, "compact");
    island.show({.mode = "VISUAL", .detail = "y"});
    settle();
    EXPECT_EQ(topRowWidth(render()), model.width());
    keep(render(), "island-compact");
    Prefs::shared().remove(Settings::hudStyle);
    island.show({.mode = "NORMAL", .detail = "2d"});
    settle();
    keep(render(), "island-notch");
}

// A measured notch needs both areas beside it; with one missing, the nominal width of 185 is used.
// A plain display gets 28 points and its menu bar's height held between 24 and 38, so 50 becomes
// 38 and 10 becomes 24.
TEST(IslandGeometry, RealNotchNominalNotchAndTheMenuBarHeight) {
    Platform::Sim::Simulation sim;
    auto noAreas = kNotchScreen;
    noAreas.auxiliaryTopLeftArea.reset();
    auto tallMenuBar = kPlainScreen, shortMenuBar = kPlainScreen;
    tallMenuBar.visibleFrame = {{0, 50}, {1440, 850}};
    shortMenuBar.visibleFrame = {{0, 10}, {1440, 890}};
    struct GeometryCase {
        std::vector<Platform::Screen> screens;
        // An index into the displays. Left empty, the notched display is chosen even when it is
        // second in the list; a given display wins over it.
        std::optional<size_t> given;
        size_t expected;
        Size notch;
        bool real;
    };
    const GeometryCase cases[] = {
        {{kPlainScreen, kNotchScreen}, std::nullopt, 1, {200, 38}, true},
        {{kPlainScreen, noAreas}, std::nullopt, 1, {185, 38}, true},
        {{kPlainScreen, kNotchScreen}, 0, 0, {28, 25}, false},
        {{tallMenuBar}, std::nullopt, 0, {28, 38}, false},
        {{shortMenuBar}, 0, 0, {28, 24}, false},
    };
    for (const auto& test : cases) {
        sim.desktop.setScreens(test.screens);
        auto displays = Kestrova::Display::all();
        auto given = test.given ? std::optional(displays.at(*test.given)) : std::nullopt;
        auto geometry = Island::geometry(given);
        EXPECT_EQ(geometry.screen.id, displays.at(test.expected).id);
        EXPECT_EQ(geometry.notch, test.notch);
        EXPECT_EQ(geometry.real, test.real);
    }
    // With no display at all, the geometry still returns the smallest nominal size.
    sim.desktop.setScreens({});
    sim.desktop.setMainScreen(std::nullopt);
    EXPECT_EQ(Island::geometry(std::nullopt).notch, (Size{28, 24}));
}

TEST_F(IslandTest, ActivationAndSettingsChangesEmptyTheRoutersCacheAtOnce) {
    place("auto");
    openWindow(kOnNotch, false, "First");
    island.show({.mode = "NORMAL", .detail = "d"});
    sim.runFor(seconds(0.05));
    // This call also fills the cache with the island, without which the next answer would prove
    // nothing about emptying it.
    ASSERT_EQ(IndicatorRouter::resolve().kind, IndicatorTarget::Kind::Island);
    openWindow(kOnPlain, false, "Second");
    sim.runFor(seconds(0.01)); // well inside the cache's 0.4 s
    EXPECT_EQ(IndicatorRouter::resolve(), IndicatorTarget::menuBar());

    // A settings change only empties the cache: the island stays where it is until it shows again.
    openWindow(kOnNotch, false, "Third");
    sim.runFor(seconds(0.5));
    ASSERT_TRUE(model.expanded());
    auto frame = panelOnDesktop()->frame;
    place("menuBar");
    sim.runFor(seconds(0.01));
    EXPECT_EQ(IndicatorRouter::resolve(), IndicatorTarget::menuBar());
    // Waits longer than the 0.25 s after which an activation would have moved the island, so an
    // unchanged frame means that no move was scheduled.
    sim.runFor(seconds(0.5));
    EXPECT_TRUE(model.expanded());
    EXPECT_EQ(panelOnDesktop()->frame, frame);
}
