#pragma once
// Lock and Condition: the only mutual exclusion product code uses.
//
// A `Lock` is a plain exclusive, non-recursive lock (usable with std::lock_guard and
// std::unique_lock). A `Condition` waits on a held Lock, optionally until a deadline of `Clock`.
// Under the simulation a contended lock or a condition wait parks the simulated thread and lets the
// next one run, so waits cost no real time. Both also work between a simulated thread and a real
// one: a simulated thread that finds the lock held outside its simulation blocks for real (the
// holder lets go by itself, and no virtual time passes meanwhile), and a real thread's notification
// wakes simulated waiters through their scheduler.

#include "Platform/Time.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace Platform {

namespace detail {
class Executor;
}

class Lock {
  public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock();
    bool try_lock();
    void unlock();

  private:
    std::mutex mutex_;
    // The simulation whose thread holds the lock; null while a real thread holds it, or nobody.
    std::atomic<detail::Executor*> holder_{nullptr};
};

class Condition {
  public:
    Condition() = default;
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    void wait(std::unique_lock<Lock>& held);
    // Returns false when the deadline passed without a notification.
    bool waitUntil(std::unique_lock<Lock>& held, Clock::time_point deadline);

    template <class Predicate> void wait(std::unique_lock<Lock>& held, Predicate done) {
        while (!done())
            wait(held);
    }
    template <class Predicate>
    bool waitUntil(std::unique_lock<Lock>& held, Clock::time_point deadline, Predicate done) {
        while (!done()) {
            if (!waitUntil(held, deadline)) return done();
        }
        return true;
    }

    void notifyAll();

  private:
    std::condition_variable_any real_;
    std::mutex waitersMutex_;
    detail::Executor* simulated_ = nullptr; // whose threads wait here, while any do
    int simulatedWaiting_ = 0;
    bool parkSimulated(detail::Executor* executor, std::unique_lock<Lock>& held,
                       std::optional<Clock::time_point> deadline);
};

} // namespace Platform
