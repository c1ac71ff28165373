#pragma once
// The offscreen renderer: draws the settings pages into PNG files named after their raw values,
// without showing anything and without touching the user's settings window. The indicator
// previews and the whole-window shot are not drawn yet.

#include <set>
#include <string>

namespace Kestrova {

struct UIRenderer {
    static constexpr double kPageWidth = 720, kPageHeight = 1100;
    // Renders into `folder` (made when missing); a non-empty `only` limits the pages to those
    // named. Every failure is silent: its file is just missing. Main thread; returns when done.
    static void render(const std::string& folder, const std::set<std::string>& only);
};

} // namespace Kestrova
