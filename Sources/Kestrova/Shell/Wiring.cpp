#include "Kestrova/Shell/Wiring.hpp"

#include "Kestrova/Indicator/MenuBarIndicator.hpp"
#include "Kestrova/Services/Analytics.hpp"
#include "Kestrova/Shell/StatusMenu.hpp"
#include "Kestrova/Support/Usage.hpp"

namespace Kestrova::Wiring {

void plugIn() {
    Usage::install([] { return std::static_pointer_cast<Usage::Recorder>(Analytics::sharedPointer()); });
    MenuBarIndicator::install(
        [] { return std::static_pointer_cast<MenuBarIndicator>(StatusMenu::sharedPointer()); });
}

} // namespace Kestrova::Wiring
