#pragma once
// The Hyper key step's rules that hold whatever draws them: the Esc row's name for a key, and
// what one key-down makes of a shortcut field that is recording. The step writes no setting:
// every choice goes into the onboarding's model, which saves them when the user finishes.

#include <cstdint>
#include <string>
#include <string_view>

namespace Kestrova::UI::HyperStep {

// The key in the Esc row's title: "space" is "Space", "return" "↩", "tab" "⇥", "delete" "⌫";
// any other name upper-cased ("left" is "LEFT", not an arrow).
std::string escKeyName(std::string_view key);

// What a key-down does to a recording shortcut field. Every key-down it sees is swallowed.
struct Recorded {
    enum class Kind {
        stop,    // Esc: recording ends, the value stays
        ignored, // a key without a name, or (without Hyper) no modifier: recording goes on
        value,   // the new value; recording ends
    };
    Kind kind = Kind::ignored;
    std::string value;
    bool operator==(const Recorded&) const = default;
};
// With Hyper on, Control, Option and Command held are ignored and the value is Hyper's
// ("ctrl+opt+cmd", then "shift" with Include Shift or with Shift held); without it, the modifiers
// held in the order ctrl, opt, cmd, shift.
Recorded recordKey(std::uint16_t keyCode, std::uint64_t flags, bool hyperOn, bool includeShift);

} // namespace Kestrova::UI::HyperStep
