#include "KsVim/Character.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace KsVim {

Character::Character(std::u32string_view cps) : bits_(pack1(U'\0')) {
    if (cps.empty()) return;
    if (cps.size() == 1) {
        bits_ = pack1(cps[0]);
        return;
    }
    if (cps.size() == 2) {
        bits_ = (static_cast<std::uint64_t>(cps[0]) & kCodeMask) | ((static_cast<std::uint64_t>(cps[1]) & kCodeMask) << 21) |
                (std::uint64_t{2} << kCountShift);
        return;
    }
    auto* h = new std::uint32_t[cps.size() + 1];
    h[0] = static_cast<std::uint32_t>(cps.size());
    for (std::size_t i = 0; i < cps.size(); ++i) h[i + 1] = static_cast<std::uint32_t>(cps[i]);
    bits_ = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h)) | kHeapBit;
}

void Character::copyHeap() {
    const std::uint32_t* src = heap();
    auto* h = new std::uint32_t[src[0] + 1];
    std::memcpy(h, src, (src[0] + 1) * sizeof(std::uint32_t));
    bits_ = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h)) | kHeapBit;
}

bool Character::identicalHeap(const Character& other) const {
    const std::uint32_t* a = heap();
    const std::uint32_t* b = other.heap();
    return a[0] == b[0] && std::memcmp(a, b, (a[0] + 1) * sizeof(std::uint32_t)) == 0;
}

std::u32string Character::codePoints() const {
    std::u32string out;
    each([&](char32_t cp) { out.push_back(cp); });
    return out;
}

std::string Character::utf8() const {
    std::string out;
    appendUtf8(out);
    return out;
}

namespace {

// Writes the UTF-8 bytes of one code point; returns how many (at most 4).
std::size_t encodeCodePoint(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace

void Character::appendUtf8(std::string& out) const {
    each([&](char32_t cp) {
        char bytes[4];
        out.append(bytes, encodeCodePoint(cp, bytes));
    });
}

void Character::appendUtf16(std::u16string& out) const {
    each([&](char32_t cp) {
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    });
}

std::size_t Character::utf8Length() const {
    std::size_t n = 0;
    each([&](char32_t cp) { n += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; });
    return n;
}

std::size_t Character::utf8PrefixLength(std::string_view bytes) const {
    if (!isHeap() && (bits_ >> kCountShift) == 1 && (bits_ & kCodeMask) < 0x80)
        return !bytes.empty() && static_cast<unsigned char>(bytes[0]) == (bits_ & kCodeMask) ? 1 : 0;
    // Compared code point by code point, without building the whole encoding: this runs for
    // every character of a synced text.
    bool same = true;
    std::size_t at = 0;
    each([&](char32_t cp) {
        char mine[4];
        const std::size_t n = encodeCodePoint(cp, mine);
        if (!same || at + n > bytes.size()) {
            same = false;
            return;
        }
        for (std::size_t k = 0; k < n; ++k) same = same && bytes[at + k] == mine[k];
        at += n;
    });
    return same ? at : 0;
}

std::size_t Character::utf16Length() const {
    std::size_t n = 0;
    each([&](char32_t cp) { n += cp >= 0x10000 ? 2 : 1; });
    return n;
}

namespace {

const icu::Normalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
    return instance;
}

icu::UnicodeString toUnicodeString(const char32_t* cps, std::size_t n) {
    return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(cps), static_cast<int32_t>(n));
}

icu::UnicodeString normalized(const Character& c) {
    auto cps = c.codePoints();
    icu::UnicodeString s = toUnicodeString(cps.data(), cps.size());
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = nfc()->normalize(s, status);
    return U_SUCCESS(status) ? out : s;
}

} // namespace

bool Character::equivalentSlow(const Character& other) const {
    if (identical(other)) return true;
    return normalized(*this) == normalized(other);
}

std::size_t Character::hash() const {
    if (isSingle() && first() < kTrivialLimit) return std::hash<char32_t>{}(first());
    return static_cast<std::size_t>(normalized(*this).hashCode());
}

