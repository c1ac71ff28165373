#pragma once

#include "KsVim/Character.hpp"
#include "KsVim/TextBuffer.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KsVim {

namespace VimRegex {

struct Translation {
    std::string pattern;
    bool ignoreCase = false;
    bool operator==(const Translation&) const = default;
};

// Translates a Vim pattern (magic, or very magic after a leading \v) to ICU syntax.
Translation translate(std::string_view vimPattern);

} // namespace VimRegex

// A run of characters in UTF-16, with the offset where each character starts: the bridge
// between regular-expression offsets and character indices.
struct Utf16Text {
    std::u16string units;
    // offsets[i] is the number of UTF-16 units before character i; the last entry is the length.
    std::vector<std::int32_t> offsets;
    // False when the text is too long for the regular-expression engine's 32-bit offsets.
    bool valid = true;

    static Utf16Text of(const std::vector<Character>& chars);
    static Utf16Text of(const std::vector<Character>& chars, std::size_t from, std::size_t to);
    // Rebuilds this one in place, reusing its storage: a large field's search then costs no
    // fresh allocation.
    void assign(const std::vector<Character>& chars, std::size_t from, std::size_t to);
    static Utf16Text of(const Text& text, std::size_t from, std::size_t to);
    void assign(const Text& text, std::size_t from, std::size_t to);
    // This holds all of `before`; afterwards it holds all of `after`, rebuilt only where the two
    // differ (they share their chunks elsewhere, so finding that stretch costs no scan).
    void update(const Text& before, const Text& after);
    // The index of the character that starts exactly at a UTF-16 offset; absent when the
    // offset lies inside a character or outside the text.
    std::optional<std::int64_t> characterAt(std::int32_t offset) const;
};

// A compiled ICU pattern with line-boundary anchors. Matching is bounded in time: a pattern
// that would backtrack without end reports a time-out instead of freezing the key path.
class CompiledPattern {
public:
    struct Span {
        std::int32_t start = 0; // UTF-16 offsets
        std::int32_t end = 0;
        bool operator==(const Span&) const = default;
    };
    struct Match {
        Span whole;
        std::vector<std::optional<Span>> groups; // groups[0] is group 1
    };
    struct Result {
        std::vector<Match> matches;
        bool timedOut = false;
    };

    // Compiles the translation of a Vim pattern; when that is rejected, the Vim pattern
    // itself as literal text. Absent when neither compiles.
    static std::optional<CompiledPattern> compileVim(std::string_view vimPattern, bool forceIgnoreCase = false);

    // All non-overlapping matches over the UTF-16 text (only the first when firstOnly).
    Result findAll(const std::u16string& text, bool firstOnly = false) const;

    // True when no match can hold a newline and none looks past the newlines around it (no
    // class that takes a newline, no inline flags, no anchors of the whole input): the matches
    // found in a stretch of whole lines are then exactly the ones a scan of the whole text finds
    // there, so a search can read the text a stretch at a time.
    bool confinedToLines() const;

    CompiledPattern(CompiledPattern&&) noexcept;
    CompiledPattern& operator=(CompiledPattern&&) noexcept;
    ~CompiledPattern();

private:
    struct Impl;
    explicit CompiledPattern(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace KsVim
