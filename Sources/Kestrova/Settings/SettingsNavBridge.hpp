#pragma once
// The hook through which the shell, the status menu and the captures pick a settings pane. It does
// nothing until the settings root has appeared and pointed it at the window's navigation; callers
// show the window first and select a moment later on the main queue.

#include "Kestrova/Settings/Pane.hpp"

#include <memory>

namespace Kestrova {

class SettingsNav;

struct SettingsNavBridge {
    // Main thread.
    static void select(Pane pane);
    // The settings root, as it first appears.
    static void attach(std::weak_ptr<SettingsNav> navigation);
};

} // namespace Kestrova
