#pragma once
// The self-test's anchors shared by the whole program, and a stand-in for the self-test itself
// that records its start (StandIns.hpp).

#include <functional>
#include <string>

namespace Kestrova {

struct SelfTest {
    // ~/Library/Application Support/Kestrova, made on first use; holds the request files, the mode
    // file, the statistics queue, reports and captures.
    static const std::string& supportDir();

    static SelfTest& shared();
    // Starts the self-test on a background queue unless one is already running.
    void runAsync(std::function<void()> completion = nullptr);
};

} // namespace Kestrova
