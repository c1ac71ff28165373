/*
 * Turns showing and hiding the shared tip into `StandIns` records; showing adds the element's id.
 */
#include "Kestrova/EscTip.hpp"

#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

EscTip& EscTip::shared() {
    return Platform::shared<EscTip>();
}

void EscTip::show(Platform::Element near) {
    StandIns::record("EscTip.show " + std::to_string(near.id));
}

void EscTip::hide() {
    StandIns::record("EscTip.hide");
}

} // namespace Kestrova
