// The Appearance pane's preview of the indicator: which scene and mode a wall-clock instant shows
// (before 2001 too), the menu-bar rule and the captions, the island's measures, the cross-fade on
// the ticker and the one timer the preview owns; and the menu-bar glyph by pixel. The stills are
// kept for a person to look at.

#include "UITestSupport.hpp"

#include "Kestrova/Indicator/HUDKind.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/IslandPreview.hpp"
#include "Kestrova/UI/Look.hpp"

#include <QAccessible>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <set>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using UI::IslandPreview;
using UI::MenuBarGlyph;
using Fields = IslandPreview::Fields;
using Scene = IslandPreview::Scene;
using Placement = IndicatorPlacement;
using namespace std::chrono_literals;

constexpr auto kReference = std::chrono::sys_seconds(978307200s); // 2001-01-01 00:00 UTC

// An instant in the middle of tick `tick`, so no rounding decides it.
Platform::WallClock::time_point midTick(long long tick) {
    // A tick lasts 1300 ms, so midTick(4) is 5850 ms after the reference, inside 5200 to 6500, and
    // midTick(-1) is 650 ms before it. The count is a long long because the 30,000,000 ticks used
    // below come to 39,000,000,000 ms, more than 32 bits hold.
    return kReference + std::chrono::milliseconds(tick * 1300 + 650);
}

// Sets the two fields the rules turn on and leaves the rest at their defaults. The tests count on
// those: keys are shown, for one, unless a test clears showKeys.
Fields placed(Placement placement, bool visible = true) {
    Fields fields;
    fields.placement = placement;
    fields.visible = visible;
    return fields;
}

std::string sceneName(Scene scene) {
    return scene == Scene::notchDisplay ? "notch" : "plain";
}

// Compares red, green and blue each within the tolerance and leaves alpha out. A caller that cares
// about transparency checks alpha separately.
bool near(QColor actual, QColor expected, int tolerance = 6) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

int differingPixels(const QImage& a, const QImage& b) {
    // Pictures of different sizes count as different in each pixel, so a wrong size fails a limit
    // on the count instead of reading outside the smaller picture.
    if (a.size() != b.size()) return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!near(a.pixelColor(x, y), b.pixelColor(x, y), 3)) ++count;
    return count;
}

struct IslandPreviewTest : DrawingScenario {};

TEST_F(IslandPreviewTest, ScenesAndTheMenuBarRule) {
    // The order counts as well as the content: the preview steps through this list, so Auto begins
    // with the notch display.
    EXPECT_EQ(IslandPreview::scenes(Placement::Auto),
              (std::vector{Scene::notchDisplay, Scene::plainDisplay}));
    EXPECT_EQ(IslandPreview::scenes(Placement::Notch), (std::vector{Scene::notchDisplay}));
    EXPECT_EQ(IslandPreview::scenes(Placement::MenuBar), (std::vector{Scene::plainDisplay}));
    struct Row {
        Placement placement;
        Scene scene;
        bool visible, inMenuBar;
    };
    // The mode is in the menu bar when it is visible and the placement is MenuBar, or Auto on a
    // display without a notch. A fixed placement wins over the scene, which the pairs Notch with a
    // plain display and MenuBar with a notch display show, though scenes() does not offer them.
    const Row rows[] = {
        {Placement::Auto, Scene::notchDisplay, true, false},
        {Placement::Auto, Scene::plainDisplay, true, true},
        {Placement::Auto, Scene::plainDisplay, false, false},
        {Placement::Notch, Scene::notchDisplay, true, false},
        {Placement::Notch, Scene::plainDisplay, true, false},
        {Placement::MenuBar, Scene::plainDisplay, true, true},
        {Placement::MenuBar, Scene::notchDisplay, true, true},
        {Placement::MenuBar, Scene::plainDisplay, false, false},
    };
    for (auto row : rows)
        EXPECT_EQ(IslandPreview::showsInMenuBar(placed(row.placement, row.visible), row.scene), row.inMenuBar)
            << std::string(rawValue(row.placement)) << " " << sceneName(row.scene) << " " << row.visible;
}

