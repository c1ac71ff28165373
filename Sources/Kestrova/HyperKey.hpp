#pragma once
// Stand-in: the Hyper key filter. It never claims a key and changes none.

#include "Platform/Events.hpp"

#include <atomic>
#include <cstdint>

namespace Kestrova {

class HyperKey {
  public:
    static HyperKey& shared();
    // Later calls do nothing.
    void start();
    // True when the tap must swallow the event; may change the event in place.
    bool process(std::int64_t keyCode, bool isDown, Platform::Event& event);

  private:
    std::atomic<bool> observing_ = false;
};

} // namespace Kestrova
