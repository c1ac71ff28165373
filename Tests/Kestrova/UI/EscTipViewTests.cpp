// The Esc tip as Qt paints it: the texts in their order, the size the panel takes from the view,
// the capsule inside its margin, saved for a person to look at in both looks.

#include "UITestSupport.hpp"

#include "Kestrova/TextFields/TextBridge.hpp"
#include "Kestrova/Indicator/EscTip.hpp"
#include "Kestrova/Indicator/Panel.hpp"
#include "Kestrova/UI/EscTipView.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Platform/Sim/ClickFixtures.hpp"
#include "Platform/Sim/Fixtures.hpp"

namespace Kestrova::Testing {
namespace {

struct EscTipViewTest : DrawingScenario {
    EscTipViewTest() {
        Prefs::shared().set(Settings::onboardingDone, true);
        Prefs::shared().set(Settings::hyperKey, "capsLock");
    }
};

TEST_F(EscTipViewTest, TheTipReadsTipHyperSpaceEqualsEscAtTheSizeItsViewFits) {
    auto window = Platform::Sim::Fixtures::windowWith(sim.desktop, {Platform::Sim::Fixtures::textArea("hello", kOnPlain)});
    auto field = sim.desktop.findByRole(window.pid, "AXTextArea");
    for (auto version : {"15.4", "26.0"}) {
        sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version});
        auto& tip = EscTip::shared();
        tip.show(field, [field] { return TextBridge::caretBounds(field); });
        sim.runFor(Platform::seconds(0.3));
        auto* view = UI::escTipView(tip);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->texts(), (std::vector<std::string>{"Tip", "✦", "Space", "= Esc"}));
        EXPECT_DOUBLE_EQ(view->opacity(), 1);
        auto frame = tip.shown()->frame;
        EXPECT_EQ(QSize(static_cast<int>(frame.size.width), static_cast<int>(frame.size.height)), view->size());
        // Two 22-point caps, the texts and the spacing between them, in 12 + 6 points either side.
        EXPECT_GT(frame.size.width, 2 * 22 + 4 + 2 * 8 + 2 * 18);
        EXPECT_EQ(frame.size.height, 22 + 2 * 14);

        auto image = UI::Render::widget(*view);
        EXPECT_EQ(image.size(), view->size() * UI::Render::kScale);
        EXPECT_EQ(qAlpha(image.pixel(4, image.height() / 2)), 0) << version; // the outer margin
        EXPECT_GT(qAlpha(image.pixel(image.width() - 16 * 2, image.height() / 2)), 80) << version; // the capsule, translucent as glass is
        keep(image, std::string("esc-tip-") + (UI::currentLook() == UI::GlassLook::Glass ? "26" : "15"));
        sim.runFor(Platform::seconds(7));
    }
}

} // namespace
} // namespace Kestrova::Testing
