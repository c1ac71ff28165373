#pragma once
// Where the simulated desktop draws a text view's characters: a fixed-width font in lines of equal
// height, inset from the element's frame, scrolled by whole lines. Bounds for a range and the
// character under a click both come from here, so they always agree.

#include "Platform/Accessibility.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace Platform::Sim::TextLayout {

inline constexpr double characterWidth = 7.0, lineHeight = 16.0, insetX = 4.0, insetY = 2.0;

inline long long size(const std::u16string& text) {
    return static_cast<long long>(text.size());
}

// Line breaks before `index`.
inline long long lineOf(const std::u16string& text, long long index) {
    auto end = text.begin() + std::clamp<long long>(index, 0, size(text));
    return std::count(text.begin(), end, u'\n');
}

inline long long lineCount(const std::u16string& text) {
    return lineOf(text, size(text)) + 1;
}

// The line's characters with its line break, if it has one.
inline std::optional<Range> lineRange(const std::u16string& text, long long line) {
    long long start = 0, current = 0;
    for (long long i = 0; i <= size(text); ++i) {
        bool end = i == size(text);
        if (end || text[static_cast<size_t>(i)] == u'\n') {
            if (current == line) return Range{start, i - start + (end ? 0 : 1)};
            ++current;
            start = i + 1;
        }
    }
    return std::nullopt;
}

// Whole lines a multi-line view of this frame shows (at least one).
inline long long visibleRows(const Rect& frame) {
    return std::max<long long>(1, static_cast<long long>((frame.size.height - 2 * insetY) / lineHeight));
}

inline Rect bounds(const std::u16string& text, Range range, const Rect& frame, long long topLine) {
    auto line = lineOf(text, range.location);
    auto start = lineRange(text, line).value_or(Range{}).location;
    return {{frame.origin.x + insetX + characterWidth * double(range.location - start),
             frame.origin.y + insetY + lineHeight * double(line - topLine)},
            {characterWidth * double(std::max<long long>(range.length, 1)), lineHeight}};
}

// The caret position nearest to a point: the line under it, the character boundary nearest in it,
// never inside a surrogate pair.
inline long long indexAt(const std::u16string& text, Point point, const Rect& frame, long long topLine) {
    auto row = static_cast<long long>((point.y - frame.origin.y - insetY) / lineHeight);
    auto line = std::clamp<long long>(topLine + std::max<long long>(row, 0), 0, lineCount(text) - 1);
    auto range = *lineRange(text, line);
    auto length = range.length;
    if (length > 0 && range.location + length <= size(text) &&
        text[static_cast<size_t>(range.location + length - 1)] == u'\n')
        --length;
    auto exact = (point.x - frame.origin.x - insetX) / characterWidth;
    auto column = std::clamp<long long>(static_cast<long long>(exact + 0.5), 0, length);
    auto index = range.location + column;
    bool insidePair = index > 0 && index < size(text) && text[static_cast<size_t>(index)] >= 0xDC00 &&
                      text[static_cast<size_t>(index)] < 0xE000;
    if (insidePair) index += exact < double(column) ? -1 : 1; // the nearer side of the character
    return index;
}

} // namespace Platform::Sim::TextLayout
