#include "KsVim/Character.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace KsVim {

Character::Character(std::u32string_view cps) : bits_(pack1(U'\0')) {
    if (cps.empty()) return;
    if (cps.size() == 1) {
        bits_ = pack1(cps[0]);
        return;
    }
    const auto fitsField = [](char32_t cp) { return (static_cast<std::uint64_t>(cp) & kCodeMask) != kAbsent; };
    if (cps.size() <= 3 && std::all_of(cps.begin() + 1, cps.end(), fitsField)) {
        bits_ = pack1(cps[0]);
        const int shifts[] = {kSecondShift, kThirdShift};
        for (std::size_t k = 1; k < cps.size(); ++k) {
            const int shift = shifts[k - 1];
            bits_ = (bits_ & ~(kCodeMask << shift)) | ((static_cast<std::uint64_t>(cps[k]) & kCodeMask) << shift);
        }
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
    if (isSingle() && (bits_ & kCodeMask) < 0x80)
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

// The cluster rules of UAX #29 (Unicode 15.0, as ICU 72 applies them), decided here rather than
// by an ICU break iterator: stepping one costs more than the rest of a load together. What ICU
// still gives is each code point's Grapheme_Cluster_Break class and Extended_Pictographic flag.
using Break = UGraphemeClusterBreak;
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

constexpr auto kJoinsByPair = [] {
    std::array<std::array<bool, kBreakClasses>, kBreakClasses> table{};
    for (int before = 0; before < kBreakClasses; ++before)
        for (int after = 0; after < kBreakClasses; ++after) table[before][after] = joinsByPair(before, after);
    return table;
}();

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
std::atomic<ClassBits> classCache[kCodeSpace];

// ICU's character rules add one of their own to UAX #29: a virama between two consonants of
// these scripts keeps the conjunct in one cluster. The sets are ICU's own definitions.
struct ConjunctSets {
    icu::UnicodeSet virama;
    icu::UnicodeSet linkingConsonant;
    icu::UnicodeSet extender;
};

icu::UnicodeSet frozenSet(const char16_t* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString(pattern), status);
    if (U_FAILURE(status)) set.clear();
    set.freeze();
    return set;
}

const ConjunctSets& conjunctSets() {
    static const ConjunctSets sets{
        frozenSet(u"[\\p{Gujr}\\p{sc=Telu}\\p{sc=Mlym}\\p{sc=Orya}\\p{sc=Beng}\\p{sc=Deva}"
                  u"&\\p{Indic_Syllabic_Category=Virama}]"),
        frozenSet(u"[\\p{Gujr}\\p{sc=Telu}\\p{sc=Mlym}\\p{sc=Orya}\\p{sc=Beng}\\p{sc=Deva}"
                  u"&\\p{Indic_Syllabic_Category=Consonant}]"),
        frozenSet(u"[[\\p{gcb=Extend}-\\p{ccc=0}]\\p{gcb=ZWJ}]"),
    };
    return sets;
}

ClassBits lookUpClass(char32_t cp) {
    const auto c = static_cast<UChar32>(cp);
    const ConjunctSets& conjunct = conjunctSets();
    auto bits = static_cast<ClassBits>((u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) & kClassMask) | kKnown);
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) bits |= kPictographic;
    if (conjunct.virama.contains(c)) bits |= kVirama;
    if (conjunct.linkingConsonant.contains(c)) bits |= kLinkingConsonant;
    if (conjunct.extender.contains(c)) bits |= kConjunctExtender;
    return bits;
}

ClassBits classBits(char32_t cp) {
    ClassBits bits = classCache[cp].load(std::memory_order_relaxed);
    if (bits != 0) [[likely]]
        return bits;
    bits = lookUpClass(cp);
    classCache[cp].store(bits, std::memory_order_relaxed);
    return bits;
}

// ASCII has no flags; only CR, LF and the controls stand apart from other characters.
constexpr ClassBits asciiClass(unsigned char c) {
    if (c == '\r') return U_GCB_CR;
    if (c == '\n') return U_GCB_LF;
    return c < 0x20 || c == 0x7f ? U_GCB_CONTROL : U_GCB_OTHER;
}

