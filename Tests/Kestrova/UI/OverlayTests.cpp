// The overlay as drawn: one panel per screen, badges only where they land, the typed prefix
// dimmed, capitals, area marks and their glow; and the whole road from the Click shortcut to the
// badges on screen. Renders go to $KS_RENDER_DIR as overlay-<case>.png.

#include "UITestSupport.hpp"

#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Click/ClickMode.hpp"
#include "Kestrova/Scroll/ScrollMode.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Indicator/Overlay.hpp"
#include "Kestrova/UI/IslandView.hpp"
#include "Kestrova/UI/OverlayView.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/ClickFixtures.hpp"
#include "Platform/Sim/ScrollFixtures.hpp"

using namespace Kestrova;
using namespace Kestrova::Testing;
using Platform::milliseconds;
using Platform::seconds;

namespace {

// Shows marks on a simulated desktop of two screens and judges the drawing by counting pixels in
// small areas rather than by comparing whole images. The first tests hand marks to an overlay of
// their own; the last two start the engine and go from a typed shortcut to the action performed in
// the application. Views come one per screen, the plain screen first and the notch screen second,
// and areas are given in points of a view at two pixels per point. The simulation has to run after
// each change before the views are read.
constexpr QRgb kYellow = 0xFFFFDB33;

struct OverlayTest : DrawingScenario {
    std::shared_ptr<Overlay> overlay = Overlay::make();

    std::vector<QImage> renders(const std::string& name) {
        std::vector<QImage> images;
        auto views = UI::overlayViews(*overlay);
        for (size_t index = 0; index < views.size(); ++index) {
            images.push_back(UI::Render::widget(*views[index]));
            // The index is added only when there is more than one view: "two-screens" is kept as
            // overlay-two-screens-0 and overlay-two-screens-1.
            keep(images.back(), "overlay-" + name + (views.size() > 1 ? "-" + std::to_string(index) : ""));
        }
        return images;
    }
    // Pixels close to a colour inside an area given in points of the view.
    static int near(const QImage& image, QRectF area, QColor colour, int tolerance = 40) {
        int count = 0;
        // Points are doubled into pixels and cut to the image, so an area may reach over the edge.
        // A top of 498 and a height of 14 cover the pixel rows 996 to 1023.
        for (int y = std::max(0, int(area.top() * 2)); y < std::min(image.height(), int(area.bottom() * 2)); ++y)
            for (int x = std::max(0, int(area.left() * 2)); x < std::min(image.width(), int(area.right() * 2)); ++x) {
                auto pixel = image.pixelColor(x, y);
                // Each channel must be within the tolerance on its own. For the badge yellow at 40
                // that means red above 215, green from 180 to 258 and blue from 12 to 90; the
                // alpha limit leaves out faint edges.
                if (std::abs(pixel.red() - colour.red()) < tolerance && std::abs(pixel.green() - colour.green()) < tolerance &&
                    std::abs(pixel.blue() - colour.blue()) < tolerance && pixel.alpha() > 100)
                    ++count;
            }
        return count;
    }
    static int opaque(const QImage& image, QRectF area) {
        int count = 0;
        // Not cut to the image as in near, so the area must lie inside it. An alpha above 20 of
        // 255 counts, which catches even a faint glow.
        for (int y = int(area.top() * 2); y < int(area.bottom() * 2); ++y)
            for (int x = int(area.left() * 2); x < int(area.right() * 2); ++x)
                if (qAlpha(image.pixel(x, y)) > 20) ++count;
        return count;
    }
};

} // namespace

TEST_F(OverlayTest, EmptyShowBuildsPanelsPerScreenAndHideDropsThem) {
    overlay->show({});
    sim.runFor(milliseconds(10));
    auto shown = overlay->shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].visible && shown[1].visible);
    auto numbers = overlay->windowNumbers();
    ASSERT_EQ(numbers.size(), 2u);
    for (auto& window : sim.desktop.ownWindows())
        if (window.window == numbers[0]) {
            ASSERT_TRUE(window.panelStyle);
            EXPECT_EQ(window.panelStyle->level, 1000);
            // The panel covers the whole screen, so clicks have to go through it to the windows
            // beneath.
            EXPECT_EQ(window.panelStyle->mouse, Platform::MouseEvents::PassThrough);
            EXPECT_EQ(window.frame, kPlainScreen.frame);
        }
    overlay->hide();
    sim.runFor(milliseconds(10));
    EXPECT_TRUE(overlay->windowNumbers().empty());
}

