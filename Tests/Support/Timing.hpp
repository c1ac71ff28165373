#pragma once
// Elapsed time as a test measures it, on the platform's clock (virtual inside a scenario).

#include "Platform/Time.hpp"

#include <chrono>

inline long long millisSince(Platform::Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Platform::Clock::now() - start).count();
}
