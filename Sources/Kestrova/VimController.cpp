/*
 * Counts keys in flight around the handler and notes when the last one ended.
 */
#include "Kestrova/VimController.hpp"

#include <mutex>

namespace Kestrova {

bool VimController::handle(const KeyInput& key) {
    {
        std::lock_guard held(activityLock_);
        ++handling_;
    }
    // Runs without the lock, so a slow handler does not block those reading the count.
    bool consumed = handleKey(key);
    std::lock_guard held(activityLock_);
    --handling_;
    lastHandledAt_ = Platform::Clock::now();
    return consumed;
}

bool VimController::handleKey(const KeyInput& key) {
    return keyHandler ? keyHandler(key) : false;
}

int VimController::handlingForTesting() {
    std::lock_guard held(activityLock_);
    return handling_;
}

} // namespace Kestrova
