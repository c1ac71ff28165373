// The onboarding window as a user meets it: hardware keys through the real tap into the window's
// key monitor and on to the demos, a TextEdit-like application behind that never hears of them,
// the intro movie and its Skip, Return on the Continue button, finishing and closing.

#include "OnboardingScenario.hpp"

#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/Services/Analytics.hpp"
#include "Kestrova/Services/DockIcon.hpp"
#include "Kestrova/Settings/SettingsWindowController.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Onboarding/OnboardingRoot.hpp"
#include "Kestrova/UI/Onboarding/StepsView.hpp"
#include "Kestrova/UI/SettingsRoot.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Utf.hpp"
#include "Platform/Workspace.hpp"

#include <QLineEdit>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using nlohmann::json;
using Phase = OnboardingModel::Phase;
using Step = OnboardingStep;
using Platform::milliseconds;
using Platform::seconds;
using Platform::Sim::ModifierKey;
namespace Code = Platform::KeyCode;

using OnboardingWindowTest = OnboardingScenario;

// Drives the shared controller through whole visits: a test shows the window, fresh or from a
// resume dictionary, sends keys or clicks, and reads the model's phase and step. The type, press
// and chord helpers each run 50 ms of simulated time after their input, which counts towards the
// delays measured here. Tests with a movie must add it before the show, because a show without one
// goes straight to the steps. Many tests end by checking that the application behind received
// nothing.
TEST_F(OnboardingWindowTest, DemosByHardwareKeysLeaveTheAppBehindUntouched) {
    show(std::nullopt);
    ASSERT_TRUE(controller.window);
    EXPECT_TRUE(controller.window->isKeyWindow());
    EXPECT_TRUE(OnboardingController::active());
    EXPECT_EQ(model().phase(), Phase::steps) << "no movie: the steps at once";

    chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, Code::space);
    EXPECT_TRUE(model().click->active());
    type("s");
    EXPECT_EQ(model().click->clicks(), 1);
    settle(milliseconds(1300));
    EXPECT_EQ(model().step(), Step::click);
    settle(milliseconds(150));
    EXPECT_EQ(model().step(), Step::scroll);

    chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, Code::j);
    type("1j");
    chord({ModifierKey::LeftShift}, Code::j);
    chord({ModifierKey::LeftShift}, Code::g);
    EXPECT_EQ(model().scroll->offsets(), (std::array<double, 2>{384, 0}));
    settle(milliseconds(1500));
    EXPECT_EQ(model().step(), Step::vim);

    press(Code::escape);
    type("hddox");
    EXPECT_TRUE(model().vim->allDone());
    settle(milliseconds(1500));
    EXPECT_EQ(model().step(), Step::hyper);
    EXPECT_FALSE(stored("onboardingDone")) << "nothing written before the finish";
    expectAppUntouched();
}

TEST_F(OnboardingWindowTest, ShowTwiceKeepsOneWindowAndModel) {
    show(json{{"step", 1}});
    // Kept to compare identity after the second show.
    auto window = controller.window;
    auto first = controller.model;
    // Steps count from 0 as click, scroll, vim, hyper, permissions and ready, so a dictionary that
    // was used would have led to permissions.
    show(json{{"step", 4}});
    EXPECT_EQ(controller.window, window);
    EXPECT_EQ(controller.model, first);
    EXPECT_EQ(model().step(), Step::scroll) << "the second dictionary is not used";
    // The second show must not add another key monitor next to the first.
    EXPECT_EQ(sim.desktop.application().localMonitors, 1);
    EXPECT_EQ(DockIcon::holders(), std::set<std::string>{"onboarding"});
}

