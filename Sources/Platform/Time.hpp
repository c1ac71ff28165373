#pragma once
// Time: the two clocks of the program and sleeping.
//
// `Clock` is the steady clock for intervals and deadlines; `WallClock` gives timestamps and file
// dates. Under the deterministic simulation both run on virtual time: `Clock::now()` only moves when
// every simulated thread is parked, and `sleepFor` parks the calling thread instead of blocking it.
// Product code never calls std::this_thread::sleep_for or reads std::chrono clocks directly.

#include <chrono>

namespace Platform {

using Duration = std::chrono::nanoseconds;

struct Clock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<Clock>;
    static constexpr bool is_steady = true;
    static time_point now();
};

struct WallClock {
    using time_point = std::chrono::system_clock::time_point;
    static time_point now();
};

void sleepFor(Duration duration);
void sleepUntil(Clock::time_point deadline);

// Seconds as a Duration, for the many intervals the product states in seconds (0.12 s, 1.2 s).
constexpr Duration seconds(double value) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value));
}
constexpr Duration milliseconds(long long value) {
    return std::chrono::milliseconds(value);
}

} // namespace Platform
