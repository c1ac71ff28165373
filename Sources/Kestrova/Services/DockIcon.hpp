#pragma once
// The Dock icon by reference: each full window that wants it holds it under a name ("settings",
// "onboarding"), and the program goes back to being an agent without one when the last holder lets
// go. Main thread only.

#include <set>
#include <string>

namespace Kestrova::DockIcon {

void acquire(const std::string& holder);
// An unknown name changes nothing in the set, but the empty-set rule still applies.
void release(const std::string& holder);
std::set<std::string> holders();

} // namespace Kestrova::DockIcon
