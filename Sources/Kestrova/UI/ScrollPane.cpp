#include "Kestrova/UI/ScrollPane.hpp"

#include "Kestrova/Support/Unicode.hpp"

#include <cmath>

namespace Kestrova::UI {

std::array<std::pair<std::string, std::string>, 4> ScrollPane::caps(std::string_view keys) {
    static constexpr const char* kArrows[] = {"arrow.left", "arrow.down", "arrow.up", "arrow.right"};
    auto characters = Unicode::characters(Unicode::uppercased(keys));
    std::array<std::pair<std::string, std::string>, 4> caps;
    for (size_t index = 0; index < caps.size(); ++index)
        caps[index] = {index < characters.size() ? characters[index] : "–", kArrows[index]};
    return caps;
}

std::optional<std::string> ScrollPane::limitedKeys(std::string_view edited) {
    auto characters = Unicode::characters(edited);
    if (characters.size() < 5) return std::nullopt;
    std::string kept;
    for (size_t index = 0; index < 4; ++index)
        kept += characters[index];
    return kept;
}

long long ScrollPane::storedSpeed(double value) {
    return std::llround(value / 10) * 10;
}

long long ScrollPane::storedDash(double value) {
    return std::llround(value);
}

std::optional<int> ScrollPane::idleSegment(long long seconds) {
    for (size_t index = 0; index < idleChoices.size(); ++index)
        if (idleChoices[index] == seconds) return static_cast<int>(index);
    return std::nullopt;
}

} // namespace Kestrova::UI
