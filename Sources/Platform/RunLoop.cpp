/*
 * Queues work from other threads and runs it on the thread inside runLoop, with the lock released
 * around each item and each pump. The queue, the stop request and the running count are shared
 * under one lock, and perform and stop wake a waiting loop through changed_. When the queue is
 * empty, the loop pumps once, looks again, and only then waits.
 */
#include "Platform/RunLoop.hpp"

#include "Platform/Executor.hpp"
#include "Platform/Thread.hpp"
#include "Platform/World.hpp"

namespace Platform {

std::shared_ptr<RunLoop> RunLoop::main() {
    return detail::currentWorld().mainLoop;
}

namespace {
thread_local std::shared_ptr<RunLoop> threadLoop;
}

std::shared_ptr<RunLoop> RunLoop::current() {
    if (isMainThread()) return main();
    if (!threadLoop) threadLoop = std::make_shared<RunLoop>();
    return threadLoop;
}

void detail::resetThreadState() {
    // Work still queued may hold this loop, so dropping only the thread's pointer could leave both
    // alive.
    if (threadLoop) threadLoop->discardPending();
    threadLoop.reset();
    setCurrentThreadName({});
}

void RunLoop::perform(std::function<void()> work) {
    std::unique_lock held(lock_);
    work_.push_back(std::move(work));
    changed_.notifyAll();
}

void RunLoop::run() {
    runLoop(std::nullopt);
}
void RunLoop::runUntil(Clock::time_point deadline) {
    runLoop(deadline);
}

void RunLoop::stop() {
    std::unique_lock held(lock_);
    stopRequested_ = true;
    changed_.notifyAll();
}

bool RunLoop::isRunning() const {
    std::unique_lock held(lock_);
    return running_ > 0;
}

void RunLoop::setPumpHook(std::function<void()> pump) {
    std::unique_lock held(lock_);
    pump_ = pump ? std::make_shared<const std::function<void()>>(std::move(pump)) : nullptr;
}

void RunLoop::discardPending() {
    std::deque<std::function<void()>> dropped;
    {
        std::unique_lock held(lock_);
        dropped.swap(work_);
    }
    // The captures end here, without the lock: one of them may be the last holder of a queue
    // whose end adds work to this very loop.
    while (!dropped.empty()) {
        dropped.clear();
        std::unique_lock held(lock_);
        dropped.swap(work_);
    }
}

void RunLoop::runLoop(std::optional<Clock::time_point> deadline) {
    std::unique_lock held(lock_);
    ++running_;
    // Forgets a stop asked for before this run began.
    stopRequested_ = false;
    struct Leave {
        std::unique_lock<Lock>& held;
        int& running;
        ~Leave() {
            // Work or the hook may throw while the lock is released, and the count may only change
            // under it.
            if (!held.owns_lock()) held.lock();
            --running;
        }
    } leave{held, running_};
    // Without the lock: the hook may add work to this very loop.
    auto pumpOnce = [&] {
        // This copy keeps the hook alive if setPumpHook replaces it during the call.
        auto pump = pump_;
        if (!pump) return;
        held.unlock();
        (*pump)();
        held.lock();
    };
    bool pumped = false; // since the loop last woke up or ran work
    while (!stopRequested_) {
        if (work_.empty()) {
            if (!pumped) {
                pumpOnce();
                pumped = true;
                // The lock was released during the pump, so work or a stop may have come in
                // without a wait to wake.
                if (!work_.empty() || stopRequested_) continue;
            }
            pumped = false;
            if (!deadline) {
                changed_.wait(held);
                continue;
            }
            // Work that arrived by the deadline still gets one item run before the check below
            // ends the loop.
            if (!changed_.waitUntil(held, *deadline) && work_.empty()) break;
            continue;
        }
        auto work = std::move(work_.front());
        work_.pop_front();
        held.unlock();
        work();
        held.lock();
        pumpOnce();
        pumped = true;
        if (deadline && Clock::now() >= *deadline) break;
    }
    // Cleared so that a stop taken by a nested run does not also end the run around it.
    stopRequested_ = false;
}

} // namespace Platform
