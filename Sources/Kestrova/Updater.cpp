/*
 * Gives access to the shared updater, whose start and check each just record their call by name.
 */
#include "Kestrova/Updater.hpp"

#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

Updater& Updater::shared() {
    return Platform::shared<Updater>();
}

void Updater::start() {
    StandIns::record("Updater.start");
}

void Updater::checkForUpdates() {
    StandIns::record("Updater.checkForUpdates");
}

} // namespace Kestrova
