#include "Kestrova/SelfTest/TestHost.hpp"

#include "Kestrova/Support/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

void TestHost::run() {
    StandIns::record("TestHost.run");
}

} // namespace Kestrova
