/*
 * Simulated keys and clicks are sent through event taps, and the tests compare what the tap logged
 * with what reached the focused text. Each test builds a Simulation, starts a TapThread and runs
 * the simulation for a millisecond so that the thread can create its tap before any input is sent.
 * The callbacks write to the log or a captured vector on the tap thread, and the test thread reads
 * it, with no lock, after settle or runFor has returned. Input made between two such calls waits
 * in order until the simulation runs again.
 */
#include "Platform/Events.hpp"
#include "Platform/Process.hpp"
#include "Platform/RunLoop.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Thread.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Sim;

namespace {

// Modifier changes are not in this mask, so a test that wants them adds FlagsChanged. The
// tap-disabled notices reach the callback although no bit here asks for them.
constexpr std::uint64_t keyMask = eventMask(EventType::KeyDown) | eventMask(EventType::KeyUp);

// A tap on a thread of its own, like the product's tap thread.
struct TapThread {
    // Assigned on the tap thread and null when createTap refuses. Callbacks may use it to enable
    // the tap again.
    std::shared_ptr<EventTap> tap;
    std::vector<std::string> log;
    // Set once createTap has returned, whatever the result, so a test can tell a refused tap from
    // a thread that has not run yet.
    bool created = false;

    // The thread keeps `this`, and the callbacks refer to the test's locals, so this object must
    // stay in place while the thread can still run. The other arguments are captured by value
    // because the call may return before they are used.
    void start(TapOptions options, std::uint64_t mask, TapCallback callback,
               TapLocation location = TapLocation::Session) {
        startThread("kestrova.tap", [this, options, mask, callback, location] {
            tap = events().createTap(location, TapPlacement::TailAppend, options, mask, callback);
            created = true;
            // A refused tap ends the thread here instead of leaving it in a run loop with nothing
            // to serve.
            if (!tap) return;
            // Adding the tap to this thread's own loop is what makes callbacks run under the
            // thread's name. Both calls must come before run(), which holds the thread.
            tap->addToRunLoop(RunLoop::current());
            tap->enable(true);
            RunLoop::current()->run();
        });
    }
};

// The element must have text, because the result is dereferenced unchecked.
std::string textOf(Desktop& desktop, Element element) {
    return toUtf8(desktop.text(element)->value);
}

} // namespace

TEST(SimEventTap, SeesTheStreamInOrderNeverNestedAndMaySwallowOrChange) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop);
    TapThread tap;
    tap.start(TapOptions::Default, keyMask, [&](EventType type, Event& event) -> std::optional<Event> {
        // Key-ups pass unchanged, even that of key 7, whose key-down is swallowed below.
        if (type != EventType::KeyDown) return event;
        auto code = event.keyCode();
        tap.log.push_back("in " + std::to_string(code) + " " + currentThreadName());
        // Posting from inside the callback queues the events and does not call back at once. The
        // log shows this: "out 0" comes before "in 2", and key 7, already waiting, is also handled
        // first. The posts go to the session location, so this same tap sees them.
        if (code == 0) {
            events().post(TapLocation::Session, Event::keyboard(2, true));
            events().post(TapLocation::Session, Event::keyboard(2, false));
            // The `code` read earlier stays 0, so the closing log line still says "out 0" although
            // the event now carries 11.
            event.setIntegerField(EventField::KeyboardEventKeycode, 11); // now a "b"
        }
        tap.log.push_back("out " + std::to_string(code));
        if (code == 7) return std::nullopt;
        return event;
    });
    sim.runFor(milliseconds(1));
    sim.keyboard.press(0);
    sim.keyboard.press(7);
    sim.settle();
    EXPECT_EQ(tap.log, (std::vector<std::string>{"in 0 kestrova.tap", "out 0", "in 7 kestrova.tap", "out 7",
                                                 "in 2 kestrova.tap", "out 2"}));
    // Key 0 was changed to 11 and types "b", key 7 was swallowed, and the posted key 2 types "d"
    // last.
    EXPECT_EQ(textOf(sim.desktop, app.textArea), "bd");
}

