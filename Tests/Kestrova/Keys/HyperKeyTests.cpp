// The Hyper key against the simulated desktop: the mapping handed to the HID tool, the keys a
// held Hyper key changes, its Esc, and the tool's runs when it is slow, missing or failing.

#include "LogLines.hpp"
#include "SettingsStore.hpp"

#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Keys/HyperKey.hpp"
#include "Kestrova/Keys/HyperSource.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/ClickFixtures.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;
using Platform::EventType;
using Platform::milliseconds;
using Platform::seconds;

namespace {

// Control 0x40000, Option 0x80000 and Command 0x100000 together. Adding kShift gives
// kCommandFlags, 0x1E0000.
constexpr std::uint64_t kHyper = 0x1C0000;
constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kCommandFlags = 0x1E0000; // Control, Option, Command, Shift

// Builds the expected text by hand, so the comparison also fixes key order and spacing. The
// destination 30064771181 is 0x700000000 + 0x6D, the same 0x6D that the simulated system mapping
// reports for F18.
std::string mapping(long long source) {
    return R"({"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":)" + std::to_string(source) +
           R"(,"HIDKeyboardModifierMappingDst":30064771181}]})";
}
constexpr const char* kEmptyMapping = R"({"UserKeyMapping":[]})";

struct Received {
    bool down;
    std::uint16_t code;
    std::uint64_t modifiers; // Control, Option, Command and Shift only
    std::u16string characters;
    bool operator==(const Received&) const = default;
};
// The characters are not printed, so two keys that differ only there look alike in a failure
// message.
std::ostream& operator<<(std::ostream& out, const Received& key) {
    return out << (key.down ? "down " : "up ") << key.code << " mods=" << std::hex << key.modifiers << std::dec;
}

// An application without a text field in front, so every key reaches it as the tap passed it.
struct HyperKeyScenario : testing::Test {
    Simulation sim;
    Fixtures::ButtonWindow app;

    // The log is removed first so that logged() finds only lines of this test. The last 5 ms let
    // the engine start and make its first sync, so a test begins with one tool run already
    // counted.
    void SetUp() override {
        Platform::Files::remove(Log::url());
        app = Fixtures::buttonWindow(sim.desktop, 1);
        Layout::rebuild();
        Engine::shared().start();
        sim.runFor(milliseconds(5));
    }
    // Stores raw JSON, which lets a test write a value that names no source. The 5 ms are enough
    // for a tool without delay to apply the change; with a slow tool the mapping may still be the
    // old one on return.
    void set(const std::string& key, nlohmann::json value) {
        Testing::settingsStore().set(key, std::move(value));
        sim.runFor(milliseconds(5));
    }
    // Counts from the start of the scenario, so the launch's clearing run is included. The blank
    // after the path keeps a longer tool name from matching.
    size_t hidutilRuns() {
        auto calls = sim.desktop.toolInvocations();
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.starts_with("/usr/bin/hidutil ");
        }));
    }
    // The index from counts all delivered events, including mouse events and those of other
    // applications. Take it from deliveredCount(), not from the size of an earlier result, or keys
    // are skipped or repeated.
    std::vector<Received> received(int from = 0) {
        std::vector<Received> keys;
        auto delivered = sim.desktop.delivered();
        for (size_t i = static_cast<size_t>(from); i < delivered.size(); ++i) {
            auto& event = delivered[i].event;
            if (delivered[i].pid != app.pid || (event.type() != EventType::KeyDown && event.type() != EventType::KeyUp))
                continue;
            // Masking drops bits such as the hardware's non-coalesced one, so an unmodified key
            // compares as 0.
            keys.push_back({event.type() == EventType::KeyDown, event.keyCode(), event.flags() & kCommandFlags,
                            event.unicodeString()});
        }
        return keys;
    }
    int deliveredCount() { return static_cast<int>(sim.desktop.delivered().size()); }
    void useCapsLock() {
        set("hyperKey", "capsLock");
        // The system reports bare usages: 0x39 is 30064771129 less 0x700000000. A failed ASSERT
        // leaves only this helper, and the calling test goes on.
        ASSERT_EQ(sim.desktop.systemKeyMapping(), (std::map<std::uint32_t, std::uint32_t>{{0x39, 0x6D}}));
    }
};

} // namespace

