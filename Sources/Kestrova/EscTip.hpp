#pragma once
// Stand-in: the Esc tip, the small note near a field that says how Insert mode is left. It records
// its calls; the tip itself and its rules for when it may show come later.

#include "Platform/Accessibility.hpp"

namespace Kestrova {

class EscTip {
  public:
    static EscTip& shared();
    void show(Platform::Element near);
    void hide();
};

} // namespace Kestrova
