#include "Kestrova/SettingsNavBridge.hpp"

#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

void SettingsNavBridge::select(Pane pane) {
    StandIns::record("SettingsNavBridge.select " + std::string(rawValue(pane)));
}

} // namespace Kestrova
