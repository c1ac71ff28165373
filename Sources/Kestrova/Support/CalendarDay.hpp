#pragma once

#include "Platform/Time.hpp"

#include <string>

namespace Kestrova {

// A calendar day, yyyy-MM-dd, in the user's time zone.
std::string calendarDay(Platform::WallClock::time_point time);

} // namespace Kestrova
