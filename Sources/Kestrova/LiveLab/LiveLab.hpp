#pragma once
// Stand-in: the live lab, which replays key sequences in real applications.
// It records its calls (StandIns.hpp) until the real component is built.

#include <atomic>
#include <map>
#include <string>

namespace Kestrova {

class LiveLab {
  public:
    // An application the lab can type into.
    struct Target {
        std::string name;
    };
    // By key, the word a request names the target with.
    static const std::map<std::string, Target>& targets();

    static LiveLab& shared();
    // One command line, taken as data; ignored while a run is in progress.
    void runAsync(const std::string& request);

    // Set on the main thread by a start, cleared by the worker at its end.
    std::atomic<bool> running{false};
};

} // namespace Kestrova
