#pragma once
// The splitter of UTF-8 text into extended grapheme clusters, private to KsVim: the character
// functions and the text's loader both run it, each with a sink of its own inlined into the loop.

#include "KsVim/Character.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <bit>
#include <cstring>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace KsVim::Clusters {

// The cluster rules of UAX #29 (Unicode 15.0, as ICU 72 applies them), decided here rather than
// by an ICU break iterator: stepping one costs more than the rest of a load together. What ICU
// still gives is each code point's Grapheme_Cluster_Break class and Extended_Pictographic flag.
constexpr int kBreakClasses = U_GCB_COUNT;

constexpr bool isControlClass(int c) { return c == U_GCB_CONTROL || c == U_GCB_CR || c == U_GCB_LF; }

// Whether a cluster goes on from a code point of class `before` to one of class `after` by the
// rules that look at the pair alone; the two that look further back (emoji joined by ZWJ,
// regional indicators in pairs) are decided in the loop.
constexpr bool joinsByPair(int before, int after) {
    if (before == U_GCB_CR && after == U_GCB_LF) return true;
    if (isControlClass(before) || isControlClass(after)) return false;
    if (before == U_GCB_L && (after == U_GCB_L || after == U_GCB_V || after == U_GCB_LV || after == U_GCB_LVT))
        return true;
    if ((before == U_GCB_LV || before == U_GCB_V) && (after == U_GCB_V || after == U_GCB_T)) return true;
    if ((before == U_GCB_LVT || before == U_GCB_T) && after == U_GCB_T) return true;
    if (after == U_GCB_EXTEND || after == U_GCB_ZWJ || after == U_GCB_SPACING_MARK) return true;
    return before == U_GCB_PREPEND;
}

// A code point's class and the flags the longer rules ask about, with a bit that says it is
// filled in. ICU's property lookups are several calls deep, so each code point is asked once per
// process and remembered; the table is untouched memory until a code point of its page is seen.
using ClassBits = std::uint16_t;
constexpr ClassBits kClassMask = 0x1F;
constexpr ClassBits kPictographic = 0x20;
constexpr ClassBits kVirama = 0x40;
constexpr ClassBits kLinkingConsonant = 0x80;
constexpr ClassBits kConjunctExtender = 0x100;
constexpr ClassBits kKnown = 0x8000;
constexpr char32_t kCodeSpace = 0x110000;
extern std::atomic<ClassBits> classCache[kCodeSpace];
ClassBits lookUpClass(char32_t cp);

inline ClassBits classBits(char32_t cp) {
    const ClassBits bits = classCache[cp].load(std::memory_order_relaxed);
    if (bits != 0) [[likely]]
        return bits;
    return lookUpClass(cp);
}

// ASCII has no flags; only CR, LF and the controls stand apart from other characters.
constexpr ClassBits asciiClass(unsigned char c) {
    if (c == '\r') return U_GCB_CR;
    if (c == '\n') return U_GCB_LF;
    return c < 0x20 || c == 0x7f ? U_GCB_CONTROL : U_GCB_OTHER;
}

// What a lead byte says of its sequence: the length (bits 0-2); the range its second byte must
// fall in (the least in bits 8-16, the span above it in 17-24), which rules out overlong forms,
// surrogates and code points past U+10FFFF, and which no second byte meets where no sequence
// starts; and the bits of the third and fourth bytes that must show them continuing it (32-63).
inline constexpr auto kLeadBytes = [] {
    std::array<std::uint64_t, 256> table{};
    const auto entry = [](std::uint64_t length, std::uint64_t least, std::uint64_t most) {
        constexpr std::uint64_t kTail[5] = {0, 0, 0, 0x00C00000, 0xC0C00000};
        return length | (least << 8) | ((most - least) << 17) | (kTail[length] << 32);
    };
    table.fill(entry(0, 0x1FF, 0x1FF));
    for (std::uint32_t b = 0; b < 0x80; ++b) table[b] = entry(1, 0, 0xFF);
    for (std::uint32_t b = 0xC2; b < 0xE0; ++b) table[b] = entry(2, 0x80, 0xBF);
    for (std::uint32_t b = 0xE0; b < 0xF0; ++b) table[b] = entry(3, 0x80, 0xBF);
    table[0xE0] = entry(3, 0xA0, 0xBF);
    table[0xED] = entry(3, 0x80, 0x9F);
    for (std::uint32_t b = 0xF0; b < 0xF5; ++b) table[b] = entry(4, 0x80, 0xBF);
    table[0xF0] = entry(4, 0x90, 0xBF);
    table[0xF4] = entry(4, 0x80, 0x8F);
    return table;
}();

