#pragma once
// What the live lab needs of the engine the shell owns: whether its tap runs, and its Vim
// controller. The shell sits above the lab, so it plugs the engine in (Shell/Wiring); with none
// plugged in, no tap runs.

#include <functional>

namespace Kestrova {

class VimController;

namespace LabEngine {

struct Parts {
    std::function<bool()> running;
    std::function<VimController&()> vim;
};

void install(Parts parts);
// Any thread.
bool running();
// Absent without an engine.
VimController* vim();

} // namespace LabEngine

} // namespace Kestrova
