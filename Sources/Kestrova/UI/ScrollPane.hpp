#pragma once
// The Scroll pane's rules: the four direction caps of the keys, the four-character limit of an
// edit of them, the values its sliders store, and the "After" segment of an idle time.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Kestrova::UI {

struct ScrollPane {
    // Left, down, up, right: the key's text (upper-cased; "–" for a missing one) and its arrow.
    static std::array<std::pair<std::string, std::string>, 4> caps(std::string_view keys);
    // What an edit of the direction keys stores instead of what was typed: its first four
    // characters (grapheme clusters) once it has five or more; none when it stands as typed.
    static std::optional<std::string> limitedKeys(std::string_view edited);
    // A speed slider's value stored as a multiple of 10, a dash slider's as a whole number;
    // halves away from zero.
    static long long storedSpeed(double value);
    static long long storedDash(double value);
    // The "After" segment of an idle time (3, 6, 10 or 20 s), none for any other.
    static std::optional<int> idleSegment(long long seconds);
    static constexpr std::array<long long, 4> idleChoices = {3, 6, 10, 20};
};

} // namespace Kestrova::UI
