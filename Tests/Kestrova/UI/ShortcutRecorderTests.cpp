// The shortcut recorder as a user meets it: its key caps and line for the stored strings, the
// local key-down monitors it records through, keys from the pane and from the hardware keyboard
// into the shown settings window (other layouts included), and the recording ending with the view.

#include "PaneTestSupport.hpp"

#include "Kestrova/Keys/ModeArbiter.hpp"
#include "Kestrova/Settings/SettingsNavBridge.hpp"
#include "Kestrova/Settings/SettingsWindowController.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/UI/ClickPane.hpp"
#include "Kestrova/UI/QtToolkit.hpp"
#include "Kestrova/UI/ScrollPane.hpp"
#include "Kestrova/UI/SettingsPanes.hpp"
#include "Kestrova/UI/SettingsRoot.hpp"
#include "Kestrova/UI/ShortcutRecorder.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Application.hpp"
#include "Platform/InputSources.hpp"
#include "Platform/KeyCodes.hpp"

#include <nlohmann/json.hpp>

#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

namespace Code = Platform::KeyCode;
namespace Flag = Platform::EventFlags;
using Platform::Sim::ModifierKey;
using UI::ShortcutRecorder;

// Local monitors ------------------------------------------------------------------------------------

struct LocalMonitorTest : DrawingScenario {
    // One entry for each key a monitor was given, as "name:code", in the order the monitors ran. A
    // swallowed key is noted too, because the entry is written before the decision.
    std::vector<std::string> seen;
    // Returning the event passes it on, and returning nullopt swallows it. The name is captured by
    // value because the monitor outlives this call. The result is empty when the system refuses
    // the monitor.
    std::optional<Platform::LocalMonitorToken> add(std::string name, bool swallow) {
        return Platform::application().addLocalKeyDownMonitor(
            [this, name, swallow](const Platform::Event& event) -> std::optional<Platform::Event> {
                seen.push_back(name + ":" + std::to_string(event.keyCode()));
                if (swallow) return std::nullopt;
                return event;
            });
    }
    // Hands the event straight to the program's key input, without the simulated keyboard, so
    // these tests see only the monitors and the sink behind them.
    static void deliver(std::uint16_t code, bool down = true) {
        Platform::KeyInput::deliver(Platform::Event::keyboard(code, down));
    }
};

TEST_F(LocalMonitorTest, KeyDownsPassTheMonitorsInOrderUntilOneSwallows) {
    int reachedWindow = 0;
    // Replaces the toolkit's sink, which stands behind the monitors, with one that counts. It
    // refers to a local variable, so UI::install() has to put the toolkit's own back before the
    // test ends.
    Platform::KeyInput::setSink([&](const Platform::Event&) { ++reachedWindow; });
    auto first = add("first", false);
    auto second = add("second", true);
    auto third = add("third", false);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(sim.desktop.application().localMonitors, 3);

    deliver(Code::j);
    // 38 is the key code of J. The second monitor swallowed the event, so the third has no entry
    // and the sink counted nothing.
    EXPECT_EQ(seen, (std::vector<std::string>{"first:38", "second:38"}));
    EXPECT_EQ(reachedWindow, 0) << "swallowed: nothing later sees it";
    deliver(Code::j, false);
    EXPECT_EQ(seen.size(), 2u) << "a key-up passes no monitor";
    EXPECT_EQ(reachedWindow, 1);

    Platform::application().removeLocalMonitor(*second);
    Platform::application().removeLocalMonitor(*second); // already gone: let be
    seen.clear();
    // With the second monitor gone, K, code 40, passes the first and the third and reaches the
    // sink. Together with the key-up before, that makes two.
    deliver(Code::k);
    EXPECT_EQ(seen, (std::vector<std::string>{"first:40", "third:40"}));
    EXPECT_EQ(reachedWindow, 2);
    EXPECT_EQ(sim.desktop.application().localMonitors, 2);
    Platform::application().removeLocalMonitor(*first);
    Platform::application().removeLocalMonitor(*third);
    EXPECT_EQ(Platform::application().localMonitorCount(), 0);
    UI::install(); // the toolkit's own sink back
}

