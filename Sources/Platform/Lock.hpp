#pragma once
// Lock and Condition: the only mutual exclusion product code uses.
//
// A `Lock` is a plain exclusive, non-recursive lock (usable with std::lock_guard and
// std::unique_lock). A `Condition` waits on a held Lock, optionally until a deadline of `Clock`.
// Under the simulation a contended lock or a condition wait parks the simulated thread and lets the
// next one run, so waits cost no real time.

#include "Platform/Time.hpp"

#include <condition_variable>
#include <mutex>

namespace Platform {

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
};

} // namespace Platform
