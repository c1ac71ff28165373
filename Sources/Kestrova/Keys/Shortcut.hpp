#pragma once
// Shortcut strings such as "cmd+shift+space": modifier names and one key name joined by "+".

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrova {

struct Shortcut {
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0; // only Shift, Control, Option and Command

    // Absent when the string names no key.
    static std::optional<Shortcut> parse(std::string_view text);

    // Key name to the US-layout key code of that key.
    static const std::map<std::string, std::uint16_t>& names();
    // Key code to name, for the recorders and the displays.
    static const std::map<std::uint16_t, std::string>& keyNames();

    bool operator==(const Shortcut&) const = default;
};

// The four modifier bits shortcut comparisons use; Caps Lock, Fn and the numeric pad never count.
inline constexpr std::uint64_t shortcutModifierMask = 0x1E0000;

} // namespace Kestrova
