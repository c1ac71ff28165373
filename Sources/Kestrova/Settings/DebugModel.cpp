#include "Kestrova/Settings/DebugModel.hpp"

#include "Kestrova/Support/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

void DebugModel::startWatching() {
    StandIns::record("DebugModel.startWatching");
}

} // namespace Kestrova