TEST_F(OverlayTest, ABadgeIsDrawnOnlyOnItsScreenWithTheTypedPrefixDimmedInCapitals) {
    // The last number of a badge is how many characters are typed: one of "sd", and five of "a",
    // more than it has. The left edge of the notch screen is at x 1440, and a badge is drawn 2
    // points up and left of its element, so 1700 becomes 1700 - 1440 - 2 = 258.
    overlay->show({OverlayMarks::Badge{{{1700, 300}, {80, 24}}, "sd", 1},
                   OverlayMarks::Outline{{{200, 200}, {100, 40}}},
                   OverlayMarks::Badge{{{400, 500}, {80, 24}}, "a", 5}});
    sim.runFor(milliseconds(10));
    auto images = renders("two-screens");
    ASSERT_EQ(images.size(), 2u);
    // Plain screen: badge at (398, 498) top-left in its view; the notch screen's at (258, 298).
    QRectF plainBadge(398, 498, 20, 14), notchBadge(258, 298, 26, 14);
    EXPECT_GT(near(images[0], plainBadge, QColor(kYellow)), 50);
    // Near the right edge of the plain screen: the other screen's badge must not be pulled in
    // here.
    EXPECT_EQ(opaque(images[0], QRectF(1300, 290, 100, 30)), 0);
    EXPECT_GT(near(images[1], notchBadge, QColor(kYellow)), 50);
    EXPECT_EQ(near(images[1], plainBadge, QColor(kYellow)), 0);
    // The outline lies inside the element on the plain screen only.
    EXPECT_GT(near(images[0], QRectF(200, 200, 3, 40), QColor(0, 122, 255)), 20);
    // A small square just outside the element's corner at (200, 200), where a line centred on the
    // edge or drawn around it could show.
    EXPECT_EQ(near(images[0], QRectF(196, 196, 3, 3), QColor(0, 122, 255)), 0);
    // A badge with more typed than it has characters is all dim: no full-black text.
    EXPECT_EQ(near(images[0], QRectF(401, 500, 10, 10), QColor(0, 0, 0), 20), 0);
    // With one of two characters typed, the second letter is still in full black.
    EXPECT_GT(near(images[1], QRectF(261, 300, 20, 10), QColor(0, 0, 0), 20), 0);
}

TEST_F(OverlayTest, AreaMarksGlowOnlyWhenActiveAndPulsingAndInactiveBadgesFadeToSeventyPercent) {
    Color tint{0.2, 0.7, 0.8, 1};
    // The two flags are active and pulsing, so the three outlines are active with a pulse, active
    // without one, and inactive.
    overlay->show({OverlayMarks::AreaOutline{{{100, 100}, {300, 200}}, true, true, tint},
                   OverlayMarks::AreaOutline{{{500, 100}, {300, 200}}, true, false, tint},
                   OverlayMarks::AreaOutline{{{900, 100}, {300, 200}}, false, false, tint},
                   OverlayMarks::AreaBadge{{{100, 400}, {300, 200}}, 1, true},
                   OverlayMarks::AreaBadge{{{500, 400}, {300, 200}}, 2, false}});
    sim.runFor(milliseconds(10));
    auto image = renders("areas").at(0);
    // Glow: tinted pixels well outside the pulsing outline's line, none beside the steady one.
    EXPECT_GT(opaque(image, QRectF(96, 150, 3, 60)), 0);
    EXPECT_EQ(opaque(image, QRectF(496, 150, 3, 60)), 0);
    EXPECT_EQ(opaque(image, QRectF(896, 150, 3, 60)), 0);
    EXPECT_GT(opaque(image, QRectF(902, 150, 2, 60)), 0); // the faint white line
    // Inactive area badge: fill at 70 % of the style's opacity.
    auto active = image.pixelColor(2 * 114, 2 * 414), inactive = image.pixelColor(2 * 514, 2 * 414);
    // Both samples lie 14 points in from their area's corner, and dividing them cancels the
    // style's own opacity: 0.9 and 0.63 give 0.7, whatever the style.
    EXPECT_NEAR(inactive.alphaF() / active.alphaF(), 0.7, 0.05);
}

