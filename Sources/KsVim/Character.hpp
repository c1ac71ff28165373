#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KsVim {

// One user-perceived character: an extended grapheme cluster, in 8 bytes. Almost every
// cluster is one to three code points, packed inline; longer ones (emoji sequences) go to the
// heap, in a block that copies share and that goes with the last of them.
class Character {
public:
    Character() : bits_(pack1(U'\0')) {}
    Character(char32_t codePoint) : bits_(pack1(codePoint)) {}
    // Takes the code points of one cluster as they are; an empty sequence gives U+0000.
    explicit Character(std::u32string_view codePoints);

    // Copies stay inline and branch-light: the buffer and its snapshots copy these by the
    // hundred thousand.
    Character(const Character& other) : bits_(other.bits_) {
        if (isHeap()) [[unlikely]]
            copyHeap();
    }
    Character(Character&& other) noexcept : bits_(other.bits_) { other.bits_ = pack1(U'\0'); }
    Character& operator=(const Character& other) {
        if (this == &other) return *this;
        release();
        bits_ = other.bits_;
        if (isHeap()) [[unlikely]]
            copyHeap();
        return *this;
    }
    Character& operator=(Character&& other) noexcept {
        if (this == &other) return *this;
        release();
        bits_ = other.bits_;
        other.bits_ = pack1(U'\0');
        return *this;
    }
    ~Character() { release(); }

    // The first code point, or U+0000 for the default character.
    char32_t first() const { return isHeap() ? heap()[1] : static_cast<char32_t>(bits_ & kCodeMask); }
    std::size_t codePointCount() const {
        if (isHeap()) return heap()[0];
        if (field(kSecondShift) == kAbsent) return 1;
        return field(kThirdShift) == kAbsent ? 2 : 3;
    }
    bool isSingle() const { return (bits_ & ~kCodeMask) == kAbsentRest; }
    // One code point below U+0080: one byte in UTF-8, one unit in UTF-16.
    bool isAscii() const { return (bits_ ^ kAbsentRest) < 0x80; }
    bool is(char32_t cp) const { return bits_ == pack1(cp); }
    bool isNewline() const { return is(U'\n'); }
    bool isSpaceOrTab() const { return is(U' ') || is(U'\t'); }
    bool isDigit() const { return isSingle() && first() >= U'0' && first() <= U'9'; }

    std::u32string codePoints() const;
    std::string utf8() const;
    void appendUtf8(std::string& out) const;
    // Writes the UTF-8 bytes at `out`, which has room for 4 a code point; answers how many.
    std::size_t writeUtf8(char* out) const {
        if (isAscii()) {
            *out = static_cast<char>(first());
            return 1;
        }
        return writeUtf8Slow(out);
    }
    void appendUtf16(std::u16string& out) const;
    // Number of UTF-16 code units the character takes.
    std::size_t utf16Length() const;
    // Number of UTF-8 bytes the character takes.
    std::size_t utf8Length() const;
    // How many bytes this character takes at the start of `bytes`, or 0 when they are not its.
    std::size_t utf8PrefixLength(std::string_view bytes) const;

    // Whether the character holds exactly these code points.
    bool holds(std::u32string_view cps) const;

    // Same code points, in the same order: what a write-back must preserve.
    bool identical(const Character& other) const {
        if (bits_ == other.bits_) return true;
        if (isHeap() && other.isHeap()) return identicalHeap(other);
        return false;
    }
    // Canonical equivalence (NFC of both sides), as the platform's string type compares.
    bool operator==(const Character& other) const {
        if (bits_ == other.bits_) return true;
        if (isSingle() && other.isSingle() && first() < kTrivialLimit && other.first() < kTrivialLimit) return false;
        return equivalentSlow(other);
    }
    std::size_t hash() const;

