#pragma once
// Stand-in: the capture of the mode indicator's states as PNG files.
// It records its calls (StandIns.hpp) until the real component is built.

namespace Kestrova {

struct IndicatorCapture {
    // Main thread; returns at once.
    static void run();
};

} // namespace Kestrova
