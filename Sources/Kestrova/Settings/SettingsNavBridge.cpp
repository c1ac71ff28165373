/*
 * Keeps weak references to navigations in one shared list and passes a selection to the last live
 * one.
 */
#include "Kestrova/Settings/SettingsNavBridge.hpp"

#include "Kestrova/Settings/SettingsNav.hpp"
#include "Platform/Components.hpp"

#include <algorithm>
#include <vector>

namespace Kestrova {

namespace {

// The roots that were shown, the latest last.
struct Targets {
    std::vector<std::weak_ptr<SettingsNav>> shown;
};

} // namespace

void SettingsNavBridge::select(Pane pane) {
    auto& targets = Platform::shared<Targets>().shown;
    std::erase_if(targets, [](auto& weak) { return weak.expired(); });
    if (targets.empty()) return;
    if (auto navigation = targets.back().lock()) navigation->go(pane);
}

void SettingsNavBridge::attach(std::weak_ptr<SettingsNav> navigation) {
    auto& targets = Platform::shared<Targets>().shown;
    // Neither owner ordering before the other means one control block, which holds for expired
    // pointers too. Attaching again thus moves an entry to the end instead of doubling it.
    auto same = [&](auto& weak) { return !weak.owner_before(navigation) && !navigation.owner_before(weak); };
    std::erase_if(targets, [&](auto& weak) { return weak.expired() || same(weak); });
    targets.push_back(std::move(navigation));
}

} // namespace Kestrova
