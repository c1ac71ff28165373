/*
 * Mode names are reduced to two groups, and only a crossing from one to the other leads to a
 * switch. The crossing is detected on the publishing thread under a lock; the selection is then
 * queued on the main queue, where the source to restore is kept. Entering the Vim group saves the
 * current source and selects the configured one, and leaving it selects the saved one again.
 */
#include "Kestrova/Keys/InputSourceSwitcher.hpp"

#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/InputSources.hpp"
#include "Platform/Lock.hpp"

#include <mutex>

namespace Kestrova {

namespace {

struct SwitcherState {
    // Publications come one at a time, but from more than one thread over time; the lock gives
    // them an order the language recognises.
    Platform::Lock lastModeLock;
    // Matches the state before any Vim mode, so a first report of Insert changes nothing.
    std::string lastMode = "insert";
    // Touched only on the main queue.
    std::optional<std::string> original;
};

SwitcherState& state() {
    return Platform::shared<SwitcherState>();
}

} // namespace

void InputSourceSwitcher::modeChanged(const std::string& mode) {
    std::string group = (mode == "normal" || mode == "visual" || mode == "command" || mode == "search")
                            ? "vim"
                            : "insert";
    {
        auto& switcher = state();
        std::lock_guard held(switcher.lastModeLock);
        if (group == switcher.lastMode) return;
        // Recorded even when no source is configured, so one set during a Vim mode first applies
        // at the next crossing into the group.
        switcher.lastMode = group;
    }
    auto configured = Prefs::shared()[Settings::normalInputSource];
    if (!configured || configured->empty()) return;
    Platform::Queue::main()->async([group, identifier = *configured] {
        auto& original = state().original;
        if (group == "vim") {
            auto current = currentID();
            // The configured source is already in use, so nothing is saved and the return to
            // Insert leaves it selected.
            if (current && *current == identifier) return;
            original = current;
            select(identifier);
            return;
        }
        if (!original) return;
        auto back = *original;
        // Emptied before the switch, so each saved source is given back once and the next entry
        // saves afresh.
        original.reset();
        select(back);
    });
}

std::optional<std::string> InputSourceSwitcher::currentID() {
    auto source = Platform::inputSources().currentKeyboardInputSource();
    if (!source || source->identifier.empty()) return std::nullopt;
    return source->identifier;
}

// An identifier that is not in the list selects nothing and logs nothing.
void InputSourceSwitcher::select(const std::string& identifier) {
    for (auto& source : Platform::inputSources().list(true)) {
        if (source.identifier != identifier) continue;
        Platform::inputSources().select(source.identifier);
        Log::write("input source -> " + identifier);
        return;
    }
}

std::vector<std::pair<std::string, std::string>> InputSourceSwitcher::enabledLayouts() {
    std::vector<std::pair<std::string, std::string>> result;
    for (auto& source : Platform::inputSources().list(false)) {
        // Entries of other categories, and those lacking an identifier or a name, are left out.
        if (source.category != "TISCategoryKeyboardInputSource") continue;
        if (source.identifier.empty() || source.localizedName.empty()) continue;
        result.emplace_back(source.identifier, source.localizedName);
    }
    return result;
}

std::string InputSourceSwitcher::lastModeForTesting() {
    std::lock_guard held(state().lastModeLock);
    return state().lastMode;
}

std::optional<std::string> InputSourceSwitcher::originalForTesting() {
    return state().original;
}

void InputSourceSwitcher::resetForTesting() {
    std::lock_guard held(state().lastModeLock);
    state().lastMode = "insert";
    state().original.reset();
}

} // namespace Kestrova
