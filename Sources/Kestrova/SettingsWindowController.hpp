#pragma once
// Stand-in: the settings window's owner.
// It records its calls (StandIns.hpp) until the real component is built.

namespace Kestrova {

class SettingsWindowController {
  public:
    static SettingsWindowController& shared();
    void show();
};

} // namespace Kestrova
