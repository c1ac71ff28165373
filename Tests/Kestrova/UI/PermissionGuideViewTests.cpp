// The permission guide's panel as a person sees and uses it: the header, the instructions and
// the restart row in each state of the guide, its Restart and Reset buttons, and the chip the
// application is dragged from, which neither moves nor activates the panel.

#include "UITestSupport.hpp"

#include "Kestrova/Indicator/Panel.hpp"
#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/Onboarding/PermissionGuide.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Onboarding/PermissionGuideView.hpp"
#include "Platform/Sim/SystemSettingsFixture.hpp"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using Kind = PermissionGuide::Kind;
using Platform::Sim::Permissions;

// Runs the shared permission guide against a simulated desktop with a System Settings window on
// it, and uses the panel through its widgets. begin sets the permissions and then starts the
// guide; later changes to them are noticed as the guide ticks. The panel's parts come and go with
// the model's state, so view, model and parts are looked up on each call and need a guide that has
// begun. One test builds a view without the guide, to go through the states one by one.
struct PermissionGuideViewTest : DrawingScenario {
    Platform::Sim::Fixtures::SystemSettings settings{sim.desktop, {{200, 100}, {800, 600}}};
    ~PermissionGuideViewTest() override { OnboardingController::shared().close(); }

    PermissionGuide& guide() { return PermissionGuide::shared(); }
    PermissionGuideModel& model() { return *guide().model(); }
    UI::PermissionGuideView& view() {
        auto* shown = UI::permissionGuideView(guide());
        EXPECT_TRUE(shown);
        return *shown;
    }
    const UI::PermissionGuideView::Parts& parts() { return view().parts(); }
    void settle() { sim.runFor(Platform::milliseconds(1)); }
    void begin(Permissions permissions, std::optional<Kind> first = std::nullopt) {
        sim.desktop.setPermissions(permissions);
        guide().begin(first);
        settle();
    }
    void click(QWidget* widget) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // A label that is not there reads as empty text, so a row of the table can expect "" for a
    // missing one.
    static std::string text(QLabel* label) { return label ? label->text().toStdString() : std::string(); }
    void look(const std::string& state) { keep(UI::Render::widget(view()), "guide-" + state); }
};

constexpr Permissions kNothing{false, false, false, true};
// With Accessibility granted, the guide has only Input Monitoring left to ask for.
constexpr Permissions kAccessibilityOnly{true, false, false, true};

