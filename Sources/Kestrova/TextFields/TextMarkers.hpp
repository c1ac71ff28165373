#pragma once
// Rich web editors in Chromium-based browsers and applications, read and written through text
// markers: opaque positions only the browser understands. Recognising the editors, the text and
// selection of editors built of paragraph blocks, and selection writes by marker for the others.
// Mail compose bodies are reached through markers alone: their text is the marker string of the
// whole body, their selection is counted in marker steps from its first marker.

#include "Platform/Accessibility.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kestrova::TextMarkers {

using Platform::Element;
using Platform::TextMarker;
using Platform::TextMarkerRange;

// Primitives; absent whenever the application refuses or cannot answer.
std::optional<TextMarker> start(Element element);
std::optional<TextMarker> end(Element element);
std::optional<TextMarker> blockStart(Element editor, Element block);
std::optional<std::pair<TextMarker, TextMarker>> selection(Element element);
std::optional<TextMarkerRange> range(Element element, const TextMarker& from, const TextMarker& to);
std::optional<long long> distance(Element element, const TextMarker& from, const TextMarker& to);
// UTF-16 length of the text between, without zero-width spaces.
std::optional<long long> visibleLength(Element element, const TextMarker& from, const TextMarker& to);
// The selection counted from the element's first marker.
std::optional<Platform::Range> selectionRange(Element element);
// The first marker stepped forward `offset` times (a negative offset counts as 0).
std::optional<TextMarker> marker(Element element, long long offset);
// Whether a caret may be put at this UTF-16 offset through "AXSelectedTextRange": not in front of
// a line break, where Chromium puts it after the break instead.
bool settable(const std::u16string& text, long long offset);

// A script-driven editable area of a Chromium web view (its DOM classes name a known editor).
bool isChromiumEditor(Element element);
// The editor's children when there are at least two and every one is an "AXGroup" paragraph.
std::optional<std::vector<Element>> blocks(Element editor);
// A block's raw text: its static texts and line breaks, in order; empty at worst.
std::string blockRaw(Element element);
// The blocks' texts without zero-width spaces, joined by one newline each.
std::string paragraphText(Element editor, const std::vector<Element>& blocks);
// A marker's (block index, UTF-16 offset inside the block).
std::optional<std::pair<std::size_t, long long>> position(Element editor, const std::vector<Element>& blocks,
                                                          const TextMarker& at);
// The selection in paragraph-text units: the blocks' texts joined by one newline each.
std::optional<Platform::Range> paragraphSelection(Element editor, const std::vector<Element>& blocks);
bool setParagraphSelection(Element editor, const std::vector<Element>& blocks, long long location,
                           long long length);

enum class ForceMarkers { no, yes };
// Plain "AXSelectedTextRange" where both ends allow it, else a marker range found by moving the
// caret and watching where it lands. `text` is the element's text (UTF-8).
bool setSelection(Element element, long long location, long long length, const std::string& text,
                  ForceMarkers force);
// After a whole-value write the editor may move the selection once more: hold it for a moment.
void stabilizeSelection(Element element, long long location, long long length, const std::string& text);

// The selection reads and writes of rich editors, for AX's "AXSelectedTextRange".
void installPaths();

// Whether the element is the message body of a Mail compose window. The answer is remembered per
// process: a "yes" for 15 s, a "no" for 1 s, so the window is not walked on every read of a key.
bool isCompose(Element element);
// The body's text: no-break spaces as plain spaces, without the body's own final line break.
std::optional<std::string> composeText(Element element);
// Puts the body's selection `location` and `length` marker steps from its first marker.
bool setComposeSelection(Element element, long long location, long long length);

// One read of a rich editor (of paragraph blocks or not), or of a compose body, asking the editor once
// (a compose body: its text and, together, its selection and focus) and taking from what the reads
// before it learned whatever has not changed since. Absent: that way does not apply or something
// was unreadable; the caller reads the field the full way.
struct KnownRead {
    std::string text;
    Platform::Range selection;
    std::string rawValue; // "AXValue" as read; empty for a compose body
    std::optional<bool> focused;
    std::optional<Platform::Range> visible;
};
std::optional<KnownRead> readRichEditor(Element editor);
std::optional<KnownRead> readCompose(Element body);
// A paragraph editor's text, from one request while its blocks are known.
std::optional<std::string> knownParagraphText(Element editor);
// Selection writes from the nearest known marker; absent: the full walk decides.
std::optional<bool> setKnownParagraphSelection(Element editor, long long location, long long length);
std::optional<bool> setKnownComposeSelection(Element body, long long location, long long length);
// The field's selection is known to be exactly this: read or set moments ago, nothing since.
bool selectionIs(Element element, long long location, long long length);
// A span of the editor's text was replaced by us: what is known follows the edit.
void noteReplaced(Element element, long long location, long long length, const std::string& with);
// The focus may have moved: nothing of the last editor is trusted.
void forgetModel();

} // namespace Kestrova::TextMarkers