TEST_F(OnboardingWindowTest, TheCloseButtonWritesNothingAndLetsEverythingGo) {
    show(json{{"step", 3}});
    // A weak pointer, so the test does not keep alive the model whose end it checks.
    std::weak_ptr<OnboardingModel> first = controller.model;
    EXPECT_EQ(Platform::workspace().activationPolicy(), Platform::ActivationPolicy::Regular);
    // The checks up to the settle hold as soon as performClose returns: the inactive state, the
    // monitor, the Dock icon's holder and the activation policy. Only the model's release needs
    // the clock to run.
    controller.window->performClose();
    EXPECT_FALSE(OnboardingController::active());
    EXPECT_EQ(sim.desktop.application().localMonitors, 0);
    EXPECT_TRUE(DockIcon::holders().empty());
    EXPECT_EQ(Platform::workspace().activationPolicy(), Platform::ActivationPolicy::Accessory);
    settle();
    EXPECT_TRUE(first.expired()) << "the model goes a turn later";
    EXPECT_FALSE(stored("onboardingDone"));
    EXPECT_FALSE(stored("hyperKey"));
    // Nothing of the earlier visit at step 3 is carried over: without a dictionary the window
    // starts at the first step.
    show(std::nullopt);
    EXPECT_EQ(model().step(), Step::click) << "a fresh model";
    expectAppUntouched();
}

TEST_F(OnboardingWindowTest, KeysPassDuringTheMovieAndWhileRecording) {
    withMovie(seconds(5));
    show(std::nullopt);
    ASSERT_EQ(model().phase(), Phase::video);
    chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, Code::space);
    EXPECT_FALSE(model().click->active()) << "the movie takes no keys";
    // Ends the video directly instead of waiting out its 5 s.
    root().endVideo();
    settle();
    // Set straight on the model, in place of a shortcut field that is recording.
    model().recording = true;
    chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, Code::space);
    EXPECT_FALSE(model().click->active()) << "a shortcut field records it";
    model().recording = false;
    // The same chord as in the two attempts before. That it works now shows it was the movie and
    // the recording that held it back, not the chord.
    chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, Code::space);
    EXPECT_TRUE(model().click->active());
    expectAppUntouched();
}

TEST_F(OnboardingWindowTest, ReturnReachesContinueOnlyWhenNoDemoTakesIt) {
    show(json{{"step", 0}});
    // Activates the Click demo, so the same Return meets it first active and then, after Escape,
    // inactive.
    chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, Code::space);
    press(Code::returnKey);
    EXPECT_EQ(model().step(), Step::click) << "the active Click demo took Return";
    press(Code::escape);
    press(Code::returnKey);
    EXPECT_EQ(model().step(), Step::scroll) << "inactive, it lets Return go on";
    // Jumps by setting the model's step, and the settle lets the view follow before a key is sent.
    model().step = Step::vim;
    settle();
    press(Code::returnKey);
    EXPECT_EQ(model().step(), Step::vim) << "the Vim demo uses every key without Command";
    model().step = Step::hyper;
    settle();
    press(Code::returnKey);
    EXPECT_EQ(model().step(), Step::permissions);
    press(Code::returnKey);
    EXPECT_EQ(model().step(), Step::ready);
    expectAppUntouched();
}

