/*
 * Hands out one shared controller whose show leaves a record of the call and opens no window.
 */
#include "Kestrova/SettingsWindowController.hpp"

#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

SettingsWindowController& SettingsWindowController::shared() {
    return Platform::shared<SettingsWindowController>();
}

void SettingsWindowController::show() {
    StandIns::record("SettingsWindowController.show");
}

} // namespace Kestrova
