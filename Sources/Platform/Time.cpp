/*
 * Answers time and sleep requests from the calling thread's executor when it has one, and from the
 * standard library's clocks otherwise. The choice is made anew on each call through a thread-local
 * pointer, so `setCurrentExecutor` affects only the thread that calls it.
 */
#include "Platform/Time.hpp"

#include "Platform/Executor.hpp"

#include <thread>

namespace Platform {

using detail::currentExecutor;

Clock::time_point Clock::now() {
    if (auto* executor = currentExecutor()) return executor->now();
    auto real = std::chrono::steady_clock::now().time_since_epoch();
    return time_point(std::chrono::duration_cast<duration>(real));
}

WallClock::time_point WallClock::now() {
    if (auto* executor = currentExecutor()) return executor->wallNow();
    return std::chrono::system_clock::now();
}

void sleepUntil(Clock::time_point deadline) {
    if (auto* executor = currentExecutor()) {
        // Sleeping to the current instant still yields to every runnable thread.
        executor->park(nullptr, std::max(deadline, executor->now()));
        return;
    }
    // A deadline already past returns at once here, without the yield that the executor branch
    // gives.
    auto remaining = deadline - Clock::now();
    if (remaining > Duration::zero()) std::this_thread::sleep_for(remaining);
}

void sleepFor(Duration duration) {
    sleepUntil(Clock::now() + duration);
}

namespace detail {
namespace {
thread_local Executor* threadExecutor = nullptr;
}
Executor* currentExecutor() {
    return threadExecutor;
}
void setCurrentExecutor(Executor* executor) {
    threadExecutor = executor;
}
} // namespace detail

} // namespace Platform