TEST(SimEventTap, OverrunningCallbackGetsTheTapDisabledAndItsAnswerIgnored) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop);
    sim.desktop.setTapTimeout(seconds(1));
    TapThread tap;
    // Taken before the first runFor, so log times count from the test's start and the first key
    // arrives at 1 ms.
    auto start = Clock::now();
    tap.start(TapOptions::Default, keyMask, [&](EventType type, Event& event) -> std::optional<Event> {
        auto at = std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (type == EventType::TapDisabledByTimeout) {
            tap.log.push_back("timeout notice @" + at);
            // The tap stays off until it is enabled again. Without this call, key 2 would reach
            // the text but not the log.
            tap.tap->enable(true);
            return event;
        }
        if (type != EventType::KeyDown) return event;
        tap.log.push_back("key " + std::to_string(event.keyCode()) + " @" + at);
        if (event.keyCode() == 0) {
            sleepFor(seconds(2)); // far too slow
            return std::nullopt;  // too late to swallow
        }
        return event;
    });
    sim.runFor(milliseconds(1));
    sim.keyboard.press(0);
    sim.keyboard.press(1);
    // Moves the clock from 1 to 3001 ms, past both the one-second limit and the two-second sleep,
    // so the next key meets an enabled tap.
    sim.runFor(seconds(3));
    sim.keyboard.press(2);
    sim.settle();
    // Key 0 enters at 1 ms and its callback sleeps until 2001. The notice can run on the tap
    // thread only then, though the limit passed earlier. Key 1 has no entry because it went by
    // while the tap was disabled.
    EXPECT_EQ(tap.log, (std::vector<std::string>{"key 0 @1", "timeout notice @2001", "key 2 @3001"}));
    EXPECT_EQ(textOf(sim.desktop, app.textArea), "asd"); // s bypassed the disabled tap
}

// Here the callback only records the notice and does not enable the tap, so it must still read as
// disabled at the end.
TEST(SimEventTap, DisabledByUserInputNotice) {
    Simulation sim;
    TapThread tap;
    tap.start(TapOptions::Default, keyMask, [&](EventType type, Event& event) -> std::optional<Event> {
        if (type == EventType::TapDisabledByUserInput) tap.log.push_back("user input");
        return event;
    });
    sim.runFor(milliseconds(1));
    sim.desktop.disableTapsByUserInput();
    sim.runFor(milliseconds(1));
    EXPECT_EQ(tap.log, (std::vector<std::string>{"user input"}));
    EXPECT_FALSE(tap.tap->isEnabled());
}

TEST(SimEventTap, PermissionsGateTapsAndListenOnlyCannotSwallow) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop);
    sim.desktop.setPermissions({false, false});
    TapThread active, listener;
    active.start(TapOptions::Default, keyMask,
                 [](EventType, Event& event) -> std::optional<Event> { return event; });
    sim.runFor(milliseconds(1));
    // Shows that the thread got past createTap, so the null tap on the next line means a refusal
    // and not a late start.
    EXPECT_TRUE(active.created);
    EXPECT_FALSE(active.tap);
    EXPECT_FALSE(events().preflightListenAccess());

    // Turning on just the second permission is enough for a listen-only tap to be created.
    sim.desktop.setPermissions({false, true});
    listener.start(TapOptions::ListenOnly, keyMask,
                   [&](EventType type, Event& event) -> std::optional<Event> {
                       if (type == EventType::KeyDown)
                           listener.log.push_back(std::to_string(event.keyCode()));
                       // From a Default tap this answer would swallow the key. From a listen-only
                       // tap it is ignored, so the "a" still arrives.
                       return std::nullopt;
                   });
    sim.runFor(milliseconds(1));
    ASSERT_TRUE(listener.tap);
    sim.keyboard.press(0);
    sim.settle();
    EXPECT_EQ(listener.log, (std::vector<std::string>{"0"}));
    EXPECT_EQ(textOf(sim.desktop, app.textArea), "a");
}

TEST(SimEventTap, SecureFieldHidesKeysFromSessionTaps) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop);
    auto secure = Fixtures::textArea("", {{220, 600}, {200, 22}}, false);
    secure.text->secure = true;
    secure.text->secureInput = true;
    auto password = sim.desktop.add(app.window, secure);
    // Typing goes to the focused element, so without this the keys would land in the ordinary text
    // area and the tap would see them.
    sim.desktop.focus(password);
    TapThread tap;
    // Logs every event type it is given, so an empty log rules out key-ups as well as key-downs.
    tap.start(TapOptions::Default, keyMask, [&](EventType, Event& event) -> std::optional<Event> {
        tap.log.push_back(std::to_string(event.keyCode()));
        return event;
    });
    sim.runFor(milliseconds(1));
    sim.keyboard.type("pw");
    sim.settle();
    EXPECT_TRUE(tap.log.empty());
    EXPECT_EQ(textOf(sim.desktop, password), "pw");
}