TEST_F(LocalMonitorTest, AMonitorRemovedByAnEarlierOneSeesNothingAndARefusedOneIsNone) {
    // Filled in only after the first monitor is registered. That monitor reads it by reference
    // when a key arrives, and being registered earlier it runs earlier.
    std::optional<Platform::LocalMonitorToken> later;
    auto first = Platform::application().addLocalKeyDownMonitor([&](const Platform::Event& event) {
        Platform::application().removeLocalMonitor(*later);
        return std::optional<Platform::Event>(event);
    });
    later = add("later", true);
    deliver(Code::j);
    // The removal counts for the key already under way: the later monitor must not be called from
    // a list taken before it was removed.
    EXPECT_TRUE(seen.empty());
    Platform::application().removeLocalMonitor(*first);

    // A refused monitor gives an empty token and leaves the count at zero. The recorder relies on
    // this to tell whether it can hear keys.
    sim.desktop.setRefusesLocalMonitors(true);
    EXPECT_FALSE(add("refused", true));
    EXPECT_EQ(sim.desktop.application().localMonitors, 0);
}

// Parts and display ------------------------------------------------------------------------------

struct ShortcutRecorderTableTest : PaneScenario {};

TEST_F(ShortcutRecorderTableTest, PartsAndDisplay) {
    // One stored string under two display settings: replace turns the Hyper symbol on, and
    // includeShift makes Shift part of the Hyper set. parts are the key caps, and display is the
    // joined line.
    struct Case {
        std::string value;
        bool replace;
        bool includeShift;
        std::vector<std::string> parts;
        std::string display;
    };
    // Modifiers are sorted as ⌃⌥⇧⌘ with the key last, so "cmd+shift+space" gives ⇧, ⌘, Space. A
    // key label of several letters gets a space after the modifiers, while a single symbol such as
    // ↩ does not. With includeShift off, ctrl, opt and cmd become ✦ and a Shift remains beside it,
    // as in ✦⇧J. With it on, all four are needed, so ctrl+opt+cmd+j keeps its separate symbols.
    const Case cases[] = {
        {"cmd+shift+space", true, false, {"⇧", "⌘", "Space"}, "⇧⌘ Space"},
        {"ctrl+[", true, false, {"⌃", "["}, "⌃["},
        {"ctrl+opt+cmd+f", true, false, {"⌃", "⌥", "⌘", "F"}, "✦F"},
        {"ctrl+opt+cmd+shift+j", true, false, {"⌃", "⌥", "⇧", "⌘", "J"}, "✦⇧J"},
        {"ctrl+opt+cmd+shift+j", true, true, {"⌃", "⌥", "⇧", "⌘", "J"}, "✦J"},
        {"ctrl+opt+cmd+j", true, true, {"⌃", "⌥", "⌘", "J"}, "⌃⌥⌘J"},
        {"ctrl+opt+cmd+shift+j", false, false, {"⌃", "⌥", "⇧", "⌘", "J"}, "⌃⌥⇧⌘J"},
        // The long forms are not the Hyper modifiers.
        {"control+option+command+j", true, false, {"⌃", "⌥", "⌘", "J"}, "⌃⌥⌘J"},
        {"space", true, false, {"Space"}, "Space"},
        {"cmd+return", true, false, {"⌘", "↩"}, "⌘↩"},
        {"cmd+delete", true, false, {"⌘", "DELETE"}, "⌘ DELETE"},
        {"f5", true, false, {"F5"}, "F5"},
        {"j+k", true, false, {"J", "K"}, "JK"}, // equal ranks keep their order
        {"Shift+CMD+alt+x", true, false, {"⌥", "⇧", "⌘", "X"}, "⌥⇧⌘X"},
        {"+", true, false, {}, ""},
        {"", true, false, {}, ""},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.value);
        // Both settings are written for every row, since a value left by the row before would
        // change the display of the next.
        defaults().set("hyperReplaceDisplay", row.replace);
        defaults().set("hyperIncludeShift", row.includeShift);
        // The caps do not depend on the Hyper settings; only the joined line below may change with
        // them.
        EXPECT_EQ(ShortcutRecorder::parts(row.value), row.parts);
        EXPECT_EQ(ShortcutRecorder::display(row.value), row.display);
    }
}

// Keys into the recorder -----------------------------------------------------------------------------

