#pragma once
// Rich web editors in Chromium-based browsers and applications: recognising them and reading the
// text of editors built of paragraph blocks. Selections by text marker and Mail compose bodies are
// stand-ins still: no element is a compose body.

#include "Platform/Accessibility.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Kestrova::TextMarkers {

// A script-driven editable area of a Chromium web view (its DOM classes name a known editor).
bool isChromiumEditor(Platform::Element element);
// The editor's children when there are at least two and every one is an "AXGroup" paragraph.
std::optional<std::vector<Platform::Element>> blocks(Platform::Element editor);
// A block's raw text: its static texts and line breaks, in order; empty at worst.
std::string blockRaw(Platform::Element element);
// The blocks' texts without zero-width spaces, joined by one newline each.
std::string paragraphText(Platform::Element editor, const std::vector<Platform::Element>& blocks);

// Stand-ins until selections by text marker: nothing holds a selection, no marker is known.
void stabilizeSelection(Platform::Element element, long long location, long long length, const std::string& text);
std::optional<Platform::TextMarker> start(Platform::Element element);
std::optional<Platform::TextMarkerRange> range(Platform::Element element, const Platform::TextMarker& from,
                                               const Platform::TextMarker& to);

// Stand-ins for the Mail compose body.
bool isCompose(Platform::Element element);
std::optional<std::string> composeText(Platform::Element element);

} // namespace Kestrova::TextMarkers
