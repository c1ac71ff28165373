/*
 * Turns UTF-16 offsets in a web editor's text into text markers and back, and answers
 * accessibility queries on top of that. editorOf finds the editor first; the other functions rely
 * on it having web text and do not check again. Incoming markers go through offsetOf, which
 * rejects foreign or stale ones and clamps the rest, and outgoing ones are made by markerAt. From
 * read and query, nullopt means the attribute is not handled here, while an AXError is a final
 * answer.
 */
#include "Platform/Sim/SimTextMarkers.hpp"

#include "Platform/Sim/TextLayout.hpp"

#include <charconv>

namespace Platform::Sim::WebMarkers {

namespace {

long long sizeOf(const std::u16string& text) {
    return static_cast<long long>(text.size());
}

// Which text a marker was handed out for: markers of an earlier text go stale where the editor
// says so.
std::size_t versionOf(const std::u16string& text) {
    // The version is a hash of the text and not a counter, so a marker becomes valid again when an
    // edit is undone and the text is the same as before.
    return std::hash<std::u16string>{}(text);
}

bool goesStale(const Node& editor) {
    // Needs a node with text, since the pointer is followed unchecked; editorOf hands out no other
    // kind.
    auto& web = editor.spec.text->web;
    return web && web->staleMarkersAfterEdit;
}

// "editor:offset:version"; the version only where markers go stale.
TextMarker markerAt(const Node& editor, const std::u16string& text, long long offset) {
    // Zero stands in where staleness is off: offset 3 in editor 7 becomes "7:3:0".
    auto version = goesStale(editor) ? versionOf(text) : 0;
    return {std::to_string(editor.id) + ":" + std::to_string(offset) + ":" + std::to_string(version)};
}

// The offset a marker stands for, clamped to the text; absent: another editor's marker, a stale
// one, or none.
std::optional<long long> offsetOf(const Node& editor, const std::u16string& text, const TextMarker& marker) {
    // The two colons split the marker into three numbers: in "7:12:0" they sit at 1 and 4, giving
    // editor 7, offset 12 and version 0.
    auto colon = marker.data.find(':');
    if (colon == std::string::npos) return std::nullopt;
    auto second = marker.data.find(':', colon + 1);
    if (second == std::string::npos) return std::nullopt;
    std::uint64_t id = 0;
    long long offset = 0;
    std::size_t version = 0;
    auto* data = marker.data.data();
    if (std::from_chars(data, data + colon, id).ec != std::errc{} || id != editor.id) return std::nullopt;
    if (std::from_chars(data + colon + 1, data + second, offset).ec != std::errc{}) return std::nullopt;
    if (std::from_chars(data + second + 1, data + marker.data.size(), version).ec != std::errc{})
        return std::nullopt;
    // Where markers do not go stale the version is ignored, so a marker outlives edits and may
    // point past a text that has become shorter.
    if (goesStale(editor) && version != versionOf(text)) return std::nullopt;
    // Offset 12 in a text that is now 9 units long becomes 9, which keeps later substring calls in
    // bounds.
    return std::clamp<long long>(offset, 0, sizeOf(text));
}

std::optional<Range> rangeOf(const Node& editor, const std::u16string& text, const TextMarkerRange& range) {
    auto start = offsetOf(editor, text, range.start), end = offsetOf(editor, text, range.end);
    if (!start || !end) return std::nullopt;
    // The markers may come in either order: offsets 8 and 3 give location 3 and length 5.
    return Range{std::min(*start, *end), std::abs(*end - *start)};
}

TextMarkerRange markerRange(const Node& editor, const std::u16string& text, Range range) {
    return {markerAt(editor, text, range.location), markerAt(editor, text, range.location + range.length)};
}

bool isLowSurrogate(const std::u16string& text, long long i) {
    // Tells whether an offset falls between the two halves of a surrogate pair. Both ends of the
    // text are legal positions and answer false.
    return i > 0 && i < sizeOf(text) && text[static_cast<size_t>(i)] >= 0xDC00 &&
           text[static_cast<size_t>(i)] < 0xE000;
}

// The paragraph that holds an offset: its index and its range (without the line break).
struct Paragraph {
    size_t index;
    Range range;
};
// Counts the line breaks before the offset. In "ab\ncd", offset 4 gives index 1 and range 3 with
// length 2; offset 2, right at the break, still belongs to paragraph 0.
Paragraph paragraphAt(const std::u16string& text, long long offset) {
    size_t index = 0;
    long long start = 0;
    for (long long i = 0; i < offset && i < sizeOf(text); ++i) {
        if (text[static_cast<size_t>(i)] != u'\n') continue;
        ++index;
        start = i + 1;
    }
    // The end is searched from the paragraph's start, so the range is the whole paragraph wherever
    // in it the offset lies.
    auto end = start;
    while (end < sizeOf(text) && text[static_cast<size_t>(end)] != u'\n')
        ++end;
    return {index, {start, end - start}};
}
Range paragraphRange(const std::u16string& text, size_t index) {
    long long start = 0;
    for (size_t seen = 0; seen < index; ++seen) {
        auto next = text.find(u'\n', static_cast<size_t>(start));
        // Fewer paragraphs than asked for: the result is an empty range at the end of the text. In
        // "ab\ncd" index 2 gives location 5 and length 0.
        if (next == std::u16string::npos) return {sizeOf(text), 0};
        start = static_cast<long long>(next) + 1;
    }
    return paragraphAt(text, start).range;
}

// The range an element of the editor covers: the whole text, or its paragraph's.
std::optional<Range> rangeForElement(Desktop::Model& model, const Node& editor, const std::u16string& text,
                                     std::uint64_t element) {
    if (element == editor.id) return Range{0, sizeOf(text)};
    // Climbs from the element until it reaches a direct child of the editor, so a text node inside
    // a paragraph stands for the whole paragraph.
    for (auto* node = model.node(element); node; node = model.node(node->parent)) {
        if (node->parent != editor.id) continue;
        auto& blocks = editor.children;
        // The child's position is used as the paragraph's index, so the editor's children must be
        // in text order with one block per paragraph.
        auto found = std::find(blocks.begin(), blocks.end(), node->id);
        if (found == blocks.end()) return std::nullopt;
        return paragraphRange(text, static_cast<size_t>(found - blocks.begin()));
    }
    return std::nullopt;
}

// The element that holds the character at an offset: the paragraph's text, or the empty paragraph.
std::uint64_t elementAt(Desktop::Model& model, const Node& editor, const std::u16string& text,
                        long long offset) {
    // Without paragraph blocks the editor itself holds the whole text. It is also the fallback
    // below when the text has more paragraphs than the editor has blocks.
    if (!editor.spec.text->web->paragraphBlocks) return editor.id;
    auto paragraph = paragraphAt(text, offset);
    if (paragraph.index >= editor.children.size()) return editor.id;
    auto* block = model.node(editor.children[paragraph.index]);
    if (!block) return editor.id;
    for (auto child : block->children)
        if (model.node(child)) return child;
    return block->id;
}

template <class T> AXError answer(AXValue& value, T result) {
    value = AXValue(std::move(result));
    return AXError::Success;
}

} // namespace

Node* editorOf(Desktop::Model& model, Node* node) {
    // Stops at the nearest node that has text: if that is a plain field the result is null, even
    // when a web editor lies further up.
    for (; node; node = model.node(node->parent))
        if (node->spec.text) return node->spec.text->web ? node : nullptr;
    return nullptr;
}

std::optional<AXError> read(Node& editor, const TextSnapshot& seen, std::string_view attribute,
                            AXValue& value) {
    // The selection is reported in text order, so its direction is lost: anchor 9 and head 4 give
    // location 4 and length 5.
    if (attribute == "AXSelectedTextMarkerRange")
        return answer(value,
                      markerRange(editor, seen.value,
                                  {std::min(seen.anchor, seen.head), std::abs(seen.head - seen.anchor)}));
    if (attribute == "AXStartTextMarker") return answer(value, markerAt(editor, seen.value, 0));
    if (attribute == "AXEndTextMarker")
        return answer(value, markerAt(editor, seen.value, sizeOf(seen.value)));
    return std::nullopt;
}

std::optional<AXError> query(Desktop::Model& model, Node& editor, const TextSnapshot& seen,
                             std::string_view attribute, const AXValue& parameter, AXValue& value) {
    auto& text = seen.value;
    // Null when the parameter holds another type. Each branch checks the one it needs and answers
    // IllegalArgument, as it does for a marker that offsetOf rejects.
    auto* marker = parameter.get<TextMarker>();
    auto* range = parameter.get<TextMarkerRange>();
    if (attribute == "AXTextMarkerRangeForUIElement") {
        auto* element = parameter.get<Element>();
        auto covered = element ? rangeForElement(model, editor, text, element->id) : std::nullopt;
        return covered ? answer(value, markerRange(editor, text, *covered)) : AXError::IllegalArgument;
    }
    if (attribute == "AXTextMarkerRangeForUnorderedTextMarkers") {
        auto* pair = parameter.get<AXArray>();
        if (!pair || pair->size() != 2) return AXError::IllegalArgument;
        auto* first = (*pair)[0].get<TextMarker>();
        auto* second = (*pair)[1].get<TextMarker>();
        if (!first || !second) return AXError::IllegalArgument;
        auto ordered = rangeOf(editor, text, {*first, *second});
        return ordered ? answer(value, markerRange(editor, text, *ordered)) : AXError::IllegalArgument;
    }
    if (attribute == "AXLengthForTextMarkerRange" || attribute == "AXStringForTextMarkerRange") {
        auto covered = range ? rangeOf(editor, text, *range) : std::nullopt;
        if (!covered) return AXError::IllegalArgument;
        // Length is in UTF-16 units, so an emoji outside the basic plane counts as 2.
        if (attribute == "AXLengthForTextMarkerRange") return answer(value, double(covered->length));
        // Cut in UTF-16 first and converted afterwards, because the range's numbers do not fit
        // UTF-8 bytes.
        return answer(value, toUtf8(text.substr(static_cast<size_t>(covered->location),
                                                static_cast<size_t>(covered->length))));
    }
    if (attribute == "AXNextTextMarkerForTextMarker" || attribute == "AXPreviousTextMarkerForTextMarker") {
        auto offset = marker ? offsetOf(editor, text, *marker) : std::nullopt;
        if (!offset) return AXError::IllegalArgument;
        bool forward = attribute == "AXNextTextMarkerForTextMarker";
        // Being at the edge of the text is not a bad parameter: it answers NoValue, which tells a
        // caller stepping through markers to stop.
        if (forward ? *offset >= sizeOf(text) : *offset <= 0) return AXError::NoValue;
        auto next = *offset + (forward ? 1 : -1);
        // With "a" followed by an emoji of two units, stepping forward from 1 lands on 2, inside
        // the pair, and moves on to 3; stepping back from 3 passes 2 and gives 1.
        if (isLowSurrogate(text, next)) next += forward ? 1 : -1; // never inside a character
        return answer(value, markerAt(editor, text, next));
    }
    if (attribute == "AXLineForTextMarker") {
        auto offset = marker ? offsetOf(editor, text, *marker) : std::nullopt;
        if (!offset) return AXError::IllegalArgument;
        return answer(value, double(TextLayout::lineOf(text, *offset)));
    }
    if (attribute == "AXUIElementForTextMarker") {
        auto offset = marker ? offsetOf(editor, text, *marker) : std::nullopt;
        if (!offset) return AXError::IllegalArgument;
        return answer(value, Element{elementAt(model, editor, text, *offset)});
    }
    return std::nullopt;
}

std::optional<Range> selectionFor(Node& editor, const AXValue& value) {
    auto* range = value.get<TextMarkerRange>();
    if (!range) return std::nullopt;
    // Checked against the editor's stored text and not a snapshot, so where markers go stale, one
    // taken from an older text is refused.
    return rangeOf(editor, editor.spec.text->value, *range);
}

} // namespace Platform::Sim::WebMarkers