    // For the cluster splitter, which packs the first three code points of a cluster as it
    // reads them: the first, one more after `count` (1 or 2) already packed, and the character.
    static constexpr std::uint64_t packFirst(char32_t cp) { return pack1(cp); }
    static constexpr std::uint64_t packNext(std::uint64_t bits, std::size_t count, char32_t cp) {
        static_assert(kThirdShift == 2 * kSecondShift);
        const auto shift = static_cast<int>(count) * kSecondShift;
        return (bits & ~(kCodeMask << shift)) | ((static_cast<std::uint64_t>(cp) & kCodeMask) << shift);
    }
    // Writes packed bits over a character that holds no cluster on the heap, without reading
    // it first: a load writes over whole chunks of single-byte characters this way.
    void overwriteInline(std::uint64_t bits) { bits_ = bits; }
    // Becomes the character of packed bits, letting go of what it held.
    void replaceWithPacked(std::uint64_t bits) {
        release();
        bits_ = bits;
    }
    static Character fromPacked(std::uint64_t bits) {
        Character c;
        c.bits_ = bits;
        return c;
    }

private:
    // Inline: up to three code points in bits 0-20, 21-41 and 42-62, a field past the last one
    // holding kAbsent, which no code point reaches. Heap: the top bit set, the rest a pointer to
    // [count, code points...], with the number of characters sharing the block just before it.
    static constexpr std::uint64_t kCodeMask = 0x1FFFFF;
    static constexpr std::uint64_t kAbsent = kCodeMask;
    static constexpr int kSecondShift = 21;
    static constexpr int kThirdShift = 42;
    static constexpr std::uint64_t kAbsentRest = (kAbsent << kSecondShift) | (kAbsent << kThirdShift);
    static constexpr std::uint64_t kHeapBit = std::uint64_t{1} << 63;
    // Code points below the combining diacritical marks have no canonical decomposition that
    // another single code point of that range shares, so plain comparison is exact there.
    static constexpr char32_t kTrivialLimit = 0x300;

    static constexpr std::uint64_t pack1(char32_t cp) {
        return (static_cast<std::uint64_t>(cp) & kCodeMask) | kAbsentRest;
    }
    std::uint64_t field(int shift) const { return (bits_ >> shift) & kCodeMask; }
    bool isHeap() const { return (bits_ & kHeapBit) != 0; }
    std::uint32_t* heap() const { return reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(bits_ & ~kHeapBit)); }
    void release() {
        if (isHeap()) [[unlikely]]
            releaseHeap();
    }
    void releaseHeap();
    void copyHeap();
    std::size_t writeUtf8Slow(char* out) const;
    bool identicalHeap(const Character& other) const;
    bool equivalentSlow(const Character& other) const;
    // Calls f with each code point in order.
    template <typename F> void each(F&& f) const {
        if (isHeap()) {
            const std::uint32_t* h = heap();
            for (std::uint32_t i = 0; i < h[0]; ++i) f(static_cast<char32_t>(h[i + 1]));
            return;
        }
        f(static_cast<char32_t>(bits_ & kCodeMask));
        if (field(kSecondShift) == kAbsent) return;
        f(static_cast<char32_t>(field(kSecondShift)));
        if (field(kThirdShift) != kAbsent) f(static_cast<char32_t>(field(kThirdShift)));
    }

    std::uint64_t bits_;
};

// Splits UTF-8 text into extended grapheme clusters (UAX #29).
std::vector<Character> splitCharacters(std::string_view utf8);
// The same, and whether the bytes were well-formed UTF-8 (malformed ones become U+FFFD).
std::vector<Character> splitCharacters(std::string_view utf8, bool& wellFormed);
std::string joinCharacters(const std::vector<Character>& chars);
std::string joinCharacters(const std::vector<Character>& chars, std::size_t from, std::size_t to);

// Unicode properties of a character's first code point.
namespace Unicode {
bool isAlphabetic(char32_t cp);
bool isLetter(char32_t cp);
bool isUpper(char32_t cp);
bool isLower(char32_t cp);
bool hasNumericType(char32_t cp);
// The whole-number value 0..9 of a decimal digit of any script, or absent.
std::optional<int> digitValue(char32_t cp);
// Full case mappings of the whole cluster (may change its length: "ß" upper-cases to "SS").
std::u32string toLower(const Character& c);
std::u32string toUpper(const Character& c);
std::u32string decodeUtf8(std::string_view utf8);
std::string encodeUtf8(std::u32string_view cps);
} // namespace Unicode

} // namespace KsVim

template <> struct std::hash<KsVim::Character> {
    std::size_t operator()(const KsVim::Character& c) const noexcept { return c.hash(); }
};
