/*
 * Ties the activation policy to a shared set of names: acquire adds one and asks for Regular,
 * release removes one and asks for Accessory when none is left.
 */
#include "Kestrova/Services/DockIcon.hpp"

#include "Platform/Components.hpp"
#include "Platform/Workspace.hpp"

namespace Kestrova::DockIcon {

namespace {

struct Holders {
    // A set and not a count: a name acquired twice is gone after one release.
    std::set<std::string> names;
};

void ensurePolicy(Platform::ActivationPolicy policy) {
    auto& workspace = Platform::workspace();
    if (workspace.activationPolicy() != policy) workspace.setActivationPolicy(policy);
}

} // namespace

void acquire(const std::string& holder) {
    Platform::shared<Holders>().names.insert(holder);
    ensurePolicy(Platform::ActivationPolicy::Regular);
}

void release(const std::string& holder) {
    auto& names = Platform::shared<Holders>().names;
    names.erase(holder);
    if (names.empty()) ensurePolicy(Platform::ActivationPolicy::Accessory);
}

std::set<std::string> holders() {
    return Platform::shared<Holders>().names;
}

} // namespace Kestrova::DockIcon
