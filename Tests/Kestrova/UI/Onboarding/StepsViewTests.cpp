// The steps' frame: the header, Back that keeps its place on the first step, the dots that follow
// the step's transition, the skip link on the demos only and the Continue button's text and
// action; and a look at each step.

#include "UITestSupport.hpp"

#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Onboarding/OnboardingRoot.hpp"
#include "Kestrova/UI/Onboarding/StepsView.hpp"
#include "Platform/Appearance.hpp"

#include <QPainter>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using nlohmann::json;
using Step = OnboardingStep;
using Platform::milliseconds;

// Stands the whole onboarding window up over a model that begins at step 0, moves it through the
// model or through real mouse clicks, and reads the outcome from the view's parts and from
// rendered images. Time passes only as settle runs the simulation, so each test picks the moment
// of a transition it looks at: 125 ms in for the middle, 300 ms or more for the end. The
// appearance is set to Dark before the window is built, and a change to the model needs a settle
// before the parts are read.
struct StepsViewTest : DrawingScenario {
    std::shared_ptr<OnboardingModel> model = OnboardingModel::make(json{{"step", 0}});
    std::unique_ptr<UI::OnboardingRoot> root;
    StepsViewTest() {
        Platform::Appearance::change(Platform::Appearance::Mode::Dark);
        root = std::make_unique<UI::OnboardingRoot>(model);
        root->show();
        settle();
    }
    void settle(Platform::Duration time = milliseconds(20)) { sim.runFor(time); }
    UI::StepsView& steps() { return *root->steps(); }
    const UI::StepsView::Parts& parts() { return steps().parts(); }
    void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
};

TEST_F(StepsViewTest, EachStepsFrame) {
    struct Row {
        Step step;
        const char* name;
        const char* header;
        bool back, skip;
        const char* next;
    };
    const Row rows[] = {
        {Step::click, "click", "ONBOARDING", false, true, "Continue"},
        {Step::scroll, "scroll", "ONBOARDING", true, true, "Continue"},
        {Step::vim, "vim", "ONBOARDING", true, true, "Continue"},
        {Step::hyper, "hyper", "SETTING UP", true, false, "Continue"},
        {Step::permissions, "permissions", "SETTING UP", true, false, "Continue"},
        {Step::ready, "ready", "SETTING UP", true, false, "Start using Kestrova"},
    };
    // Stays null until the first row fills it in. That row is the click step, where Back is fully
    // transparent, so the later rows compare a visible Back with the place kept for it.
    QRect backPlace;
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        model->step = row.step;
        // Long enough for the transition to end: the opacity and the dots' widths below are
        // compared exactly with their final values.
        settle(milliseconds(400));
        EXPECT_EQ(parts().header->text(), row.header);
        EXPECT_EQ(parts().back->isEnabled(), row.back);
        EXPECT_EQ(parts().back->opacity(), row.back ? 1 : 0);
        // A widget of opacity 0 still counts as visible here, while a hidden one would not and
        // could give up its place in the layout.
        EXPECT_TRUE(parts().back->isVisibleTo(root.get())) << "it keeps its place";
        if (backPlace.isNull()) backPlace = parts().back->geometry();
        EXPECT_EQ(parts().back->geometry(), backPlace);
        EXPECT_EQ(parts().skip->isVisibleTo(root.get()), row.skip);
        EXPECT_EQ(parts().next->text(), row.next);
        // The step's raw value is the index of its dot, so one dot is 22 wide and the others are
        // 7.
        auto widths = parts().dots->widths();
        for (size_t index = 0; index < widths.size(); ++index)
            EXPECT_EQ(widths[index], index == static_cast<size_t>(OnboardingSteps::raw(row.step)) ? 22 : 7);
        if (!row.skip) {
            // Without the link, Continue sits at the right margin.
            auto right = parts().next->geometry().right() + 1;
            // QRect::right() is the last pixel inside, left + width - 1, hence the 1 added above:
            // a button at x 500 and 120 wide gives 619, then 620 as its edge.
            EXPECT_EQ(right, steps().width() - UI::StepsView::kMargin);
        }
        keep(UI::Render::widget(*root), std::string("onboarding-steps-") + row.name);
    }
}

TEST_F(StepsViewTest, BackContinueAndSkipDriveTheModel) {
    click(parts().back);
    EXPECT_EQ(model->step(), Step::click) << "Back takes no clicks on the first step";
    click(parts().next);
    EXPECT_EQ(model->step(), Step::scroll);
    click(parts().back);
    EXPECT_EQ(model->step(), Step::click);
    // From the first demo the link jumps over the other two, straight to hyper, the first step of
    // the setting up.
    click(parts().skip);
    EXPECT_EQ(model->step(), Step::hyper);
    EXPECT_TRUE(model->advanced.empty());
    EXPECT_EQ(model->click->clicks(), 0) << "skipping completes no demo";
}

TEST_F(StepsViewTest, TheDotsFollowTheStepsTransition) {
    model->next();
    // Part of the way through, the dot being left is shrinking from 22 and the dot being entered
    // is growing from 7, so both must lie strictly between the two widths.
    settle(milliseconds(125));
    auto widths = parts().dots->widths();
    EXPECT_GT(widths[0], 7);
    EXPECT_LT(widths[0], 22);
    EXPECT_GT(widths[1], 7);
    EXPECT_LT(widths[1], 22);
    // 325 ms after the change in all, by when the widths and opacities have reached their ends.
    settle(milliseconds(200));
    EXPECT_EQ(parts().dots->widths()[1], 22);
    EXPECT_NEAR(parts().dots->opacities()[1], 0.9, 1e-9);
    EXPECT_NEAR(parts().dots->opacities()[0], 0.22, 1e-9);
}