// Builds clusters one code point at a time and closes each where the rules put a boundary.
class ClusterSplitter {
public:
    explicit ClusterSplitter(std::vector<Character>& out) : out_(out) {}

    // An ASCII character that no rule joins to the one before: only a Prepend before it or the
    // CR of a CR LF would, and then the general path takes it.
    bool standsAlone(unsigned char c) const {
        return pendingCount_ == 0 || (previous_ != U_GCB_PREPEND && !(previous_ == U_GCB_CR && c == '\n'));
    }
    // Takes a run of such characters, each followed by one that cannot join it.
    void pushAsciiRun(const std::uint8_t* p, std::size_t k) {
        close();
        for (std::size_t i = 0; i < k; ++i)
            out_.emplace_back(static_cast<char32_t>(p[i]));
        previous_ = static_cast<int>(asciiClass(p[k - 1]));
        emoji_ = Emoji::none;
        regionalRun_ = 0;
        afterConsonant_ = afterVirama_ = false;
    }
    // Takes such a character when the next one cannot join it either.
    void pushAlone(unsigned char c) {
        close();
        out_.emplace_back(static_cast<char32_t>(c));
        previous_ = static_cast<int>(asciiClass(c));
        emoji_ = Emoji::none;
        regionalRun_ = 0;
        afterConsonant_ = afterVirama_ = false;
    }

    void push(char32_t cp, ClassBits bits) {
        const int kind = bits & kClassMask;
        if (pendingCount_ != 0 && !joins(kind, bits)) close();
        take(cp);
        previous_ = kind;
        regionalRun_ = kind == U_GCB_REGIONAL_INDICATOR ? regionalRun_ + 1 : 0;
        if (bits & kPictographic)
            emoji_ = Emoji::base;
        else if (emoji_ == Emoji::base && kind == U_GCB_ZWJ)
            emoji_ = Emoji::joiner;
        else if (emoji_ != Emoji::base || kind != U_GCB_EXTEND)
            emoji_ = Emoji::none;
        const bool extender = (bits & kConjunctExtender) != 0;
        const bool afterVirama = (afterConsonant_ && (bits & kVirama)) || (afterVirama_ && extender);
        afterConsonant_ = (bits & kLinkingConsonant) || (afterConsonant_ && extender);
        afterVirama_ = afterVirama;
    }

    void close() {
        if (pendingCount_ == 0) return;
        if (pendingCount_ == 1)
            out_.emplace_back(pending_[0]);
        else if (pendingCount_ <= kPendingInline)
            out_.emplace_back(std::u32string_view(pending_.data(), pendingCount_));
        else
            out_.emplace_back(std::u32string_view(overflow_));
        pendingCount_ = 0;
    }

private:
    // Where the code points just taken stand in an emoji sequence: after a pictograph and its
    // extenders, or after the ZWJ that follows them, which joins the next pictograph.
    enum class Emoji : std::uint8_t { none, base, joiner };

    bool joins(int kind, ClassBits bits) const {
        if (kJoinsByPair[previous_][kind]) return true;
        if ((bits & kPictographic) && emoji_ == Emoji::joiner) return true;
        if ((bits & kLinkingConsonant) && afterVirama_) return true;
        return kind == U_GCB_REGIONAL_INDICATOR && regionalRun_ % 2 == 1;
    }

    // Clusters are short but for stacks of marks; the code points of a long one move to the
    // overflow string.
    void take(char32_t cp) {
        if (pendingCount_ < kPendingInline) {
            pending_[pendingCount_++] = cp;
            return;
        }
        if (pendingCount_ == kPendingInline) overflow_.assign(pending_.data(), kPendingInline);
        overflow_.push_back(cp);
        ++pendingCount_;
    }

