#include "Platform/Lock.hpp"

#include "Platform/Executor.hpp"

#include <cstdio>
#include <cstdlib>

namespace Platform {

using detail::currentExecutor;

void Lock::lock() {
    auto* executor = currentExecutor();
    if (!executor) {
        mutex_.lock();
        return;
    }
    while (!mutex_.try_lock()) {
        // Only one thread of a simulation runs at a time, so a holder of our own is parked and
        // wakes us as it lets go; any other holder runs by itself and needs no turn from us.
        if (holder_.load() != executor) {
            mutex_.lock();
            break;
        }
        executor->park(this, std::nullopt);
    }
    holder_ = executor;
}

bool Lock::try_lock() {
    if (!mutex_.try_lock()) return false;
    holder_ = currentExecutor();
    return true;
}

void Lock::unlock() {
    auto* executor = holder_.exchange(nullptr);
    mutex_.unlock();
    if (executor) executor->wake(this);
}

bool Condition::parkSimulated(detail::Executor* executor, std::unique_lock<Lock>& held,
                              std::optional<Clock::time_point> deadline) {
    {
        std::lock_guard waiters(waitersMutex_);
        if (simulated_ && simulated_ != executor) {
            std::fprintf(stderr, "Platform: one condition waited on by two simulations at once\n");
            std::abort();
        }
        simulated_ = executor;
        ++simulatedWaiting_;
    }
    // Also when the park ends by the simulation's end unwinding this thread.
    struct Leave {
        Condition& condition;
        ~Leave() {
            std::lock_guard waiters(condition.waitersMutex_);
            if (--condition.simulatedWaiting_ == 0) condition.simulated_ = nullptr;
        }
    };
    held.unlock();
    bool woken;
    {
        Leave leave{*this};
        woken = executor->park(this, deadline);
    }
    held.lock();
    return woken;
}

void Condition::wait(std::unique_lock<Lock>& held) {
    auto* executor = currentExecutor();
    if (!executor) {
        real_.wait(held);
        return;
    }
    parkSimulated(executor, held, std::nullopt);
}

bool Condition::waitUntil(std::unique_lock<Lock>& held, Clock::time_point deadline) {
    auto* executor = currentExecutor();
    if (!executor) {
        auto remaining = deadline - Clock::now();
        return real_.wait_for(held, remaining) == std::cv_status::no_timeout;
    }
    if (executor->now() >= deadline) return false;
    return parkSimulated(executor, held, deadline);
}

void Condition::notifyAll() {
    {
        // Under the waiters' lock, so that a scheduler whose last waiter just left is not woken.
        std::lock_guard waiters(waitersMutex_);
        if (simulated_) simulated_->wake(this);
    }
    real_.notify_all();
}

} // namespace Platform
