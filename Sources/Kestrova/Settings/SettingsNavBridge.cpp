#include "Kestrova/Settings/SettingsNavBridge.hpp"

#include "Kestrova/Settings/SettingsNav.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

namespace {

struct Target {
    std::weak_ptr<SettingsNav> navigation;
};

} // namespace

void SettingsNavBridge::select(Pane pane) {
    if (auto navigation = Platform::shared<Target>().navigation.lock()) navigation->go(pane);
}

void SettingsNavBridge::attach(std::weak_ptr<SettingsNav> navigation) {
    Platform::shared<Target>().navigation = std::move(navigation);
}

} // namespace Kestrova
