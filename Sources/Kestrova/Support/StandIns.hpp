#pragma once
// The calls made into components that are still minimal stand-ins, in the order they were made,
// one list per world, so that a scenario can tell what the program asked of them.

#include <string>
#include <vector>

namespace Kestrova::StandIns {

// "Component.operation" with its arguments after a space, as the stand-in chooses to show them.
void record(std::string call);
std::vector<std::string> calls();
void clear();

} // namespace Kestrova::StandIns
