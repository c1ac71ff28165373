#pragma once
// A scenario plays the program's part: the shell's seams are plugged as a launch plugs them.

#include "Kestrova/Shell/Wiring.hpp"

struct ShellWiring {
    ShellWiring() { Kestrova::Wiring::plugIn(); }
};