struct ShortcutRecorderTest : PaneScenario {
    // Owns the recorder as its Qt parent, so the plain pointer below is valid as long as this
    // window lives.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ShortcutRecorder* recorder = nullptr;
    // The recorder reads the stored value as it is created, so a test that wants another starting
    // value must set it before calling this. The default argument decides what the reset goes back
    // to and when its button shows.
    ShortcutRecorder& make(std::optional<std::string> defaultValue = "cmd+shift+space") {
        recorder = new ShortcutRecorder(Settings::clickShortcut, std::move(defaultValue), window.get());
        auto* column = new QVBoxLayout(window.get());
        column->addWidget(recorder, 0, Qt::AlignLeft);
        column->addStretch();
        window->resize(360, 80);
        window->show();
        settle();
        return *recorder;
    }
    std::optional<std::string> stored() { return Prefs::shared()[Settings::clickShortcut]; }
    // Looks at persistent values only. A shortcut that is merely shown because it is the default
    // does not count as written.
    static bool written(const char* key = "clickShortcut") { return defaults().persistentValues().contains(key); }
};

TEST_F(ShortcutRecorderTest, KeysEndOrKeepTheRecording) {
    make();
    EXPECT_EQ(recorder->shownText(), "⇧⌘ Space");
    EXPECT_TRUE(recorder->resetButton()->isHidden());
    keep(UI::Render::widget(*window), "recorder-idle");

    click(recorder->button());
    EXPECT_EQ(recorder->shownText(), "Press a shortcut…");
    keep(UI::Render::widget(*window), "recorder-recording");
    keyDown(Code::escape);
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(sim.desktop.application().localMonitors, 0);
    EXPECT_FALSE(written()) << "Esc writes nothing";

    // Esc ended the recording before, so a new one has to be started. From here a key without a
    // name must leave it on, while Control-J completes it.
    click(recorder->button());
    keyDown(Code::f8); // no name: the recording goes on
    EXPECT_TRUE(recorder->recording());
    keyDown(Code::j, Flag::control);
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(stored(), "ctrl+j");
    EXPECT_EQ(recorder->shownText(), "⌃J");
    EXPECT_FALSE(recorder->resetButton()->isHidden());
    keep(UI::Render::widget(*window), "recorder-changed");

    struct Case {
        std::uint16_t code;
        std::uint64_t flags;
        std::string written;
        QString shown;
    };
    // The written form and the shown form use different orders. Command, Control, Option and Shift
    // with J are stored as "cmd+ctrl+opt+shift+j" but shown as ✦⇧J, because Shift is not part of
    // Hyper here. A bare key is accepted as well.
    const Case cases[] = {
        {Code::space, Flag::command | Flag::shift, "cmd+shift+space", "⇧⌘ Space"},
        {Code::j, 0, "j", "J"},
        {Code::j, Flag::capsLock | Flag::function, "j", "J"}, // Caps Lock and Fn are not modifiers here
        {Code::leftBracket, Flag::command, "cmd+[", "⌘["},
        {Code::j, Flag::command | Flag::control | Flag::option | Flag::shift, "cmd+ctrl+opt+shift+j", "✦⇧J"},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.written);
        // Each accepted key ends its recording, so every row starts a new one.
        click(recorder->button());
        keyDown(row.code, row.flags);
        EXPECT_EQ(stored(), row.written);
        EXPECT_EQ(recorder->shownText(), row.shown);
        // The reset button follows the value and not whether something was recorded: recording the
        // default itself, as the first row does, hides the button again.
        EXPECT_EQ(recorder->resetButton()->isHidden(), row.written == "cmd+shift+space");
    }

    // The reset leaves a recording on.
    click(recorder->button());
    click(recorder->resetButton());
    EXPECT_EQ(stored(), "cmd+shift+space");
    // Resetting stores the default at once but does not stop listening. Pressing the recorder's
    // button a second time is what ends the recording and takes the monitor away.
    EXPECT_TRUE(recorder->recording());
    EXPECT_TRUE(recorder->resetButton()->isHidden());
    click(recorder->button());
    EXPECT_FALSE(recorder->monitoring());
}

TEST_F(ShortcutRecorderTest, TheValueIsReadOnceAndOnlyItsDisplayFollows) {
    defaults().set("clickShortcut", "ctrl+opt+cmd+k");
    make();
    EXPECT_EQ(recorder->shownText(), "✦K");
    // The value is changed behind the recorder's back, and then the Hyper display is switched off.
    // The result ⌃⌥⌘K shows both halves: still the K read at creation, but spelled out under the
    // new display setting.
    defaults().set("clickShortcut", "j");
    defaults().set("hyperReplaceDisplay", false);
    settle();
    EXPECT_EQ(recorder->shownText(), "⌃⌥⌘K");
}

