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

struct OnboardingWidgetsTest : DrawingScenario {
    OnboardingWidgetsTest() { Platform::Appearance::change(Platform::Appearance::Mode::Dark); }
    void settle(Platform::Duration time = milliseconds(10)) { sim.runFor(time); }
    // The view on the onboarding's ground, as the window shows it.
    void look(QWidget& view, const std::string& name) {
        QImage drawn = UI::Render::widget(view);
        QImage image(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(drawn.devicePixelRatio());
        image.fill(UI::Look::color(OnboardingController::background));
        QPainter painter(&image);
        painter.drawImage(0, 0, drawn);
        painter.end();
        keep(image, name);
    }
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
    auto* first = list.rows()[0];
    look(list, "taskrow-current");
    list.setItems({{"Press Esc", true, {"⎋"}}, {"Move with h", false, {"h"}}});
    EXPECT_TRUE(first->armed());
    EXPECT_FALSE(first->burst()) << "the burst starts on the next turn";
    EXPECT_EQ(sim.desktop.hapticsPlayed(), std::vector{Platform::HapticPattern::levelChange});
    settle(milliseconds(5));
    EXPECT_TRUE(first->burst());
    settle(milliseconds(200));
    look(list, "taskrow-burst");
    settle(milliseconds(600));
    EXPECT_FALSE(first->armed());
    EXPECT_FALSE(first->burst()) << "0.8 s later nothing of the burst is left";
    EXPECT_TRUE(list.rows()[1]->state().current);
    look(list, "taskrow-done");
    EXPECT_EQ(sim.desktop.hapticsPlayed().size(), 1u);

    list.setItems({{"Press Esc", false, {"⎋"}}, {"Move with h", false, {"h"}}});
    list.setItems({{"Press Esc", true, {"⎋"}}, {"Move with h", false, {"h"}}});
    EXPECT_EQ(sim.desktop.hapticsPlayed().size(), 2u);
    list.setItems({{"Press Esc", false, {"⎋"}}, {"Move with h", false, {"h"}}});
    EXPECT_FALSE(first->armed()) << "un-done clears the burst at once";
    EXPECT_FALSE(first->burst());
    settle(milliseconds(900));
    EXPECT_FALSE(first->armed());
    EXPECT_EQ(sim.desktop.hapticsPlayed().size(), 2u) << "un-doing plays nothing";

    list.setItems({{"Press Esc", true, {"⎋"}}, {"Move with h", true, {"h"}}});
    settle(milliseconds(900));
    look(list, "taskrow-all-done");
}

TEST_F(OnboardingWidgetsTest, TheCurrentRowBreathes) {
    UI::TaskRow row({false, "Open Click mode", true, {"⇧", "⌘", "Space"}});
    row.resize(360, 34);
    row.show();
    settle();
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
        auto labels = ShortcutFormat::caps(row.value, row.includeShift);
        EXPECT_EQ(caps.labels(), labels);
        std::vector<UI::KeyCap*> shown;
        for (auto* child : caps.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (auto* cap = dynamic_cast<UI::KeyCap*>(child)) shown.push_back(cap);
        EXPECT_EQ(shown.size(), labels.size());
        caps.show();
        settle();
        for (size_t index = 1; index < shown.size(); ++index)
            EXPECT_EQ(shown[index]->geometry().left() - shown[index - 1]->geometry().right() - 1, 5);
        look(caps, std::string("shortcut-caps-") + row.name);
    }
}

TEST_F(OnboardingWidgetsTest, StepTitleAndDemoWindow) {
    UI::StepTitle title("cursorarrow.click.2", "Click anything",
                        "Press the shortcut, then type the label of what you want to click.");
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

TEST_F(OnboardingWidgetsTest, GrainIsMadeOncePerWorld) {
    const QImage& first = UI::Grain::image();
    const QImage& second = UI::Grain::image();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    EXPECT_EQ(first.width(), 256);
    EXPECT_EQ(first.devicePixelRatio(), 2);
    EXPECT_EQ(first.deviceIndependentSize(), QSizeF(128, 128));
    int least = 255, most = 0;
    bool grey = true;
    for (int y = 0; y < first.height(); ++y) {
        auto* pixel = first.constScanLine(y);
        for (int x = 0; x < first.width(); ++x, pixel += 4) {
            least = std::min<int>(least, pixel[3]);
            most = std::max<int>(most, pixel[3]);
            grey = grey && pixel[0] == pixel[1] && pixel[1] == pixel[2];
        }
    }
    EXPECT_TRUE(grey);
    EXPECT_EQ(least, 18);
    EXPECT_EQ(most, 46);
    QImage tile(512, 512, QImage::Format_ARGB32_Premultiplied);
    tile.fill(UI::Look::color(OnboardingController::background));
    QPainter painter(&tile);
    painter.drawTiledPixmap(QRect(0, 0, 512, 512), QPixmap::fromImage(first));
    painter.end();
    keep(tile, "grain");
}

} // namespace
} // namespace Kestrova::Testing
