#pragma once
// Request files that developer tools drop into the support folder to start the self-test
// (`selftest.request`), a capture (`ui.request`) or a live-lab command (`live.request`).
//
// A request is read without following a link and up to a size bound; a link or an oversized
// file is removed with one log line and not acted on. Page names that could leave the capture
// folder (a "/", a NUL, a leading ".") are dropped, and names past the first 32 ignored, each
// with at most one log line per request that gives the count. The live-lab command is handed over
// as data.

#include <cstddef>
#include <string>
#include <vector>

namespace Kestrova::RequestFiles {

inline constexpr std::size_t maximumBytes = 64 * 1024;
// Far more pages than the settings window has.
inline constexpr std::size_t mostPageNames = 32;

// What a `ui.request` asks for: the indicator capture, or a page capture of these pages.
struct UiRequest {
    bool indicators = false;
    std::vector<std::string> pages;
    std::size_t dropped = 0;     // names that are not plain file names
    std::size_t beyondBound = 0; // plain names past `mostPageNames`
};
UiRequest readUiRequest(const std::string& text);

// Main thread, every second: each file is handled on its own.
void check();

} // namespace Kestrova::RequestFiles
