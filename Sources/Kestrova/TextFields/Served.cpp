#include "Kestrova/TextFields/Served.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Prefs.hpp"

#include <algorithm>

namespace Kestrova {

namespace {

std::optional<std::string> ownBundle() {
    auto own = AX::runningApplication(Platform::workspace().currentPid());
    return own ? own->bundleIdentifier : std::nullopt;
}

} // namespace

Served served(const Platform::RunningApplication& front) {
    auto& prefs = Prefs::shared();
    if (!prefs[Settings::vimEnabled]) return Served::vimOff;
    const auto& bundle = front.bundleIdentifier;
    if (bundle == ownBundle()) return Served::ownApp;
    if (bundle) {
        if (std::find(neverHandled.begin(), neverHandled.end(), *bundle) != neverHandled.end())
            return Served::securityUI;
        auto ignored = prefs[Settings::ignoredBundles].value_or(std::vector<std::string>{});
        if (std::find(ignored.begin(), ignored.end(), *bundle) != ignored.end()) return Served::ignored;
    }
    auto strategy = configuredStrategy(bundle ? std::optional<std::string_view>(*bundle) : std::nullopt);
    return strategy == TextStrategy::off ? Served::strategyOff : Served::yes;
}

} // namespace Kestrova
