/*
 * Starting the watch only records the call's name through `StandIns`.
 */
#include "Kestrova/DebugModel.hpp"

#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

void DebugModel::startWatching() {
    StandIns::record("DebugModel.startWatching");
}

} // namespace Kestrova
