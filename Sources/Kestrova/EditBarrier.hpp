#pragma once
// Stand-in: the edit barrier's key hold. No edit is ever in flight yet, so nothing is held.

#include "Platform/Events.hpp"

namespace Kestrova::EditBarrier {

// True when the barrier took a copy of the key event; the tap then swallows the event.
bool hold(const Platform::Event& event);

} // namespace Kestrova::EditBarrier