TEST_F(PermissionGuideViewTest, EachStateShowsItsParts) {
    struct Case {
        const char* state;
        bool offerRestart, restartLikely, finished;
        const char* header;
        bool instructions, reset;
        const char* restartText;
        bool restartProminent;
    };
    // The flags build on each other. offerRestart alone brings the restart row with Reset;
    // restartLikely changes its text, makes Restart prominent and takes Reset away; finished
    // removes the row and the instructions although both other flags are still set.
    const Case cases[] = {
        {"asking", false, false, false, "Step 1 of 2: allow Kestrova in Accessibility", true, false, nullptr,
         false},
        {"reset", true, false, false, "Step 1 of 2: allow Kestrova in Accessibility", true, true,
         "Switch is on but nothing changes? Restart Kestrova, or reset its entry and add it again.", false},
        {"restart", true, true, false, "Step 1 of 2: allow Kestrova in Accessibility", true, false,
         "Allowed, but Kestrova has to restart to use it. It will pick up right here.", true},
        {"finished", true, true, true, "All set. Kestrova is allowed.", false, false, nullptr, false},
    };
    // The guide works its own model out on each tick: these states are set on a model of their own.
    auto model = std::make_shared<PermissionGuideModel>();
    // Gives the "of 2" in the headers.
    model->total = 2;
    UI::PermissionGuideView view(model, {}, {});
    view.show();
    for (auto& row : cases) {
        SCOPED_TRACE(row.state);
        model->finished = row.finished;
        model->offerRestart = row.offerRestart;
        model->restartLikely = row.restartLikely;
        // The view follows the model only once the simulation runs, so the parts are read after
        // this.
        settle();
        auto& parts = view.parts();
        EXPECT_EQ(text(parts.header), row.header);
        ASSERT_TRUE(parts.close);
        EXPECT_EQ(parts.close->toolTip().toStdString(), "Close this helper");
        EXPECT_EQ(parts.chip != nullptr, row.instructions);
        EXPECT_EQ(parts.instructions.size(), row.instructions ? 2u : 0u);
        if (row.instructions) {
            EXPECT_EQ(text(parts.instructions[0]), "Drag the Kestrova icon into the list above.");
            EXPECT_EQ(text(parts.instructions[1]), "Turn its switch on. Enter your password if asked.");
            EXPECT_EQ(text(parts.hint),
                      "Don’t see the list? Click “+” under it and choose Kestrova from Applications.");
        }
        EXPECT_EQ(parts.reset != nullptr, row.reset);
        EXPECT_EQ(text(parts.restartText), row.restartText ? row.restartText : "");
        EXPECT_EQ(parts.restart != nullptr, row.restartText != nullptr);
        if (parts.restart) {
            // Either prominent style will do; the test does not settle which of the two is used.
            EXPECT_EQ(parts.restart->style() == UI::ButtonStyle::glassProminent ||
                          parts.restart->style() == UI::ButtonStyle::borderedProminent,
                      row.restartProminent);
        }
        if (parts.reset) {
            EXPECT_EQ(parts.reset->toolTip().toStdString(),
                      "Removes Kestrova’s old entry for this permission so you can add it again");
        }
        EXPECT_EQ(view.width(), 460);
        // The width is fixed while the height follows the parts on show, so the view must have
        // resized itself for each state.
        EXPECT_EQ(view.size(), view.fittingSize());
        keep(UI::Render::widget(view), std::string("guide-") + row.state);
    }
}

TEST_F(PermissionGuideViewTest, ThePanelFitsItsContentOnTheNextTick) {
    begin(kNothing);
    sim.desktop.setPermissions(Permissions{false, true, false, false}); // Input Monitoring needs a restart
    // Two ticks: one for the guide to notice the changed permission, another for the panel to take
    // the size of its new content.
    sim.runFor(PermissionGuide::kTick * 2);
    ASSERT_TRUE(parts().restartRow);
    EXPECT_EQ(guide().panel()->frame().size.width, 460);
    // The panel's frame may hold a fraction of a point and the view's size is in whole ones, hence
    // the half point allowed.
    EXPECT_NEAR(guide().panel()->frame().size.height, view().fittingSize().height(), 0.5);
    EXPECT_EQ(view().size(), view().fittingSize());
}

TEST_F(PermissionGuideViewTest, TheSecondStepNamesInputMonitoring) {
    begin(kNothing);
    sim.desktop.setPermissions(kAccessibilityOnly);
    // One tick is enough here, as only the header is read and not the panel's size.
    sim.runFor(PermissionGuide::kTick);
    EXPECT_EQ(text(parts().header), "Step 2 of 2: allow Kestrova in Input Monitoring");
}

TEST_F(PermissionGuideViewTest, CloseAndResetAreTheGuides) {
    begin(kNothing);
    // Set by hand on the guide's own model, which a tick would work out again, so only the 1 ms of
    // settle passes before the click.
    model().offerRestart = true;
    settle();
    click(parts().reset);
    EXPECT_EQ(sim.desktop.toolInvocations().back(),
              "/usr/bin/tccutil reset Accessibility com.kestrova.Kestrova");
    // The reset withdraws the offer, so the row it was clicked in goes away; Close is therefore
    // looked up anew below.
    EXPECT_FALSE(model().offerRestart());
    click(parts().close);
    EXPECT_FALSE(guide().panel());
}

