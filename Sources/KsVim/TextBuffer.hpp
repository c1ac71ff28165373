#pragma once

#include "KsVim/Character.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KsVim {

using Index = std::int64_t;
constexpr Index kEndOfLine = std::numeric_limits<Index>::max();

// The buffer: a flat array of characters with U+000A as line separator. The geometry is
// recomputed by scanning on every query, so nothing needs invalidating when the text changes.
class Text : public std::vector<Character> {
public:
    Text() = default;
    explicit Text(std::string_view utf8) : std::vector<Character>(splitCharacters(utf8)) {}
    explicit Text(std::vector<Character> chars) : std::vector<Character>(std::move(chars)) {}

    Index count() const { return static_cast<Index>(size()); }
    std::string str() const { return joinCharacters(*this); }
    std::string str(Index from, Index to) const;
    Text slice(Index from, Index to) const;
    // Guarded reads: anything outside the buffer is not a newline, not a blank.
    bool isNewlineAt(Index i) const { return i >= 0 && i < count() && (*this)[static_cast<std::size_t>(i)].isNewline(); }
    bool isBlankAt(Index i) const { return i >= 0 && i < count() && (*this)[static_cast<std::size_t>(i)].isSpaceOrTab(); }
    bool isAt(Index i, char32_t cp) const { return i >= 0 && i < count() && (*this)[static_cast<std::size_t>(i)].is(cp); }
    const Character& at(Index i) const { return (*this)[static_cast<std::size_t>(i)]; }
    bool identical(const Text& other) const;

    void insertText(Index at, const Text& t);
    void insertChar(Index at, const Character& c);
    void eraseRange(Index from, Index to);
    void replaceRange(Index from, Index to, const Text& t);

    Index lineStart(Index i) const;
    Index lineEnd(Index i) const;
    Index lineCount() const;
    Index lineIndex(Index i) const;
    Index lineStartOfLine(Index n) const;
    Index normalClamp(Index i) const;
    Index firstNonBlank(Index i) const;
    Index cursorVcol(Index i, bool normal) const;
    Index indexForVcol(Index lineStart, Index vcol) const;
    Index lastPosition() const;
    bool isEmptyLine(Index i) const;
    int cls(Index i, bool big) const;
    bool endsWithNewline() const { return !empty() && back().isNewline(); }
    // Where each line starts and ends (without its newline), in one scan.
    std::vector<std::pair<Index, Index>> lineRanges() const;
};

// Display width of a character: 2 for the wide East Asian and pictograph blocks, else 1.
int cellWidth(const Character& c);

namespace CharClass {
int of(const Character& c, bool big);
std::optional<int> unicodeClass(char32_t u);
} // namespace CharClass

// Counts in this engine saturate instead of overflowing.
inline Index satAdd(Index a, Index b) {
    Index r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<Index>::max() : std::numeric_limits<Index>::min();
    return r;
}
inline Index satSub(Index a, Index b) {
    Index r;
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? std::numeric_limits<Index>::max() : std::numeric_limits<Index>::min();
    return r;
}
inline Index satMul(Index a, Index b) {
    Index r;
    if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? std::numeric_limits<Index>::min() : std::numeric_limits<Index>::max();
    return r;
}

// No command may grow the buffer past this many characters; it fails instead.
constexpr Index kMaxTextSize = 10'000'000;

} // namespace KsVim