TEST(SimHardware, RealFlagsControlCharactersAndTheSystemKeyMapping) {
    Simulation sim;
    Fixtures::textEdit(sim.desktop);
    std::vector<Event> seen;
    TapThread tap;
    tap.start(TapOptions::Default, keyMask | eventMask(EventType::FlagsChanged),
              [&](EventType, Event& event) -> std::optional<Event> {
                  seen.push_back(event);
                  return event;
              });
    sim.runFor(milliseconds(1));
    sim.keyboard.press(KeyCode::left);
    sim.keyboard.chord({ModifierKey::RightShift}, 0);
    sim.keyboard.chord({ModifierKey::LeftControl}, 0);
    sim.keyboard.repeat(1, 2);
    sim.settle();
    // The arrow press gives events 0 and 1. Each chord gives four, flags, down, up, flags, at 2 to
    // 5 and 6 to 9. The repeated key gives a down, two repeats and an up, at 10 to 13.
    ASSERT_EQ(seen.size(), 14u);
    // An arrow key carries the function and keypad flags with no modifier held.
    EXPECT_EQ(seen[0].flags(), EventFlags::function | EventFlags::numericPad | EventFlags::nonCoalesced);
    EXPECT_EQ(seen[2].type(), EventType::FlagsChanged);
    EXPECT_EQ(seen[3].flags(), EventFlags::shift | EventFlags::rightShift | EventFlags::nonCoalesced);
    EXPECT_EQ(seen[3].unicodeString(), u"A");
    // Control with the A key yields the control character U+0001 instead of a letter.
    EXPECT_EQ(seen[7].unicodeString(), u"\x01");
    EXPECT_EQ(seen[10].integerField(EventField::KeyboardEventAutorepeat), 0);
    EXPECT_EQ(seen[11].integerField(EventField::KeyboardEventAutorepeat), 1);

    // Caps Lock mapped to F18 through the HID tool: hardware presses arrive as F18, posts do not.
    auto mapping =
        R"({"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":30064771129,"HIDKeyboardModifierMappingDst":30064771181}]})";
    // The simulation answers this launch itself and records the command line, which the last check
    // compares word for word.
    auto tool = Process::launch({"/usr/bin/hidutil", {"property", "--set", mapping}});
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->waitFor(seconds(1)), 0);
    // Drops the earlier events so that the indexes below start from the mapped key.
    seen.clear();
    sim.keyboard.hold(ModifierKey::CapsLock);
    sim.keyboard.release(ModifierKey::CapsLock);
    sim.settle();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type(), EventType::KeyDown);
    EXPECT_EQ(seen[0].keyCode(), KeyCode::f18);
    // The mapped press acts as an ordinary key, so it must not switch the lock on.
    EXPECT_FALSE(sim.keyboard.capsLockOn());
    EXPECT_EQ(sim.desktop.toolInvocations().back(),
              std::string("/usr/bin/hidutil property --set ") + mapping);
}

TEST(SimPointer, HidClickMovesThePointerFocusesTheFieldAndPassesMouseTaps) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop);
    TapThread tap;
    // Only button presses are asked for, so the move and the release pass without a log entry.
    tap.start(TapOptions::Default, eventMask(EventType::LeftMouseDown),
              [&](EventType type, Event& event) -> std::optional<Event> {
                  tap.log.push_back(std::to_string(static_cast<int>(type)) + "@" +
                                    std::to_string(int(event.location().x)));
                  return event;
              });
    sim.runFor(milliseconds(1));
    Point target{300, 160}; // inside the single-line field
    events().post(TapLocation::HID, Event::mouse(EventType::MouseMoved, target, MouseButton::Left));
    auto down = Event::mouse(EventType::LeftMouseDown, target, MouseButton::Left);
    events().post(TapLocation::HID, down);
    events().post(TapLocation::HID, Event::mouse(EventType::LeftMouseUp, target, MouseButton::Left));
    sim.settle();
    EXPECT_EQ(events().pointerLocation(), target);
    // The entry is the event type's number, 1 for a left press, then the x coordinate cut to a
    // whole number.
    EXPECT_EQ(tap.log, (std::vector<std::string>{"1@300"}));
    EXPECT_EQ(sim.desktop.focusedElement(app.pid), app.field);
    auto delivered = sim.desktop.delivered();
    // The press and the release count as delivered but the move does not, so the release is at
    // index 1.
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1].event.type(), EventType::LeftMouseUp);
    // Typing confirms that the click moved the real key target and not just the reported focus.
    sim.keyboard.type("q");
    sim.settle();
    EXPECT_EQ(textOf(sim.desktop, app.field), "q");
}