TEST_F(PermissionGuideViewTest, RestartWithTheOnboardingClosedKeepsOnlyTheFlagAndRunsOnce) {
    begin(kNothing);
    model().offerRestart = true;
    settle();
    auto* restart = parts().restart;
    // Clicked directly and not through click, which would run the simulation in between: the
    // second click has to arrive before the first has had any effect.
    QTest::mouseClick(restart, Qt::LeftButton, {}, restart->rect().center());
    QTest::mouseClick(restart, Qt::LeftButton, {}, restart->rect().center());
    // The whole stored value is compared, so it holds the one flag and no onboarding step.
    EXPECT_EQ(Prefs::shared().stored(Settings::resumeAfterRestart), (nlohmann::json{{"permissions", true}}));
    sim.runFor(Platform::milliseconds(100));
    auto tools = sim.desktop.toolInvocations();
    // The restart goes through a shell, so the shell's runs are counted: two clicks must start
    // one.
    EXPECT_EQ(
        std::count_if(tools.begin(), tools.end(), [](auto& call) { return call.starts_with("/bin/sh"); }), 1);
}

TEST_F(PermissionGuideViewTest, DraggingTheChipHandsTheBundleOverAsACopy) {
    begin(kNothing);
    auto* source = parts().chip->source();
    ASSERT_TRUE(source);
    // The panel's frame, the front application, the count of activations and Qt's active window
    // are noted first, to compare after the click and the drag.
    auto frame = guide().panel()->frame();
    auto front = sim.desktop.frontmostPid();
    auto activations = sim.desktop.application().activationsIgnoringOthers;
    auto* active = QApplication::activeWindow();

    // A press and release without a move starts nothing, and the panel stays where and as it was.
    QTest::mouseClick(source, Qt::LeftButton, {}, source->rect().center());
    settle();
    EXPECT_TRUE(sim.desktop.dragSessions().empty());
    EXPECT_EQ(guide().panel()->frame(), frame);
    EXPECT_EQ(sim.desktop.frontmostPid(), front);
    EXPECT_EQ(sim.desktop.application().activationsIgnoringOthers, activations);
    EXPECT_EQ(QApplication::activeWindow(), active);
    EXPECT_TRUE(view().windowFlags() & Qt::WindowDoesNotAcceptFocus);

    QPointF start = source->rect().center();
    QTest::mousePress(source, Qt::LeftButton, {}, start.toPoint());
    // The pointer goes to (4, 2), (8, 4) and (12, 6) from the start with the button held. Three
    // moves must make one drag session, not three.
    for (int step = 1; step <= 3; ++step) {
        QPointF at = start + QPointF(4 * step, 2 * step);
        // A move has no button as its cause; the held left button goes in the next argument, and
        // that is what tells a drag from a hover.
        QMouseEvent moved(QEvent::MouseMove, at, source->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(source, &moved);
    }
    QTest::mouseRelease(source, Qt::LeftButton, {}, (start + QPointF(12, 6)).toPoint());
    settle();
    auto sessions = sim.desktop.dragSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].fileURLs, std::vector<std::string>{"file:///Applications/Kestrova.app/"});
    EXPECT_EQ(sessions[0].operations, std::vector{Platform::DragOperation::copy});
    EXPECT_EQ(sessions[0].image, Platform::workspace().iconForFile("/Applications/Kestrova.app"));
    // The drag begins at the first move, 4 and 2 points from the start, with the 64-point icon
    // centred on the pointer. A start at (24, 24) puts its corner at 24 + 4 - 32 = -4 and 24 + 2 -
    // 32 = -6.
    EXPECT_EQ(sessions[0].imageFrame, (Rect{{start.x() + 4 - 32, start.y() + 2 - 32}, {64, 64}}));
    // The moves were for the chip alone: the panel has not followed the pointer, and the
    // application in front is still the same.
    EXPECT_EQ(guide().panel()->frame(), frame);
    EXPECT_EQ(sim.desktop.frontmostPid(), front);
}

} // namespace
} // namespace Kestrova::Testing
