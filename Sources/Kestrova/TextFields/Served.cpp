#include "Kestrova/TextFields/Served.hpp"

#include "Kestrova/Support/Prefs.hpp"

#include <algorithm>

namespace Kestrova {

Served served(const Platform::RunningApplication& front) {
    auto& prefs = Prefs::shared();
    if (!prefs[Settings::vimEnabled]) return Served::vimOff;
    // This process, not every process of our bundle: the self-test's host is our own executable
    // and must be served like any other application.
    if (front.pid == Platform::workspace().currentPid()) return Served::ownApp;
    const auto& bundle = front.bundleIdentifier;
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
