#pragma once
// KeyInput: the keys the session hands to this program itself, after every tap has seen them,
// while one of its own windows is key. The toolkit that draws the windows installs the sink and
// takes each key on the main thread, as the system's key window gets its key events.
//
// Before the key window, each key-down passes the program's local key-down monitors in the order
// they were added: a monitor answers the event to pass on (the same or another) or none to swallow
// it, so that nothing later sees it, the key window's shortcuts included.

#include "Platform/Events.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace Platform {

class KeyInput {
  public:
    // Main thread; replaces the sink before (an empty function removes it).
    static void setSink(std::function<void(const Event&)> sink);
    // The system, on the main thread: the key goes to the sink, or nowhere without one.
    static void deliver(const Event& event);

    // The local key-down monitors (`Application` hands them out). Main thread.
    using Monitor = std::function<std::optional<Event>(const Event&)>;
    static std::uint64_t addMonitor(Monitor monitor);
    static void removeMonitor(std::uint64_t id);
    static int monitorCount();
};

} // namespace Platform
