// The Keyboard pane's rows as the Hyper key is chosen and dropped, the single-key recorder under
// synthetic keys and clicks, and the hover tip's delays in virtual time.

#include "PaneTestSupport.hpp"

#include "Kestrova/UI/HoverTip.hpp"
#include "Kestrova/UI/KeyRecorder.hpp"
#include "Kestrova/UI/KeyboardPane.hpp"
#include "Platform/KeyCodes.hpp"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using UI::HoverTip;
using UI::KeyboardPane;
using UI::KeyRecorder;

// The fixture owns the pane, but each test calls open() itself, so that defaults written before
// that call are already there when the pane is built.
struct KeyboardPaneTest : PaneScenario {
    std::unique_ptr<KeyboardPane> pane;
    KeyboardPane& open() {
        pane = std::make_unique<KeyboardPane>();
        return show(pane);
    }
    // Past the rows' animation.
    void rest() { sim.runFor(Platform::seconds(1)); }
};

// Dropping the source must take away the rows and the footer but write nothing except hyperKey.
// The keys behind the hidden rows are therefore read back at the end.
TEST_F(KeyboardPaneTest, RowsFollowTheSourceAndHiddenKeysKeepTheirValues) {
    open();
    EXPECT_EQ(pane->rowCount(), 1);
    EXPECT_EQ(pane->sourcePicker()->currentText(), "None");
    EXPECT_EQ(pane->sourcePicker()->count(), 10);
    EXPECT_EQ(pane->footerText(), "");
    look(*pane, "keyboard", "fresh");

    choose([&] { return pane->sourcePicker(); }, "Caps Lock (⇪)");
    rest();
    EXPECT_EQ(defaults().string("hyperKey"), "capsLock");
    EXPECT_EQ(pane->rowCount(), 4);
    EXPECT_TRUE(pane->footerText().startsWith("The key is remapped system-wide"));
    ASSERT_TRUE(pane->escRecorder());
    look(*pane, "keyboard", "caps-lock");
    expectUnclipped(*pane->escRecorder()->button(), *pane);

    // Both values are written straight to the defaults while their rows are showing, and settle()
    // lets the pane take them in before the source is dropped.
    defaults().set("hyperIncludeShift", true);
    defaults().set("hyperEscKey", "j");
    settle();
    choose([&] { return pane->sourcePicker(); }, "None");
    rest();
    EXPECT_EQ(defaults().string("hyperKey"), "none");
    EXPECT_EQ(pane->rowCount(), 1);
    EXPECT_EQ(pane->footerText(), "");
    // The recorder's getter gives null once its row is gone, which is why the tests assert on it
    // before they use it.
    EXPECT_EQ(pane->escRecorder(), nullptr);
    EXPECT_TRUE(defaults().boolean("hyperIncludeShift"));
    EXPECT_EQ(defaults().string("hyperEscKey"), "j");
    // The test never sets these last two keys, so they show that hiding the rows does not switch
    // them off either.
    EXPECT_TRUE(defaults().boolean("hyperEscEnabled"));
    EXPECT_TRUE(defaults().boolean("hyperReplaceDisplay"));
}

TEST_F(KeyboardPaneTest, RowsComeAndGoWithTheDefaultAnimation) {
    using Platform::milliseconds;
    open();
    // The picture of the pane at rest with one row. The frames taken halfway in and halfway out
    // are compared with it below.
    auto none = UI::Render::widget(*pane);
    EXPECT_FALSE(pane->animating());

    choose([&] { return pane->sourcePicker(); }, "Caps Lock (⇪)");
    EXPECT_TRUE(pane->animating());
    sim.runFor(milliseconds(174)); // half of the animation, less the millisecond the choice took
    // 174 ms plus the 1 ms of the choice is 175 of 350 ms, the middle of the animation. The band
    // around 0.5 leaves room for the shape of the curve.
    EXPECT_GT(pane->reveal(), 0.3);
    EXPECT_LT(pane->reveal(), 0.7);
    auto coming = UI::Render::widget(*pane);
    look(*pane, "keyboard", "rows-coming");
    rest();
    EXPECT_FALSE(pane->animating());
    EXPECT_EQ(pane->reveal(), 1);
    auto shown = UI::Render::widget(*pane);
    look(*pane, "keyboard", "rows-shown");
    // A frame equal to either end would mean that the rows jumped into place, even if reveal()
    // reported a value in between.
    EXPECT_NE(coming, none);
    EXPECT_NE(coming, shown);
    expectUnclipped(*pane->escRecorder()->button(), *pane);

    choose([&] { return pane->sourcePicker(); }, "None");
    // The row count follows the choice at once, while the widgets stay until the animation ends.
    // The count alone does not tell whether the recorder still exists.
    EXPECT_EQ(pane->rowCount(), 1);
    sim.runFor(milliseconds(174));
    ASSERT_TRUE(pane->escRecorder()) << "rows on their way out are still there";
    auto going = UI::Render::widget(*pane);
    look(*pane, "keyboard", "rows-going");
    EXPECT_NE(going, shown);
    EXPECT_NE(going, none);
    rest();
    EXPECT_EQ(pane->reveal(), 0);
    EXPECT_EQ(pane->escRecorder(), nullptr);
    look(*pane, "keyboard", "rows-gone");
}