TEST(HyperKey, EachSourceIsMappedToF18InOneTextWithoutBlanks) {
    // Each number is 0x700000000 plus a key usage. Caps Lock is 0x39, and the modifiers run
    // without a gap from 30064771296 (0xE0, left Control) to 30064771303 (0xE7, right Command).
    const std::pair<HyperSource, long long> rows[] = {
        {HyperSource::capsLock, 30064771129},     {HyperSource::leftControl, 30064771296},
        {HyperSource::leftShift, 30064771297},    {HyperSource::leftOption, 30064771298},
        {HyperSource::leftCommand, 30064771299},  {HyperSource::rightControl, 30064771300},
        {HyperSource::rightShift, 30064771301},   {HyperSource::rightOption, 30064771302},
        {HyperSource::rightCommand, 30064771303},
    };
    for (auto [source, number] : rows)
        EXPECT_EQ(HyperKey::mappingText(usage(source)), mapping(number)) << id(source);
    // No source gives an empty list, not an entry with a zero source; handing this text to the
    // tool is what clears a mapping.
    EXPECT_EQ(HyperKey::mappingText(usage(HyperSource::none)), kEmptyMapping);
    // The exact length guards the expected text itself: a blank slipped into the constant would
    // make it 22.
    EXPECT_EQ(std::string(kEmptyMapping).size(), 21u);
}

// The first sync after launch hands the empty mapping, clearing what an earlier run left behind.
TEST_F(HyperKeyScenario, TheToolRunsOnlyWhenTheMappingChanges) {
    EXPECT_EQ(sim.desktop.toolInvocations(), std::vector<std::string>{std::string("/usr/bin/hidutil property --set ") + kEmptyMapping});
    useCapsLock();
    EXPECT_EQ(sim.desktop.toolInvocations().back(), "/usr/bin/hidutil property --set " + mapping(30064771129));
    EXPECT_TRUE(logged("hyper key: capsLock -> F18"));
    set("hyperEscKey", "j");
    set("hyperEscEnabled", false);
    // The launch's run and the Caps Lock run. The Esc settings just changed are not part of the
    // mapping, so they start no tool.
    EXPECT_EQ(hidutilRuns(), 2u);
    set("hyperKey", "none");
    EXPECT_EQ(hidutilRuns(), 3u);
    EXPECT_TRUE(sim.desktop.systemKeyMapping().empty());
    set("hyperKey", "none");
    set("hyperKey", "no such key"); // counts as none
    // Both values lead to the empty mapping that is already in force, so the count stays at 3.
    EXPECT_EQ(hidutilRuns(), 3u);
    set("hyperIncludeShift", true); // a Shift change with no source maps nothing new either
    EXPECT_EQ(hidutilRuns(), 4u);
}

TEST_F(HyperKeyScenario, HeldHyperAddsItsModifiersToOtherKeysAndItselfNeverArrives) {
    for (bool includeShift : {false, true}) {
        set("hyperIncludeShift", includeShift);
        useCapsLock();
        // Taken after the settings are in place, so the comparison starts at the keys pressed
        // below.
        int from = deliveredCount();
        sim.keyboard.hold(ModifierKey::CapsLock);
        sim.keyboard.press(KeyCode::j);
        sim.keyboard.release(ModifierKey::CapsLock);
        sim.keyboard.press(KeyCode::j);
        sim.settle();
        // 0x1C0000 without Shift and 0x1E0000 with it. The characters stay a small j in both
        // cases, because only the flags of the event change.
        std::uint64_t hyper = kHyper | (includeShift ? kShift : 0);
        EXPECT_EQ(received(from), (std::vector<Received>{{true, KeyCode::j, hyper, u"j"},
                                                         {false, KeyCode::j, hyper, u"j"},
                                                         {true, KeyCode::j, 0, u"j"},
                                                         {false, KeyCode::j, 0, u"j"}}))
            << includeShift;
        // The key went down once in this pass, which would have turned an unmapped Caps Lock on.
        // As F18 it leaves the lock alone.
        EXPECT_FALSE(sim.keyboard.capsLockOn());
    }
}

