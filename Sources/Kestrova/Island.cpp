/*
 * Remembers the last mode shown and whether it is expanded. Changes are queued to the main queue
 * and readers copy the state under the lock, so state() can still give the old value right after
 * show().
 */
#include "Kestrova/Island.hpp"

#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"

#include <mutex>

namespace Kestrova {

Island& Island::shared() {
    return Platform::shared<Island>();
}

void Island::show(const std::string& mode, const std::string&, std::optional<std::string>,
                  std::optional<std::vector<std::string>>, std::optional<std::string>, std::optional<int>,
                  std::optional<std::string>, std::optional<double>, std::optional<double>) {
    // The weak reference lets a queued change lapse if the object is gone.
    Platform::Queue::main()->async([weak = weak_from_this(), mode] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard held(self->lock_);
        self->state_ = {true, mode};
    });
}

void Island::hide(const std::string&) {
    Platform::Queue::main()->async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard held(self->lock_);
        // The mode text stays after hiding.
        self->state_.expanded = false;
    });
}

Island::State Island::state() {
    std::lock_guard held(lock_);
    return state_;
}

} // namespace Kestrova
