#include "LogLines.hpp"

#include "Kestrova/Scroll/ScrollMode.hpp"
#include "Kestrova/Click/ClickMode.hpp"
#include "Kestrova/Support/OnboardingState.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Platform/Files.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;
using Platform::Event;
using Platform::EventType;
using Platform::milliseconds;
using Platform::seconds;

namespace {


struct Key {
    std::string type;
    std::uint16_t code;
    std::uint64_t flags;
    std::u16string characters;
    bool operator==(const Key&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Key& key) {
    return out << key.type << " " << key.code << " flags=" << std::hex << key.flags << std::dec << " '"
               << Platform::toUtf8(key.characters) << "'";
}

struct EngineTest : testing::Test {
    Simulation sim;
    Fixtures::TextEdit app;
    std::shared_ptr<Engine> engine;

    void SetUp() override {
        Platform::Files::remove(Log::url());
        app = Fixtures::textEdit(sim.desktop);
        Layout::rebuild();
        engine = std::make_shared<Engine>();
        engine->start();
        sim.runFor(milliseconds(1));
    }

    std::string text() { return Platform::toUtf8(sim.desktop.text(app.textArea)->value); }
    // The key events the application received.
    std::vector<Key> received() {
        std::vector<Key> keys;
        for (auto& delivered : sim.desktop.delivered()) {
            auto type = delivered.event.type();
            if (delivered.pid != app.pid || (type != EventType::KeyDown && type != EventType::KeyUp)) continue;
            keys.push_back({type == EventType::KeyDown ? "down" : "up", delivered.event.keyCode(),
                            delivered.event.flags(), delivered.event.unicodeString()});
        }
        return keys;
    }
    // The text area's application answers every accessibility call this late (zero: at once).
    void slowAccessibility(Platform::Duration latency) {
        auto knobs = sim.desktop.knobs(app.pid);
        knobs.accessibilityLatency = latency;
        sim.desktop.setKnobs(app.pid, knobs);
    }
};

constexpr std::uint64_t plain = 0x100; // the hardware's non-coalesced bit

} // namespace

TEST_F(EngineTest, StartsItsTapOnItsOwnThreadOnce) {
    EXPECT_TRUE(engine->running());
    EXPECT_TRUE(logged("event tap running"));
    engine->start();
    sim.runFor(milliseconds(1));
    auto threads = sim.scheduler.liveThreads();
    EXPECT_EQ(std::count(threads.begin(), threads.end(), "kestrova.tap"), 1);
}

// The text area starts in Insert mode: the application types every key itself.
TEST_F(EngineTest, PassthroughKeysArriveUnchanged) {
    sim.keyboard.press(KeyCode::a);
    sim.keyboard.chord({ModifierKey::LeftShift}, KeyCode::b);
    sim.keyboard.press(KeyCode::left);
    sim.settle();
    EXPECT_EQ(text(), "aB");
    EXPECT_EQ(received(), (std::vector<Key>{{"down", 0, plain, u"a"},
                                            {"up", 0, plain, u"a"},
                                            {"down", 11, plain | 0x20002, u"B"},
                                            {"up", 11, plain | 0x20002, u"B"},
                                            {"down", 123, plain | 0xA00000, u"\uF702"},
                                            {"up", 123, plain | 0xA00000, u"\uF702"}}));
}

// Esc enters Normal mode and x deletes under the cursor: the controller consumes both.
TEST_F(EngineTest, ConsumedKeyAndItsReleaseNeverReachTheApplication) {
    sim.keyboard.type("abcde");
    sim.keyboard.press(KeyCode::escape);
    sim.keyboard.press(KeyCode::x);
    sim.keyboard.repeat(KeyCode::x, 1); // a press and one autorepeat
    sim.settle();
    EXPECT_EQ(text(), "ab");
    for (auto& key : received())
        EXPECT_TRUE(key.code != 7 && key.code != KeyCode::escape) << key;
    // A second release of the same key was not swallowed before, so it passes.
    sim.keyboard.up(KeyCode::x);
    sim.settle();
    EXPECT_EQ(received().back(), (Key{"up", 7, plain, u"x"}));
}

// In Normal mode the controller would take a and B as commands; marked, they reach the field.
TEST_F(EngineTest, MarkedEventsAreNeverRouted) {
    sim.keyboard.press(KeyCode::escape);
    sim.settle();
    ASSERT_EQ(engine->vim().engine().mode, KsVim::Mode::normal);
    Synth::tap(KeyCode::a, 0);
    Synth::tap(KeyCode::b, 0x20000);
    sim.settle();
    EXPECT_EQ(text(), "aB");
    EXPECT_EQ(engine->vim().engine().textString(), "");
}

// "2gt" makes the engine's host command post two Control-Tab presses from inside the callback:
// they arrive after it returned, marked, and pass the tap untouched.
TEST_F(EngineTest, EventsPostedInsideTheCallbackArriveAfterItReturns) {
    sim.keyboard.press(KeyCode::escape);
    sim.keyboard.type("2gt");
    sim.settle();
    std::vector<Key> tabs;
    for (auto& key : received())
        if (key.code == KeyCode::tab) tabs.push_back(key);
    EXPECT_EQ(tabs, (std::vector<Key>{{"down", 48, 0x40000, u"\t"},
                                      {"up", 48, 0x40000, u"\t"},
                                      {"down", 48, 0x40000, u"\t"},
                                      {"up", 48, 0x40000, u"\t"}}));
    EXPECT_EQ(text(), "");
}

// A slow application's key takes longer than the tap may wait for it: the tap lets go of the key
// in time and stays on, the key's work finishes with the next key held, and neither key reaches
// the application.
TEST_F(EngineTest, KeysOutlastingTheTapsWaitFinishBehindItAndTheTapStaysOn) {
    sim.desktop.setText(app.textArea, u"abc", 3);
    sim.desktop.setTapTimeout(seconds(1));
    // Answered within the messaging timeout, but a key's few answers take longer than the tap
    // may wait for them.
    slowAccessibility(milliseconds(140));
    sim.keyboard.press(KeyCode::escape); // Normal mode on "c"
    sim.keyboard.press(KeyCode::s);      // held until then: substitutes the "c"
    sim.runFor(seconds(60));
    slowAccessibility(milliseconds(1));
    EXPECT_EQ(text(), "ab");
    for (auto& key : received())
        EXPECT_TRUE(key.code != KeyCode::escape && key.code != KeyCode::s) << key;
    EXPECT_FALSE(logged("event tap disabled by timeout (a key took too long to handle), re-enabled"));

    sim.keyboard.press(KeyCode::escape);
    sim.keyboard.type("dd");
    sim.settle();
    EXPECT_EQ(text(), "");
    for (auto& key : received())
        EXPECT_NE(key.code, 2) << key;
}

TEST_F(EngineTest, ReleaseSeenWhileTheTapWasOffLeavesNoStaleSwallow) {
    sim.desktop.setTapTimeout(seconds(1));
    slowAccessibility(milliseconds(1500));
    sim.keyboard.press(KeyCode::escape); // its late "consumed" is ignored and its release bypasses the tap
    sim.runFor(seconds(60));
    slowAccessibility(milliseconds(1));
    sim.keyboard.press(KeyCode::escape); // Normal mode, nothing pending: passes, and so must its release
    sim.settle();
    EXPECT_EQ(received().back(), (Key{"up", KeyCode::escape, plain, u"\x1B"}));
}

TEST_F(EngineTest, DisabledByUserInputIsLoggedAndReEnabled) {
    sim.keyboard.press(KeyCode::a);
    sim.desktop.disableTapsByUserInput();
    sim.runFor(milliseconds(1));
    EXPECT_TRUE(logged("event tap disabled by user input, re-enabled"));
    sim.keyboard.press(KeyCode::escape);
    sim.keyboard.press(KeyCode::x);
    sim.settle();
    EXPECT_EQ(text(), "");
}

TEST_F(EngineTest, OnboardingSeesEveryEventUntouched) {
    OnboardingState::shared().active = true;
    sim.keyboard.press(KeyCode::a);
    sim.keyboard.press(KeyCode::escape); // would enter Normal mode, and x would delete
    sim.keyboard.press(KeyCode::x);
    sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, KeyCode::space);
    sim.settle();
    EXPECT_EQ(text(), "ax");
    EXPECT_EQ(engine->vim().engine().textString(), "");
    EXPECT_FALSE(engine->click().active);
}