TEST_F(IslandPreviewTest, CaptionPerPlacementSceneAndVisibility) {
    struct Row {
        Placement placement;
        Scene scene;
        bool visible;
        IslandPreview::Caption caption;
    };
    const std::string hidden = "The mode is not shown";
    // The two flags mark which of Auto's two scenes is on. A fixed placement has a single scene,
    // so its list is empty. Hiding the mode replaces the text but leaves Auto's flags and symbols
    // alone; under MenuBar the symbol changes too.
    const Row rows[] = {
        {Placement::Auto,
         Scene::notchDisplay,
         true,
         {"Display with a notch · shown in the notch", "laptopcomputer", {true, false}}},
        {Placement::Auto,
         Scene::plainDisplay,
         true,
         {"Display without a notch · shown in the menu bar icon", "display", {false, true}}},
        {Placement::Auto, Scene::notchDisplay, false, {hidden, "laptopcomputer", {true, false}}},
        {Placement::Auto, Scene::plainDisplay, false, {hidden, "display", {false, true}}},
        {Placement::Notch,
         Scene::notchDisplay,
         true,
         {"Always in the notch · on Macs without one at the top center",
          "rectangle.topthird.inset.filled",
          {}}},
        {Placement::Notch, Scene::notchDisplay, false, {hidden, "rectangle.topthird.inset.filled", {}}},
        {Placement::MenuBar,
         Scene::plainDisplay,
         true,
         {"Always in Kestrova’s menu bar icon", "menubar.rectangle", {}}},
        {Placement::MenuBar, Scene::plainDisplay, false, {hidden, "rectangle.topthird.inset.filled", {}}},
    };
    for (const auto& row : rows) {
        auto caption = IslandPreview::caption(placed(row.placement, row.visible), row.scene);
        EXPECT_EQ(caption, row.caption)
            << std::string(rawValue(row.placement)) << " " << sceneName(row.scene) << " " << row.visible
            << ": " << caption.text << " / " << caption.symbol;
        // A caption's symbol is just a name, so this makes sure that the drawing code has a glyph
        // under it.
        EXPECT_TRUE(UI::Look::Symbols::glyph(caption.symbol)) << caption.symbol;
    }
}

TEST_F(IslandPreviewTest, SceneAndModeAtChosenWallTimes) {
    Fields quiet = placed(Placement::Auto);
    // Clearing showKeys blanks the keys and nothing else: ticks 0 and 3 keep the scene and mode
    // they have in the rows with keys.
    quiet.showKeys = false;
    struct Row {
        std::string name;
        Fields fields;
        long long tick;
        IslandPreview::Moment moment;
    };
    // The mode goes by the tick modulo five and the scene by the tick divided by four, both
    // rounded downwards. Tick 8 gives mode 3, CLICK, and scene step 2, the notch again. Tick -9
    // gives mode 1, VISUAL, and scene step -3, which is odd and so the plain display. The % of C++
    // would give -4 for -9 by five, an index outside the list.
    const Row rows[] = {
        {"auto first tick", placed(Placement::Auto), 0, {Scene::notchDisplay, "NORMAL", "d2w"}},
        {"auto second tick", placed(Placement::Auto), 1, {Scene::notchDisplay, "VISUAL", "3j"}},
        {"auto fourth tick", placed(Placement::Auto), 3, {Scene::notchDisplay, "CLICK", "sa"}},
        {"auto after 5.2 s", placed(Placement::Auto), 4, {Scene::plainDisplay, "SCROLL", ""}},
        {"auto after 10.4 s", placed(Placement::Auto), 8, {Scene::notchDisplay, "CLICK", "sa"}},
        {"notch stays", placed(Placement::Notch), 4, {Scene::notchDisplay, "SCROLL", ""}},
        {"menu bar stays", placed(Placement::MenuBar), 1, {Scene::plainDisplay, "VISUAL", "3j"}},
        {"menu bar later", placed(Placement::MenuBar), 8, {Scene::plainDisplay, "CLICK", "sa"}},
        {"keys blank without showKeys", quiet, 0, {Scene::notchDisplay, "NORMAL", ""}},
        {"keys blank later", quiet, 3, {Scene::notchDisplay, "CLICK", ""}},
        // Before 2001: the tick is negative, and still picks a scene and a mode of the lists.
        {"just before 2001", placed(Placement::Auto), -1, {Scene::plainDisplay, "SCROLL", ""}},
        {"five ticks before", placed(Placement::Auto), -5, {Scene::notchDisplay, "NORMAL", "d2w"}},
        {"nine ticks before", placed(Placement::Auto), -9, {Scene::plainDisplay, "VISUAL", "3j"}},
    };
    for (const auto& row : rows) {
        // The tick is checked apart from the moment, so a failure tells whether the counting or
        // the choice from the lists went wrong.
        EXPECT_EQ(IslandPreview::tick(midTick(row.tick)), row.tick) << row.name;
        auto moment = IslandPreview::moment(row.fields, midTick(row.tick));
        EXPECT_EQ(moment, row.moment)
            << row.name << ": " << sceneName(moment.scene) << " " << moment.mode << " " << moment.keys;
    }
    // Whole ticks begin on the 1.3 s boundaries, also below zero.
    EXPECT_EQ(IslandPreview::tick(kReference), 0);
    // Division that rounds towards zero would put this instant in tick 0 as well and make that
    // tick twice as long. Rounding down gives -1 for the whole 1300 ms before the reference, its
    // first instant included, and -2 one millisecond earlier.
    EXPECT_EQ(IslandPreview::tick(kReference - 1ms), -1);
    EXPECT_EQ(IslandPreview::tick(kReference + 1299ms), 0);
    EXPECT_EQ(IslandPreview::tick(kReference - 1300ms), -1);
    EXPECT_EQ(IslandPreview::tick(kReference - 1301ms), -2);
}

