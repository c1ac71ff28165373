/*
 * Keeps weak references to key handlers under one lock and reports whether a living one owns the
 * keys; ownsKeys is called with that lock held.
 */
#include "Kestrova/Keys/ModeArbiter.hpp"

#include "Platform/Components.hpp"

#include <mutex>

namespace Kestrova {

ModeArbiter& ModeArbiter::shared() {
    return Platform::shared<ModeArbiter>();
}

void ModeArbiter::add(std::weak_ptr<const KeyHandler> mode) {
    std::lock_guard held(lock_);
    modes_.push_back(std::move(mode));
}

bool ModeArbiter::modeActive() const {
    std::lock_guard held(lock_);
    for (const auto& weak : modes_)
        if (auto mode = weak.lock(); mode && mode->ownsKeys()) return true;
    return false;
}

} // namespace Kestrova