TEST_F(OnboardingWindowTest, FinishingByReturnOrAClickWritesTheKeysThenTheEvent) {
    for (bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "click" : "Return");
        // Clears what the first pass wrote, so the value found in the second pass comes from its
        // own finish.
        Platform::Defaults::standard().remove("onboardingDone");
        show(json{{"step", 5}, {"hyperOn", false}});
        ASSERT_EQ(steps().parts().next->text(), "Start using Kestrova");
        // Read after the show, since each pass gets a new model, and weak so that the model can
        // go.
        std::weak_ptr<OnboardingModel> finished = controller.model;
        if (byClick) {
            auto* next = steps().parts().next;
            QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
        } else {
            sim.keyboard.press(Code::returnKey);
        }
        settle();
        EXPECT_FALSE(controller.window);
        EXPECT_FALSE(OnboardingController::active());
        EXPECT_TRUE(finished.expired());
        EXPECT_EQ(stored("onboardingDone"), "true");
        // stored returns JSON text, so a string keeps its quotes while true above has none. With
        // hyperOn false the key is written as none, not left out.
        EXPECT_EQ(stored("hyperKey"), "\"none\"");
        EXPECT_EQ(stored("clickShortcut"), "\"ctrl+opt+cmd+f\"") << "restored, not preset again";
        // The answer comes through a callback, so it is caught in an optional and the simulation
        // runs until that is filled.
        std::optional<Analytics::DebugInfo> info;
        Analytics::shared().debugInfo([&](Analytics::DebugInfo given) { info = given; });
        sim.runUntil([&] { return info.has_value(); });
        ASSERT_TRUE(info);
        // The recent events add up over both passes: one after Return, two after the click.
        EXPECT_EQ(std::count(info->recent.begin(), info->recent.end(), "onboarding_completed"),
                  byClick ? 2 : 1);
    }
    expectAppUntouched();
}

TEST_F(OnboardingWindowTest, WithoutAMovieTheStepsFadeInAtOnce) {
    show(std::nullopt);
    EXPECT_EQ(model().phase(), Phase::steps);
    EXPECT_EQ(model().phase.transition(), Transition::easeInOut(0.9));
    // Not even a stop is recorded, so without a movie the player is never touched.
    EXPECT_TRUE(sim.desktop.movieActions().empty());
    ASSERT_TRUE(root().steps());
    // With the 50 ms from the show, this outlasts the 0.9 s fade, after which the video's view has
    // to be gone.
    settle(milliseconds(900));
    EXPECT_FALSE(root().video()) << "the movie's view has gone";
}

TEST_F(OnboardingWindowTest, SkipThenTheMoviesEndChangesThePhaseOnce) {
    withMovie(seconds(2));
    show(std::nullopt);
    int phaseChanges = 0;
    // The observer may be called for other changes of the model too, so it compares with the last
    // phase seen and counts real changes only. The lambda is mutable because it keeps that phase
    // itself.
    auto token = model().observe([&, last = model().phase()]() mutable {
        if (model().phase() != last) ++phaseChanges;
        last = model().phase();
    });
    // With the show's 50 ms this makes 450 ms, past the 0.3 s at which playing starts and well
    // before the movie's end.
    settle(milliseconds(400));
    auto actions = sim.desktop.movieActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, Platform::Sim::MovieAction::Kind::play) << "0.3 s after showing";
    keep(UI::Render::widget(root()), "onboarding-video");
    auto* skip = root().skipButton();
    ASSERT_TRUE(skip);
    QTest::mouseClick(skip, Qt::LeftButton, {}, skip->rect().center());
    // Runs past the point where the 2 s movie would have ended, so an end arriving after the skip
    // would be counted as a second change.
    settle(seconds(3));
    EXPECT_EQ(phaseChanges, 1);
    EXPECT_EQ(model().phase(), Phase::steps);
    EXPECT_FALSE(root().video());
    EXPECT_EQ(sim.desktop.movieActions().back().kind, Platform::Sim::MovieAction::Kind::stop)
        << "the movie stops with its view";
    // The observer refers to a local counter, while the model lives on until the scenario closes
    // the controller.
    model().removeObserver(token);
}

TEST_F(OnboardingWindowTest, TheMoviesEndAloneEndsTheVideo) {
    withMovie(seconds(2));
    show(std::nullopt);
    // The end is due at 300 + 2000 = 2300 ms. This reading is at 50 + 2200 = 2250 ms and the next
    // at 2400 ms, one on each side.
    settle(milliseconds(2200));
    EXPECT_EQ(model().phase(), Phase::video) << "it plays from 0.3 s on";
    settle(milliseconds(150));
    EXPECT_EQ(model().phase(), Phase::steps);
}