// The shown preview follows the simulated wall clock on its own timer: under auto the scene turns
// every four ticks (5.2 s), and a clock in 1999 plays the same cycle.
TEST_F(IslandPreviewTest, TheShownPreviewPlaysTheCycleFromTheWallClock) {
    struct Start {
        std::string name;
        Platform::WallClock::time_point at;
    };
    // 30,000,000 ticks before 2001 is October 1999.
    const Start starts[] = {{"2001", midTick(0)}, {"1999", midTick(-30'000'000)}};
    // Both starts lie at the same place in the cycle: 30,000,000 divides by the five modes and by
    // the eight ticks of both scenes. Each run therefore begins with the first of four ticks on
    // the notch display, which the index % 4 check below relies on.
    for (const auto& start : starts) {
        // Set before the preview is made, since its first scene and mode come from the clock.
        sim.setWallClock(start.at);
        IslandPreview preview(placed(Placement::Auto));
        preview.resize(640, 130);
        preview.show();
        std::vector<Scene> seen;
        std::set<std::string> modes;
        for (int step = 0; step < 16; ++step) {
            // Worked out from the clock at each step, so a preview that merely counted its own
            // timer's firings from zero would not pass by luck in 1999.
            auto expected = IslandPreview::moment(preview.fields(), Platform::WallClock::now());
            EXPECT_EQ(preview.shown(), expected) << start.name << " step " << step;
            seen.push_back(preview.shown().scene);
            modes.insert(preview.shown().mode);
            // The extra millisecond carries the run past the moment the timer is due. Over the 15
            // steps before the last check it adds 15 ms to a start 650 ms into a tick, far from
            // the next boundary.
            sim.runFor(IslandPreview::kTick + Platform::milliseconds(1));
        }
        // Sixteen ticks go round the five modes three times, so each of them must have turned up.
        EXPECT_EQ(modes.size(), 5u) << start.name;
        // The scene holds for four ticks, then turns.
        for (size_t index = 1; index < seen.size(); ++index)
            EXPECT_EQ(seen[index] != seen[index - 1], index % 4 == 0) << start.name << " step " << index;
    }
}

TEST_F(IslandPreviewTest, IslandMeasuresByScaleStyleAndNotch) {
    struct Row {
        double scale;
        bool compact, notch;
        IslandPreview::IslandMeasures measures;
    };
    // The wing is 104 times the scale, or 52 times when compact, and the radius 12 times. The
    // height is 30 times the scale but at least 26: 0.85 would give 25.5 and is raised, while 1.3
    // gives 39. The gap is 92 with a notch and 12 without, and does not scale.
    const Row rows[] = {
        {0.85, false, true, {104 * 0.85, 92, 26, 12 * 0.85}}, // the least height
        {1.0, false, true, {104, 92, 30, 12}},
        {1.3, false, false, {104 * 1.3, 12, 39, 12 * 1.3}},
        {1.3, true, true, {52 * 1.3, 92, 39, 12 * 1.3}},
        {0.85, true, false, {52 * 0.85, 12, 26, 12 * 0.85}},
    };
    for (auto row : rows) {
        Fields fields;
        fields.scale = row.scale;
        fields.compact = row.compact;
        auto measures = IslandPreview::islandMeasures(fields, row.notch);
        // Products such as 104 * 0.85 have no exact binary value, so the comparison allows the
        // last few bits to differ.
        EXPECT_DOUBLE_EQ(measures.wing, row.measures.wing) << row.scale << row.compact;
        EXPECT_DOUBLE_EQ(measures.gap, row.measures.gap) << row.notch;
        EXPECT_DOUBLE_EQ(measures.height, row.measures.height) << row.scale;
        EXPECT_DOUBLE_EQ(measures.radius, row.measures.radius) << row.scale;
    }
}