TEST_F(ShortcutRecorderTest, NoDefaultAndNothingStoredShowsNotSetAndNeverAReset) {
    // A settings key with nothing registered under it.
    recorder = new ShortcutRecorder(Setting<std::string>{"ksTestUnregisteredShortcut"}, std::nullopt, window.get());
    window->show();
    settle();
    EXPECT_EQ(recorder->shownText(), "Not set");
    EXPECT_FALSE(recorder->defaultValue());
    EXPECT_TRUE(recorder->resetButton()->isHidden());
    keep(UI::Render::widget(*window), "recorder-not-set");
    // Recording works without a default. Afterwards there is still nothing to go back to, so the
    // reset stays hidden even though a value is now stored.
    click(recorder->button());
    keyDown(Code::k, Flag::option);
    EXPECT_EQ(defaults().string("ksTestUnregisteredShortcut"), "opt+k");
    EXPECT_TRUE(recorder->resetButton()->isHidden());
    // This key belongs to the test alone, so the test removes it itself.
    defaults().remove("ksTestUnregisteredShortcut");
}

TEST_F(ShortcutRecorderTest, WithoutADefaultTheStoredValueAtCreationIsTheReset) {
    // Has to be stored before the recorder is made: with no default passed in, the value found at
    // creation becomes the one that the reset restores, here "opt+x" and not the shortcut the
    // program would start with.
    defaults().set("clickShortcut", "opt+x");
    make(std::nullopt);
    EXPECT_EQ(recorder->defaultValue(), "opt+x");
    click(recorder->button());
    keyDown(Code::y, Flag::command);
    EXPECT_FALSE(recorder->resetButton()->isHidden());
    click(recorder->resetButton());
    EXPECT_EQ(stored(), "opt+x");
}

TEST_F(ShortcutRecorderTest, MonitorRefusedKeepsThePromptUntilPressedAgain) {
    make();
    // The monitor is asked for when the button is pressed, so refusing after the recorder exists
    // is early enough.
    sim.desktop.setRefusesLocalMonitors(true);
    click(recorder->button());
    // recording() is what the user sees, and monitoring() is whether keys are heard. Here the two
    // differ: the prompt stays up, but J is neither recorded nor able to end it.
    EXPECT_TRUE(recorder->recording());
    EXPECT_FALSE(recorder->monitoring());
    EXPECT_EQ(recorder->shownText(), "Press a shortcut…");
    keyDown(Code::j);
    EXPECT_FALSE(written());
    EXPECT_TRUE(recorder->recording());
    click(recorder->button());
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(recorder->shownText(), "⇧⌘ Space");
}

TEST_F(ShortcutRecorderTest, AValueOfOnlySeparatorsShowsNotSet) {
    defaults().set("clickShortcut", "+");
    make();
    // Splitting "+" leaves no parts, so there is nothing to show. The reset compares the stored
    // strings instead, and "+" is not "cmd+shift+space".
    EXPECT_EQ(recorder->shownText(), "Not set");
    EXPECT_FALSE(recorder->resetButton()->isHidden()) << "it still differs from the default";
}

// Through the hardware keyboard into the settings window -------------------------------------------------

struct ShortcutRecorderWindowTest : DrawingScenario {
    SettingsWindowController& controller = SettingsWindowController::shared();
    ShortcutRecorderWindowTest() { Engine::shared().start(); }
    // The window's saved frame, the shortcut and the keyboard layout live outside the fixture, so
    // they are put back here, even after a failed ASSERT, for the next test.
    ~ShortcutRecorderWindowTest() override {
        Platform::Defaults::standard().remove("NSWindow Frame KestrovaSettings2");
        Prefs::shared().remove(Settings::enterShortcut);
        Platform::inputSources().select("com.apple.keylayout.US");
    }
    void settle() { sim.runFor(Platform::milliseconds(50)); }
    UI::SettingsRoot& root() { return *dynamic_cast<UI::SettingsRoot*>(UI::contentWidget(*controller.window())); }
    // Searched for at each call, since a pane is built again whenever it is chosen and an old
    // pointer would dangle. Gives null when no Vim pane is there.
    ShortcutRecorder* recorder() {
        for (auto* pane : root().findChildren<QWidget*>())
            if (auto* vim = dynamic_cast<UI::VimPane*>(pane)) return vim->parts().shortcut;
        return nullptr;
    }
    // Leaves General in the history behind Vim, which gives Command-[ a place to go back to if it
    // should ever reach the window.
    ShortcutRecorder& openVim() {
        controller.show();
        settle();
        SettingsNavBridge::select(Pane::vim);
        settle();
        auto* found = recorder();
        EXPECT_TRUE(found);
        return *found;
    }
    // Needs the Vim pane on show. Exactly one monitor must be registered, so a recording that left
    // its own behind would be noticed at the next start.
    void startRecording() {
        auto* button = recorder()->button();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
        ASSERT_TRUE(recorder()->recording());
        EXPECT_EQ(sim.desktop.application().localMonitors, 1);
    }
    std::optional<std::string> stored() { return Prefs::shared()[Settings::enterShortcut]; }
    // Tells a written shortcut from a default: only a value that was really stored is among the
    // persistent ones.
    bool storedSomething() { return PaneScenario::defaults().persistentValues().contains("enterShortcut"); }
};