TEST_F(HyperKeyScenario, HyperPlusTheEscKeyIsEscFromDownToUp) {
    useCapsLock();
    int from = deliveredCount();
    // Released before Space: the Space release still becomes the Esc release.
    sim.keyboard.hold(ModifierKey::CapsLock);
    sim.keyboard.down(KeyCode::space);
    sim.keyboard.release(ModifierKey::CapsLock);
    sim.keyboard.up(KeyCode::space);
    sim.keyboard.press(KeyCode::space);
    sim.settle();
    // The Esc pair carries no Hyper modifiers, although Hyper was held at the press. The second
    // Space comes after a complete pair and is a plain Space again, so the substitution does not
    // outlive its release.
    EXPECT_EQ(received(from), (std::vector<Received>{{true, KeyCode::escape, 0, u"\x1b"},
                                                     {false, KeyCode::escape, 0, u"\x1b"},
                                                     {true, KeyCode::space, 0, u" "},
                                                     {false, KeyCode::space, 0, u" "}}));
    EXPECT_TRUE(Prefs::shared()[Settings::hyperEscTipDone]);

    set("hyperEscEnabled", false);
    // With the Esc key switched off, Space is treated like j above: it keeps its code and gains
    // Hyper's modifiers. The new start index leaves out the keys checked before.
    from = deliveredCount();
    sim.keyboard.hold(ModifierKey::CapsLock);
    sim.keyboard.press(KeyCode::space);
    sim.keyboard.release(ModifierKey::CapsLock);
    sim.settle();
    EXPECT_EQ(received(from), (std::vector<Received>{{true, KeyCode::space, kHyper, u" "},
                                                     {false, KeyCode::space, kHyper, u" "}}));
}

TEST_F(HyperKeyScenario, WithoutASourceF18PassesUntouched) {
    int from = deliveredCount();
    sim.keyboard.press(KeyCode::f18);
    sim.keyboard.press(KeyCode::j);
    sim.settle();
    auto keys = received(from);
    // Two presses make four events, so the ASSERT guards the indexing below. Index 2 is the press
    // of j, which must carry no modifiers after F18 went by.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].code, KeyCode::f18);
    EXPECT_EQ(keys[2], (Received{true, KeyCode::j, 0, u"j"}));
}

// Five sources chosen within a few milliseconds while each run takes half a second: the runs go
// one at a time, and the last choice is the mapping the system ends with.
TEST_F(HyperKeyScenario, HidutilBurstWithASlowToolEndsOnTheLastMapping) {
    // The knobs are the time a run takes, whether launching fails, and the exit status, as the
    // failure cases below show.
    sim.desktop.setHidToolKnobs({seconds(0.5), false, 0});
    for (auto source : {"capsLock", "leftShift", "rightCommand", "none", "leftOption"}) {
        // Written straight to Prefs with a 2 ms step, so all five choices fall within about 10 ms,
        // well inside a single run of 500 ms.
        Prefs::shared().set(Settings::hyperKey, source);
        sim.runFor(milliseconds(2));
    }
    // Five runs of half a second would need 2.5 s and so would fit here. The limit on the number
    // of runs below therefore shows that choices in between were dropped, not that time ran out.
    sim.runFor(seconds(3));
    EXPECT_EQ(sim.desktop.systemKeyMapping(), (std::map<std::uint32_t, std::uint32_t>{{0xE2, 0x6D}}));
    auto runs = sim.desktop.hidRuns();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().mapping, mapping(30064771298));
    EXPECT_LE(runs.size(), 3u); // the launch's run, one under way, then only the last wish
    EXPECT_FALSE(logged("hidutil failed: no answer within 2 s, killed"));
}

TEST_F(HyperKeyScenario, HidutilThatCannotRunOrFailsIsLoggedAndTheNextChangeStillRuns) {
    struct Case {
        HidToolKnobs knobs;
        std::string line;
    };
    const Case cases[] = {
        {{Platform::Duration::zero(), true, 0},
         "hidutil failed: could not launch /usr/bin/hidutil: No such file or directory"},
        {{Platform::Duration::zero(), false, 1}, "hidutil failed: exit status 1"},
        {{seconds(30), false, 0}, "hidutil failed: no answer within 2 s, killed"},
    };
    for (auto& row : cases) {
        // A fresh log for each row, so a line from an earlier row cannot satisfy this one.
        Platform::Files::remove(Log::url());
        sim.desktop.setHidToolKnobs(row.knobs);
        set("hyperKey", "capsLock");
        // Longer than the 2 s limit, so the run that would take 30 s has been killed by now. The
        // other two rows fail at once.
        sim.runFor(seconds(2.5));
        EXPECT_TRUE(logged(row.line)) << row.line;
        // Each row starts from an empty mapping, since the row before ends by choosing none. Still
        // empty here means the failed run applied nothing.
        EXPECT_TRUE(sim.desktop.systemKeyMapping().empty()) << row.line;
        sim.desktop.setHidToolKnobs({});
        set("hyperKey", "rightShift");
        sim.runFor(milliseconds(10));
        // Only 10 ms were allowed, so a failed or killed run must not hold back the one after it.
        EXPECT_EQ(sim.desktop.systemKeyMapping(), (std::map<std::uint32_t, std::uint32_t>{{0xE5, 0x6D}})) << row.line;
        set("hyperKey", "none");
    }
}

