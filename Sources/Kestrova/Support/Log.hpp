#pragma once
// The program's diagnostic log: one append-only file, one timestamped line per call.

#include "Platform/Dispatch.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace Kestrova::Log {

// ~/Library/Logs/Kestrova/kestrova.log; the folder is made on first use.
const std::string& url();
const std::shared_ptr<Platform::Queue>& queue();

// Appends "<ISO-8601 UTC time> <message>\n"; the caller waits until the line is written. A link
// found where the log should be is removed with one line saying so; the log is never appended
// through one.
void write(std::string_view message);

// The timestamp form of a line, e.g. 2025-03-01T14:05:09Z.
std::string timestamp(Platform::WallClock::time_point time);

} // namespace Kestrova::Log
