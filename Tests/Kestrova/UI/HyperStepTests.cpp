// The Hyper key step: the Esc row's key names, what each key-down makes of a recording shortcut
// field with Hyper on or off, and the step in the onboarding window driven through the hardware
// keyboard and the real tap, writing nothing to the settings; the Hyper-only rows easing in and out.

#include "PaneTestSupport.hpp"

#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/UI/Animation.hpp"
#include "Kestrova/UI/KeyRecorder.hpp"
#include "Kestrova/UI/Onboarding/HyperStep.hpp"
#include "Kestrova/UI/Onboarding/OnboardingRoot.hpp"
#include "Kestrova/UI/Onboarding/StepsView.hpp"
#include "Kestrova/UI/QtToolkit.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/HardwareKeyboard.hpp"
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using UI::HyperStep::Recorded;
namespace Code = Platform::KeyCode;
namespace Flag = Platform::EventFlags;

// Space is spelled out, and Return, Tab and Delete get their symbols. The other names here come
// back in capitals, so left reads LEFT and not an arrow.
TEST(HyperStepEscKeyName, ByItsOwnTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"space", "Space"}, {"return", "↩"}, {"tab", "⇥"}, {"delete", "⌫"},
        {"j", "J"},         {"f5", "F5"},    {"f1", "F1"}, {"left", "LEFT"},
    };
    for (auto& [key, shown] : cases)
        EXPECT_EQ(UI::HyperStep::escKeyName(key), shown) << key;
}

// Calls recordKey directly with a key code and flags, so no window or keyboard takes part. The
// outcome is a value to store, ignored (the field goes on recording) or stop.
TEST(HyperStepRecordKey, EachKeyDownWithHyperOnAndOff) {
    struct Case {
        const char* name;
        std::uint16_t code;
        std::uint64_t flags;
        bool hyperOn, includeShift;
        Recorded outcome;
    };
    using Kind = Recorded::Kind;
    // With Hyper on the text starts from ctrl+opt+cmd whatever is held, and Shift adds itself
    // once, from the key or from includeShift: K with Shift held and includeShift set is still
    // ctrl+opt+cmd+shift+k. With Hyper off the held modifiers make the text, in the fixed order
    // ctrl, opt, cmd, shift, and a key with none held is ignored. Esc stops whether or not a
    // modifier is down.
    const Case cases[] = {
        {"hyper: held modifiers are Hyper's",
         Code::k,
         Flag::command | Flag::option,
         true,
         false,
         {Kind::value, "ctrl+opt+cmd+k"}},
        {"hyper: Shift held adds it",
         Code::k,
         Flag::shift,
         true,
         false,
         {Kind::value, "ctrl+opt+cmd+shift+k"}},
        {"hyper with Shift: K alone", Code::k, 0, true, true, {Kind::value, "ctrl+opt+cmd+shift+k"}},
        {"hyper with Shift: Shift held, no second shift",
         Code::k,
         Flag::shift,
         true,
         true,
         {Kind::value, "ctrl+opt+cmd+shift+k"}},
        {"plain: K alone goes on recording", Code::k, 0, false, false, {Kind::ignored, {}}},
        {"plain: Control and Shift",
         Code::k,
         Flag::control | Flag::shift,
         false,
         false,
         {Kind::value, "ctrl+shift+k"}},
        {"plain: Shift alone is enough", Code::k, Flag::shift, false, false, {Kind::value, "shift+k"}},
        {"plain: every modifier in order",
         Code::j,
         Flag::shift | Flag::command | Flag::option | Flag::control,
         false,
         false,
         {Kind::value, "ctrl+opt+cmd+shift+j"}},
        {"a keypad key has no name",
         Code::keypad5,
         Flag::command | Flag::numericPad,
         false,
         false,
         {Kind::ignored, {}}},
        {"F7 has no name", Code::f7, Flag::command, true, false, {Kind::ignored, {}}},
        {"Esc stops", Code::escape, 0, true, false, {Kind::stop, {}}},
        {"Esc with modifiers stops too", Code::escape, Flag::command, false, false, {Kind::stop, {}}},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(UI::HyperStep::recordKey(row.code, row.flags, row.hyperOn, row.includeShift), row.outcome);
    }
}

} // namespace
} // namespace Kestrova::Testing

