/*
 * Tests the view without the island that normally feeds it: each test writes to the model, lets
 * virtual time pass and then reads the view's shape, radius or rendered pixels. The outline
 * function is tested apart from the view, by asking which points its path contains. Pixel areas
 * are worked out from a 400-point shape centred in a 760-point view, so its left edge is at 180.
 */
#include "UITestSupport.hpp"

#include "Kestrova/Indicator/IslandModel.hpp"
#include "Kestrova/UI/IslandView.hpp"

using namespace Kestrova;
using namespace Kestrova::Testing;
using Platform::seconds;

namespace {

struct IslandViewTest : DrawingScenario {
    // Must be declared before the view, which is constructed from it.
    std::shared_ptr<IslandModel> model = std::make_shared<IslandModel>();
    UI::IslandView view{model};

    // The same size as the panel the island opens on the desktop.
    IslandViewTest() { view.resize(760, 120); }

    // An open island of the notch's size plus wings, as the controller would leave it.
    void open(double width = 400, double height = 32) {
        auto& m = *model;
        m.notchWidth = 185;
        m.notchHeight = 32;
        m.hasNotch = true;
        // The wings share what the notch leaves: (400 - 185) / 2 = 107.5 points each.
        m.wing = (width - 185) / 2;
        m.width = width;
        m.height = height;
        m.visible = true;
        m.expanded = true;
        // Lets the opening animation finish, so later changes start from a shape at rest.
        sim.runFor(seconds(1));
    }
    QImage render() { return UI::Render::widget(view); }
    // Opaque white-ish pixels inside a rectangle of the view, in points.
    int brightIn(const QImage& image, QRectF area) {
        // The picture has two pixels per point, hence the doubled bounds. The lightness limit
        // leaves out the black shape and the alpha limit the clear area around it.
        int count = 0;
        for (int y = int(area.top() * 2); y < int(area.bottom() * 2); ++y)
            for (int x = int(area.left() * 2); x < int(area.right() * 2); ++x)
                if (image.pixelColor(x, y).lightness() > 150 && image.pixelColor(x, y).alpha() > 200) ++count;
        return count;
    }
};

} // namespace

TEST(IslandShape, SquareTopAndLimitedLowerCorners) {
    struct ShapeCase {
        QRectF rect;
        double radius;
        double drawn; // the radius the corners get
    };
    const ShapeCase cases[] = {
        {{0, 0, 200, 40}, 12, 12},
        {{0, 0, 200, 40}, 30, 20}, // half the height
        {{0, 0, 16, 80}, 24, 8},   // half the width
        {{0, 0, 200, 40}, 0, 0},
    };
    for (const auto& test : cases) {
        auto path = UI::islandShape(test.rect, test.radius);
        double w = test.rect.width(), h = test.rect.height();
        EXPECT_TRUE(path.contains(QPointF(0.5, 0.5))); // square top corners
        EXPECT_TRUE(path.contains(QPointF(w - 0.5, 0.5)));
        // Without an arc, the points used below would fall exactly on the corner, so a point just
        // inside it is checked instead.
        if (test.drawn == 0) {
            EXPECT_TRUE(path.contains(QPointF(0.5, h - 0.5)));
            continue;
        }
        // Just outside the drawn arc near each lower corner, and where the requested, larger
        // arc would have cut but the drawn one does not.
        double r = test.drawn, asked = test.radius;
        // The arc's centre lies r in from both edges, so this point is 0.8 * r away on each axis,
        // about 1.13 * r in all, and outside the corner.
        EXPECT_FALSE(path.contains(QPointF(0.2 * r, h - 0.2 * r))) << test.radius;
        EXPECT_FALSE(path.contains(QPointF(w - 0.2 * r, h - 0.2 * r))) << test.radius;
        EXPECT_TRUE(path.contains(QPointF(r, h - 0.5))) << test.radius;
        if (asked > r) {
            // Asked for 30 but given 20, the point (6, 34) is 14 from the centre on each axis,
            // about 19.8 in all, and so just inside. An arc of 30 would have cut it off.
            EXPECT_TRUE(path.contains(QPointF(0.2 * asked, h - 0.2 * asked))) << test.radius;
        }
    }
}

