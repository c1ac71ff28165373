#pragma once
// Stand-in: the capture of settings pages as PNG files.
// It records its calls (StandIns.hpp) until the real component is built.

#include <string>
#include <vector>

namespace Kestrova {

struct UICapture {
    // Pane raw names; an empty list captures the General pane only.
    static void run(const std::vector<std::string>& panes);
};

} // namespace Kestrova
