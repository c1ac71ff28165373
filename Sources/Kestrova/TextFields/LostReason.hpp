#pragma once
// Why the field a mode was shown for is given up. The watcher notes one for the next key; the
// indicator's hide line carries its text.

#include <array>
#include <string_view>
#include <utility>

namespace Kestrova {

enum class LostReason {
    newField, // the focus arrived in another field: the next key takes it up, the island stays
    nonTextKey,
    passwordKey,
    vimDisabled,
    noApp,
    ownApp,
    securityUI,
    appIgnored,
    menuOpen,
    notTextField,
    noFocus,
    focusMoved,
    notTextInput,
};

inline constexpr std::array<std::pair<LostReason, std::string_view>, 13> lostReasonTexts = {{
    {LostReason::newField, "new field"},
    {LostReason::nonTextKey, "key in a non-text element"},
    {LostReason::passwordKey, "key in a password field"},
    {LostReason::vimDisabled, "vim disabled"},
    {LostReason::noApp, "no app"},
    {LostReason::ownApp, "own app"},
    {LostReason::securityUI, "system security UI"},
    {LostReason::appIgnored, "app ignored"},
    {LostReason::menuOpen, "a menu is open"},
    {LostReason::notTextField, "focus not in a text field"},
    {LostReason::noFocus, "no focus"},
    {LostReason::focusMoved, "focus moved"},
    {LostReason::notTextInput, "not a text input"},
}};

// The words the indicator's log line gives.
constexpr std::string_view text(LostReason reason) {
    for (auto& [each, words] : lostReasonTexts)
        if (each == reason) return words;
    return "";
}

} // namespace Kestrova