TEST_F(IslandViewTest, ShapeSpringsToTheModelsSizeAndTheRadiusFollowsTheHeight) {
    open(400, 40);
    EXPECT_EQ(view.shapeRect(), QRectF(180, 0, 400, 40));
    EXPECT_DOUBLE_EQ(view.bottomRadius(), 20);
    model->height = 80;
    sim.runFor(seconds(0.05));
    EXPECT_GT(view.shapeRect().height(), 40);
    EXPECT_LT(view.shapeRect().height(), 80); // on its way, in virtual time
    EXPECT_TRUE(view.animating());
    sim.runFor(seconds(1.5));
    EXPECT_FALSE(view.animating());
    EXPECT_DOUBLE_EQ(view.bottomRadius(), 24);
    // The height stays at 80, so the drop from 24 to 12 comes from this flag alone.
    model->expanded = false;
    sim.runFor(seconds(1.5));
    EXPECT_DOUBLE_EQ(view.bottomRadius(), 12);
}

TEST_F(IslandViewTest, OpacityFollowsVisibleUnlessTheDisplayHasANotch) {
    open();
    model->visible = false;
    sim.runFor(seconds(0.5));
    // Pixel 760 is the middle of a picture 1520 pixels wide, and row 2 is one point below the top,
    // well within the shape.
    EXPECT_GT(qAlpha(render().pixel(760, 2)), 200); // a notch stays black
    // The model has been invisible all along; losing the notch is what lets the fade start. It is
    // partly done after 0.05 s and over by 0.15 s.
    model->hasNotch = false;
    sim.runFor(seconds(0.05));
    auto fading = qAlpha(render().pixel(760, 2));
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 255);
    sim.runFor(seconds(0.1));
    EXPECT_EQ(qAlpha(render().pixel(760, 2)), 0);
}

TEST_F(IslandViewTest, RightWingShowsKeysElseAStatusOnlyWithoutASecondRow) {
    open();
    // Starts at 472.5, where the left wing and the notch end.
    QRectF rightWing(180 + 107.5 + 185, 0, 107.5, 32);
    QRectF leftName(180 + 12 + 22 + 7, 0, 60, 32);
    EXPECT_GT(brightIn(render(), leftName), 0);
    model->status = "42";
    sim.runFor(seconds(0.3));
    int status = brightIn(render(), rightWing);
    EXPECT_GT(status, 0);
    // The status is still set, but a hint opens a second row and that alone takes it out of the
    // wing; the model's height is not touched.
    model->hint = "Press esc";
    sim.runFor(seconds(0.3));
    EXPECT_EQ(brightIn(render(), rightWing), 0);
    model->compact = true;
    sim.runFor(seconds(0.3));
    EXPECT_EQ(brightIn(render(), leftName), 0); // only the badge
}

TEST_F(IslandViewTest, TheSearchLineLeadsWithTheGlassInClickModeOnlyAndOwnsTheCount) {
    // The extra 34 points make the second row, which starts at y = 32 under the notch.
    open(400, 32 + 34);
    QRectF glass(180 + 16, 32 + 8, 12, 18);
    QRectF capsule(180 + 400 - 16 - 30, 32 + 6, 30, 22);
    model->matchCount = 7;
    sim.runFor(seconds(0.3));
    EXPECT_EQ(brightIn(render(), capsule), 0); // no search line, no count
    model->mode = "CLICK";
    // An empty text is enough to open the search line, and with it the count that was held back
    // until now.
    model->text = "";
    sim.runFor(seconds(0.3));
    auto click = render();
    EXPECT_GT(brightIn(click, capsule), 0);
    EXPECT_GT(brightIn(click, glass), 0);
    model->mode = "SCROLL";
    sim.runFor(seconds(0.3));
    EXPECT_EQ(brightIn(render(), glass), 0);
}
