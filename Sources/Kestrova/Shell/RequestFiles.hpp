#pragma once
// Request files that developer tools drop into the support folder to start the self-test
// (`selftest.request`), a capture (`ui.request`) or a live-lab command (`live.request`).
//
// A request is read without following a link and up to a size bound; a link or an oversized
// file is removed with one log line and not acted on. Page names that could leave the capture
// folder (a "/", a NUL, a leading ".") are dropped with a log line. The live-lab command is
// handed over as data.

#include <cstddef>

namespace Kestrova::RequestFiles {

inline constexpr std::size_t maximumBytes = 64 * 1024;

// Main thread, every second: each file is handled on its own.
void check();

} // namespace Kestrova::RequestFiles
