#pragma once
// Stand-in: the Debug pane's model, which remembers the last active application.
// It records its calls (StandIns.hpp) until the real component is built.

namespace Kestrova {

struct DebugModel {
    // Once per process; later calls do nothing.
    static void startWatching();
};

} // namespace Kestrova
