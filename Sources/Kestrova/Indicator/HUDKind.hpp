#pragma once
// What every place that shows the current mode takes from the mode's name: the badge letter, the
// display name, the colour and an optional symbol drawn instead of the letter.

#include "Kestrova/Support/Prefs.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Kestrova {

struct HUDKind {
    std::string letter; // one character, empty where a symbol is drawn
    std::string name;
    Color color;
    std::optional<std::string> symbol;

    // Exact, case-sensitive match of the name the modes report ("NORMAL", "CLICK").
    static HUDKind of(std::string_view mode);
    bool operator==(const HUDKind&) const = default;
};

} // namespace Kestrova
