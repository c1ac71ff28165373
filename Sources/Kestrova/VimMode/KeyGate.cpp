/*
 * Decides for each key-down whether Vim mode may see it, asking in a fixed order about the
 * application, the escape modifier, the focus and the kind of field. The first check that fails
 * settles the verdict; a key that gets through carries its application, strategy and element
 * along. Between keys the gate itself remembers only which processes it has asked for enhanced
 * accessibility.
 */
#include "Kestrova/VimMode/KeyGate.hpp"

#include "Kestrova/TextFields/FieldProfile.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Kestrova/TextFields/NotionPage.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"

#include <algorithm>
#include <string_view>

namespace Kestrova {

namespace {

namespace EventFlags = Platform::EventFlags;

struct EscapeModifierEntry {
    std::string_view name;
    std::uint64_t flag;
};
constexpr EscapeModifierEntry escapeModifiers[] = {{"cmd", EventFlags::command},
                                                   {"ctrl", EventFlags::control},
                                                   {"opt", EventFlags::option},
                                                   {"shift", EventFlags::shift}};

using Verdict = KeyGate::Verdict;

// The reason is a filler here, as it has meaning only with the lost kind.
Verdict passes() {
    return {Verdict::Kind::passes, std::nullopt, LostReason::nonTextKey};
}

Verdict lost(LostReason reason) {
    return {Verdict::Kind::lost, std::nullopt, reason};
}

} // namespace

// An unset or unknown name gives no modifier, and Esc then goes through the remaining checks like
// other keys.
std::optional<std::uint64_t> KeyGate::escapeModifier() {
    auto name = Prefs::shared()[Settings::escapeModifier].value_or("");
    for (auto& entry : escapeModifiers)
        if (entry.name == name) return entry.flag;
    return std::nullopt;
}

KeyGate::Verdict KeyGate::admit(const KeyInput& key, std::optional<Platform::Element> knownFocused) {
    auto front = Platform::workspace().frontmostApplication();
    if (!front || served(*front) != Served::yes) return passes();
    const auto& bundle = front->bundleIdentifier;
    auto strategy = configuredStrategy(bundle ? std::optional<std::string_view>(*bundle) : std::nullopt);

    // The modifier has to be held, but others may be held with it: with "cmd" set, both cmd+Esc
    // and cmd+shift+Esc match.
    if (key.keyCode == Platform::KeyCode::escape)
        if (auto modifier = escapeModifier(); modifier && (key.flags & *modifier) == *modifier) {
            // The plain Esc replaces the key pressed, so that one is consumed; otherwise the
            // application would get both.
            Synth::tap(Platform::KeyCode::escape, 0);
            return {Verdict::Kind::consumed, std::nullopt, LostReason::nonTextKey};
        }

    // The insertion succeeds only for a process id not seen before, so the request is made once
    // for each, and before the focus is first asked for.
    if (enhancedPids_.insert(front->pid).second) AX::enableEnhancedAccessibility(front->pid);

    auto focused = knownFocused ? knownFocused : AX::focusedElement();
    if (!focused) return lost(LostReason::nonTextKey);
    // What the field is, asked once while it keeps the focus: the tests below read it.
    FieldProfile::hold(*focused);
    auto classes = NotionPage::classes(*focused);
    if (std::find(classes.begin(), classes.end(), "whenContentEditable") != classes.end())
        return lost(LostReason::nonTextKey);
    // A password field: its key passes before anything of the field is read, logged or routed.
    if (TextBridge::isSecure(*focused)) return lost(LostReason::passwordKey);
    return {Verdict::Kind::admitted, Admitted{*front, strategy, *focused}, LostReason::nonTextKey};
}

} // namespace Kestrova
