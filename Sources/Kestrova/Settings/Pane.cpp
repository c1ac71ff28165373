/*
 * Keeps everything known about the settings panes in one constant table and answers lookups,
 * sidebar groups and searches from it. The getters find a pane's row by walking the table, and the
 * lists follow its row order. Whether Debug appears in the groups and the search depends on a
 * preference read at the time of the call, while the lookups and the full list include it
 * regardless.
 */
#include "Kestrova/Settings/Pane.hpp"

#include "Kestrova/Support/SystemColors.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>

namespace Kestrova {

namespace {

// The views point at string literals, so what the getters return stays valid for the whole run.
struct PaneEntry {
    Pane pane;
    std::string_view raw, title, subtitle, symbol;
    Color tint;
    std::string_view keywords;
};

// The one fixed tint: About's grey does not change with the appearance.
constexpr Color kAboutGrey{0.45, 0.45, 0.45, 1};

// Row order is the order of the full list and of search hits, so it has to match the enum's
// declaration. Keywords must be written in lower case, because the search lowers the query and the
// title but not them. The count has to match the rows: a larger one would still compile and add
// blank rows.
constexpr std::array<PaneEntry, 11> kPanes{{
    {Pane::general, "general", "General", "How Kestrova starts and talks to macOS", "gearshape.fill",
     SystemColors::gray, "login menu bar permissions accessibility input monitoring launch sound"},
    {Pane::vim, "vim", "Vim Mode", "Normal and Visual mode in any text field", "chevron.right.2",
     SystemColors::green, "escape normal mode clipboard cursor indent tabs shortcut"},
    {Pane::moves, "moves", "Moves", "Everything Vim mode understands", "list.bullet.rectangle.fill",
     SystemColors::teal, "cheat sheet commands motions operators text objects reference"},
    {Pane::click, "click", "Click", "Type a label to click anything", "cursorarrow.click.2",
     SystemColors::blue,
     "labels hint characters alphabet search chain dock menu bar browser exhaustive shortcut"},
    {Pane::scroll, "scroll", "Scroll", "Scroll any area from the keyboard", "arrow.up.and.down",
     SystemColors::purple, "speed dash keys hjkl idle numbers reverse shortcut"},
    {Pane::safari, "safari", "Safari", "Link hints, tabs and find in web pages", "safari.fill",
     SystemColors::cyan,
     "safari browser extension web page link hints tabs find omnibar bookmarks full disk access"},
    {Pane::keyboard, "keyboard", "Keyboard", "Remap keys, such as Caps Lock to Hyper", "keyboard.fill",
     SystemColors::indigo, "hyper key caps lock remap modifier control option command shift f18 hidutil"},
    {Pane::appearance, "appearance", "Appearance", "How modes and labels look on screen", "paintpalette.fill",
     SystemColors::pink,
     "indicator island notch size pending keys theme label color font radius opacity glow"},
    {Pane::apps, "apps", "Apps", "Per-app engine and modes", "square.grid.2x2.fill", SystemColors::orange,
     "engine strategy keyboard accessibility ignore per app off"},
    {Pane::about, "about", "About", "Version, updates and feedback", "info.circle.fill", kAboutGrey,
     "website version updates feedback onboarding"},
    {Pane::debug, "debug", "Debug", "Development builds, tests and logs", "ladybug.fill", SystemColors::red,
     "debug dev builds beta channel diagnostics log self test settings folder"},
}};

const PaneEntry& entry(Pane pane) {
    for (auto& row : kPanes)
        if (row.pane == pane) return row;
    // A value without a row gets the first one, General, so the reference is valid for any
    // argument.
    return kPanes.front();
}

// Full lower-casing, as the platform's string lower-casing does (the Kelvin sign becomes k, "İ"
// becomes two characters).
std::string lowered(std::string_view text) {
    auto unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language. Under Turkish rules "I"
    // would become a dotless "ı" and miss the plain "i" in the keywords.
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

} // namespace

// Compares with the raw names only; a title such as "Vim Mode" finds nothing.
std::optional<Pane> paneFromRawValue(std::string_view text) {
    for (auto& row : kPanes)
        if (row.raw == text) return row.pane;
    return std::nullopt;
}

std::string_view rawValue(Pane pane) {
    return entry(pane).raw;
}
std::string_view title(Pane pane) {
    return entry(pane).title;
}
std::string_view subtitle(Pane pane) {
    return entry(pane).subtitle;
}
std::string_view symbol(Pane pane) {
    return entry(pane).symbol;
}
Color tint(Pane pane) {
    return entry(pane).tint;
}
std::string_view keywords(Pane pane) {
    return entry(pane).keywords;
}

// Built on the first call and shared afterwards. Debug is in it even while it is not listed.
const std::vector<Pane>& allPanes() {
    static const std::vector<Pane> panes = [] {
        std::vector<Pane> list;
        for (auto& row : kPanes)
            list.push_back(row.pane);
        return list;
    }();
    return panes;
}

bool debugListed() {
    return Prefs::shared()[Settings::debugMenuEnabled];
}

// The first three groups are fixed; the last is About alone, or About and Debug. A pane added to
// the table appears in the sidebar only once it is also named here.
std::vector<std::vector<Pane>> paneGroups() {
    std::vector<Pane> last{Pane::about};
    if (debugListed()) last.push_back(Pane::debug);
    return {{Pane::general},
            {Pane::vim, Pane::moves, Pane::click, Pane::scroll, Pane::safari, Pane::keyboard},
            {Pane::appearance, Pane::apps},
            last};
}

// Matches anywhere inside a word: "Tab" is lowered to "tab" and finds Vim Mode and Safari through
// "tabs" in their keywords. An empty query is found in every title, so it returns all listed
// panes. Subtitles are not searched.
std::vector<Pane> paneHits(std::string_view query) {
    auto needle = lowered(query);
    // Read once, so one search applies the same answer throughout.
    bool withDebug = debugListed();
    std::vector<Pane> hits;
    for (auto& row : kPanes) {
        if (row.pane == Pane::debug && !withDebug) continue;
        // Either match is enough, and a pane that matches in both places is still added once.
        if (lowered(row.title).find(needle) != std::string::npos ||
            row.keywords.find(needle) != std::string::npos)
            hits.push_back(row.pane);
    }
    return hits;
}

} // namespace Kestrova
