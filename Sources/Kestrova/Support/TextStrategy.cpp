/*
 * Translates between the strategy enum and the words the settings keep, with one table serving
 * both directions.
 */
#include "Kestrova/Support/TextStrategy.hpp"

#include "Kestrova/Support/Prefs.hpp"

#include <array>
#include <utility>

namespace Kestrova {

namespace {

constexpr std::array<std::pair<TextStrategy, std::string_view>, 4> words = {{
    {TextStrategy::automatic, "auto"},
    {TextStrategy::accessibility, "ax"},
    {TextStrategy::keyboard, "keyboard"},
    {TextStrategy::off, "off"},
}};

} // namespace

TextStrategy textStrategy(std::string_view stored) {
    for (auto& [strategy, word] : words)
        if (word == stored) return strategy;
    // The match is exact, so an empty word or "AX" in capitals also ends here.
    return TextStrategy::automatic;
}

std::string_view storedWord(TextStrategy strategy) {
    for (auto& [each, word] : words)
        if (each == strategy) return word;
    // Reached only by a value outside the four in the table, such as a cast integer.
    return "auto";
}

TextStrategy configuredStrategy(std::optional<std::string_view> bundle) {
    return textStrategy(Prefs::shared().strategy(bundle));
}

} // namespace Kestrova
