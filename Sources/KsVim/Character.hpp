#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KsVim {

// One user-perceived character: an extended grapheme cluster. Almost every cluster is one
// to three code points, so those live inline; longer ones (emoji sequences) go to the heap.
class Character {
public:
    Character() : Character(U'\0') {}
    Character(char32_t codePoint) : size_(1), cps_{codePoint, 0, 0} {}
    // Takes the code points of one cluster as they are; an empty sequence gives U+0000.
    explicit Character(std::u32string_view codePoints);

    // Copies stay inline and branch-light: the buffer and its snapshots copy these by the
    // hundred thousand.
    Character(const Character& other) : size_(other.size_) {
        std::memcpy(cps_, other.cps_, sizeof(cps_));
        if (size_ > kInline) [[unlikely]]
            copyHeap(other);
    }
    Character(Character&& other) noexcept : size_(other.size_) {
        std::memcpy(cps_, other.cps_, sizeof(cps_));
        other.size_ = 1;
    }
    Character& operator=(const Character& other) {
        if (this == &other) return *this;
        release();
        size_ = other.size_;
        std::memcpy(cps_, other.cps_, sizeof(cps_));
        if (size_ > kInline) [[unlikely]]
            copyHeap(other);
        return *this;
    }
    Character& operator=(Character&& other) noexcept {
        if (this == &other) return *this;
        release();
        size_ = other.size_;
        std::memcpy(cps_, other.cps_, sizeof(cps_));
        other.size_ = 1;
        return *this;
    }
    ~Character() { release(); }

    // The first code point, or U+0000 for the default character.
    char32_t first() const { return cps_[0]; }
    std::size_t codePointCount() const { return size_; }
    bool isSingle() const { return size_ == 1; }
    bool is(char32_t cp) const { return size_ == 1 && cps_[0] == cp; }
    bool isNewline() const { return is(U'\n'); }
    bool isSpaceOrTab() const { return is(U' ') || is(U'\t'); }
    bool isDigit() const { return size_ == 1 && cps_[0] >= U'0' && cps_[0] <= U'9'; }

    std::u32string codePoints() const;
    std::string utf8() const;
    void appendUtf8(std::string& out) const;
    void appendUtf16(std::u16string& out) const;
    // Number of UTF-16 code units the character takes.
    std::size_t utf16Length() const;

    // Same code points, in the same order: what a write-back must preserve.
    bool identical(const Character& other) const {
        if (size_ != other.size_) return false;
        if (size_ <= kInline) [[likely]]
            return std::memcmp(cps_, other.cps_, size_ * sizeof(char32_t)) == 0;
        return identicalHeap(other);
    }
    // Canonical equivalence (NFC of both sides), as the platform's string type compares.
    bool operator==(const Character& other) const;
    std::size_t hash() const;

private:
    static constexpr std::uint32_t kInline = 3;
    // A longer cluster keeps its first code point in cps_[0] (for first()) and a pointer to
    // all of its code points in the bytes of cps_[1] and cps_[2]; 16 bytes either way.
    // GCC cannot see that the pointer bytes were written whenever size_ says so.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    char32_t* heap() const {
        char32_t* p;
        std::memcpy(&p, &cps_[1], sizeof p);
        return p;
    }
#pragma GCC diagnostic pop
    void setHeap(char32_t* p) { std::memcpy(&cps_[1], &p, sizeof p); }
    const char32_t* data() const { return size_ <= kInline ? cps_ : heap(); }
    void release() {
        if (size_ > kInline) [[unlikely]]
            delete[] heap();
    }
    void copyHeap(const Character& other);
    bool identicalHeap(const Character& other) const;

    std::uint32_t size_;
    char32_t cps_[kInline];
};

// Splits UTF-8 text into extended grapheme clusters (UAX #29).
std::vector<Character> splitCharacters(std::string_view utf8);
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