// Whether the bytes at `p` (four readable) start a well-formed sequence of 1 to 4 bytes, and
// then its code point and length.
inline bool decodeFour(const std::uint8_t* p, std::uint32_t& codePoint, std::uint32_t& length) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
    const std::uint32_t b0 = w & 0xFF;
    const std::uint64_t lead = kLeadBytes[b0];
    const auto n = static_cast<std::uint32_t>(lead & 7);
    const std::uint32_t second = (w >> 8) & 0xFF;
    const std::uint32_t b1 = second & 0x3F;
    const std::uint32_t b2 = (w >> 16) & 0x3F;
    const std::uint32_t b3 = (w >> 24) & 0x3F;
    std::uint32_t cp;
    switch (n) {
    case 1: cp = b0; break;
    case 2: cp = ((b0 & 0x1F) << 6) | b1; break;
    case 3: cp = ((b0 & 0x0F) << 12) | (b1 << 6) | b2; break;
    default: cp = ((b0 & 0x07) << 18) | (b1 << 12) | (b2 << 6) | b3; break;
    }
    length = n;
    codePoint = cp;
    return ((second - static_cast<std::uint32_t>((lead >> 8) & 0x1FF)) <= static_cast<std::uint32_t>((lead >> 17) & 0xFF)) &
           (((w ^ 0x80808080U) & static_cast<std::uint32_t>(lead >> 32)) == 0);
}

// Whether the eight bytes at `p` are ASCII.
inline bool eightAscii(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return (w & 0x8080808080808080ULL) == 0;
}

// Where a run of ASCII characters that stand alone ends, from `i`, whose character is one:
// every one after it followed by another ASCII character, up to a carriage return. Out of the
// splitting loop, which then keeps its own state in registers.
[[gnu::noinline]] inline std::ptrdiff_t asciiRunEnd(const std::uint8_t* bytes, std::ptrdiff_t i, std::ptrdiff_t n) {
    std::ptrdiff_t j = i + 1;
    while (j < n && bytes[j] < 0x80 && bytes[j] != '\r' && (j + 1 == n || bytes[j + 1] < 0x80))
        ++j;
    return j;
}

// What the rules remember from the code points before the next one, in ten bits: the class of
// the last (bits 0-4); where an emoji sequence stands (5-6: after a pictograph and its
// extenders, or after the ZWJ that follows them, which joins the next pictograph); whether an
// odd number of regional indicators ends the text so far (7); after a linking consonant and its
// extenders (8), and after a virama among those extenders (9).
using RuleState = std::uint32_t;
constexpr std::uint32_t kRuleStates = 1024;
constexpr std::uint32_t kClassKeys = 512; // a code point's class and its four flags

// The rules' step from one state over a code point of class and flags `key`: bit 0 whether the
// code point joins the cluster before it, bit 1 set (the entry is filled in), the rest the next
// state. Worked out on first use and remembered, so the splitter's step is one lookup.
extern std::atomic<std::uint16_t> ruleSteps[kRuleStates * kClassKeys];
std::uint16_t fillRuleStep(RuleState state, std::uint32_t key);

