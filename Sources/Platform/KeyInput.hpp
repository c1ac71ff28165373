#pragma once
// KeyInput: the keys the session hands to this program itself, after every tap has seen them,
// while one of its own windows is key. The toolkit that draws the windows installs the sink and
// takes each key on the main thread, as the system's key window gets its key events.

#include "Platform/Events.hpp"

#include <functional>

namespace Platform {

class KeyInput {
  public:
    // Main thread; replaces the sink before (an empty function removes it).
    static void setSink(std::function<void(const Event&)> sink);
    // The system, on the main thread: the key goes to the sink, or nowhere without one.
    static void deliver(const Event& event);
};

} // namespace Platform
