#include "Platform/Lock.hpp"

#include "Platform/Executor.hpp"

namespace Platform {

using detail::currentExecutor;

void Lock::lock() {
    auto* executor = currentExecutor();
    if (!executor) {
        mutex_.lock();
        return;
    }
    // Only one simulated thread runs at a time, so a failed try means the holder is parked.
    while (!mutex_.try_lock())
        executor->park(this, std::nullopt);
}

bool Lock::try_lock() {
    return mutex_.try_lock();
}

void Lock::unlock() {
    mutex_.unlock();
    if (auto* executor = currentExecutor()) executor->wake(this);
}

void Condition::wait(std::unique_lock<Lock>& held) {
    auto* executor = currentExecutor();
    if (!executor) {
        real_.wait(held);
        return;
    }
    held.unlock();
    executor->park(this, std::nullopt);
    held.lock();
}

bool Condition::waitUntil(std::unique_lock<Lock>& held, Clock::time_point deadline) {
    auto* executor = currentExecutor();
    if (!executor) {
        auto remaining = deadline - Clock::now();
        return real_.wait_for(held, remaining) == std::cv_status::no_timeout;
    }
    if (executor->now() >= deadline) return false;
    held.unlock();
    bool woken = executor->park(this, deadline);
    held.lock();
    return woken;
}

void Condition::notifyAll() {
    if (auto* executor = currentExecutor()) executor->wake(this);
    real_.notify_all();
}

} // namespace Platform
