/*
 * Recognises script-driven web editors by their accessibility attributes and rebuilds their text
 * from the element tree. The paragraph list that blocks() accepts is what paragraphText() takes,
 * and that function gathers each paragraph through the recursive blockRaw(). No result is kept
 * between calls, so each one reads the tree as it stands.
 */
#include "Kestrova/TextMarkers.hpp"

#include "Kestrova/AX.hpp"
#include "Platform/Defaults.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace Kestrova::TextMarkers {

namespace {

using Platform::Element;

// Substrings of a DOM class that name a script-driven editor; a class that merely contains one
// counts too ("notranslate" holds "slate"), as the editors add prefixes and suffixes of their own.
constexpr std::array<std::string_view, 8> editorMarkers = {
    "prosemirror", "tiptap", "ql-editor", "lexical", "drafteditor-root", "cm-content", "slate", "trix-editor"};

std::string lowered(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for the negative values
    // a plain char can hold in UTF-8 text.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string withoutZeroWidthSpaces(std::string text) {
    static constexpr std::string_view zeroWidthSpace = "\u200B";
    // The search resumes where the erased character stood, so two in a row are both removed.
    for (auto at = text.find(zeroWidthSpace); at != std::string::npos; at = text.find(zeroWidthSpace, at))
        text.erase(at, zeroWidthSpace.size());
    return text;
}

} // namespace

bool isChromiumEditor(Element element) {
    auto& defaults = Platform::Defaults::standard();
    if (defaults.boolean("disableTextMarkers")) return false;
    if (!AX::value(element, "ChromeAXNodeId") || !AX::value(element, "AXSelectedTextMarkerRange")) return false;
    for (auto& name : AX::strings(element, "AXDOMClassList")) {
        // The markers are lower case, so a class such as "ProseMirror" matches only once folded.
        auto folded = lowered(name);
        for (auto marker : editorMarkers)
            if (folded.find(marker) != std::string::npos) return true;
    }
    // An element without a known class can still pass, if the setting is on and it has a DOM
    // identifier.
    return defaults.boolean("markersForAllContentEditable") && AX::string(element, "AXDOMIdentifier").has_value();
}

std::optional<std::vector<Element>> blocks(Element editor) {
    auto children = AX::children(editor);
    if (children.size() < 2) return std::nullopt;
    // A child without a role fails the comparison too, and one such child rejects the whole list.
    for (auto child : children)
        if (AX::string(child, "AXRole") != "AXGroup") return std::nullopt;
    return children;
}

std::string blockRaw(Element element) {
    auto role = AX::string(element, "AXRole");
    // The descent ends at a static text: its value stands for whatever lies below it.
    if (role == "AXStaticText") return AX::string(element, "AXValue").value_or("");
    if (role == "AXLineBreak") return "\n";
    std::string raw;
    for (auto child : AX::children(element))
        raw += blockRaw(child);
    return raw;
}

std::string paragraphText(Element, const std::vector<Element>& blocks) {
    std::string text;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // An empty block keeps its line: "a", "" and "b" give "a\n\nb".
        if (i > 0) text += '\n';
        text += withoutZeroWidthSpaces(blockRaw(blocks[i]));
    }
    return text;
}

void stabilizeSelection(Element, long long, long long, const std::string&) {}

std::optional<Platform::TextMarker> start(Element) {
    return std::nullopt;
}

std::optional<Platform::TextMarkerRange> range(Element, const Platform::TextMarker&, const Platform::TextMarker&) {
    return std::nullopt;
}

bool isCompose(Element) {
    return false;
}

std::optional<std::string> composeText(Element) {
    return std::nullopt;
}

} // namespace Kestrova::TextMarkers