// The quit handler waits for the clearing run, so the key works normally once the program is gone.
TEST_F(HyperKeyScenario, QuitClearsTheMappingBeforeTheProgramEnds) {
    useCapsLock();
    // Slowed only after Caps Lock is mapped, so the delay falls on the clearing run. One second
    // stays below the 2 s at which a run is killed.
    sim.desktop.setHidToolKnobs({seconds(1), false, 0});
    sim.quit();
    // The clearing run needs a second but only 1 ms passes here, so the mapping is empty below
    // because quitting itself waited.
    sim.runFor(milliseconds(1));
    EXPECT_TRUE(sim.desktop.systemKeyMapping().empty());
    EXPECT_EQ(sim.desktop.hidRuns().back().mapping, kEmptyMapping);
}

// A tool that never answers holds quitting up for a bounded time only.
TEST_F(HyperKeyScenario, QuitWaitsForAHungToolNoLongerThanItsBound) {
    useCapsLock();
    sim.desktop.setHidToolKnobs({seconds(60), false, 0});
    auto before = sim.scheduler.elapsed();
    sim.quit();
    sim.runFor(milliseconds(1));
    auto waited = sim.scheduler.elapsed() - before;
    // The lower bound shows that quitting did wait until the kill at 2 s; the upper one shows that
    // it did not sit out the tool's 60 s.
    EXPECT_GE(waited, seconds(2));
    EXPECT_LE(waited, seconds(5));
    EXPECT_TRUE(logged("hidutil failed: no answer within 2 s, killed"));
}

// The F18 release never reaches the tap: it passes while the tap is off, or a focused password
// field hides it. The next key must still arrive without Hyper's modifiers.
TEST_F(HyperKeyScenario, StuckHyperIsReleasedWhenItsReleaseNeverReachedTheTap) {
    auto login = Fixtures::loginForm(sim.desktop, Fixtures::PasswordForm::SecureRole, Fixtures::SecureInput::HidesKeys);
    enum class Missed { TapOff, PasswordField };
    for (auto missed : {Missed::TapOff, Missed::PasswordField}) {
        useCapsLock();
        // The login form was opened after the button window, so the window is brought to the front
        // before Hyper goes down.
        sim.desktop.activate(app.pid);
        sim.runFor(milliseconds(5));
        sim.keyboard.hold(ModifierKey::CapsLock);
        sim.settle();
        if (missed == Missed::TapOff) {
            // No time runs between switching the tap off and the release, so the tap has no chance
            // to come back and see it.
            sim.desktop.disableTapsByUserInput();
            sim.keyboard.release(ModifierKey::CapsLock);
        } else {
            // Hyper went down in front of the button window, where the tap saw it. Only the
            // release happens in the password field, and then the first application returns.
            sim.desktop.activate(login.pid);
            sim.desktop.focus(login.password);
            sim.settle();
            sim.keyboard.release(ModifierKey::CapsLock);
            sim.settle();
            sim.desktop.activate(app.pid);
        }
        sim.settle();
        int from = deliveredCount();
        sim.keyboard.press(KeyCode::j);
        sim.settle();
        // Had the missed release left Hyper counted as held, both events would carry 0x1C0000.
        EXPECT_EQ(received(from), (std::vector<Received>{{true, KeyCode::j, 0, u"j"}, {false, KeyCode::j, 0, u"j"}}))
            << static_cast<int>(missed);
        // And a Hyper key that is still down keeps working after the tap came back.
        from = deliveredCount();
        sim.keyboard.hold(ModifierKey::CapsLock);
        sim.settle();
        // The counterpart of the stuck key: here Hyper really is down while the tap goes off and
        // comes back. Dropping the held state at each return of the tap would pass the check above
        // but fail this one.
        sim.desktop.disableTapsByUserInput();
        sim.settle();
        sim.keyboard.press(KeyCode::j);
        sim.keyboard.release(ModifierKey::CapsLock);
        sim.settle();
        EXPECT_EQ(received(from).front(), (Received{true, KeyCode::j, kHyper, u"j"})) << static_cast<int>(missed);
    }
}