TEST_F(ShortcutRecorderWindowTest, WindowShortcutsAreRecordedNotActedOn) {
    openVim();
    EXPECT_EQ(root().navigation()->current, Pane::vim);
    startRecording();
    // Outside a recording this chord goes back to General. Here the recorder's monitor must take
    // it before the window does, so the pane stays and the chord becomes the shortcut.
    sim.keyboard.chord({ModifierKey::LeftCommand}, Code::leftBracket);
    settle();
    EXPECT_EQ(stored(), "cmd+[");
    EXPECT_EQ(root().navigation()->current, Pane::vim) << "Command-[ did not go back";
    startRecording();
    sim.keyboard.chord({ModifierKey::LeftCommand}, Code::w);
    settle();
    EXPECT_EQ(stored(), "cmd+w");
    EXPECT_TRUE(controller.window()->isVisible()) << "Command-W did not close the window";
    startRecording();
    // Esc is swallowed as well. It cancels the recording, and the shortcut recorded just before
    // stays stored.
    sim.keyboard.press(Code::escape);
    settle();
    EXPECT_FALSE(recorder()->recording());
    EXPECT_TRUE(controller.window()->isVisible()) << "the window got no Esc";
    EXPECT_EQ(stored(), "cmd+w");
    keep(UI::Render::widget(root()), "recorder-in-window");
}

TEST_F(ShortcutRecorderWindowTest, OtherLayoutRecordsTheKeyTheTapMatches) {
    openVim();
    // German: the key at the US Y types "z"; the shortcut is the key's, which the tap matches.
    ASSERT_TRUE(Platform::inputSources().select("com.apple.keylayout.German"));
    startRecording();
    sim.keyboard.chord({ModifierKey::LeftControl}, Code::y);
    settle();
    // Named after the key's place on the US layout, so "ctrl+y" is stored although the key types
    // "z" under German. A name taken from the typed character would be "ctrl+z" and would not
    // match the same key.
    EXPECT_EQ(stored(), "ctrl+y");
    // Russian types no Latin letter, yet every letter key records.
    ASSERT_TRUE(Platform::inputSources().select("com.apple.keylayout.Russian"));
    startRecording();
    sim.keyboard.chord({ModifierKey::LeftOption}, Code::j);
    settle();
    EXPECT_EQ(stored(), "opt+j");
}

TEST_F(ShortcutRecorderWindowTest, LeftWhileRecordingRemovesTheMonitorAndWritesNothing) {
    openVim();
    startRecording();
    // Closed in the middle of a recording. The J typed once the window is back must then be an
    // ordinary key and not end up as the shortcut.
    controller.window()->performClose();
    settle();
    EXPECT_EQ(sim.desktop.application().localMonitors, 0) << "closing the window ends the recording";
    controller.show();
    settle();
    sim.keyboard.type("j");
    settle();
    EXPECT_FALSE(storedSomething());

    SettingsNavBridge::select(Pane::vim);
    settle();
    startRecording();
    SettingsNavBridge::select(Pane::general);
    settle();
    EXPECT_EQ(sim.desktop.application().localMonitors, 0) << "the pane left behind ends it";
    EXPECT_EQ(root().navigation()->current, Pane::general);
    // Choosing General put Vim behind it in the history, so this chord proves that keys reach the
    // window again: Back leads to Vim, and nothing is stored.
    sim.keyboard.chord({ModifierKey::LeftCommand}, Code::leftBracket);
    settle();
    EXPECT_EQ(root().navigation()->current, Pane::vim) << "the next key reaches the window";
    EXPECT_FALSE(storedSomething());
}

