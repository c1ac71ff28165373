#pragma once
// The short texts that describe this copy of the program: its version, the system's version and an
// eight-line summary of the grants, the engine and the main settings.

#include <string>

namespace Kestrova::Diagnostics {

// "2.1 (57)": the short version (or "?") and, when there is one, the build number.
std::string appVersion();
// "macOS 14.5.0": always three numbers.
std::string osVersion();
// Main thread. Holds no text the user typed: versions, grants, switches, shortcuts and bundle
// identifiers only.
std::string summary();

} // namespace Kestrova::Diagnostics