namespace Kestrova::Testing {
namespace {

// The step in the onboarding window, driven through the hardware keyboard and the real tap.

using Platform::Sim::ModifierKey;

// Each test gets the window open at the Hyper step. The controller is shared by the whole process,
// so the destructor closes it; otherwise one test's window and model would reach into the next.
struct HyperStepWindow : PaneScenario {
    OnboardingController& controller = OnboardingController::shared();
    HyperStepWindow() {
        // Set before the window is built, so that the pictures kept below come out dark whatever
        // appearance was in force earlier.
        Platform::Appearance::change(Platform::Appearance::Mode::Dark);
        Engine::shared().start();
        settle();
        controller.show(nlohmann::json{{"step", 3}}); // resumed at the Hyper key step
        sim.runFor(Platform::milliseconds(50));
    }
    ~HyperStepWindow() override { controller.close(); }
    OnboardingModel& model() { return *controller.model; }
    // Looks the panel up afresh at each call instead of keeping a pointer, because the right-hand
    // part belongs to the step being shown. Call it only while that is the Hyper step.
    UI::HyperPanel& panel() {
        auto* root = dynamic_cast<UI::OnboardingRoot*>(UI::contentWidget(*controller.window));
        EXPECT_TRUE(root);
        auto* shown = dynamic_cast<UI::HyperPanel*>(root->steps()->parts().right);
        EXPECT_TRUE(shown);
        return *shown;
    }
    // Read this again after a click or a run of the clock. The pointers of the Hyper-only rows
    // turn null once those rows have gone, so a saved one may no longer stand for a control.
    const UI::HyperPanel::Parts& parts() { return panel().parts(); }
    void keys(std::initializer_list<ModifierKey> held, std::uint16_t code) {
        if (held.size() == 0)
            sim.keyboard.press(code);
        else
            sim.keyboard.chord(held, code);
        // Runs simulated time so that the key has come through the tap and the window before the
        // caller reads the model.
        sim.runFor(Platform::milliseconds(50));
    }
    // Recording starts by a real click on the field's button. The assertion needs a function
    // returning void, which is why this helper returns nothing.
    void record(UI::OBShortcutField* field) {
        click(field->button());
        ASSERT_TRUE(field->recording());
    }
};

// The rules of the recordKey table once more, now from the hardware key down to the model. One
// window serves all the rows, so each row starts from the toggles the row before left behind.
TEST_F(HyperStepWindow, ShortcutFieldsRecordThroughTheKeyboard) {
    struct Case {
        const char* name;
        bool hyperOn, includeShift;
        std::vector<ModifierKey> held;
        std::uint16_t code;
        std::string value; // empty: still recording, the value unchanged
    };
    using M = ModifierKey;
    const Case cases[] = {
        {"Hyper: Command+Option+K", true, false, {M::LeftCommand, M::LeftOption}, Code::k, "ctrl+opt+cmd+k"},
        {"Hyper: Shift+K", true, false, {M::LeftShift}, Code::k, "ctrl+opt+cmd+shift+k"},
        {"Hyper with Shift: K", true, true, {}, Code::k, "ctrl+opt+cmd+shift+k"},
        {"Hyper with Shift: Shift+K", true, true, {M::LeftShift}, Code::k, "ctrl+opt+cmd+shift+k"},
        {"plain: K alone", false, false, {}, Code::k, ""},
        {"plain: Control+Shift+K", false, false, {M::LeftControl, M::LeftShift}, Code::k, "ctrl+shift+k"},
        {"F7 has no name", true, false, {}, Code::f7, ""},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A click flips the toggle, so it is made only when the state differs from the row's.
        if (model().hyperOn() != row.hyperOn) click(parts().hyper);
        // Include Shift has a control only while Hyper is on, hence the test of hyperOn first.
        // Clicking it for a plain row would reach for a control that has gone.
        if (row.hyperOn && model().includeShift() != row.includeShift) click(parts().includeShift);
        // Taken after the toggles, since flipping either one replaces the shortcut by a preset.
        auto before = model().clickShortcut();
        record(parts().click);
        EXPECT_TRUE(model().recording());
        // keys() takes an initializer list, which cannot be made from a vector, so the lengths are
        // spelled out. Two held keys are the most a row can have here; a third would not be
        // pressed.
        if (row.held.empty())
            keys({}, row.code);
        else if (row.held.size() == 1)
            keys({row.held[0]}, row.code);
        else
            keys({row.held[0], row.held[1]}, row.code);
        // An ignored key leaves the field recording, as K alone does with Hyper off. Esc then has
        // to end it, or the next row would click a field that is still recording.
        if (row.value.empty()) {
            EXPECT_TRUE(parts().click->recording());
            EXPECT_EQ(model().clickShortcut(), before);
            keys({}, Code::escape); // Esc stops and keeps the old value
            EXPECT_EQ(model().clickShortcut(), before);
        } else {
            EXPECT_EQ(model().clickShortcut(), row.value);
        }
        EXPECT_FALSE(parts().click->recording());
        EXPECT_FALSE(model().recording());
        // The field listens through a key monitor while it records. It must let go of the monitor
        // after a recorded value and after Esc alike, which the two recording flags alone would
        // not show.
        EXPECT_FALSE(parts().click->monitoring());
    }
}

// Starts by recording X, a key that none of the presets uses, so that the first toggle visibly
// replaces it. Hyper is on at the start, so Shift+X gives ctrl+opt+cmd+shift+x.
TEST_F(HyperStepWindow, TogglesReplaceBothShortcutsByThePresetsAndTheSourceDoesNot) {
    record(parts().click);
    keys({ModifierKey::LeftShift}, Code::x);
    ASSERT_EQ(model().clickShortcut(), "ctrl+opt+cmd+shift+x");
    struct Case {
        const char* name;
        // A function and not a widget, so that the control is fetched at the moment of its click:
        // the Include Shift control of the first rows goes when Hyper is turned off.
        QAbstractButton* (*control)(const UI::HyperPanel::Parts&);
        std::string click, scroll;
    };
    // The rows are steps of one sequence, each a single click on from the state before, so their
    // order matters. Hyper's presets are F and J with Shift as the toggle says; without Hyper they
    // are cmd+shift+space and cmd+shift+j.
    const Case cases[] = {
        {"Include Shift on", [](auto& parts) { return parts.includeShift; }, "ctrl+opt+cmd+shift+f",
         "ctrl+opt+cmd+shift+j"},
        {"Include Shift off", [](auto& parts) { return parts.includeShift; }, "ctrl+opt+cmd+f",
         "ctrl+opt+cmd+j"},
        {"Hyper off", [](auto& parts) { return parts.hyper; }, "cmd+shift+space", "cmd+shift+j"},
        {"Hyper on", [](auto& parts) { return parts.hyper; }, "ctrl+opt+cmd+f", "ctrl+opt+cmd+j"},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        click(row.control(parts()));
        EXPECT_EQ(model().clickShortcut(), row.click);
        EXPECT_EQ(model().scrollShortcut(), row.scroll);
        EXPECT_EQ(parts().click->shownText().empty(), false);
    }
    // The source is the physical key that acts as Hyper and is no part of the shortcut's text, so
    // the preset of the last row stays as it was.
    choose(parts().source, "Right Command (⌘)");
    EXPECT_EQ(model().hyperSource(), "rightCommand");
    EXPECT_EQ(model().clickShortcut(), "ctrl+opt+cmd+f");
}

TEST_F(HyperStepWindow, HyperOnlyRowsAndTheEscTitle) {
    EXPECT_TRUE(parts().source);
    EXPECT_EQ(panel().escTitle(), "Hyper + Space acts as Esc");
    // Set on the model and not through the recorder, so the panel has to pick the change up by
    // itself; settle() gives it the chance before the label is read.
    model().hyperEscKey = "tab";
    settle();
    EXPECT_EQ(parts().escTitle->text().toStdString(), "Hyper + ⇥ acts as Esc");
    keep(onDarkGround(panel()), "onboarding-hyper-on");
    click(parts().hyper);
    sim.runFor(Platform::milliseconds(250)); // past the rows' ease
    EXPECT_FALSE(parts().source);
    EXPECT_FALSE(parts().includeShift);
    EXPECT_FALSE(parts().escTitle);
    keep(onDarkGround(panel()), "onboarding-hyper-off");
    // The key changes while its row is away, so the returning row must build its title from the
    // model. A title remembered from before would still show the Tab symbol.
    model().hyperEscKey = "f1";
    click(parts().hyper);
    EXPECT_EQ(parts().escTitle->text().toStdString(), "Hyper + F1 acts as Esc");
    click(parts().hyperEsc);
    EXPECT_FALSE(parts().escKey); // the Esc key recorder goes with Hyper as Esc
    record(parts().scroll);
    keep(onDarkGround(panel()), "onboarding-hyper-recording");
    // Ends the recording before the fixture closes the window.
    keys({}, Code::escape);
}

// The Hyper-only rows grow and fade in over 0.2 s on the platform's clock, and shrink away the
// same; a ticker draws them. With animations off they stand whole, or are gone, at once.
TEST_F(HyperStepWindow, HyperOnlyRowsEaseInAndOutOverAFifthOfASecond) {
    using Platform::milliseconds;
    auto full = panel().hyperRowsFullHeight();
    // Guards the comparisons below: with a full height of 0, shown and hidden would measure the
    // same. Three rows of 56 make 168, and the dividers put the sum above that.
    ASSERT_GT(full, 3 * 56) << "three rows of at least 56 and their dividers";
    EXPECT_EQ(panel().hyperRowsHeight(), full);
    auto panelOn = panel().height();
    click(parts().hyper);
    sim.runFor(milliseconds(250));
    EXPECT_EQ(panel().hyperRowsHeight(), 0);
    auto panelOff = panel().height();
    // The panel loses just the height of the rows, so nothing else in it moves or keeps a gap. The
    // 1 allows for rounding.
    EXPECT_NEAR(panelOff, panelOn - full, 1);

    click(parts().hyper); // on again: coming
    ASSERT_TRUE(parts().source) << "the rows are there from the start, with their controls";
    EXPECT_TRUE(panel().animating());
    sim.runFor(milliseconds(99)); // halfway, less the millisecond the click took
    EXPECT_NEAR(panel().reveal(), 0.5, 0.1);
    // A wide band around the half, so that the exact shape of the ease does not decide the test.
    // It still fails if the rows jump straight to either end.
    EXPECT_GT(panel().hyperRowsHeight(), full / 4);
    EXPECT_LT(panel().hyperRowsHeight(), full * 3 / 4);
    EXPECT_GT(panel().height(), panelOff);
    EXPECT_LT(panel().height(), panelOn);
    keep(onDarkGround(panel()), "onboarding-hyper-coming");
    // 1 + 99 + 101 makes 201 ms since the click, just past the 200 ms of the ease.
    sim.runFor(milliseconds(101));
    EXPECT_FALSE(panel().animating());
    EXPECT_EQ(panel().hyperRowsHeight(), full);
    EXPECT_EQ(panel().height(), panelOn);

    click(parts().hyper); // off: going
    sim.runFor(milliseconds(99));
    ASSERT_TRUE(parts().source) << "rows on their way out are still there";
    EXPECT_GT(panel().hyperRowsHeight(), full / 4);
    EXPECT_LT(panel().hyperRowsHeight(), full * 3 / 4);
    keep(onDarkGround(panel()), "onboarding-hyper-going");
    // 1 + 99 + 150 makes 250 ms, past the end of the ease, and now the controls may go. Dropping
    // them at the click would leave nothing to draw on the way out.
    sim.runFor(milliseconds(150));
    EXPECT_FALSE(parts().source);
    EXPECT_EQ(panel().hyperRowsHeight(), 0);
    EXPECT_EQ(panel().height(), panelOff);

    // Stays in scope to the end of the test. The checks below follow their clicks with no further
    // run of the clock, so a change that needed ticks would fail them.
    UI::AnimationsOff off;
    click(parts().hyper);
    EXPECT_FALSE(panel().animating());
    EXPECT_EQ(panel().hyperRowsHeight(), full) << "whole at once";
    EXPECT_EQ(panel().height(), panelOn);
    click(parts().hyper);
    EXPECT_FALSE(parts().source) << "gone at once";
    EXPECT_EQ(panel().height(), panelOff);
}

TEST_F(HyperStepWindow, NothingIsWrittenUntilFinishAndBackWhileRecordingStopsIt) {
    auto& defaults = Platform::Defaults::standard();
    // Compared with what the settings held before, not with a fixed text, so the test does not
    // depend on their starting values.
    auto before = defaults.string("clickShortcut");
    auto hyperKey = defaults.string("hyperKey");
    // Hyper goes off first, so that Command+K is recorded as plain cmd+k, and so that the hyperKey
    // setting has a change it could wrongly take over.
    click(parts().hyper);
    record(parts().click);
    keys({ModifierKey::LeftCommand}, Code::k);
    EXPECT_EQ(model().clickShortcut(), "cmd+k");
    EXPECT_EQ(defaults.string("clickShortcut"), before);
    EXPECT_EQ(defaults.string("hyperKey"), hyperKey);
    // Back while recording: the field goes, and the model's flag with it.
    record(parts().scroll);
    model().back();
    // Leaves time for the change of step to finish, so that the old step and its field are gone
    // before the monitors are counted.
    sim.runFor(Platform::milliseconds(400));
    EXPECT_FALSE(model().recording());
    // A field that went without ending its recording would leave its own monitor behind and make
    // this 2.
    EXPECT_EQ(sim.desktop.application().localMonitors, 1); // the window's own only
}

} // namespace
} // namespace Kestrova::Testing