// The stills as the renderer takes them, checked where a wrong rule would show: the island below
// the menu bar's middle, the pill lit only with a mode in the menu bar.
TEST_F(IslandPreviewTest, StillsShowTheIslandOrTheMenuBarGlyph) {
    constexpr double width = 640;
    Fields compact = placed(Placement::Auto);
    compact.compact = true;
    // The smallest and largest scale used here, so that the island check below also covers the
    // raised height of 26 and the full 39.
    Fields small = placed(Placement::Notch), large = placed(Placement::Notch);
    small.scale = 0.85;
    large.scale = 1.3;
    struct Still {
        std::string name;
        Fields fields;
        Scene scene;
        std::string mode, keys;
        bool island, litPill;
    };
    const Still stills[] = {
        {"auto-notch-NORMAL", placed(Placement::Auto), Scene::notchDisplay, "NORMAL", "d2w", true, false},
        {"auto-plain-VISUAL", placed(Placement::Auto), Scene::plainDisplay, "VISUAL", "3j", false, true},
        {"notch-notch-CLICK", placed(Placement::Notch), Scene::notchDisplay, "CLICK", "sa", true, false},
        {"menuBar-plain-INSERT", placed(Placement::MenuBar), Scene::plainDisplay, "INSERT", "", false, true},
        {"menuBar-plain-NORMAL", placed(Placement::MenuBar), Scene::plainDisplay, "NORMAL", "d2w", false,
         true},
        {"hidden-plain-NORMAL", placed(Placement::Auto, false), Scene::plainDisplay, "NORMAL", "d2w", false,
         false},
        {"hidden-notch-NORMAL", placed(Placement::Auto, false), Scene::notchDisplay, "NORMAL", "d2w", false,
         false},
        {"compact-notch-SCROLL", compact, Scene::notchDisplay, "SCROLL", "", true, false},
        {"0.85-notch-NORMAL", small, Scene::notchDisplay, "NORMAL", "d2w", true, false},
        {"1.3-notch-VISUAL", large, Scene::notchDisplay, "VISUAL", "3j", true, false},
    };
    for (const auto& still : stills) {
        auto image = IslandPreview::still(still.fields, still.scene, still.mode, still.keys, width);
        // The still is drawn at 2×, so 640 × 130 points come out as 1280 × 260 pixels. The points
        // looked up below are doubled for the same reason.
        ASSERT_EQ(image.size(), QSize(int(width * 2), 260)) << still.name;
        keep(image, "island-preview-" + still.name);
        auto measures = IslandPreview::islandMeasures(still.fields, still.scene == Scene::notchDisplay);
        // Just left of the notch's gap, low in the island: black where the island hangs.
        QPoint inIsland(int((width / 2 - measures.gap / 2 - 3) * 2), int((measures.height - 3) * 2));
        // At scale 1 with a notch the point is 320 - 46 - 3 = 271 across and 30 - 3 = 27 down,
        // which is pixel (542, 54). Black must match exactly, so a dark background does not pass
        // for the island.
        EXPECT_EQ(image.pixelColor(inIsland) == QColor(Qt::black), still.island) << still.name;
        // The pill sits left of the Wi-Fi symbol; a lit pill is lighter than the strip around it.
        auto strip = image.copy(QRect(int(width * 2 * 0.7), 4, int(width * 2 * 0.3) - 28, 44));
        // The strip is about the right 30 % of the menu bar without its last 28 pixels. Only
        // opaque pixels count towards the lightest, because the grey value takes no notice of
        // alpha.
        int lightest = 0;
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x)
                if (qAlpha(strip.pixel(x, y)) == 255) lightest = std::max(lightest, qGray(strip.pixel(x, y)));
        // The glyph's colour shows in the menu bar only when the mode is shown there.
        auto kind = UI::Look::color(HUDKind::of(still.mode).color);
        // One pixel close to the mode's colour is enough, and the loops stop at it. The tolerance
        // of 10 is wider than elsewhere and lets a slightly blended pixel count.
        bool coloured = false;
        for (int y = 0; y < strip.height() && !coloured; ++y)
            for (int x = 0; x < strip.width() && !coloured; ++x)
                coloured = near(strip.pixelColor(x, y), kind, 10);
        EXPECT_EQ(coloured, still.litPill) << still.name;
        // Holds for the hidden stills too. Without it a strip cut from the wrong place, or an
        // empty one, would pass as having no colour.
        EXPECT_GT(lightest, 200) << still.name << ": the menu bar's white ink";
    }
}