TEST_F(KeyboardPaneTest, TheEscSwitchHidesTheRecorderAndKeepsTheKey) {
    // A source has to be stored before the pane opens, because the recorder is used right away and
    // exists only while the Hyper rows are shown.
    defaults().set("hyperKey", "rightOption");
    defaults().set("hyperEscKey", "f5");
    open();
    EXPECT_EQ(pane->escRecorder()->shownText(), "F5");
    click(pane->escSwitch());
    EXPECT_FALSE(defaults().boolean("hyperEscEnabled"));
    EXPECT_EQ(pane->escRecorder(), nullptr);
    EXPECT_EQ(defaults().string("hyperEscKey"), "f5");
    look(*pane, "keyboard", "esc-off");
    // Switching back on has to bring F5 back from the stored key, since the recorder had gone in
    // between.
    click(pane->escSwitch());
    ASSERT_TRUE(pane->escRecorder());
    EXPECT_EQ(pane->escRecorder()->shownText(), "F5");
}

// Runs the recorder outside the pane, with a plain string in place of the stored setting. The
// order of the members matters: the dialog is made before the field and the recorder that take it
// as parent, and it deletes them while the string their callbacks use is still alive.
struct KeyRecorderTest : PaneScenario {
    std::string value = "space";
    // A dialog closes on an Esc that reaches it.
    std::unique_ptr<QDialog> window = std::make_unique<QDialog>();
    // A witness beside the recorder: a key that the recorder lets through would leave its text
    // here.
    QLineEdit* field = new QLineEdit(window.get());
    KeyRecorder* recorder = new KeyRecorder(
        "hyperEscKey", {[this] { return value; }, [this](std::string v) { value = v; }}, window.get());
    KeyRecorderTest() {
        auto* column = new QVBoxLayout(window.get());
        column->addWidget(field);
        column->addWidget(recorder, 0, Qt::AlignLeft);
        column->addStretch();
        show(window);
    }
};

TEST_F(KeyRecorderTest, KeysEndTheRecordingAsTheirNamesSay) {
    namespace Code = Platform::KeyCode;
    namespace Flag = Platform::EventFlags;
    struct Case {
        std::uint16_t code;
        std::uint64_t flags;
        std::string stored;
        QString shown;
    };
    // The rows run in order on one shared value. The last two expect "return" because the third
    // row stored it, so moving or adding a row changes what later rows must expect.
    const Case cases[] = {
        {Code::j, 0, "j", "J"},
        {Code::k, Flag::shift | Flag::control, "k", "K"}, // held modifiers are not part of it
        {Code::returnKey, 0, "return", "↩"},
        {Code::escape, 0, "return", "↩"}, // cancels
        {Code::home, 0, "return", "↩"},   // a key without a name ends with no change
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.shown.toStdString() + " " + row.stored);
        click(recorder->button());
        ASSERT_TRUE(recorder->recording());
        EXPECT_TRUE(recorder->monitoring());
        // The monitor lives only as long as the recording: the count is 1 after the click and back
        // to 0 after the key, whether that key was stored, cancelled or had no name.
        EXPECT_EQ(sim.desktop.application().localMonitors, 1);
        EXPECT_EQ(recorder->shownText(), "Press a key…");
        keyDown(row.code, row.flags);
        EXPECT_FALSE(recorder->recording());
        EXPECT_FALSE(recorder->monitoring());
        EXPECT_EQ(sim.desktop.application().localMonitors, 0);
        EXPECT_EQ(value, row.stored);
        EXPECT_EQ(recorder->shownText(), row.shown);
        EXPECT_EQ(field->text(), "") << "the recorded key reaches no control";
        EXPECT_TRUE(window->isVisible()) << "nor the window";
    }
    // The value is still "return" here, which differs from the default "space", so the reset
    // button is offered. Once reset has restored the default, the button hides itself.
    EXPECT_FALSE(recorder->resetButton()->isHidden());
    keep(UI::Render::widget(*window), "pane-keyboard-recorder-return");
    click(recorder->resetButton());
    EXPECT_EQ(value, "space");
    EXPECT_EQ(recorder->shownText(), "Space");
    EXPECT_TRUE(recorder->resetButton()->isHidden());
}

