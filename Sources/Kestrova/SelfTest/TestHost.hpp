#pragma once
// Stand-in: the self-test's host process.
// It records its calls (StandIns.hpp) until the real component is built.

namespace Kestrova {

struct TestHost {
    // Turns this process into the self-test host.
    static void run();
};

} // namespace Kestrova
