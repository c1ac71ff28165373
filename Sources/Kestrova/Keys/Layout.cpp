/*
 * Asks the current keyboard layout what each of 128 key codes types under four Shift and Option
 * states, and keeps the answers in two tables shared by the whole world. start fills them and
 * registers one observer, which runs rebuild again on the main queue. rebuild works on local maps
 * and swaps both in under one lock, so a lookup from another thread meets a complete table, old or
 * new.
 */
#include "Kestrova/Keys/Layout.hpp"

#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Components.hpp"
#include "Platform/Events.hpp"
#include "Platform/Lock.hpp"
#include "Platform/InputSources.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Utf.hpp"

#include <mutex>
#include <unordered_map>

namespace Kestrova {

namespace {

// The world's tables, and its observer of input-source changes.
struct Tables {
    // Guards both maps; observing stays outside it because start is its one user.
    Platform::Lock lock;
    // Key code x 4 + 2 with Option + 1 with Shift.
    std::unordered_map<std::int64_t, std::string> forward;
    // Keyed by the first character of what a key types, not by the whole text.
    std::unordered_map<std::string, LayoutKey> backward;
    bool observing = false; // main thread only
};

// One modifier state in three forms: keyState for translate, index for the forward key, flags for
// the LayoutKey handed out.
struct ModifierState {
    std::uint32_t keyState;
    std::int64_t index;
    std::uint64_t flags;
};

// In this order: an earlier state wins the backward table.
constexpr ModifierState states[] = {
    {0, 0, 0},
    {Platform::ModifierKeyState::shift, 1, Platform::EventFlags::shift},
    {Platform::ModifierKeyState::option, 2, Platform::EventFlags::option},
    {Platform::ModifierKeyState::shift | Platform::ModifierKeyState::option, 3,
     Platform::EventFlags::shift | Platform::EventFlags::option},
};

} // namespace

void Layout::start() {
    rebuild();
    // The registration lives as long as the world; a second start must not add another.
    auto& tables = Platform::shared<Tables>();
    if (tables.observing) return;
    tables.observing = true;
    Platform::NotificationCenter::distributed().addObserver(
        Platform::Notifications::inputSourceChanged, [](const Platform::Notification&) { rebuild(); },
        Platform::Queue::main());
}

void Layout::rebuild() {
    auto& sources = Platform::inputSources();
    auto source = sources.currentKeyboardLayoutInputSource();
    // Without a source or its layout data the tables from the last successful build stay in use.
    if (!source || !source->layout) return;
    auto keyboardType = sources.keyboardType();
    std::unordered_map<std::int64_t, std::string> newForward;
    std::unordered_map<std::string, LayoutKey> newBackward;
    for (auto state : states) {
        for (std::uint16_t code = 0; code < 128; ++code) {
            // Fresh for each key, so a dead key cannot change what the next code in the loop
            // types.
            std::uint32_t deadKeyState = 0;
            std::u16string units;
            if (!source->layout->translate(code, Platform::KeyAction::Down, state.keyState, keyboardType, false,
                                           deadKeyState, 8, units))
                continue;
            if (units.empty()) continue; // dead keys type nothing on their own
            auto text = Platform::toUtf8(units);
            auto first = Unicode::firstCharacter(text);
            auto scalars = Unicode::codePoints(first);
            // Control characters, below 0x20, enter neither table, so reverse finds no key for a
            // tab or a line break.
            if (scalars.empty() || scalars.front() < 0x20) continue;
            // Code 5 with Shift and Option is stored under 5 x 4 + 3 = 23; character must compute
            // the same number.
            newForward[std::int64_t(code) * 4 + state.index] = text;
            // try_emplace keeps the first entry: a character typed both plainly and with Shift
            // maps to the plain key, and within one state the lower key code wins.
            newBackward.try_emplace(first, LayoutKey{code, state.flags});
        }
    }
    // Counted before the swap, after which newForward holds the old table.
    size_t entries = newForward.size();
    {
        auto& tables = Platform::shared<Tables>();
        std::lock_guard held(tables.lock);
        tables.forward.swap(newForward);
        tables.backward.swap(newBackward);
    }
    Log::write("keyboard layout table rebuilt: " + std::to_string(entries) + " entries");
}

std::optional<std::string> Layout::character(std::uint16_t keyCode, bool shift, bool option) {
    std::int64_t key = std::int64_t(keyCode) * 4 + (option ? 2 : 0) + (shift ? 1 : 0);
    auto& tables = Platform::shared<Tables>();
    std::lock_guard held(tables.lock);
    auto found = tables.forward.find(key);
    if (found == tables.forward.end()) return std::nullopt;
    return found->second;
}

std::optional<LayoutKey> Layout::reverse(std::string_view character) {
    auto& tables = Platform::shared<Tables>();
    std::lock_guard held(tables.lock);
    auto found = tables.backward.find(std::string(character));
    if (found == tables.backward.end()) return std::nullopt;
    return found->second;
}

std::size_t Layout::entries() {
    auto& tables = Platform::shared<Tables>();
    std::lock_guard held(tables.lock);
    return tables.forward.size();
}

} // namespace Kestrova
