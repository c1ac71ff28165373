#include "Kestrova/Settings/SettingsNav.hpp"

namespace Kestrova {

void SettingsNav::go(Pane pane) {
    if (pane == current) return;
    back.push_back(current);
    forward.clear();
    current = pane;
    observers_.notify();
}

std::shared_ptr<void> SettingsNav::observe(std::function<void()> changed) {
    return observers_.add(std::move(changed));
}

} // namespace Kestrova
