#pragma once
// The offscreen renderer: draws every settings page, a whole settings window and the indicator's
// previews into PNG files at twice their size, without showing anything on screen or on the
// desktop and without touching the user's settings window. Each view is laid out, left to settle
// while the main run loop runs for 0.6 s, laid out again and drawn.

#include <set>
#include <string>

namespace Kestrova {

struct UIRenderer {
    static constexpr double kPageWidth = 720, kPageHeight = 1100, kDebugPageHeight = 2900;
    static constexpr double kWindowWidth = 960, kWindowHeight = 700;
    static constexpr double kIndicatorWidth = 600;

    // Renders into `folder` (made when missing): "<page>.png" for each page in the panes' order,
    // "window.png", then "indicator-auto.png", "indicator-notch.png" and "indicator-menuBar.png".
    // A non-empty `only` limits the shots to the pages it names, "window" and "indicator" (all
    // three previews); names are compared exactly and one that matches nothing is ignored. Every
    // failure is silent: its file is just missing. Main thread; returns when done.
    static void render(const std::string& folder, const std::set<std::string>& only);
};

} // namespace Kestrova
