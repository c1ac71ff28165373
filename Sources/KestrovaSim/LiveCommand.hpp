#pragma once
// `kestrova-sim --live <request>`: one live-lab request on the simulated machine, with the lab's
// applications behind "/usr/bin/open", through the running agent's request watcher.

#include "Platform/Sim/Simulation.hpp"

#include <ostream>
#include <string>

namespace Kestrova::Sim {

// Exit statuses: 0 the report came and says nothing failed; 1 a line starts with "FAIL" or
// "unknown ", or the result line counts failures; 2 the request could not run or no report came.
enum class LiveOutcome { passed = 0, failed = 1, notRun = 2 };

// The agent runs in `sim` (its request watcher looks every second). Writes the request file, runs
// until the lab is free again (at most 10 h of virtual and 30 min of real time) and prints the
// report the request names.
LiveOutcome runLive(Platform::Sim::Simulation& sim, const std::string& request, std::ostream& out,
                    std::ostream& errors);

// The verdict on a report's text.
LiveOutcome judge(const std::string& report);

} // namespace Kestrova::Sim
