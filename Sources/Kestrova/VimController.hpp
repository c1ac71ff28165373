#pragma once
// Stand-in: the Vim controller's entry point and activity counters. Until the controller itself
// is built every key passes to the application, unless a key handler is installed in its place.

#include "Kestrova/KeyInput.hpp"
#include "Platform/Lock.hpp"
#include "Platform/Time.hpp"

#include <functional>

namespace Kestrova {

class VimController {
  public:
    // Counts the key as in flight under the activity lock around `handleKey`.
    bool handle(const KeyInput& key);
    // True: consumed.
    bool handleKey(const KeyInput& key);

    // What the stand-in does with a key; absent: passthrough.
    std::function<bool(const KeyInput&)> keyHandler;

    int handlingForTesting();

  private:
    Platform::Lock activityLock_;
    int handling_ = 0;
    Platform::Clock::time_point lastHandledAt_{};
};

} // namespace Kestrova
