/*
 * Walks the accessibility tree to find a page's blocks, and works out caret places inside a
 * block's text. `position` climbs from an element to its page with `root`, gathers the blocks
 * below with `leaves`, then looks the element up among them. The line helpers work on text alone
 * and count characters, while `place` takes UTF-16 units, so an index from them must be converted
 * before it is written.
 */
#include "Kestrova/TextFields/NotionPage.hpp"
#include "Kestrova/TextFields/FieldProfile.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Time.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

namespace Kestrova::NotionPage {

namespace {

constexpr int rootSearchSteps = 20;
constexpr int deepestLeaf = 40;
// Controls and their contents are never page blocks, whatever text areas they hold.
constexpr std::array<std::string_view, 6> prunedRoles = {"AXButton",      "AXImage",    "AXStaticText",
                                                         "AXPopUpButton", "AXCheckBox", "AXLink"};
constexpr auto placeLimit = Platform::milliseconds(400);
constexpr auto placePoll = Platform::milliseconds(5);

bool holds(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Both names are needed: "notranslate" must match whole, the leaf class by its beginning only, so
// a suffix on it does no harm.
bool isLeafClassList(const std::vector<std::string>& list) {
    if (!holds(list, "notranslate")) return false;
    return std::any_of(list.begin(), list.end(),
                       [](const std::string& name) { return name.starts_with("content-editable-leaf"); });
}

// At most three questions per element: its role, then its classes or its children.
void collect(Platform::Element element, int depth, std::vector<Platform::Element>& found) {
    // The root is depth 0, so an element at depth 40 is still examined and one at 41 is not.
    if (depth > deepestLeaf) return;
    auto role = AX::string(element, "AXRole");
    if (role == "AXTextArea" && isLeafClassList(classes(element))) {
        found.push_back(element);
        // A block's own subtree is not searched, so a block nested in another is not listed.
        return;
    }
    // An element whose role can't be read is not pruned; its children are still searched.
    if (role && std::find(prunedRoles.begin(), prunedRoles.end(), *role) != prunedRoles.end()) return;
    for (auto child : AX::children(element))
        collect(child, depth + 1, found);
}

} // namespace

std::vector<std::string> classes(Platform::Element element) {
    // A held profile answers without asking the application.
    if (auto profile = FieldProfile::held(element)) return profile->classes;
    return AX::strings(element, "AXDOMClassList");
}

bool isLeaf(Platform::Element element) {
    if (auto profile = FieldProfile::held(element)) return profile->pageBlock;
    return AX::string(element, "AXRole") == "AXTextArea" && isLeafClassList(classes(element));
}

std::optional<Platform::Element> root(Platform::Element element) {
    auto current = element;
    // The search begins at the parent: an element that is itself the page container is not its own
    // root.
    for (int step = 0; step < rootSearchSteps; ++step) {
        auto parent = AX::parent(current);
        if (!parent) return std::nullopt;
        if (holds(classes(*parent), "whenContentEditable")) return parent;
        current = *parent;
    }
    return std::nullopt;
}

std::vector<Platform::Element> leaves(Platform::Element root) {
    std::vector<Platform::Element> found;
    collect(root, 0, found);
    return found;
}

std::optional<Position> position(Platform::Element element) {
    auto page = root(element);
    if (!page) return std::nullopt;
    auto blocks = leaves(*page);
    auto at = std::find(blocks.begin(), blocks.end(), element);
    // An element inside the page that is not one of its blocks has no position.
    if (at == blocks.end()) return std::nullopt;
    // Taken before `blocks` is moved from, since the subtraction needs its `begin()`.
    auto index = static_cast<std::size_t>(at - blocks.begin());
    return Position{std::move(blocks), index};
}

KsVim::Index linesAbove(const KsVim::Text& characters, KsVim::Index from) {
    return characters.lineIndex(std::min(from, characters.count()));
}

KsVim::Index linesBelow(const KsVim::Text& characters, KsVim::Index from) {
    if (from >= characters.count()) return 0;
    // In "a\nb\nc" from 2, on the second of three lines: 3 - 1 - 1 = 1.
    return characters.lineCount() - 1 - characters.lineIndex(std::max<KsVim::Index>(from, 0));
}

KsVim::Index column(const KsVim::Text& characters, KsVim::Index line, KsVim::Index want) {
    auto end = characters.lineEnd(std::min(line, characters.count()));
    if (line >= end) return line;
    // Answered before the addition below, which would overflow with the largest Index.
    if (want == std::numeric_limits<KsVim::Index>::max()) return end - 1;
    return std::min(end - 1, line + std::max<KsVim::Index>(want, 0));
}

KsVim::Index firstNonBlank(const KsVim::Text& characters, KsVim::Index line) {
    if (line >= characters.count()) return line;
    auto end = characters.lineEnd(line);
    if (line == end) return line;
    for (auto at = line; at < end; ++at)
        if (!characters.isBlankAt(at)) return at;
    // A line of blanks only gives its last character.
    return end - 1;
}

bool place(Platform::Element element, long long location, long long length) {
    // The clock starts before the write, so a slow write uses up the waiting time; the selection
    // is still checked once.
    auto deadline = Platform::Clock::now() + placeLimit;
    if (!AX::setRange(element, location, length, std::nullopt)) return false;
    for (;;) {
        if (AX::focusedElement() == element &&
            AX::range(element, "AXSelectedTextRange") == Platform::Range{location, length})
            return true;
        if (Platform::Clock::now() >= deadline) return false;
        Platform::sleepFor(placePoll);
    }
}

} // namespace Kestrova::NotionPage
