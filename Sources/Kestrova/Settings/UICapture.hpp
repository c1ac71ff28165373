#pragma once
// Pictures of the settings window, one per page named: the window is shown, each page chosen in
// turn (1.2 s after the call, then every 1.4 s) and photographed 0.7 s after it was chosen, into
// `ui-<name>.png` in the support folder. A name that is not a page is photographed too, on
// whatever page is current; a name that could not be a plain file name is refused. Each picture
// logs "ui captured <name>", or "ui capture failed for <name>" without a window, a picture or a
// written file. One run at a time: a run asked for while one is still on its way is refused with a
// log line, so no page's picture is filed under another's name.

#include "Platform/Time.hpp"

#include <string>
#include <vector>

namespace Kestrova {

struct UICapture {
    static constexpr Platform::Duration kFirstPage = Platform::milliseconds(1200);
    static constexpr Platform::Duration kEachPage = Platform::milliseconds(1400);
    static constexpr Platform::Duration kSettle = Platform::milliseconds(700);

    // Page raw names; an empty list captures the General page only. Any thread; returns at once
    // and works on the main queue.
    static void run(const std::vector<std::string>& panes);
};

} // namespace Kestrova
