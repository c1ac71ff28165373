#include "Kestrova/Indicator/HUDKind.hpp"

#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/Support/Unicode.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace Kestrova {

namespace {

struct KindEntry {
    std::string_view mode, letter, name;
    Color color;
    std::string_view symbol; // empty: the letter is drawn
};

constexpr KindEntry kKinds[] = {
    {"NORMAL", "N", "Normal", SystemColors::blue, ""},
    {"NORMAL*", "N", "Normal \u00B7 keys", SystemColors::indigo, ""},
    {"INSERT", "I", "Insert", SystemColors::green, ""},
    {"VISUAL", "V", "Visual", SystemColors::purple, ""},
    {"VISUAL*", "V", "Visual \u00B7 keys", SystemColors::purple, ""},
    {"V-LINE", "L", "Visual line", SystemColors::purple, ""},
    {"SEARCH", "/", "Search", SystemColors::orange, ""},
    {"COMMAND", ":", "Command", SystemColors::orange, ""},
    {"CLICK", "", "Click", SystemColors::orange, "cursorarrow.click.2"},
    {"SCROLL", "", "Scroll", SystemColors::teal, "arrow.up.and.down.text.horizontal"},
};

// Each word's first letter upper case and the rest lower case, by the root locale's word rules.
std::string capitalized(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toTitle(nullptr, icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

} // namespace

HUDKind HUDKind::of(std::string_view mode) {
    for (const auto& kind : kKinds) {
        if (kind.mode != mode) continue;
        return {std::string(kind.letter), std::string(kind.name), kind.color,
                kind.symbol.empty() ? std::nullopt : std::optional<std::string>(kind.symbol)};
    }
    return {Unicode::firstCharacter(mode), capitalized(mode), SystemColors::gray, std::nullopt};
}

} // namespace Kestrova
