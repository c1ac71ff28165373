#pragma once
// Stand-in: the update service.
// It records its calls (StandIns.hpp) until the real component is built.

namespace Kestrova {

class Updater {
  public:
    static Updater& shared();
    void start();
};

} // namespace Kestrova