TEST_F(EngineTest, ClickShortcutIgnoresCapsLockButNotOption) {
    sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift, ModifierKey::LeftOption},
                       KeyCode::space);
    sim.settle();
    EXPECT_FALSE(engine->click().active);
    sim.keyboard.hold(ModifierKey::CapsLock);
    sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, KeyCode::space);
    sim.settle();
    EXPECT_TRUE(engine->click().active);
    for (auto& key : received())
        EXPECT_FALSE(key.code == KeyCode::space && key.flags == (plain | 0x130000 | 0xA)) << key;
}

TEST_F(EngineTest, ClickModeTakesEveryKeyAndAMousePressEndsIt) {
    sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, KeyCode::space);
    sim.settle();
    ASSERT_TRUE(engine->click().active);
    // A letter that starts no label and the shortcut again: both taken, neither clicks.
    sim.keyboard.press(KeyCode::z);
    sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, KeyCode::space);
    sim.settle();
    EXPECT_TRUE(engine->click().active);
    EXPECT_EQ(engine->click().debugLabels().size(), 2u); // the field and the text area
    EXPECT_EQ(received(), std::vector<Key>{});

    auto frame = AX::frame(app.textArea);
    ASSERT_TRUE(frame);
    Platform::Point inside{frame->origin.x + 10, frame->origin.y + 10};
    sim.desktop.postHardware(Event::mouse(EventType::LeftMouseDown, inside, Platform::MouseButton::Left));
    sim.settle();
    EXPECT_FALSE(engine->click().active);
    auto delivered = sim.desktop.delivered();
    EXPECT_TRUE(std::any_of(delivered.begin(), delivered.end(),
                            [](auto& d) { return d.event.type() == EventType::LeftMouseDown; }));
    sim.keyboard.press(KeyCode::a);
    sim.settle();
    EXPECT_EQ(text(), "a");
}

