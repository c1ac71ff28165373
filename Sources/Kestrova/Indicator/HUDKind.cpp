/*
 * Looks a mode up in a fixed table for its name, colour and symbol, but takes the badge letter
 * from the mode's shown-mode entry. A mode missing from the table still gets a result: its own
 * first character, its text in title case, and gray.
 */
#include "Kestrova/Indicator/HUDKind.hpp"

#include "Kestrova/Indicator/ShownMode.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/Support/Unicode.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace Kestrova {

namespace {

struct KindEntry {
    std::string_view mode, name;
    Color color;
    std::string_view symbol; // empty: the mode's badge letter is drawn
};

constexpr KindEntry kKinds[] = {
    {"NORMAL", "Normal", SystemColors::blue, ""},
    {"NORMAL*", "Normal \u00B7 keys", SystemColors::indigo, ""},
    {"INSERT", "Insert", SystemColors::green, ""},
    {"VISUAL", "Visual", SystemColors::purple, ""},
    {"VISUAL*", "Visual \u00B7 keys", SystemColors::purple, ""},
    {"V-LINE", "Visual line", SystemColors::purple, ""},
    {"SEARCH", "Search", SystemColors::orange, ""},
    {"COMMAND", "Command", SystemColors::orange, ""},
    {"CLICK", "Click", SystemColors::orange, "cursorarrow.click.2"},
    {"SCROLL", "Scroll", SystemColors::teal, "arrow.up.and.down.text.horizontal"},
};

// Each word's first letter upper case and the rest lower case, by the root locale's word rules.
std::string capitalized(std::string_view text) {
    // ICU works on UTF-16, so the text is converted there and back; the explicit length is needed
    // because a view may have no terminating zero.
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // With a null iterator ICU uses its own title-case word breaks: "REPLACE" becomes "Replace".
    unicode.toTitle(nullptr, icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

} // namespace

HUDKind HUDKind::of(std::string_view mode) {
    for (const auto& kind : kKinds) {
        if (kind.mode != mode) continue;
        auto shown = shownModeOf(mode);
        // A listed mode without a shown mode gets an empty letter and keeps the table's name and
        // colour.
        auto letter = shown ? entry(*shown).badge : std::string_view();
        return {std::string(letter), std::string(kind.name), kind.color,
                kind.symbol.empty() ? std::nullopt : std::optional<std::string>(kind.symbol)};
    }
    return {Unicode::firstCharacter(mode), capitalized(mode), SystemColors::gray, std::nullopt};
}

} // namespace Kestrova
