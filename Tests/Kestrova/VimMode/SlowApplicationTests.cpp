// Applications that answer accessibility slowly, or not at all, through the hardware keyboard and
// the real tap: whatever a key's work costs, a Normal-mode key never reaches the application as a
// letter, the tap is never switched off by our own slowness, and the text ends as Vim leaves it.

#include "LogLines.hpp"
#include "TextFieldSession.hpp"

#include "Kestrova/VimMode/VimController.hpp"
#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/HardwareKeyboard.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;
using Platform::Duration;
using Platform::EventType;
using Platform::Range;
using Platform::milliseconds;
using Platform::seconds;

namespace {

struct SlowApplication : TextFieldSession {
    void setKnobs(const std::function<void(ApplicationKnobs&)>& change) {
        auto knobs = sim.desktop.knobs(app.pid);
        change(knobs);
        sim.desktop.setKnobs(app.pid, knobs);
    }
    void perRequest(Duration latency) {
        setKnobs([&](ApplicationKnobs& knobs) { knobs.accessibilityLatency = latency; });
    }
    // Letters that reached the application as typed characters, ours or the user's.
    std::string lettersReceived() {
        std::string letters;
        for (auto& delivered : sim.desktop.delivered())
            if (delivered.event.type() == EventType::KeyDown)
                for (auto unit : delivered.event.unicodeString())
                    if (unit >= u'0' && unit <= u'z') letters += static_cast<char>(unit);
        return letters;
    }
    void expectTapNeverDisabled() {
        for (auto& line : logLines()) EXPECT_EQ(line.find("event tap disabled"), std::string::npos) << line;
    }
    // Until the keys' work is done, behind the edit barrier too.
    void awaitIdle() {
        sim.runUntil(
            [&] {
                return sim.desktop.pendingEvents() == 0 && !EditBarrier::active() &&
                       Engine::shared().vim().handlingForTesting() == 0;
            },
            seconds(60));
        sim.settle();
    }
    // Waits, in virtual time, until the field shows `wanted` and the program is idle.
    void awaitText(const std::string& wanted, Duration limit) {
        sim.runUntil([&] { return text(app.textArea) == wanted; }, limit);
        awaitIdle();
    }
};

std::string line(std::size_t characters) {
    std::string out;
    for (std::size_t i = 0; i < characters; ++i)
        out += static_cast<char>('a' + i % 26);
    return out;
}

struct Pace {
    const char* name;
    Duration perRequest;
};

void PrintTo(const Pace& row, std::ostream* out) {
    *out << row.name;
}

struct SlowPace : SlowApplication, testing::WithParamInterface<Pace> {};

TEST_P(SlowPace, EscZeroAndFortyEightXAtAPersonsPaceLeaveVimsText) {
    auto text60 = line(60);
    start(app.textArea, text60, 60);
    perRequest(GetParam().perRequest);
    sim.desktop.clearRequestRecord();
    auto before = lettersReceived().size();
    sim.keyboard.press(KeyCode::escape);
    sim.runFor(milliseconds(250));
    ASSERT_TRUE(sim.keyboard.type("0" + std::string(48, 'x'), milliseconds(250)));
    awaitText(text60.substr(48), seconds(600));
    EXPECT_EQ(text(app.textArea), text60.substr(48));
    EXPECT_EQ(lettersReceived().substr(before), "");
    expectTapNeverDisabled();
}

TEST_P(SlowPace, ABurstOfTwoHundredKeysLeavesVimsText) {
    auto text300 = line(300);
    start(app.textArea, text300, 300);
    perRequest(GetParam().perRequest);
    auto before = lettersReceived().size();
    sim.keyboard.press(KeyCode::escape);
    ASSERT_TRUE(sim.keyboard.type(std::string(200, 'x')));
    // Esc steps back onto the last character; each x takes the last one left.
    awaitText(text300.substr(0, 100), seconds(900));
    EXPECT_EQ(text(app.textArea), text300.substr(0, 100));
    EXPECT_EQ(lettersReceived().substr(before), "");
    expectTapNeverDisabled();
}

INSTANTIATE_TEST_SUITE_P(PerRequest, SlowPace,
                         testing::Values(Pace{"20ms", milliseconds(20)}, Pace{"40ms", milliseconds(40)},
                                         Pace{"80ms", milliseconds(80)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SlowApplication, KeysTypedWhileTheApplicationHangsNeverArriveAsLetters) {
    start(app.textArea, "hello world", 11);
    keys("\x1b");
    ASSERT_EQ(selection(app.textArea), (Range{10, 1}));
    auto before = lettersReceived().size();
    setKnobs([](ApplicationKnobs& knobs) { knobs.hung = true; });
    ASSERT_TRUE(sim.keyboard.type("0x"));
    sim.runFor(seconds(30));
    setKnobs([](ApplicationKnobs& knobs) { knobs.hung = false; });
    sim.settle();
    sim.runFor(seconds(1));
    EXPECT_EQ(text(app.textArea), "hello world");
    EXPECT_EQ(lettersReceived().substr(before), "");
    expectTapNeverDisabled();
    // Once it answers again the keys are Vim's once more (the watcher let the unreadable field go
    // meanwhile, so Esc takes it up again).
    keys("\x1b" "0x");
    EXPECT_EQ(text(app.textArea), "ello world");
}

TEST_F(SlowApplication, InsertModeKeysAtFortyFiveMillisecondsARequestKeepUpWithTheTypist) {
    start(app.textArea, "", 0);
    perRequest(milliseconds(45));
    std::string typed = "the quick brown fox jumps over the lazy d";
    typed.resize(40);
    ASSERT_TRUE(sim.keyboard.type(typed, milliseconds(80)));
    // The last press comes 39 intervals after the first.
    sim.runFor(milliseconds(80) * 39 + seconds(1));
    EXPECT_EQ(text(app.textArea), typed);
    expectTapNeverDisabled();
}

// The chord of a key with Fn goes to the application, which applies it only once the tap has let
// go of the key: the engine follows the caret from there.
TEST_F(SlowApplication, FnJMovesTheCaretAndTheNextXDeletesThere) {
    start(app.textArea, "one\ntwo", 0);
    keys("\x1b");
    ASSERT_EQ(selection(app.textArea), (Range{0, 1}));
    sim.keyboard.hold(ModifierKey::Function);
    sim.keyboard.press(KeyCode::j);
    sim.keyboard.release(ModifierKey::Function);
    awaitIdle();
    // The application took the chord's Down arrow onto the second line, from wherever it puts it.
    auto caret = selection(app.textArea).location;
    ASSERT_GE(caret, 4);
    EXPECT_EQ(Engine::shared().vim().engine().cursor, caret);
    keys("x");
    auto wanted = std::string("one\ntwo");
    wanted.erase(static_cast<std::size_t>(caret), 1);
    EXPECT_EQ(text(app.textArea), wanted);
}

// An application that shows a whole-value write late: the keys typed meanwhile arrive in order,
// and none waits on the tap for longer than the one comparison 60 ms after the write.
TEST_F(SlowApplication, KeysTypedDuringALateWholeValueWriteArriveInOrder) {
    start(app.textArea, "abcdef", 6);
    keys("\x1b" "0");
    setKnobs([](ApplicationKnobs& knobs) {
        knobs.writeLatency = milliseconds(40);
    });
    ASSERT_TRUE(sim.keyboard.type("xxx"));
    sim.runUntil([&] { return text(app.textArea) == "def"; }, seconds(10));
    awaitIdle();
    EXPECT_EQ(text(app.textArea), "def");
    expectTapNeverDisabled();
}

} // namespace