inline std::uint16_t ruleStep(RuleState state, std::uint32_t key) {
    const std::uint16_t step = ruleSteps[state * kClassKeys + key].load(std::memory_order_relaxed);
    if (step != 0) [[likely]]
        return step;
    return fillRuleStep(state, key);
}

// Splits `utf8`, handing each cluster to `sink.putPacked(bits, end)` (three code points at most,
// as a character packs them) or `sink.put(Character&&, end)` (`end` is the byte after it), and each run of ASCII characters that stand alone to `sink.putAscii(bytes, count)`. The
// splitter is the whole cost of loading a text that is not plain ASCII, so its state is one
// number in a register, stepped by a table. Malformed bytes become U+FFFD, one for each maximal
// ill-formed part, as ICU's own conversion gives them; `wellFormed` is cleared then.
template <typename Sink> void split(std::string_view utf8, bool& wellFormed, Sink& sink) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto n = static_cast<std::ptrdiff_t>(utf8.size());
    // The open cluster: its first three code points packed as a character holds them, the rest
    // (emoji sequences, stacks of marks) in `overflow`.
    std::uint64_t packed = 0;
    std::size_t count = 0;
    std::u32string overflow;
    RuleState state = U_GCB_OTHER;

    // The last cluster made on the heap: the same emoji again shares its block.
    Character lastLong;
    const auto longCluster = [&]() __attribute__((noinline)) {
        if (!lastLong.holds(overflow)) lastLong = Character(std::u32string_view(overflow));
        return lastLong;
    };

    const auto close = [&](std::ptrdiff_t end) __attribute__((always_inline)) {
        if (count <= 3) [[likely]]
            sink.putPacked(packed, end);
        else
            sink.put(longCluster(), end);
        count = 0;
    };

    for (std::ptrdiff_t i = 0; i < n;) {
        // Eight ASCII characters ahead: the first (but a CR, which an LF may follow) is a cluster
        // of its own, as no rule joins two such and none looks across them; so is every one
        // after it that is followed by another (CR aside). Shorter runs take the general path,
        // which keeps this test's answer the same from one character to the next in mixed scripts.
        const std::uint32_t previous = state & kClassMask;
        if (bytes[i] < 0x80 && i + 8 <= n && eightAscii(bytes + i) && bytes[i] != '\r' &&
            (count == 0 || (previous != U_GCB_PREPEND && !(previous == U_GCB_CR && bytes[i] == '\n')))) {
            const std::ptrdiff_t j = asciiRunEnd(bytes, i, n);
            if (count != 0) close(i);
            sink.putAscii(bytes + i, static_cast<std::size_t>(j - i));
            state = asciiClass(bytes[j - 1]);
            i = j;
            continue;
        }
        const std::ptrdiff_t at = i;
        std::uint32_t length = 0;
        std::uint32_t cp = 0;
        if (i + 4 <= n && decodeFour(bytes + i, cp, length)) [[likely]] {
            i += length;
        } else {
            UChar32 slow = 0;
            U8_NEXT_OR_FFFD(bytes, i, n, slow);
            if (slow == 0xFFFD &&
                !(i - at == 3 && bytes[at] == 0xEF && bytes[at + 1] == 0xBF && bytes[at + 2] == 0xBD))
                wellFormed = false;
            cp = static_cast<std::uint32_t>(slow);
        }
        const std::uint16_t step = ruleStep(state, classBits(static_cast<char32_t>(cp)) & (kClassKeys - 1));
        if (count != 0 && (step & 1) == 0) close(at);
        const auto c = static_cast<char32_t>(cp);
        if (count < 3) [[likely]] {
            packed = count == 0 ? Character::packFirst(c) : Character::packNext(packed, count, c);
        } else {
            if (count == 3) overflow.assign(Character::fromPacked(packed).codePoints());
            overflow.push_back(c);
        }
        ++count;
        state = step >> 2;
    }
    if (count != 0) close(n);
}

} // namespace KsVim::Clusters