TEST_F(ShortcutRecorderWindowTest, TheClickAndScrollPanesRecordTheirOwnKeysAndTheLiveShortcutsGoToTheTapFirst) {
    controller.show();
    settle();
    // The null pointer argument is never read; it only lets the compiler deduce the pane type of
    // the generic lambda. The visibility check skips a pane that is not on show.
    auto recorderOf = [&]<class PaneType>(PaneType*) -> ShortcutRecorder* {
        for (auto* widget : root().findChildren<QWidget*>())
            if (auto* pane = dynamic_cast<PaneType*>(widget); pane && pane->isVisible()) return pane->parts().shortcut;
        return nullptr;
    };
    auto record = [&](ShortcutRecorder* recorder) {
        ASSERT_TRUE(recorder);
        QTest::mouseClick(recorder->button(), Qt::LeftButton, {}, recorder->button()->rect().center());
        settle();
        ASSERT_TRUE(recorder->recording());
    };
    SettingsNavBridge::select(Pane::click);
    settle();
    auto* click = recorderOf(static_cast<UI::ClickPane*>(nullptr));
    record(click);
    // The Scroll shortcut is live: the session tap takes it before any window of the program.
    sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, Code::j);
    settle();
    // The live shortcut was taken ahead of the recorder's monitor, so the recording is untouched
    // and goes on waiting.
    EXPECT_TRUE(click->recording());
    EXPECT_FALSE(PaneScenario::defaults().persistentValues().contains("clickShortcut"));
    // Esc is sent only if the chord really started a mode. With none active it would reach the
    // recorder and cancel the recording that the next step needs.
    if (ModeArbiter::shared().modeActive()) {
        sim.keyboard.press(Code::escape); // ends Scroll mode, which has the key
        settle();
    }
    sim.keyboard.chord({ModifierKey::LeftControl}, Code::j);
    settle();
    EXPECT_FALSE(click->recording());
    EXPECT_EQ(Prefs::shared()[Settings::clickShortcut], "ctrl+j");
    EXPECT_EQ(click->shownText(), "⌃J");
    EXPECT_FALSE(click->resetButton()->isHidden());

    SettingsNavBridge::select(Pane::scroll);
    settle();
    // The Click pane must leave no monitor behind before the Scroll pane starts its own recording.
    EXPECT_EQ(sim.desktop.application().localMonitors, 0);
    auto* scroll = recorderOf(static_cast<UI::ScrollPane*>(nullptr));
    record(scroll);
    sim.keyboard.chord({ModifierKey::LeftOption}, Code::k);
    settle();
    // Stored under the Scroll pane's own key: the two panes use the same kind of recorder, each
    // with its own setting.
    EXPECT_EQ(Prefs::shared()[Settings::scrollShortcut], "opt+k");
    keep(UI::Render::widget(root()), "recorder-scroll-pane");
    // The fixture's destructor removes only the Vim shortcut, so these two are cleared here for
    // the tests that follow.
    Prefs::shared().remove(Settings::clickShortcut);
    Prefs::shared().remove(Settings::scrollShortcut);
}

TEST_F(ShortcutRecorderWindowTest, TheClickAndScrollPanesInTheWindowInBothLooksAndAppearances) {
    // Two system versions, two appearances and two panes make eight pictures. The suffixes keep
    // their names apart, for example "pane-click-window-dark-26".
    for (auto [version, look] : {std::pair{"15.4", ""}, std::pair{"26.0", "-26"}}) {
        sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version});
        for (auto [mode, appearance] : {std::pair{Platform::Appearance::Mode::Light, "-light"},
                                        std::pair{Platform::Appearance::Mode::Dark, "-dark"}}) {
            Platform::Appearance::change(mode);
            controller.show();
            settle();
            for (auto [pane, name] : {std::pair{Pane::click, "click"}, std::pair{Pane::scroll, "scroll"}}) {
                SettingsNavBridge::select(pane);
                settle();
                EXPECT_EQ(root().navigation()->current, pane);
                keep(UI::Render::widget(root()), std::string("pane-") + name + "-window" + appearance + look);
            }
            // Closed after each appearance, so the next pass shows the window anew under its own
            // version and appearance.
            controller.window()->performClose();
            settle();
        }
    }
    // The last pass ends in Dark, and the appearance is shared by the whole process, so it is set
    // back to Light.
    Platform::Appearance::change(Platform::Appearance::Mode::Light);
}

} // namespace
} // namespace Kestrova::Testing
