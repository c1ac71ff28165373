#pragma once
// The hook through which the shell, the status menu and the captures pick a settings pane. It does
// nothing until a settings root has appeared and pointed it at its window's navigation; callers
// show the window first and select a moment later on the main queue. Each root points it at itself
// every time it is shown, and the hook reaches the latest one still alive: a second root (an
// offscreen page, a test) that comes and goes hands it back to the one before.

#include "Kestrova/Settings/Pane.hpp"

#include <memory>

namespace Kestrova {

class SettingsNav;

struct SettingsNavBridge {
    // Main thread.
    static void select(Pane pane);
    // A settings root, each time it is shown.
    static void attach(std::weak_ptr<SettingsNav> navigation);
};

} // namespace Kestrova
