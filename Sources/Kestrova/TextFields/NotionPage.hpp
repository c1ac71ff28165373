#pragma once
// Pages whose blocks are separate editable elements inside one editable page container: which
// elements are blocks, the page's blocks in document order, and where a caret goes inside a
// block's text. Stateless; it never posts keys.

#include "KsVim/TextBuffer.hpp"
#include "Platform/Accessibility.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Kestrova::NotionPage {

struct Position {
    std::vector<Platform::Element> leaves; // the page's blocks, in document order
    std::size_t index = 0;                 // the asked element's place among them
};

// The element's DOM class list; empty when it cannot be read or is not a list of strings.
std::vector<std::string> classes(Platform::Element element);
// An "AXTextArea" carrying "notranslate" and a class beginning with "content-editable-leaf".
bool isLeaf(Platform::Element element);
// The nearest ancestor, at most 20 parents up, whose classes hold "whenContentEditable".
std::optional<Platform::Element> root(Platform::Element element);
// The blocks under a page root in document order; nothing deeper than 40 levels, nothing inside
// buttons, images, static texts, pop-up buttons, check boxes or links.
std::vector<Platform::Element> leaves(Platform::Element root);
std::optional<Position> position(Platform::Element element);

// Line feeds before `from`, and at or after it.
KsVim::Index linesAbove(const KsVim::Text& characters, KsVim::Index from);
KsVim::Index linesBelow(const KsVim::Text& characters, KsVim::Index from);
// Where the caret goes on the line starting at `line` for a wanted column (the largest Index: the
// line's end). Columns count characters.
KsVim::Index column(const KsVim::Text& characters, KsVim::Index line, KsVim::Index want);
KsVim::Index firstNonBlank(const KsVim::Text& characters, KsVim::Index line);

// Writes the selection (UTF-16) and waits, up to 0.4 s, until the element has the focus and shows
// exactly that selection.
bool place(Platform::Element element, long long location, long long length);

} // namespace Kestrova::NotionPage
