#pragma once
// What the tap hands keys to. The tap sits below the modes it serves, so it knows them only
// through this face; the shell gives it the handlers in the order a key is offered to them.

#include "Kestrova/Keys/KeyInput.hpp"

#include <cstdint>

namespace Kestrova {

class KeyHandler {
  public:
    virtual ~KeyHandler() = default;
    // A mode that takes every key-down while it is on (Click mode, Scroll mode). Any thread.
    virtual bool ownsKeys() const { return false; }
    // Tap thread. While the handler owns the keys, every key-down comes here and is consumed;
    // otherwise each key-down is offered to the handlers in turn, and true consumes it.
    virtual bool key(const KeyInput& key) = 0;
    // Tap thread: every key-up that the filters before the handlers let through.
    virtual void keyUp(std::uint16_t keyCode) { (void)keyCode; }
    // Tap thread: a mouse button went down.
    virtual void pointerDown() {}
};

} // namespace Kestrova