// The mean difference of two drawings over a region, per colour channel, 0 to 255.
double difference(const QImage& a, const QImage& b, QRect region) {
    double sum = 0;
    long long count = 0;
    // Reads every second pixel of every second row, about a quarter of the region. The bounds are
    // inclusive because bottom() and right() are themselves inside a QRect. The region has to lie
    // within both images.
    for (int y = region.top(); y <= region.bottom(); y += 2)
        for (int x = region.left(); x <= region.right(); x += 2) {
            QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            sum +=
                std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
            ++count;
        }
    // The sum holds three channels per pixel, so a difference of 30 in red alone, everywhere,
    // comes out as 10. An empty region gives 0 instead of a division by zero.
    return count ? sum / (3.0 * static_cast<double>(count)) : 0;
}

TEST_F(StepsViewTest, AChangeOfStepFadesTheContentAcross) {
    struct Row {
        const char* name;
        Step from;
    };
    // Plain panels, and demo windows with their shadows and cut corners inside the fade.
    const Row rows[] = {{"permissions-ready", Step::permissions}, {"click-scroll", Step::click}};
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        model->step = row.from;
        settle(milliseconds(400));
        QImage before = UI::Render::widget(*root);
        // The page by itself, taken before the step changes; it is painted again below as the page
        // that went.
        QImage went = UI::Render::widget(*parts().page);
        model->next();
        settle(milliseconds(125));
        auto* fade = parts().fade;
        EXPECT_TRUE(fade->fading());
        EXPECT_GT(fade->progress(), 0.3);
        EXPECT_LT(fade->progress(), 0.7);
        // Read with no simulated time between it and the drawing below, so that the number and the
        // picture belong to the same moment.
        double came = fade->progress();
        QImage middle = UI::Render::widget(*root);
        keep(middle, std::string("onboarding-steps-fade-") + row.name);
        EXPECT_TRUE(parts().next->isVisible()) << "the navigation row does not fade";
        settle(milliseconds(300));
        EXPECT_FALSE(fade->fading());
        EXPECT_FALSE(fade->isVisible());
        QImage after = UI::Render::widget(*root);
        QImage arrived = UI::Render::widget(*parts().page);

        // The content row, in the drawing's pixels: on the window's ground, the page that went
        // and the page that came over it, each as far as the fade has come.
        double ratio = before.devicePixelRatio();
        QPoint at = parts().page->mapTo(root.get(), QPoint(0, 0));
        // Widget positions are in points and image pixels are finer: at a ratio of 2, a page at
        // (40, 60) begins at pixel (80, 120).
        QRect page(at * ratio, parts().page->size() * ratio);
        QImage expected(before.size(), QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(ratio);
        QPainter painter(&expected);
        root->paintGround(painter, root->rect());
        // The page that came is painted over the one that went, so the shares are not simply two
        // halves. At 0.5, where both are opaque, the new page gives 0.5, the old one 0.25 and the
        // ground the remaining 0.25.
        painter.setOpacity(1 - came);
        painter.drawImage(at, went);
        painter.setOpacity(came);
        painter.drawImage(at, arrived);
        painter.end();
        double ends = difference(before, after, page);
        // The limits below are fractions of this difference, so they mean nothing if the pages
        // look alike. With 12, the middle must differ from each end by more than 3 and from the
        // expected blend by less than 2.
        ASSERT_GT(ends, 2) << "the two pages look different";
        EXPECT_GT(difference(middle, before, page), ends / 4) << "the page that came shows";
        EXPECT_GT(difference(middle, after, page), ends / 4) << "the page that went still shows";
        // Near, not exact: the pages' own animations run on meanwhile.
        EXPECT_LT(difference(middle, expected, page), ends / 6) << "each as far as the fade has come";
    }
}

TEST_F(StepsViewTest, TheStepsAreDarkWhateverTheSystemsAppearance) {
    model->step = Step::hyper;
    settle(milliseconds(400));
    QImage dark = UI::Render::widget(*root);
    Platform::Appearance::change(Platform::Appearance::Mode::Light);
    settle(milliseconds(400));
    QImage light = UI::Render::widget(*root);
    keep(light, "onboarding-steps-hyper-light-system");
    double ratio = dark.devicePixelRatio();
    auto* next = parts().next;
    QRect button(next->mapTo(root.get(), QPoint(0, 0)) * ratio, next->size() * ratio);
    // Compared before the whole window, so that a failure in the button is named on its own.
    EXPECT_EQ(light.copy(button), dark.copy(button)) << "Continue";
    EXPECT_EQ(light, dark) << "the whole step, its caps and controls too";
}

TEST_F(StepsViewTest, FinishingRunsACopyOfTheActionThatReleasesEverything) {
    model->step = Step::ready;
    settle();
    int finished = 0;
    // As the controller's: the action drops itself and the test's hold on the model while it runs.
    model->onFinish = [&, captured = std::make_shared<int>(7)] {
        // This destroys the stored function while its body is running. Only a copy held by the
        // caller keeps the captured 7 alive for the addition below.
        model->onFinish = nullptr;
        model.reset();
        finished += *captured; // still alive: the view called a copy
    };
    auto* next = parts().next;
    QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
    // 7 also shows that the action ran once. The model is empty from here on, so nothing after the
    // click may use it.
    EXPECT_EQ(finished, 7);
    settle();
}

} // namespace
} // namespace Kestrova::Testing