TEST_F(OnboardingWindowTest, AKeyTypedInTheSettingsWindowDuringADemoReachesIt) {
    show(json{{"step", 0}});
    // The demo has to be active first; otherwise its silence about the key below would prove
    // nothing.
    chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, Code::space);
    ASSERT_TRUE(model().click->active());
    auto& settings = SettingsWindowController::shared();
    settings.show();
    settle();
    auto* root = dynamic_cast<UI::SettingsRoot*>(UI::contentWidget(*settings.window()));
    ASSERT_TRUE(root);
    root->sidebar()->searchField()->setFocus();
    settle();
    type("s");
    EXPECT_EQ(root->sidebar()->searchField()->text(), "s");
    EXPECT_EQ(model().click->clicks(), 0) << "the demo never saw it";
    settings.window()->performClose();
    settle();
    // With the onboarding window key again, the same letter counts as a click without the chord
    // being repeated, so the demo stayed active all along.
    controller.window->makeKeyAndOrderFront();
    type("s");
    EXPECT_EQ(model().click->clicks(), 1);
    // Removes the saved frame of the settings window, so it is not left in the defaults.
    Platform::Defaults::standard().remove("NSWindow Frame KestrovaSettings2");
}

TEST_F(OnboardingWindowTest, TheDarkWindowMovesByItsBackgroundNotByItsControls) {
    // Changed before the show, so the window is made under a light system and still has to be
    // dark.
    Platform::Appearance::change(Platform::Appearance::Mode::Light);
    show(json{{"step", 3}});
    auto& window = *controller.window;
    EXPECT_EQ(window.backgroundColor(), (Platform::RGBA{10 / 255.0, 11 / 255.0, 18 / 255.0, 1}));
    EXPECT_EQ(window.effectiveAppearance(), Platform::Appearance::Mode::Dark) << "whatever the system's";
    // Presses at one point, drags to halfway and releases at the full distance. For a move by
    // (-120, 50) the drag event is at (-60, 25), yet the window has to end up at the full offset.
    auto drag = [&](Platform::Point from, Platform::Point by) {
        using Platform::Event;
        using Platform::EventType;
        auto left = Platform::MouseButton::Left;
        sim.desktop.postHardware(Event::mouse(EventType::LeftMouseDown, from, left));
        sim.desktop.postHardware(
            Event::mouse(EventType::LeftMouseDragged, {from.x + by.x / 2, from.y + by.y / 2}, left));
        sim.desktop.postHardware(Event::mouse(EventType::LeftMouseUp, {from.x + by.x, from.y + by.y}, left));
        settle();
    };
    auto frame = window.frame();
    // The header row's empty stretch, then the Continue button.
    drag({frame.origin.x + 600, frame.origin.y + 40}, {-120, 50});
    auto moved = window.frame();
    EXPECT_EQ(moved.origin, (Platform::Point{frame.origin.x - 120, frame.origin.y + 50}));
    EXPECT_EQ(moved.size, frame.size);
    // The desktop's own list is checked as well as the window's frame, matched by window number,
    // so the move has to reach what is shown on screen.
    auto published = sim.desktop.ownWindows();
    auto shown = std::find_if(published.begin(), published.end(),
                              [&](auto& each) { return each.window == window.windowNumber(); });
    ASSERT_NE(shown, published.end());
    EXPECT_EQ(shown->frame, moved) << "the desktop shows it where it went";
    auto* next = steps().parts().next;
    // mapTo gives the button's centre within the root view; adding the moved window's origin turns
    // it into a point on the desktop.
    auto onButton = next->mapTo(&root(), next->rect().center());
    // The release lands 200 units away in both directions, off the button, so the press is no
    // click either and the step stays.
    drag({moved.origin.x + onButton.x(), moved.origin.y + onButton.y()}, {200, 200});
    EXPECT_EQ(window.frame(), moved) << "a press on a control does not drag the window";
    EXPECT_EQ(model().step(), Step::hyper);
    expectAppUntouched();
}

} // namespace
} // namespace Kestrova::Testing