    static constexpr std::size_t kPendingInline = 16;
    std::vector<Character>& out_;
    std::array<char32_t, kPendingInline> pending_{};
    std::size_t pendingCount_ = 0;
    std::u32string overflow_;
    int previous_ = U_GCB_OTHER;
    Emoji emoji_ = Emoji::none;
    std::size_t regionalRun_ = 0;
    // A linking consonant and the extenders after it; then a virama among those extenders.
    bool afterConsonant_ = false;
    bool afterVirama_ = false;
};

bool isAsciiByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

} // namespace

std::vector<Character> splitCharacters(std::string_view utf8) {
    bool wellFormed = true;
    return splitCharacters(utf8, wellFormed);
}

namespace {

// The one splitting loop: `flush` is called whenever `out` may have reached a chunk's length,
// and `room` tells how many characters `out` may take before that.
template <typename Flush, typename Room>
void splitLoop(std::string_view utf8, bool& wellFormed, std::vector<Character>& out, Flush flush, Room room) {
    ClusterSplitter splitter(out);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto n = static_cast<std::ptrdiff_t>(utf8.size());
    for (std::ptrdiff_t i = 0; i < n;) {
        // An ASCII character followed by another (outside CR LF) is a cluster of its own: no rule
        // joins two such, and none looks across them.
        const std::uint8_t c = bytes[i];
        if (c < 0x80 && (i + 1 == n || isAsciiByte(static_cast<char>(bytes[i + 1]))) && splitter.standsAlone(c) &&
            !(c == '\r' && i + 1 < n && bytes[i + 1] == '\n')) {
            // So is every ASCII character after it that is followed by another (CR aside).
            std::ptrdiff_t j = i + 1;
            const std::ptrdiff_t limit = std::min<std::ptrdiff_t>(n, i + static_cast<std::ptrdiff_t>(room()));
            while (j < limit && bytes[j] < 0x80 && bytes[j] != '\r' && (j + 1 == n || bytes[j + 1] < 0x80))
                ++j;
            splitter.pushAsciiRun(bytes + i, static_cast<std::size_t>(j - i));
            i = j;
            flush();
            continue;
        }
        UChar32 cp = 0;
        // Malformed bytes become U+FFFD, one for each maximal ill-formed part, as ICU's own
        // conversion of the text gives them.
        const std::ptrdiff_t at = i;
        U8_NEXT_OR_FFFD(bytes, i, n, cp);
        if (cp == 0xFFFD && !(i - at == 3 && bytes[at] == 0xEF && bytes[at + 1] == 0xBF && bytes[at + 2] == 0xBD))
            wellFormed = false;
        const auto codePoint = static_cast<char32_t>(cp);
        splitter.push(codePoint, c < 0x80 ? asciiClass(c) : classBits(codePoint));
        flush();
    }
    splitter.close();
}

} // namespace

std::vector<Character> splitCharacters(std::string_view utf8, bool& wellFormed) {
    wellFormed = true;
    std::vector<Character> out;
    if (utf8.empty()) return out;
    // Clusters never outnumber code points, and lead bytes count those.
    out.reserve(static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; })));
    splitLoop(
        utf8, wellFormed, out, [] {}, [&] { return utf8.size(); });
    return out;
}

void splitCharactersInChunks(std::string_view utf8, bool& wellFormed, std::size_t chunk,
                             const std::function<void(std::vector<Character>&&)>& take) {
    wellFormed = true;
    chunk = std::max<std::size_t>(chunk, 1);
    // The splitter keeps appending to this one vector; a full run is moved out of it.
    std::vector<Character> out;
    out.reserve(chunk + 1);
    splitLoop(
        utf8, wellFormed, out,
        [&] {
            if (out.size() < chunk) return;
            if (out.size() == chunk) {
                take(std::move(out));
                out.clear();
                out.reserve(chunk + 1);
                return;
            }
            std::vector<Character> full(
                std::make_move_iterator(out.begin()),
                std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(chunk)));
            out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(chunk));
            take(std::move(full));
        },
        [&] { return chunk > out.size() ? chunk - out.size() : std::size_t{1}; });
    if (!out.empty()) take(std::move(out));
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
