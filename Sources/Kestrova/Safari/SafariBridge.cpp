#include "Kestrova/Safari/SafariBridge.hpp"

#include "Kestrova/AX.hpp"
#include "Kestrova/Prefs.hpp"
#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"

#include <array>
#include <mutex>
#include <string_view>

namespace Kestrova {

namespace {

constexpr std::array<std::string_view, 2> safariBundles = {"com.apple.Safari", "com.apple.SafariTechnologyPreview"};
constexpr int ancestorsSearched = 24;

} // namespace

SafariBridge& SafariBridge::shared() {
    return Platform::shared<SafariBridge>();
}

void SafariBridge::start() {
    StandIns::record("SafariBridge.start");
}

bool SafariBridge::ownsKey(Platform::Element focused, const std::optional<std::string>& bundle) {
    if (!bundle || std::find(safariBundles.begin(), safariBundles.end(), *bundle) == safariBundles.end())
        return false;
    if (!Prefs::shared().d.boolean("safariEnabled")) return false;
    {
        std::lock_guard held(lock_);
        if (!extensionEnabled_) return false;
    }
    std::optional<Platform::Element> current = focused;
    for (int step = 0; current && step <= ancestorsSearched; ++step) {
        if (AX::string(*current, "AXRole") == "AXWebArea") return true;
        current = AX::parent(*current);
    }
    return false;
}

void SafariBridge::setExtensionEnabled(bool enabled) {
    std::lock_guard held(lock_);
    extensionEnabled_ = enabled;
}

} // namespace Kestrova
