#pragma once
// Stand-in: the update service.
// It records its calls (StandIns.hpp) until the real component is built.

namespace Kestrova {

class Updater {
  public:
    static Updater& shared();
    void start();
    // Whether an updater runs in this copy (never, so far), and whether it can check now.
    bool hasUpdater() const { return false; }
    bool canCheck() const { return false; }
    // Main thread: a check the user asked for.
    void checkForUpdates();
};

} // namespace Kestrova
