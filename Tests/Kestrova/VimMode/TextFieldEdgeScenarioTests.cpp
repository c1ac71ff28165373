// The harder corners of editing a field from hardware keys: focus moved with Tab, editors that
// take edits only as keys, selections and writes that show late, writes that fail, and a paste
// that never lands while the user's pasteboard waits to come back.

#include "LogLines.hpp"
#include "TextFieldSession.hpp"

#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;
using Platform::Element;
using Platform::EventType;
using Platform::Range;
using Platform::milliseconds;
using Platform::seconds;

namespace {

struct EdgeScenario : TextFieldSession {
    void tab() {
        sim.keyboard.press(KeyCode::tab);
        sim.settle();
    }
    void shiftTab() {
        sim.keyboard.chord({ModifierKey::LeftShift}, KeyCode::tab);
        sim.settle();
    }
    void knobs(int pid, const std::function<void(ApplicationKnobs&)>& change) {
        auto knobs = sim.desktop.knobs(pid);
        change(knobs);
        sim.desktop.setKnobs(pid, knobs);
    }
    bool wroteText(Element element) {
        for (auto& access : sim.desktop.accesses(element))
            if (access.kind == Platform::Sim::AttributeAccess::Write &&
                (access.attribute == "AXValue" || access.attribute == "AXSelectedText"))
                return true;
        return false;
    }
    std::size_t markedKeysReceived() {
        std::size_t count = 0;
        for (auto& delivered : sim.desktop.delivered())
            if (delivered.event.type() == EventType::KeyDown && Synth::isMarked(delivered.event)) ++count;
        return count;
    }
    std::string folder() {
        auto path = Platform::Files::join(Platform::Files::home(), "Apps");
        std::filesystem::remove_all(path); // an earlier run's
        return path;
    }
};

// Focus moved with Tab ---------------------------------------------------------------------------

TEST_F(EdgeScenario, TabLeavesAFieldForTheNextOneAndShiftTabComesBack) {
    start(app.field, "", 0);
    keys("ab");
    tab();
    EXPECT_EQ(sim.desktop.focusedElement(app.pid), app.textArea);
    keys("cd");
    // A text view types its own Tab; Shift-Tab hands the focus back, and the field selects all.
    tab();
    shiftTab();
    EXPECT_EQ(sim.desktop.focusedElement(app.pid), app.field);
    EXPECT_EQ(text(app.field), "ab");
    EXPECT_EQ(text(app.textArea), "cd\t");
    EXPECT_EQ(selection(app.field), (Range{0, 2}));
}

using FocusWatchByTab = EdgeScenario;

TEST_F(FocusWatchByTab, TabOutOfAMonitoredFieldIsNoticedAndTheNextFieldShowsInsert) {
    start(app.field, "abc", 3);
    keys("\x1b");
    ASSERT_EQ(Island::shared().state().mode, "NORMAL");
    tab();
    sim.runFor(milliseconds(260));
    EXPECT_EQ(logged("island hidden reason=focus moved"), 1u);
    sim.runFor(milliseconds(260));
    EXPECT_TRUE(Island::shared().state().expanded);
    EXPECT_EQ(Island::shared().state().mode, "INSERT");
    // The key after the move starts afresh in the new field, in Insert mode.
    keys("x");
    EXPECT_EQ(text(app.textArea), "x");
    EXPECT_EQ(text(app.field), "abc");
}

// Editors that take edits only as keys ---------------------------------------------------------

TEST_F(EdgeScenario, ElectronCodeEditorIsEditedByKeysBeforeAnyWrite) {
    set("unnamedClipboard", false);
    auto editor = Fixtures::electronCodeEditor(sim.desktop, folder(), "one two");
    keys("\x1b" "0x");
    sim.runFor(seconds(1));
    EXPECT_EQ(text(editor.textArea), "ne two");
    keys("$yl0P");
    sim.runFor(seconds(2));
    EXPECT_EQ(text(editor.textArea), "one two");
    EXPECT_FALSE(wroteText(editor.textArea));
    EXPECT_GT(markedKeysReceived(), 0u);
    EXPECT_EQ(logged("AX writes ignored by pid " + std::to_string(editor.pid) + ": switching to keyboard edits"), 0u);
}

// Late selections and writes --------------------------------------------------------------------

TEST_F(EdgeScenario, CodeMirrorSelectionThatSettlesLateIsWaitedForBeforeTheNextKey) {
    auto editor = Fixtures::codeMirror(sim.desktop, "abcdef");
    knobs(editor.pid, [](ApplicationKnobs& k) { k.selectionLatency = milliseconds(120); });
    keys("\x1b" "0llx");
    sim.runFor(seconds(1));
    EXPECT_EQ(text(editor.editor), "abdef");
    EXPECT_EQ(selection(editor.editor), (Range{2, 1}));
    EXPECT_EQ(Engine::shared().vim().engine().cursor, 2);
}

// Writes shown 100 ms late are not taken for ignored ones: typing the edit on top of them would
// make it twice. The whole-value write that follows the late span write lands later still and puts
// the application's caret at the end, after the write-back's checks have passed.
struct LateWholeValueWrite : EdgeScenario {
    void SetUp() override {
        EdgeScenario::SetUp();
        start(app.textArea, "one two three", 0);
        knobs(app.pid, [](ApplicationKnobs& k) { k.writeLatency = milliseconds(100); });
        keys("\x1b" "0dw");
        sim.runFor(seconds(2));
        ASSERT_EQ(text(app.textArea), "two three");
        ASSERT_EQ(selection(app.textArea), (Range{9, 0})); // the application's own move
    }
    void click(long long at) {
        Platform::AXValue bounds;
        ASSERT_EQ(Platform::accessibility().copyParameterizedAttribute(app.textArea, "AXBoundsForRange",
                                                                       Range{at, 0}, bounds),
                  Platform::AXError::Success);
        auto rect = *bounds.get<Platform::Rect>();
        sim.desktop.postHardware(Platform::Event::mouse(EventType::LeftMouseDown, {rect.origin.x + 1, rect.origin.y + 4},
                                                        Platform::MouseButton::Left));
        sim.settle();
        ASSERT_EQ(selection(app.textArea), (Range{at, 0}));
    }
};

TEST_F(LateWholeValueWrite, EditsOnceAndTheAppKeepsTakingWrites) {
    EXPECT_FALSE(TextBridge::ignoresWrites(app.pid));
    EXPECT_EQ(markedKeysReceived(), 0u);
}

TEST_F(LateWholeValueWrite, NextCommandActsAtTheUsersCursorNotWhereTheAppMovedIt) {
    keys("x");
    sim.runFor(seconds(2));
    EXPECT_EQ(text(app.textArea), "wo three");
    keys("x");
    sim.runFor(seconds(2));
    EXPECT_EQ(text(app.textArea), "o three");
}

TEST_F(LateWholeValueWrite, ClickAfterTheMoveIsFollowed) {
    click(4); // before "three"
    keys("x");
    sim.runFor(seconds(2));
    EXPECT_EQ(text(app.textArea), "two hree");
}

TEST_F(EdgeScenario, FailingWritesAreLoggedAndLeaveTheFieldAsItWas) {
    start(app.textArea, "abc", 3);
    knobs(app.pid, [](ApplicationKnobs& k) { k.valueWritesFail = true; });
    keys("\x1b" "x");
    sim.runFor(seconds(1));
    EXPECT_EQ(text(app.textArea), "abc");
    EXPECT_EQ(logged("AX text write failed for AXTextArea"), 1u);
    // The next key reads the field's true state rather than the engine's hope.
    keys("0");
    sim.runFor(seconds(1));
    EXPECT_EQ(Engine::shared().vim().engine().text.size(), 3u);
    EXPECT_EQ(selection(app.textArea), (Range{0, 1}));
}

// A paste that never lands ------------------------------------------------------------------------

const std::vector<Platform::PasteboardItem> usersPasteboard = {
    {{{Platform::pasteboardStringType, "mine"}, {"public.html", "<b>mine</b>"}}},
    {{{"public.png", "PNG bytes"}}},
};

struct FailingPaste : EdgeScenario {
    void SetUp() override {
        EdgeScenario::SetUp();
        set("unnamedClipboard", false);
        knobs(app.pid, [](ApplicationKnobs& k) {
            k.ignoresValueWrites = true;
            k.ignoresPaste = true;
        });
        start(app.textArea, "(x) two", 7);
        Platform::generalPasteboard().clearContents();
        Platform::generalPasteboard().writeItems(usersPasteboard);
        keys("\x1b" "x"); // finds the writes ignored: from now on every edit is keys
        sim.runFor(seconds(2));
        ASSERT_TRUE(TextBridge::ignoresWrites(app.pid));
        ASSERT_EQ(text(app.textArea), "(x) tw");
    }
};

TEST_F(FailingPaste, UsersPasteboardComesBackWholeAfterTheBarrierGivesUp) {
    keys("0yl$p");
    sim.runFor(seconds(1));
    EXPECT_NE(Platform::generalPasteboard().items(), usersPasteboard); // still the paste's own
    sim.runFor(seconds(2));
    EXPECT_EQ(text(app.textArea), "(x) tw");
    EXPECT_EQ(Platform::generalPasteboard().items(), usersPasteboard);
    EXPECT_EQ(logged("edit barrier: edit not confirmed, releasing keys"), 1u);
}

TEST_F(FailingPaste, CopyMadeWhileItWaitsIsKept) {
    keys("0yl$p");
    sim.runFor(seconds(0.3));
    Platform::generalPasteboard().setString("newer"); // another application copies
    sim.runFor(seconds(3));
    EXPECT_EQ(Platform::generalPasteboard().string(), "newer");
    EXPECT_EQ(text(app.textArea), "(x) tw");
}

} // namespace
