/*
 * Keys and key-ups are appended on one serial queue, so each list keeps the order of the calls.
 * The getters copy under the same lock and do not wait for the queue: a key just handed over may
 * still be absent.
 */
#include "Kestrova/ScrollMode.hpp"

#include <mutex>

namespace Kestrova {

ScrollMode::ScrollMode() : queue_(Platform::Queue::serial("kestrova.scroll")) {}

void ScrollMode::activate() {
    if (active) return;
    active = true;
}

void ScrollMode::handle(const KeyInput& key) {
    queue_->async([this, key] {
        std::lock_guard held(lock_);
        received_.push_back(key);
    });
}

void ScrollMode::release(std::uint16_t keyCode) {
    queue_->async([this, keyCode] {
        std::lock_guard held(lock_);
        released_.push_back(keyCode);
    });
}

std::vector<KeyInput> ScrollMode::receivedKeys() {
    std::lock_guard held(lock_);
    return received_;
}

std::vector<std::uint16_t> ScrollMode::releasedKeys() {
    std::lock_guard held(lock_);
    return released_;
}

} // namespace Kestrova
