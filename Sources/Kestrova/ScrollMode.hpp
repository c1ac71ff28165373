#pragma once
// Stand-in: Scroll mode as the tap sees it — on and off, the keys it is given and the key-ups it
// is told of, queued on its own serial queue. Scroll areas and scrolling come with the mode itself.

#include "Kestrova/KeyInput.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Kestrova {

class ScrollMode {
  public:
    ScrollMode();
    void activate();
    void handle(const KeyInput& key);
    void release(std::uint16_t keyCode);

    std::atomic<bool> active = false;

    std::vector<KeyInput> receivedKeys();
    std::vector<std::uint16_t> releasedKeys();

  private:
    std::shared_ptr<Platform::Queue> queue_;
    Platform::Lock lock_;
    std::vector<KeyInput> received_;
    std::vector<std::uint16_t> released_;
};

} // namespace Kestrova