TEST_F(KeyRecorderTest, AModifierAloneKeepsRecordingAndASecondClickStops) {
    click(recorder->button());
    // A modifier alone is a change of flags, which no key-down monitor sees.
    press(field, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(recorder->recording());
    keep(UI::Render::widget(*window), "pane-keyboard-recorder-recording");
    // Stopping by click takes the monitor away and leaves the value alone, unlike a key, which may
    // store a new one.
    click(recorder->button());
    EXPECT_FALSE(recorder->recording());
    EXPECT_FALSE(recorder->monitoring());
    EXPECT_EQ(value, "space");
    press(field, Qt::Key_J);
    EXPECT_EQ(field->text(), "j") << "keys flow again once recording stopped";

    // Recording is started again so that hide() meets a live monitor. One left behind would go on
    // taking keys for a view that is no longer on screen.
    click(recorder->button());
    recorder->hide(); // the view going away ends the recording and its filter
    EXPECT_FALSE(recorder->monitoring());
}

// Keys with a symbol or word of their own show that, and the rest show their stored name in
// capitals, as "f5" becomes "F5".
TEST_F(KeyRecorderTest, DisplayNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"space", "Space"}, {"return", "↩"}, {"tab", "⇥"},  {"delete", "⌫"}, {"left", "←"},
        {"right", "→"},     {"up", "↑"},     {"down", "↓"}, {"j", "J"},      {"f5", "F5"}};
    for (auto& [stored, shown] : cases)
        EXPECT_EQ(KeyRecorder::display(stored), shown) << stored;
}

struct HoverTipTest : PaneScenario {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    HoverTip* tip = new HoverTip(new UI::ShiftTip(false), window.get());
    HoverTipTest() { show(window); }
    // The pointer's arrival and departure, as the window system reports them to the symbol.
    void enter() {
        // Qt wants the same point three times: in the tip's own coordinates, in the window's and
        // on the screen.
        QEnterEvent event(tip->rect().center(), tip->mapTo(window.get(), tip->rect().center()),
                          tip->mapToGlobal(tip->rect().center()));
        // sendEvent delivers before it returns, so the hover delay starts counting from here and
        // the virtual times in the test hold exactly.
        QApplication::sendEvent(tip, &event);
    }
    void leave() {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(tip, &event);
    }
};

TEST_F(HoverTipTest, OpensAfterARestAndClosesAfterLeaving) {
    using Platform::milliseconds;
    enter();
    sim.runFor(milliseconds(100));
    leave();
    // 100 + 300 ms goes well past the opening delay, so a timer that leaving had failed to cancel
    // would show itself here.
    sim.runFor(milliseconds(300));
    EXPECT_FALSE(tip->shown()) << "a pass under 0.15 s opens nothing";

    // The second visit counts from zero: at 140 ms the tip is still closed and at 160 ms it is
    // open, which brackets the 150 ms delay.
    enter();
    sim.runFor(milliseconds(140));
    EXPECT_FALSE(tip->shown());
    sim.runFor(milliseconds(20));
    EXPECT_TRUE(tip->shown());
    keep(UI::Render::widget(*tip->popover()), "pane-keyboard-shift-tip");
    leave();
    // Closing is bracketed the same way, still open at 90 ms and gone at 110 ms.
    sim.runFor(milliseconds(90));
    EXPECT_TRUE(tip->shown());
    sim.runFor(milliseconds(20));
    EXPECT_FALSE(tip->shown());
}

TEST_F(HoverTipTest, TheOrangeLineComesOnlyWithIncludeShift) {
    EXPECT_FALSE(UI::ShiftTip(false).warns());
    UI::ShiftTip warning(true);
    EXPECT_TRUE(warning.warns());
    // This tip has no parent or layout to size it, so it takes its own preferred size before it is
    // drawn.
    warning.adjustSize();
    keep(UI::Render::widget(warning), "pane-keyboard-shift-tip-include-shift");
}

} // namespace
} // namespace Kestrova::Testing