namespace {

// Compiling the cluster rules is costly and a break iterator is not shareable, so each thread
// clones one process-wide prototype once and only resets it on every new text.
icu::BreakIterator* clusterIterator() {
    static const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    thread_local const std::unique_ptr<icu::BreakIterator> mine(prototype ? prototype->clone() : nullptr);
    return mine.get();
}

bool isAsciiByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

// A certain cluster boundary at j (ASCII on both sides, not inside CR LF) that starts a run of
// ASCII long enough to be worth the fast path, or reaches the end.
bool opensAsciiRun(std::string_view utf8, std::size_t j) {
    constexpr std::size_t kRun = 16;
    if (!isAsciiByte(utf8[j - 1]) || !isAsciiByte(utf8[j]) || (utf8[j - 1] == '\r' && utf8[j] == '\n')) return false;
    const std::size_t end = std::min(utf8.size(), j + kRun);
    for (std::size_t k = j + 1; k < end; ++k)
        if (!isAsciiByte(utf8[k])) return false;
    return true;
}

// Clusters of a stretch that starts and ends on a certain boundary.
void appendClustersSlow(std::vector<Character>& out, std::string_view utf8, icu::UnicodeString& units,
                        std::u32string& scratch) {
    units = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    const char16_t* u = units.getBuffer();
    const int32_t length = units.length();
    icu::BreakIterator* it = clusterIterator();
    if (!it) {
        // Without ICU's rules every code point stands alone.
        for (int32_t i = 0; i < length;) {
            UChar32 cp = 0;
            U16_NEXT(u, i, length, cp);
            out.emplace_back(static_cast<char32_t>(cp));
        }
        return;
    }
    // The iterator keeps an alias of these units until the next text is set; it is never read
    // before that.
    it->setText(units);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        int32_t i = start;
        UChar32 first = 0;
        U16_NEXT(u, i, end, first);
        if (i >= end) {
            out.emplace_back(static_cast<char32_t>(first));
            continue;
        }
        scratch.assign(1, static_cast<char32_t>(first));
        while (i < end) {
            UChar32 cp = 0;
            U16_NEXT(u, i, end, cp);
            scratch.push_back(static_cast<char32_t>(cp));
        }
        out.emplace_back(std::u32string_view(scratch));
    }
}

} // namespace

std::vector<Character> splitCharacters(std::string_view utf8) {
    std::vector<Character> out;
    if (utf8.empty()) return out;
    // Clusters never outnumber code points, and lead bytes count those.
    out.reserve(static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; })));
    std::u32string scratch;
    icu::UnicodeString units;
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = utf8[i];
        if (isAsciiByte(c)) {
            if (c == '\r' && i + 1 < n && utf8[i + 1] == '\n') {
                out.emplace_back(std::u32string_view(U"\r\n"));
                i += 2;
                continue;
            }
            // An ASCII character stands alone unless something that is not ASCII (a combining
            // mark) follows it; a control never takes marks.
            if (i + 1 == n || isAsciiByte(utf8[i + 1]) || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                out.emplace_back(static_cast<char32_t>(static_cast<unsigned char>(c)));
                ++i;
                continue;
            }
        }
        // Between two ASCII characters (other than CR LF) there is always a boundary: no rule
        // joins them, and none looks across them. The stretch up to the next such place that
        // opens a long ASCII run goes through the rules in one piece, so that mixed text does not
        // pay for a new text on the iterator at every word.
        std::size_t j = i + 1;
        while (j < n && !opensAsciiRun(utf8, j)) ++j;
        appendClustersSlow(out, utf8.substr(i, j - i), units, scratch);
        i = j;
    }
    return out;
}

std::string joinCharacters(const std::vector<Character>& chars) { return joinCharacters(chars, 0, chars.size()); }

std::string joinCharacters(const std::vector<Character>& chars, std::size_t from, std::size_t to) {
    std::string out;
    to = std::min(to, chars.size());
    if (from >= to) return out;
    out.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) chars[i].appendUtf8(out);
    return out;
}

namespace Unicode {

bool isAlphabetic(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC); }
bool isLetter(char32_t cp) { return u_isalpha(static_cast<UChar32>(cp)); }
bool isUpper(char32_t cp) { return u_isUUppercase(static_cast<UChar32>(cp)); }
bool isLower(char32_t cp) { return u_isULowercase(static_cast<UChar32>(cp)); }

bool hasNumericType(char32_t cp) {
    return u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::optional<int> digitValue(char32_t cp) {
    if (u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_NUMERIC_TYPE) != U_NT_DECIMAL) return std::nullopt;
    int v = u_charDigitValue(static_cast<UChar32>(cp));
    if (v < 0 || v > 9) return std::nullopt;
    return v;
}

namespace {
template <typename F> std::u32string mapCase(const Character& c, F f) {
    auto cps = c.codePoints();
    icu::UnicodeString s = toUnicodeString(cps.data(), cps.size());
    f(s);
    std::u32string out;
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(s.char32At(i)));
    return out;
}
} // namespace

std::u32string toLower(const Character& c) {
    if (c.isSingle() && c.first() < 0x80) {
        char32_t cp = c.first();
        return std::u32string(1, (cp >= U'A' && cp <= U'Z') ? cp + 32 : cp);
    }
    return mapCase(c, [](icu::UnicodeString& s) { s.toLower(icu::Locale::getRoot()); });
}

std::u32string toUpper(const Character& c) {
    if (c.isSingle() && c.first() < 0x80) {
        char32_t cp = c.first();
        return std::u32string(1, (cp >= U'a' && cp <= U'z') ? cp - 32 : cp);
    }
    return mapCase(c, [](icu::UnicodeString& s) { s.toUpper(icu::Locale::getRoot()); });
}

std::u32string decodeUtf8(std::string_view utf8) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::u32string out;
    out.reserve(static_cast<std::size_t>(s.length()));
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(s.char32At(i)));
    return out;
}

std::string encodeUtf8(std::u32string_view cps) {
    std::string out;
    for (char32_t cp : cps) Character(cp).appendUtf8(out);
    return out;
}

} // namespace Unicode

} // namespace KsVim
