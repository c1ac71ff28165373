#pragma once
// The self-test's anchors shared by the whole program.

#include <string>

namespace Kestrova {

struct SelfTest {
    // ~/Library/Application Support/Kestrova, made on first use; holds the request files, the mode
    // file, the statistics queue, reports and captures.
    static const std::string& supportDir();
};

} // namespace Kestrova
