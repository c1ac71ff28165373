/*
 * Running the host does nothing beyond recording the name of the call.
 */
#include "Kestrova/TestHost.hpp"

#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

void TestHost::run() {
    StandIns::record("TestHost.run");
}

} // namespace Kestrova
