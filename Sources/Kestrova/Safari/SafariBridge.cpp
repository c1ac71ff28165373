#include "Kestrova/Safari/SafariBridge.hpp"

#include "Kestrova/AX.hpp"
#include "Kestrova/Prefs.hpp"
#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"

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
        if (extensionState_.state != ExtensionState::Case::enabled) return false;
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
    extensionState_ = {enabled ? ExtensionState::Case::enabled : ExtensionState::Case::disabled, {}};
}

SafariBridge::ExtensionState SafariBridge::extensionState() {
    std::lock_guard held(lock_);
    return extensionState_;
}

std::string SafariBridge::diagnostics() {
    constexpr const char* kStates[] = {"unknown", "enabled", "disabled", "unavailable"};
    auto state = extensionState();
    std::string extension = kStates[static_cast<size_t>(state.state)];
    if (state.state == ExtensionState::Case::unavailable) extension += "(" + state.message + ")";
    auto& defaults = Prefs::shared().d;
    bool on = defaults.boolean("safariEnabled");
    auto text = [](bool value) { return std::string(value ? "true" : "false"); };
    // This build has no shared container with the extension yet.
    return "safari=ext:" + extension + " on:" + text(on) +
           " active:" + text(on && state.state == ExtensionState::Case::enabled) +
           " bookmarks:" + text(defaults.boolean("safariBookmarks")) + " container:none";
}

void SafariBridge::setReportedState(ExtensionState state) {
    std::lock_guard held(lock_);
    reported_ = std::move(state);
}

void SafariBridge::refreshExtensionState(std::function<void()> completion) {
    // Safari answers later, on a thread of its own; the state changes on the main thread.
    Platform::Queue::global()->async([completion = std::move(completion)]() mutable {
        Platform::Queue::main()->async([completion = std::move(completion)] {
            auto& bridge = SafariBridge::shared();
            {
                std::lock_guard held(bridge.lock_);
                bridge.extensionState_ = bridge.reported_;
            }
            if (completion) completion();
        });
    });
}

void SafariBridge::openSafariExtensionSettings() {
    StandIns::record("SafariBridge.openSafariExtensionSettings");
}

} // namespace Kestrova
