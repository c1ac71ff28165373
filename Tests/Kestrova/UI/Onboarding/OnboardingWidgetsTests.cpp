// The onboarding's shared views: which checklist row is current, the completion burst with its
// one haptic, the key caps of a shortcut, the demo window's fixed size and the window's grain.

#include "UITestSupport.hpp"

#include "Kestrova/Keys/ShortcutFormat.hpp"
#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/Onboarding/Grain.hpp"
#include "Kestrova/UI/Onboarding/OnboardingWidgets.hpp"
#include "Platform/Appearance.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using Platform::milliseconds;
using Item = UI::TaskList::Item;

// Shows the views in a simulated world and checks their state, their timing and their drawn
// pixels. Time moves when settle runs the simulated clock, so an animation can be read at a chosen
// moment, and what is checked before a settle has to hold at once. Pixel checks go through
// grounded, which lays the view's drawing over the onboarding's background colour. The appearance
// is set to dark before a test makes its views, and one test changes it to light.
struct OnboardingWidgetsTest : DrawingScenario {
    OnboardingWidgetsTest() { Platform::Appearance::change(Platform::Appearance::Mode::Dark); }
    void settle(Platform::Duration time = milliseconds(10)) { sim.runFor(time); }
    // The view on the onboarding's ground, as the window shows it.
    static QImage grounded(QWidget& view) {
        // The drawing's pixel ratio is copied before painting. Otherwise a drawing at ratio 2
        // would be painted at half its size into one corner of an image with ratio 1.
        QImage drawn = UI::Render::widget(view);
        QImage image(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(drawn.devicePixelRatio());
        image.fill(UI::Look::color(OnboardingController::background));
        QPainter painter(&image);
        painter.drawImage(0, 0, drawn);
        // Ends the painting before the image is handed on, so no painter is still active on it.
        painter.end();
        return image;
    }
    void look(QWidget& view, const std::string& name) { keep(grounded(view), name); }
    // Done and current come from the row's state, but the caps flag is asked of the row itself. A
    // row that has keys may still hide them: in "first done", a has a key and yields false because
    // it is not current.
    std::vector<std::tuple<bool, bool, bool>> rowsShown(UI::TaskList& list) {
        std::vector<std::tuple<bool, bool, bool>> shown; // done, current, key caps
        for (auto* row : list.rows())
            shown.emplace_back(row->state().done, row->state().current, row->showsKeys());
        return shown;
    }
};

TEST_F(OnboardingWidgetsTest, TheCurrentRowIsTheFirstNotDone) {
    using Shown = std::vector<std::tuple<bool, bool, bool>>;
    struct Row {
        const char* name;
        std::vector<Item> items;
        Shown shown;
    };
    // The last case fixes the rule for a gap: with a open and b done, a is current. The search is
    // for the first open row, not for the one after the last done row.
    const Row rows[] = {
        {"none done",
         {{"a", false, {"⎋"}}, {"b", false, {"h"}}},
         {{false, true, true}, {false, false, false}}},
        {"first done",
         {{"a", true, {"⎋"}}, {"b", false, {"h"}}},
         {{true, false, false}, {false, true, true}}},
        {"current without keys",
         {{"a", true, {}}, {"b", false, {}}},
         {{true, false, false}, {false, true, false}}},
        {"all done", {{"a", true, {"⎋"}}, {"b", true, {"h"}}}, {{true, false, false}, {true, false, false}}},
        {"done after one not done",
         {{"a", false, {}}, {"b", true, {"h"}}},
         {{false, true, false}, {true, false, false}}},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        UI::TaskList list(row.items);
        list.resize(360, 100);
        list.show();
        settle();
        EXPECT_EQ(rowsShown(list), row.shown);
        for (auto* shown : list.rows()) {
            EXPECT_EQ(shown->glow(), shown->state().current) << "only the current row pulses";
            // Rows still waiting have no fill at all. Done rows are left out of this check.
            if (!shown->state().current && !shown->state().done) {
                EXPECT_EQ(shown->fillOpacity(), 0);
            }
        }
    }
}

TEST_F(OnboardingWidgetsTest, TurningDoneBurstsOnceWithOneHaptic) {
    UI::TaskList list({{"Press Esc", false, {"⎋"}}, {"Move with h", false, {"h"}}});
    list.resize(360, 100);
    list.show();
    settle();
    // This pointer is used after every setItems below, so the test relies on the list updating its
    // rows in place instead of making new ones.
    auto* first = list.rows()[0];
    look(list, "taskrow-current");
    // No time passes between this call and the next three checks: arming and the haptic happen
    // inside setItems, while the burst itself waits for the clock to run.
    list.setItems({{"Press Esc", true, {"⎋"}}, {"Move with h", false, {"h"}}});
    EXPECT_TRUE(first->armed());
    EXPECT_FALSE(first->burst()) << "the burst starts on the next turn";
    EXPECT_EQ(sim.desktop.hapticsPlayed(), std::vector{Platform::HapticPattern::levelChange});
    settle(milliseconds(5));
    EXPECT_TRUE(first->burst());
    settle(milliseconds(200));
    look(list, "taskrow-burst");
    // With the 5 and 200 ms before it, this reaches 805 ms, just past the burst's 0.8 s.
    settle(milliseconds(600));
    EXPECT_FALSE(first->armed());
    EXPECT_FALSE(first->burst()) << "0.8 s later nothing of the burst is left";
    EXPECT_TRUE(list.rows()[1]->state().current);
    look(list, "taskrow-done");
    EXPECT_EQ(sim.desktop.hapticsPlayed().size(), 1u);

    // Going back and forth without a settle shows that the haptic belongs to each change from not
    // done to done, not to the row's first completion: the count goes from 1 to 2.
    list.setItems({{"Press Esc", false, {"⎋"}}, {"Move with h", false, {"h"}}});
    list.setItems({{"Press Esc", true, {"⎋"}}, {"Move with h", false, {"h"}}});
    EXPECT_EQ(sim.desktop.hapticsPlayed().size(), 2u);
    // Undone before the clock has moved, so the burst armed by the line above has not started yet.
    // The 900 ms that follow would reveal it if it still came.
    list.setItems({{"Press Esc", false, {"⎋"}}, {"Move with h", false, {"h"}}});
    EXPECT_FALSE(first->armed()) << "un-done clears the burst at once";
    EXPECT_FALSE(first->burst());
    settle(milliseconds(900));
    EXPECT_FALSE(first->armed());
    EXPECT_EQ(sim.desktop.hapticsPlayed().size(), 2u) << "un-doing plays nothing";

    list.setItems({{"Press Esc", true, {"⎋"}}, {"Move with h", true, {"h"}}});
    // Long enough for the bursts to end, so the picture shows both rows at rest.
    settle(milliseconds(900));
    look(list, "taskrow-all-done");
}

TEST_F(OnboardingWidgetsTest, TheCurrentRowBreathes) {
    UI::TaskRow row({false, "Open Click mode", true, {"⇧", "⌘", "Space"}});
    row.resize(360, 34);
    row.show();
    settle();
    // The three readings fall at about 10, 460 and 910 ms: near the start, halfway and near the
    // top of a rise that takes 0.9 s. The tolerance of 0.02 absorbs the 10 ms by which the
    // readings miss the exact ends.
    double low = row.fillOpacity();
    settle(milliseconds(450));
    double middle = row.fillOpacity();
    settle(milliseconds(450));
    double high = row.fillOpacity();
    EXPECT_NEAR(low, 0.1, 0.02);
    EXPECT_GT(middle, low);
    EXPECT_NEAR(high, 0.28, 0.02);
    EXPECT_NEAR(row.borderOpacity(), 0.9, 0.05);
    look(row, "taskrow-glow");
}

// How wide the caps' labels stand in a drawing: the columns of the region with a bright pixel.
int brightWidth(const QImage& image, QRect region) {
    // -1 means no bright column yet, and a region without any gives 0.
    int first = -1, last = -1;
    for (int x = region.left(); x <= region.right(); ++x)
        for (int y = region.top(); y <= region.bottom(); ++y)
            if (qGray(image.pixel(x, y)) > 180) {
                // Columns are visited from left to right, so first is set once and last moves on
                // with each hit. Dark gaps in between count too: bright columns 10, 11 and 20 give
                // 11. One bright pixel settles a column, hence the break.
                if (first < 0) first = x;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

TEST_F(OnboardingWidgetsTest, TheCurrentRowsCapsGrowWithTheGlow) {
    UI::TaskRow row({false, "Open Click mode", true, {"⇧", "⌘", "Space"}});
    row.resize(360, 34);
    row.show();
    settle();
    EXPECT_NEAR(row.keysScale(), 1, 0.005);
    QImage rest = grounded(row);
    // Together with the first 10 ms this is 900 ms, the top of the rise. The next 900 ms bring the
    // scale back to 1, so a whole cycle takes 1.8 s.
    settle(milliseconds(890));
    EXPECT_NEAR(row.keysScale(), 1.06, 0.005) << "at the glow's peak";
    QImage peak = grounded(row);
    look(row, "taskrow-glow-peak");
    // The caps' faces and edges, with a margin for the growth; the text before them stays out.
    double ratio = rest.devicePixelRatio();
    // keysFrame is in the widget's own units while the images are read in device pixels, so both
    // corner and size are multiplied by the ratio. The same region serves both pictures, which
    // keeps the widths comparable.
    QRectF caps = row.keysFrame().adjusted(-6, -4, 6, 4);
    QRect region((caps.topLeft() * ratio).toPoint(), (caps.size() * ratio).toSize());
    // The cast keeps the fraction: in whole numbers, 106 / 100 would be 1.
    double grown = static_cast<double>(brightWidth(peak, region)) / brightWidth(rest, region);
    EXPECT_NEAR(grown, 1.06, 0.02);
    settle(milliseconds(900));
    EXPECT_NEAR(row.keysScale(), 1, 0.005) << "and back";

    // The glow is running when the state changes, and the scale has to be exactly 1 at once,
    // without a settle.
    row.setState({true, "Open Click mode", false, {"⇧", "⌘", "Space"}});
    EXPECT_EQ(row.keysScale(), 1) << "a row that is not current shows no caps";
}

TEST_F(OnboardingWidgetsTest, TheMarkBouncesWhenDoneChanges) {
    UI::TaskRow row({false, "Press Esc", true, {"⎋"}});
    row.resize(360, 34);
    row.show();
    settle();
    EXPECT_NEAR(row.markScale(), 0.9, 1e-6);
    // The order matters: the row starts not done, so each pass really changes it, and the second
    // pass starts from the rest scale the first one reached.
    for (bool done : {true, false}) {
        SCOPED_TRACE(done ? "done" : "not done");
        row.setState({done, "Press Esc", !done, {"⎋"}});
        double most = 0, least = 10;
        // Samples the scale over 30 steps of 17 ms, about half a second, because the extremes lie
        // somewhere between the start and the rest. The starting values 0 and 10 give way to the
        // first sample.
        for (int frame = 0; frame < 30; ++frame) {
            settle(milliseconds(17));
            most = std::max(most, row.markScale());
            least = std::min(least, row.markScale());
        }
        double rest = done ? 1 : 0.9;
        EXPECT_GT(most, rest * 1.1) << "it jumps up";
        EXPECT_LT(least, rest * 0.99) << "and dips before it comes to rest";
        settle(milliseconds(600));
        EXPECT_NEAR(row.markScale(), rest, 0.01);
    }
}

TEST_F(OnboardingWidgetsTest, CapsAreDarkOnTheOnboardingsGroundUnderALightSystem) {
    // Replaces the dark appearance from the constructor, before any of the views below is made.
    Platform::Appearance::change(Platform::Appearance::Mode::Light);
    settle();
    // This cap is told to be dark whatever the system's appearance, so its inks are the measure
    // for the others.
    UI::KeyCap reference("⌘", nullptr, UI::KeyCap::Scheme::dark);
    auto darkInks = reference.inks();
    UI::ShortcutCaps caps("cmd+shift+space", false);
    for (auto* cap : caps.findChildren<UI::KeyCap*>()) {
        EXPECT_EQ(cap->inks().fill, darkInks.fill);
        EXPECT_EQ(cap->inks().text, darkInks.text);
    }
    // The row draws its own caps: a light face with dark text would show here.
    UI::TaskRow row({false, "Open Click mode", true, {"Space"}});
    row.resize(360, 34);
    row.show();
    settle();
    QImage drawn = grounded(row);
    keep(drawn, "taskrow-light-system");
    double ratio = drawn.devicePixelRatio();
    // A point 3 units in from the left edge of the caps and halfway down, meant to hit the face
    // beside the label. It is scaled by the ratio before the pixel is read.
    QPointF face = row.keysFrame().topLeft() + QPointF(3, row.keysFrame().height() / 2);
    EXPECT_LT(qGray(drawn.pixel((face * ratio).toPoint())), 100) << "the cap's face is dark";
}

TEST_F(OnboardingWidgetsTest, ShortcutCapsShowExactlyTheFormattedLabels) {
    struct Row {
        const char* name;
        const char* value;
        bool includeShift;
    };
    const Row rows[] = {
        {"click", "cmd+shift+space", false},
        {"hyper", "ctrl+opt+cmd+f", false},
        {"hyper-shift", "ctrl+opt+cmd+shift+j", false},
        {"repeated", "j+j", false},
        {"empty", "", false},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        UI::ShortcutCaps caps(row.value, row.includeShift);
        caps.adjustSize();
        // The expected labels come from the formatter with the same value and flag, so the test
        // ties the view to it and spells out no label itself.
        auto labels = ShortcutFormat::caps(row.value, row.includeShift);
        EXPECT_EQ(caps.labels(), labels);
        std::vector<UI::KeyCap*> shown;
        // Direct children only, so a widget nested inside a cap is not taken for another one.
        for (auto* child : caps.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (auto* cap = dynamic_cast<UI::KeyCap*>(child)) shown.push_back(cap);
        EXPECT_EQ(shown.size(), labels.size());
        caps.show();
        settle();
        // Starts at 1 to compare each cap with the one before it, so the empty shortcut compares
        // nothing. QRect's right() is the last column inside, hence the extra -1: a cap from 0
        // with width 20 has right() 19, and the next at 25 leaves 25 - 19 - 1 = 5.
        for (size_t index = 1; index < shown.size(); ++index)
            EXPECT_EQ(shown[index]->geometry().left() - shown[index - 1]->geometry().right() - 1, 5);
        look(caps, std::string("shortcut-caps-") + row.name);
    }
}

TEST_F(OnboardingWidgetsTest, StepTitleAndDemoWindow) {
    UI::StepTitle title("cursorarrow.click.2", "Click anything",
                        "Press the shortcut, then type the label of what you want to click.");
    // The width is fixed before adjustSize, so that the height is found for text wrapped at 380.
    title.setFixedWidth(380);
    title.adjustSize();
    title.show();
    settle();
    EXPECT_EQ(title.titleLabel()->font(), UI::Look::font(Font{30, FontWeight::Bold, FontDesign::Rounded}));
    EXPECT_TRUE(title.textLabel()->wordWrap());
    EXPECT_TRUE(UI::Look::Symbols::glyph(title.symbol()));
    look(title, "step-title");

    QWidget frame; // with room for the shadow
    frame.resize(760, 520);
    auto* large = new QWidget;
    // Both this minimum size and the resize to 1200 by 900 below ask for more than the demo
    // window's size, and neither may change it.
    large->setMinimumSize(2000, 1500);
    auto* window = new UI::DemoWindow("Mail", large, &frame);
    window->move(60, 40);
    frame.show();
    window->resize(1200, 900);
    settle();
    EXPECT_EQ(window->size(), QSize(640, 392)) << "whatever its content asks for";
    EXPECT_EQ(large->pos(), QPoint(0, 39)) << "below the title bar and its hairline";
    look(frame, "demo-window");
}

TEST_F(OnboardingWidgetsTest, TheDemoWindowCutsItsContentSmoothlyAtTheCorners) {
    QWidget frame;
    frame.resize(760, 520);
    auto* white = new QWidget;
    // Fills the content's whole rectangle with white, square corners included, so any rounding in
    // the drawing comes from the demo window's cut.
    white->setAutoFillBackground(true);
    QPalette palette = white->palette();
    palette.setColor(QPalette::Window, Qt::white);
    white->setPalette(palette);
    auto* window = new UI::DemoWindow("Mail", white, &frame);
    window->move(60, 40);
    frame.show();
    settle();
    QImage drawn = grounded(frame);
    keep(drawn.copy(QRect(QPoint(60 * 2 - 40, (40 + 392) * 2 - 80), QSize(160, 160))), "demo-window-corner");
    // The lower left corner, in the drawing's pixels: a smooth cut leaves pixels part white.
    double ratio = drawn.devicePixelRatio();
    // A square of 16 units in the window's lower left corner, from (60, 416) to (76, 432). At a
    // ratio of 2 that is 32 by 32, or 1024 pixels.
    QRect corner(QPoint(60, 40 + 392 - 16) * ratio, QSize(16, 16) * ratio);
    int between = 0, inside = 0;
    for (int y = corner.top(); y <= corner.bottom(); ++y)
        for (int x = corner.left(); x <= corner.right(); ++x) {
            int grey = qGray(drawn.pixel(x, y));
            // The comparisons add 1 or 0. Greys from 61 to 199 count as part covered and those
            // from 250 as full; the range between counts as neither. A hard cut would leave almost
            // nothing in the first group.
            between += grey > 60 && grey < 200;
            inside += grey >= 250;
        }
    EXPECT_GT(inside, 100) << "the content fills the corner up to its curve";
    EXPECT_GE(between, 20) << "and fades out across the curve";
    // Beyond the curve, only the ground and the shadow.
    EXPECT_LT(qGray(drawn.pixel(QPoint(60, 40 + 391) * ratio)), 60);
}

TEST_F(OnboardingWidgetsTest, GrainIsMadeOncePerWorld) {
    // Taken by reference, so the addresses can be compared: both calls have to return the same
    // image object, not an equal copy.
    const QImage& first = UI::Grain::image();
    const QImage& second = UI::Grain::image();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    EXPECT_EQ(first.width(), 256);
    EXPECT_EQ(first.devicePixelRatio(), 2);
    // 256 pixels at ratio 2 make 128 units.
    EXPECT_EQ(first.deviceIndependentSize(), QSizeF(128, 128));
    int least = 255, most = 0;
    bool grey = true;
    for (int y = 0; y < first.height(); ++y) {
        // Each row is fetched anew and walked four bytes at a time. The fourth byte is read as the
        // alpha and the first three have to be equal, which makes the pixel grey.
        auto* pixel = first.constScanLine(y);
        for (int x = 0; x < first.width(); ++x, pixel += 4) {
            least = std::min<int>(least, pixel[3]);
            most = std::max<int>(most, pixel[3]);
            grey = grey && pixel[0] == pixel[1] && pixel[1] == pixel[2];
        }
    }
    // The extremes are matched exactly, so the noise has to reach both 18 and 46 somewhere and
    // never go beyond them.
    EXPECT_TRUE(grey);
    EXPECT_EQ(least, 18);
    EXPECT_EQ(most, 46);
    // Larger than the grain image, so the pattern repeats and a seam between tiles would show in
    // the picture.
    QImage tile(512, 512, QImage::Format_ARGB32_Premultiplied);
    tile.fill(UI::Look::color(OnboardingController::background));
    QPainter painter(&tile);
    painter.drawTiledPixmap(QRect(0, 0, 512, 512), QPixmap::fromImage(first));
    painter.end();
    keep(tile, "grain");
}

} // namespace
} // namespace Kestrova::Testing
