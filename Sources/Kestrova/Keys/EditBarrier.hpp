#pragma once
// The edit barrier. Some edits reach the host application only after a delay (typed or pasted
// replacements, characters typed before Esc that the host has not applied yet). While one is in
// flight the barrier takes the user's key events out of the stream, waits on a queue of its own
// until the host shows the edit or a time limit passes, runs the follow-up work registered for the
// end of the edit, and posts the held keys again in the order they arrived.

#include "Platform/Accessibility.hpp"
#include "Platform/Events.hpp"

#include <functional>
#include <optional>
#include <string>

namespace Kestrova::EditBarrier {

// True when the barrier took a copy of the key event; the tap then swallows the event. Called on
// the tap thread; never waits for anything but the barrier's lock.
bool hold(const Platform::Event& event);
// An edit is in flight (keys are being held).
bool active();
// The field an edit is on its way to, as the barrier watches it; both are asked on the barrier's
// queue, never on the caller's thread.
struct Watched {
    // The field's text now, absent while it cannot be read.
    std::function<std::optional<std::string>()> text;
    // Code editors and Mail bodies repaint well after their value changes: their keys wait longer.
    std::function<bool()> repaintsLate;
};

// Holds the user's keys until the field's text satisfies `until`. `whenDone`, when given, runs
// on the barrier queue once this barrier's wait is over (confirmed or timed out); unlike the
// follow-ups of `afterEdit` it is never dropped by a later barrier.
void begin(Watched field, std::function<bool(const std::string&)> until, std::function<void()> whenDone = {});
// The same with "the field shows `expected`".
void begin(Watched field, const std::string& expected, std::function<void()> whenDone = {});
// Holds the user's keys while `work` runs on the barrier's queue.
void run(std::function<void()> work);
// Events were just posted from inside a key's handling, behind any key the user pressed
// meanwhile: the keys that arrive from now on go to the application after them.
void keepOrder();
// A key's work that outlasted the tap's budget goes on off the tap: until `endLateKey`, the user's
// next keys are held as for an edit. Called on the tap thread before the tap answers for the key.
void beginLateKey();
// The late work is over. `passOn`, when given, is the late key itself, which the work let through:
// it goes to the application now, ahead of the keys held behind it.
void endLateKey(std::optional<Platform::Event> passOn);
// Runs `work` once the current edit is confirmed, on the barrier queue before the held keys go
// out; at once on the caller's thread when no edit is in flight or it is already finishing.
void afterEdit(std::function<void()> work);

// The diagnostic line of a mismatch between the host's text and the expected one.
std::string mismatchLine(const std::string& host, const std::string& expected);

} // namespace Kestrova::EditBarrier
