#pragma once
// Stand-in: the edit barrier. No edit is ever in flight yet: nothing is held, a barrier that is
// begun does nothing, and work registered for the end of an edit runs at once.

#include "Platform/Accessibility.hpp"
#include "Platform/Events.hpp"

#include <functional>
#include <string>

namespace Kestrova::EditBarrier {

// True when the barrier took a copy of the key event; the tap then swallows the event.
bool hold(const Platform::Event& event);
// An edit is in flight (keys are being held).
bool active();
// Holds the user's keys until the element's text satisfies `until` (or shows `expected`).
void begin(Platform::Element element, std::function<bool(const std::string&)> until);
void begin(Platform::Element element, const std::string& expected);
// Holds the user's keys while `work` runs on the barrier's queue.
void run(std::function<void()> work);
// Runs `work` once the current edit is confirmed, or at once when there is none.
void afterEdit(std::function<void()> work);

} // namespace Kestrova::EditBarrier