// The key-ups pass to the application whatever Scroll mode makes of them; its key-downs never do.
TEST_F(EngineTest, ScrollModeIsToldOfEveryReleaseButDecidesNone) {
    sim.keyboard.down(KeyCode::a); // passes before Scroll mode starts
    sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, KeyCode::j);
    sim.settle();
    ASSERT_TRUE(engine->scroll().active);
    sim.keyboard.up(KeyCode::a);
    sim.keyboard.press(KeyCode::j);
    sim.settle();
    auto keys = received();
    EXPECT_EQ(keys.back(), (Key{"up", 0, plain, u"a"}));
    for (auto& key : keys)
        EXPECT_NE(key.code, 38) << key;
}

TEST(EngineStart, FailsWithoutPermissionAndTriesAgainWhenStarted) {
    Platform::Files::remove(Log::url());
    Simulation sim;
    sim.desktop.setPermissions({false, false});
    auto engine = std::make_shared<Engine>();
    engine->start();
    sim.runFor(milliseconds(1));
    EXPECT_FALSE(engine->running());
    sim.desktop.setPermissions({true, true});
    engine->start();
    sim.runFor(milliseconds(1));
    EXPECT_TRUE(engine->running());
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"event tap creation failed (permissions missing?)", "event tap running"}));
}

TEST(EngineShared, OnePerScenarioAndAStartedOneEndsWithItsScenario) {
    auto liveTaps = [](Simulation& sim) {
        auto threads = sim.scheduler.liveThreads();
        return std::count(threads.begin(), threads.end(), "kestrova.tap");
    };
    {
        Simulation sim;
        Fixtures::textEdit(sim.desktop);
        Engine::shared().start();
        sim.runFor(milliseconds(1));
        sim.keyboard.press(KeyCode::escape); // Normal mode: o would open a line and k move up
        sim.settle();
        EXPECT_EQ(Engine::shared().vim().engine().mode, KsVim::Mode::normal);
        EXPECT_TRUE(Engine::shared().running());
        EXPECT_EQ(liveTaps(sim), 1);
    }
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop);
    EXPECT_FALSE(Engine::shared().running());
    EXPECT_EQ(liveTaps(sim), 0);
    sim.keyboard.type("ok");
    sim.settle();
    EXPECT_EQ(sim.desktop.text(app.textArea)->value, u"ok"); // no tap of the first scenario took them
    Engine::shared().start();
    sim.runFor(milliseconds(1));
    EXPECT_TRUE(Engine::shared().running());
}
