#pragma once
// Stand-in: the hook through which others select a settings pane.
// It records its calls (StandIns.hpp) until the real component is built.

#include "Kestrova/Pane.hpp"

#include <string>

namespace Kestrova {

struct SettingsNavBridge {
    // Main thread; does nothing until the settings window's navigation is there.
    static void select(Pane pane);
};

} // namespace Kestrova