// A change of mode or scene comes in as a cross-fade on the ticker, which stops once it is in;
// the preview owns one timer of its own and nothing else stays behind it.
TEST_F(IslandPreviewTest, ChangesCrossFadeAndThePreviewOwnsOneTimer) {
    sim.setWallClock(midTick(3)); // the next tick turns the scene and the mode
    // Timers that were alive before the preview are in this count, so the checks below measure
    // what the preview adds to it.
    long baseline = Platform::Timer::live();
    {
        // Lives in a block of its own, so that it is destroyed before the last count of timers.
        IslandPreview preview(placed(Placement::Auto));
        preview.resize(640, 130);
        preview.show();
        sim.runFor(Platform::milliseconds(1));
        EXPECT_EQ(Platform::Timer::live(), baseline + 1);
        // Taken before the first change, as the picture that the fade starts from.
        auto before = UI::Render::widget(preview);
        EXPECT_EQ(preview.shown().scene, Scene::notchDisplay);

        // With the millisecond already run this makes kTick + 100 ms since the preview was shown:
        // the timer has fired once and the fade is under way. The clock has passed from tick 3 to
        // tick 4, so scene and mode turn together. shown() already gives the new moment while the
        // picture is still blending.
        sim.runFor(IslandPreview::kTick - Platform::milliseconds(1) + Platform::milliseconds(100));
        EXPECT_EQ(preview.shown(), (IslandPreview::Moment{Scene::plainDisplay, "SCROLL", ""}));
        EXPECT_TRUE(preview.animating());
        EXPECT_EQ(Platform::Timer::live(), baseline + 2) << "the ticker runs while the change comes in";
        auto during = UI::Render::widget(preview);
        keep(during, "island-preview-auto-crossfade");
        // Long enough for the fade to end, yet still short of the timer's second firing: 2.4 s
        // have passed since the preview was shown, and two ticks take 2.6 s. The settled picture
        // is therefore still SCROLL.
        sim.runFor(Platform::seconds(1));
        EXPECT_FALSE(preview.animating());
        EXPECT_EQ(Platform::Timer::live(), baseline + 1);
        auto after = UI::Render::widget(preview);
        // The picture in between must differ from both ends. A change that jumped at once, or had
        // not begun, would match one of them.
        EXPECT_NE(during, before);
        EXPECT_NE(during, after);
        // The settled widget and the still must agree but for one pixel in 200, which is 1664 of
        // the 1280 × 260. This keeps the two ways of drawing the preview in step.
        EXPECT_LT(differingPixels(
                      after, IslandPreview::still(preview.fields(), Scene::plainDisplay, "SCROLL", "", 640)),
                  after.width() * after.height() / 200);

        // New settings show at once, without a fade and without another timer.
        preview.setFields(placed(Placement::Notch));
        EXPECT_FALSE(preview.animating());
        EXPECT_EQ(preview.shown().scene, Scene::notchDisplay);
        // A short run before counting, so that a ticker started by the new settings would be seen.
        sim.runFor(Platform::milliseconds(20));
        EXPECT_EQ(Platform::Timer::live(), baseline + 1);

        auto* accessible = QAccessible::queryAccessibleInterface(&preview);
        ASSERT_TRUE(accessible);
        // The preview is a picture that changes by itself, so assistive technology is told that it
        // is invisible and finds no children in it.
        EXPECT_TRUE(accessible->state().invisible);
        EXPECT_EQ(accessible->childCount(), 0);
    }
    // Destroying the preview gives back its timer; one left running would fire for a widget that
    // is gone.
    EXPECT_EQ(Platform::Timer::live(), baseline);
}

// The glyph --------------------------------------------------------------------------------------

