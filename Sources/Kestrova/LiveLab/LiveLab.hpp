#pragma once
// Stand-in: the live lab, which replays key sequences in real applications.
// It records its calls (StandIns.hpp) until the real component is built.

#include <string>

namespace Kestrova {

class LiveLab {
  public:
    static LiveLab& shared();
    // One command line, taken as data; ignored while a run is in progress.
    void runAsync(const std::string& request);
};

} // namespace Kestrova
