/*
 * Switches a mode on and off and collects the keys given to it. Keys are appended on a serial
 * queue under a lock, which lets `receivedKeys` copy them from another thread.
 */
#include "Kestrova/ClickMode.hpp"

#include "Kestrova/Island.hpp"
#include "Kestrova/Prefs.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <mutex>

namespace Kestrova {

ClickMode::ClickMode() : queue_(Platform::Queue::serial("kestrova.click")) {}

void ClickMode::activate() {
    if (active) return;
    // An application without a bundle identifier cannot be on the ignore list, so the mode starts
    // there.
    if (auto frontmost = Platform::workspace().frontmostApplication(); frontmost && frontmost->bundleIdentifier) {
        auto ignored = Prefs::shared().d.stringArray("clickIgnored").value_or(std::vector<std::string>{});
        if (std::find(ignored.begin(), ignored.end(), *frontmost->bundleIdentifier) != ignored.end()) return;
    }
    active = true;
}

void ClickMode::handle(const KeyInput& key) {
    if (key.keyCode == Platform::KeyCode::escape) {
        deactivate();
        return;
    }
    queue_->async([this, key] {
        std::lock_guard held(lock_);
        received_.push_back(key);
    });
}

void ClickMode::deactivate() {
    active = false;
    // Queued rather than cleared here, so that keys queued before this call are removed as well.
    queue_->async([this] {
        std::lock_guard held(lock_);
        received_.clear();
    });
    Island::shared().hide("requested");
}

std::vector<KeyInput> ClickMode::receivedKeys() {
    std::lock_guard held(lock_);
    return received_;
}

} // namespace Kestrova
