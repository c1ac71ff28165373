#pragma once
// Stand-in: Click mode as the tap sees it — on and off, and the keys it is given, queued on its
// own serial queue. Element discovery and labels come with the mode itself.

#include "Kestrova/KeyInput.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"

#include <atomic>
#include <memory>
#include <vector>

namespace Kestrova {

class ClickMode {
  public:
    ClickMode();
    void activate();
    void handle(const KeyInput& key);
    void deactivate();

    std::atomic<bool> active = false;

    // The keys the mode has taken from its queue so far.
    std::vector<KeyInput> receivedKeys();

  private:
    std::shared_ptr<Platform::Queue> queue_;
    Platform::Lock lock_;
    std::vector<KeyInput> received_;
};

} // namespace Kestrova