struct MenuBarGlyphTest : DrawingScenario {
    // The glyph in a frame of `width` × 51.2 (a scale of 0.1), at 2×.
    static QImage drawn(std::optional<std::string> mode, double width = 57.2) {
        // 57.2 × 51.2 points at 2× make 114 × 102 whole pixels. The pixel ratio lets the painter
        // work in points, and the transparent fill is needed because a new QImage holds undefined
        // pixels, which would upset the alpha checks.
        QImage image(int(width * 2), int(51.2 * 2), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        MenuBarGlyph::paint(painter, QRectF(0, 0, width, 51.2), mode);
        return image;
    }
    // The pixel of a design point at a scale of 0.1, drawn at 2×.
    static QPoint at(double x, double y) { return {int((x - 212) * 0.2), int((y - 256) * 0.2)}; }
};

TEST_F(MenuBarGlyphTest, BarWidthAndColourByMode) {
    struct Row {
        std::optional<std::string> mode;
        std::string name;
        QColor bar;
        int alpha;
        bool wide;
    };
    // INSERT has the narrow bar, and the other rows, the one without a mode included, have the
    // wide one. Without a mode the bar is white and slightly see-through: 0.92 × 255 is about 235.
    const Row rows[] = {
        {"INSERT", "INSERT", UI::Look::color(SystemColors::green), 255, false},
        {"NORMAL", "NORMAL", UI::Look::color(SystemColors::blue), 255, true},
        {"CLICK", "CLICK", UI::Look::color(SystemColors::orange), 255, true},
        {std::nullopt, "none", Qt::white, 235, true}, // white at 92 %
    };
    for (const auto& row : rows) {
        // Widths are in design units. At a scale of 0.1 and 2× the wide bar covers about 25 pixels
        // and the narrow one about 10, so the two can be told apart in the picture.
        EXPECT_EQ(MenuBarGlyph::barWidth(row.mode), row.wide ? 124 : 52) << row.name;
        auto image = drawn(row.mode);
        keep(image, "menubar-glyph-" + row.name);
        // Design point (666, 512) becomes pixel (90, 51): 454 × 0.2 is 90.8 and 256 × 0.2 is 51.2,
        // both cut to whole numbers. Narrow and wide bars both cover it, so it serves for the
        // colour of each row.
        auto caret = image.pixelColor(at(666, 512));
        // Alpha has its own check because near() leaves it out; white at 92 % would otherwise pass
        // as full white.
        EXPECT_NEAR(caret.alpha(), row.alpha, 2) << row.name;
        EXPECT_TRUE(near(caret, row.bar)) << row.name << ": " << caret.name(QColor::HexArgb).toStdString();
        // Pixel (104, 51) lies within the wide bar but beyond the narrow one, so this checks that
        // the drawing follows barWidth().
        EXPECT_EQ(image.pixelColor(at(735, 512)).alpha() > 200, row.wide) << row.name;
        // The chevron, white, at the bottom of its V.
        auto vee = image.pixelColor(at(418, 660));
        // The chevron keeps its white in each row, so the mode's colour must not spill over from
        // the bar.
        EXPECT_GT(vee.alpha(), 200) << row.name;
        EXPECT_GT(vee.lightness(), 240) << row.name;
    }
}

// The frame is 200 wide but no taller, so the height keeps the scale at 51.2 / 512 = 0.1. A glyph
// that was stretched or centred would reach further right than in the narrow frame.
TEST_F(MenuBarGlyphTest, AWiderFrameKeepsTheGlyphAtItsTopLeft) {
    for (auto mode : {std::optional<std::string>("NORMAL"), std::optional<std::string>()}) {
        auto image = drawn(mode, 200);
        // Starts at -1, so a picture with nothing drawn fails the first check below.
        int rightmost = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) rightmost = std::max(rightmost, x);
        EXPECT_GT(rightmost, 100) << "the bar reaches the design box's right edge";
        // The design box ends at 57.2 points, or 114.4 pixels; rounding up to 115 leaves room for
        // a partly covered last column.
        EXPECT_LE(rightmost, int(std::ceil(57.2 * 2))) << "nothing right of 572 · s";
        // The same lookup as in the narrow frame finds the bar, which shows that the glyph has not
        // moved from the top left.
        EXPECT_GT(image.pixelColor(at(666, 512)).alpha(), 200);
    }
}

} // namespace
} // namespace Kestrova::Testing
