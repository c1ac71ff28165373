#pragma once
// The short texts that describe this copy of the program: its version, the system's version and a
// summary of its state. The summary so far names only the versions and the grants; the settings
// and the engine's state join it later.

#include <string>

namespace Kestrova::Diagnostics {

// "2.1 (57)": the short version (or "?") and, when there is one, the build number.
std::string appVersion();
// "macOS 14.5.0": always three numbers.
std::string osVersion();
// Main thread. Holds no text the user typed.
std::string summary();

} // namespace Kestrova::Diagnostics