TEST_F(OverlayTest, TheClickShortcutPutsBadgesOnScreenAndALabelClicks) {
    auto app = Platform::Sim::Fixtures::buttonWindow(sim.desktop, 20, 5);
    Layout::rebuild();
    Prefs::shared().set(Settings::clickMenuBar, false);
    Engine::shared().start();
    sim.runFor(milliseconds(1));
    sim.keyboard.chord({Platform::Sim::ModifierKey::LeftCommand, Platform::Sim::ModifierKey::LeftShift},
                       Platform::KeyCode::space);
    sim.runFor(seconds(1));
    // The overlay outlives the click, so this reference still serves after the badges are gone.
    // The views do not, and are asked for anew at the end.
    auto& click = *Engine::shared().click().overlay();
    auto views = UI::overlayViews(click);
    ASSERT_EQ(views.size(), 2u);
    auto image = UI::Render::widget(*views[0]);
    keep(image, "overlay-click-mode");
    EXPECT_GT(near(image, QRectF(118, 138, 14, 14), QColor(kYellow)), 30); // "A" on Button 1
    EXPECT_EQ(Island::shared().state().mode, "CLICK");
    if (auto* islandView = UI::islandView(Island::shared())) keep(UI::Render::widget(*islandView), "overlay-click-island");

    sim.keyboard.type("s");
    sim.runFor(milliseconds(200));
    keep(UI::Render::widget(*views[0]), "overlay-click-typed-s");
    // The first letter narrows the badges in the same view and performs nothing yet.
    EXPECT_EQ(views[0]->items().size(), 7u);
    sim.keyboard.type("d");
    sim.runFor(milliseconds(200));
    // The second letter completes "sd" and presses the button at index 15. Comparing the whole
    // list also shows that nothing else was pressed.
    EXPECT_EQ(sim.desktop.performedActions(),
              (std::vector<std::pair<Platform::Element, std::string>>{{app.buttons[15], "AXPress"}}));
    EXPECT_TRUE(UI::overlayViews(click).empty());
}

TEST_F(OverlayTest, TheScrollShortcutOutlinesAndNumbersTheAreasAndTheChosenOneScrolls) {
    auto app = Platform::Sim::Fixtures::scrollWindow(sim.desktop, 3);
    Layout::rebuild();
    Engine::shared().start();
    sim.runFor(milliseconds(1));
    using Platform::Sim::ModifierKey;
    sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, Platform::KeyCode::j);
    sim.runFor(milliseconds(300));
    auto& scroll = *Engine::shared().scroll().overlay();
    auto views = UI::overlayViews(scroll);
    ASSERT_EQ(views.size(), 2u);
    auto image = UI::Render::widget(*views[0]);
    keep(image, "overlay-scroll-three-areas");
    EXPECT_EQ(views[0]->items().size(), 6u); // an outline and a number per area
    // Nothing is chosen yet: every outline is faint, each number drawn.
    EXPECT_GT(opaque(image, QRectF(107, 130, 6, 140)), 0);
    // The strip lies along the first area's left edge: ink is there, but none in the blue of a
    // chosen area.
    EXPECT_EQ(near(image, QRectF(107, 130, 6, 140), QColor(0, 122, 255)), 0);
    EXPECT_EQ(Island::shared().state().mode, "SCROLL");

    sim.keyboard.press(Platform::KeyCode::digit2);
    sim.runFor(milliseconds(300));
    auto chosen = UI::Render::widget(*views[0]);
    keep(chosen, "overlay-scroll-second-chosen");
    EXPECT_GT(near(chosen, QRectF(302, 130, 6, 140), QColor(0, 122, 255)), 100); // area 2's left edge
    sim.keyboard.down(Platform::KeyCode::j);
    // The key stays down for a simulated second, and the 300 ms after its release let the
    // scrolling come to rest before the offset is read.
    sim.runFor(seconds(1));
    sim.keyboard.up(Platform::KeyCode::j);
    sim.runFor(milliseconds(300));
    // Expects 1635 within 15, so from 1620 to 1650; the first area must not move at all.
    EXPECT_NEAR(sim.desktop.scrollOffset(app.areas[1]).y, 1575 + 60, 15);
    EXPECT_EQ(sim.desktop.scrollOffset(app.areas[0]).y, 0);
    // The digit and the held key steer the mode, and no key-down may reach the application as
    // well.
    for (auto& delivered : sim.desktop.delivered())
        EXPECT_NE(delivered.event.type(), Platform::EventType::KeyDown);
    sim.keyboard.press(Platform::KeyCode::escape);
    sim.runFor(milliseconds(100));
    EXPECT_TRUE(UI::overlayViews(scroll).empty());
}
