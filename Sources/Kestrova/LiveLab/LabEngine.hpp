#pragma once
// What the live lab needs of the engine the shell owns: whether its tap runs, its Vim controller,
// and its Click and Scroll modes. The shell sits above the lab, so it plugs the engine in (Shell/Wiring);
// with none plugged in, no tap runs.

#include <functional>

namespace Kestrova {

class VimController;
class ClickMode;
class ScrollMode;

namespace LabEngine {

struct Parts {
    std::function<bool()> running;
    std::function<VimController&()> vim;
    std::function<ClickMode&()> click;
    std::function<ScrollMode&()> scroll;
};

void install(Parts parts);
// Any thread.
bool running();
// Absent without an engine.
VimController* vim();
ClickMode* click();
ScrollMode* scroll();

} // namespace LabEngine

} // namespace Kestrova
