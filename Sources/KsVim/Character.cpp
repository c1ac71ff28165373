/*
 * Stores, compares, encodes and splits grapheme clusters, with ICU supplying the Unicode data.
 * UTF-8 text comes in through splitCharacters, which runs the shared splitter template with a sink
 * that collects into a vector, and joinCharacters leads back to UTF-8. The splitter reads two
 * process-wide tables defined here; both start out zero, and lookUpClass and fillRuleStep fill an
 * entry when it is first needed. The encoders and length counters walk inline and heap characters
 * alike through each, so they need not know which form they have. Equality falls back on NFC when
 * the packed bits do not settle it.
 */
#include "KsVim/Character.hpp"

#include "KsVim/ClusterSplit.hpp"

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
    // A later code point whose low 21 bits are all ones would read back as an empty field, so such
    // a sequence goes to the heap. The first field is never tested for absence, so the first code
    // point needs no check.
    const auto fitsField = [](char32_t cp) { return (static_cast<std::uint64_t>(cp) & kCodeMask) != kAbsent; };
    if (cps.size() <= 3 && std::all_of(cps.begin() + 1, cps.end(), fitsField)) {
        bits_ = pack1(cps[0]);
        const int shifts[] = {kSecondShift, kThirdShift};
        for (std::size_t k = 1; k < cps.size(); ++k) {
            const int shift = shifts[k - 1];
            // The field holds all ones from pack1 and must be cleared before the new value is
            // or-ed in. For U+0065 U+0301 the first field is 0x65, the second becomes 0x301 and
            // the third stays absent, so codePointCount gives 2.
            bits_ = (bits_ & ~(kCodeMask << shift)) | ((static_cast<std::uint64_t>(cps[k]) & kCodeMask) << shift);
        }
        return;
    }
    // [sharers, count, code points...]; the character points at the count.
    auto* block = new std::uint32_t[cps.size() + 2];
    // This character is the first sharer; copyHeap adds one for each copy.
    block[0] = 1;
    std::uint32_t* h = block + 1;
    h[0] = static_cast<std::uint32_t>(cps.size());
    for (std::size_t i = 0; i < cps.size(); ++i) h[i + 1] = static_cast<std::uint32_t>(cps[i]);
    // The top bit marks the heap form and heap() masks it off again, so the address itself must
    // have that bit clear.
    bits_ = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h)) | kHeapBit;
}

// The block is never written after it is made, so copies in any thread only count themselves.
void Character::copyHeap() { std::atomic_ref<std::uint32_t>(heap()[-1]).fetch_add(1, std::memory_order_relaxed); }

// Leaves bits_ pointing at the block, so a caller must overwrite bits_ or be ending the
// character's life.
void Character::releaseHeap() {
    std::uint32_t* h = heap();
    // fetch_sub gives the count before the decrement, so 1 means this was the last sharer.
    // Acquire-release order puts the other threads' reads of the block before the delete. The
    // allocation starts one word before the count, hence h - 1.
    if (std::atomic_ref<std::uint32_t>(h[-1]).fetch_sub(1, std::memory_order_acq_rel) == 1) delete[] (h - 1);
}

bool Character::identicalHeap(const Character& other) const {
    const std::uint32_t* a = heap();
    const std::uint32_t* b = other.heap();
    // Copies share a block, so equal pointers settle it at once. Otherwise the counts must match
    // before memcmp, which covers the count and the code points but leaves out the sharer number,
    // as that may differ between equal characters.
    return a == b || (a[0] == b[0] && std::memcmp(a, b, (a[0] + 1) * sizeof(std::uint32_t)) == 0);
}

bool Character::holds(std::u32string_view cps) const {
    // An inline character has at least one code point, so an empty sequence never matches, not
    // even U+0000. The size test spares building a string for sequences that cannot fit inline.
    if (!isHeap()) return cps.size() <= 3 && codePoints() == cps;
    const std::uint32_t* h = heap();
    if (h[0] != cps.size()) return false;
    for (std::size_t i = 0; i < cps.size(); ++i)
        if (h[i + 1] != static_cast<std::uint32_t>(cps[i])) return false;
    return true;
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
        // U+00DF gives 0xC0 | 3 and 0x80 | 0x1F, the bytes C3 9F.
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
            // U+1F600 leaves 0xF600; its upper ten bits, 0x3D, give the unit D83D and its lower
            // ten, 0x200, give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    });
}

std::size_t Character::writeUtf8Slow(char* out) const {
    std::size_t n = 0;
    each([&](char32_t cp) { n += encodeCodePoint(cp, out + n); });
    return n;
}

std::size_t Character::utf8Length() const {
    std::size_t n = 0;
    // These limits must stay in step with encodeCodePoint, or the length would differ from what
    // appendUtf8 writes.
    each([&](char32_t cp) { n += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; });
    return n;
}

// Only the bytes are matched, not the cluster's end: the character "e" answers 1 even where a
// combining accent follows it in the text.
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
        // The walk over the code points cannot stop early, so after a mismatch or a lack of bytes
        // the remaining calls fall through here. The bound is checked before any byte is read.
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

// ICU owns this shared instance, so it must not be deleted.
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
    // If normalizing fails, the code points stand as they are, and comparison becomes exact.
    return U_SUCCESS(status) ? out : s;
}

} // namespace

bool Character::equivalentSlow(const Character& other) const {
    // Saves two normalizations when separate heap blocks hold the same code points. Otherwise
    // U+00E9 and U+0065 U+0301 compare equal, as both normalize to U+00E9.
    if (identical(other)) return true;
    return normalized(*this) == normalized(other);
}

std::size_t Character::hash() const {
    if (isSingle() && first() < kTrivialLimit) return std::hash<char32_t>{}(first());
    return static_cast<std::size_t>(normalized(*this).hashCode());
}

namespace Clusters {

// Zero means not looked up yet; kKnown keeps a stored entry from being zero even when its class is
// 0. Threads that race on an entry store the same value, so relaxed order is enough.
std::atomic<ClassBits> classCache[kCodeSpace];

namespace {

// ICU's character rules add one of their own to UAX #29: a virama between two consonants of
// these scripts keeps the conjunct in one cluster. The sets are ICU's own definitions.
struct ConjunctSets {
    icu::UnicodeSet virama;
    icu::UnicodeSet linkingConsonant;
    // Marks that may stand between consonant and virama or after the virama without ending the
    // conjunct: Extend characters with a nonzero combining class, and ZWJ.
    icu::UnicodeSet extender;
};

icu::UnicodeSet frozenSet(const char16_t* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString(pattern), status);
    // A pattern ICU rejects gives an empty set, which switches off its part of the conjunct rule
    // instead of failing the split.
    if (U_FAILURE(status)) set.clear();
    set.freeze();
    return set;
}

const ConjunctSets& conjunctSets() {
    // Parsing the patterns is slow, so it happens once, on the first call; the language makes that
    // initialization thread-safe.
    static const ConjunctSets sets{
        frozenSet(u"[\\p{Gujr}\\p{sc=Telu}\\p{sc=Mlym}\\p{sc=Orya}\\p{sc=Beng}\\p{sc=Deva}"
                  u"&\\p{Indic_Syllabic_Category=Virama}]"),
        frozenSet(u"[\\p{Gujr}\\p{sc=Telu}\\p{sc=Mlym}\\p{sc=Orya}\\p{sc=Beng}\\p{sc=Deva}"
                  u"&\\p{Indic_Syllabic_Category=Consonant}]"),
        frozenSet(u"[[\\p{gcb=Extend}-\\p{ccc=0}]\\p{gcb=ZWJ}]"),
    };
    return sets;
}

} // namespace

// The code point indexes the cache directly, so it must be below kCodeSpace.
ClassBits lookUpClass(char32_t cp) {
    const auto c = static_cast<UChar32>(cp);
    const ConjunctSets& conjunct = conjunctSets();
    auto bits = static_cast<ClassBits>((u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) & kClassMask) | kKnown);
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) bits |= kPictographic;
    if (conjunct.virama.contains(c)) bits |= kVirama;
    if (conjunct.linkingConsonant.contains(c)) bits |= kLinkingConsonant;
    if (conjunct.extender.contains(c)) bits |= kConjunctExtender;
    classCache[cp].store(bits, std::memory_order_relaxed);
    return bits;
}

std::atomic<std::uint16_t> ruleSteps[kRuleStates * kClassKeys];

// Unpacks the state, decides whether the code point joins, then packs the state that follows. The
// result depends on the two arguments alone, which is what lets it be remembered.
std::uint16_t fillRuleStep(RuleState state, std::uint32_t key) {
    const std::uint32_t previous = state & kClassMask;
    const std::uint32_t emoji = (state >> 5) & 3;
    const bool regionalOdd = (state >> 7) & 1;
    const bool afterConsonant = (state >> 8) & 1;
    const bool afterVirama = (state >> 9) & 1;
    const std::uint32_t kind = key & kClassMask;
    const bool pictograph = key & kPictographic;
    const bool linking = key & kLinkingConsonant;
    const bool extender = key & kConjunctExtender;
    const bool regional = kind == U_GCB_REGIONAL_INDICATOR;
    // Any one rule is enough to join: the pair rule, a pictograph after pictograph and ZWJ, a
    // consonant after a virama, or the second regional indicator of a pair.
    const bool joins = joinsByPair(static_cast<int>(previous), static_cast<int>(kind)) || (pictograph && emoji == 2) ||
                       (linking && afterVirama) || (regional && regionalOdd);
    // A pictograph sets 1, Extend keeps it and ZWJ moves it to 2, where the next pictograph joins
    // and sets 1 again. Anything else drops to 0, so a ZWJ after a plain letter joins no
    // pictograph to it.
    std::uint32_t nextEmoji = 0;
    if (pictograph)
        nextEmoji = 1;
    else if (emoji == 1 && kind == U_GCB_ZWJ)
        nextEmoji = 2;
    else if (emoji == 1 && kind == U_GCB_EXTEND)
        nextEmoji = 1;
    // For U+0915 U+094D U+0915, the first consonant sets the consonant bit. The virama then sets
    // its own bit, and the second consonant finds that bit set and joins.
    const bool nextVirama = (afterConsonant && (key & kVirama)) || (afterVirama && extender);
    const bool nextConsonant = linking || (afterConsonant && extender);
    // The regional bit flips with each indicator and clears on anything else. Of four in a row,
    // the second joins the first, the third starts a new cluster and the fourth joins it.
    const RuleState next = kind | (nextEmoji << 5) | (std::uint32_t{regional && !regionalOdd} << 7) |
                           (std::uint32_t{nextConsonant} << 8) | (std::uint32_t{nextVirama} << 9);
    // Ten bits of state shifted by two fit in 16 bits, and the filled-in bit keeps the entry from
    // reading as empty.
    const auto step = static_cast<std::uint16_t>((next << 2) | 2 | (joins ? 1 : 0));
    ruleSteps[state * kClassKeys + key].store(step, std::memory_order_relaxed);
    return step;
}

} // namespace Clusters

namespace {

// Appends each cluster to a vector that has room for them all.
struct VectorSink {
    std::vector<Character>& out;
    // The end offset is of no use to a plain vector.
    void put(Character&& c, std::ptrdiff_t) { out.push_back(std::move(c)); }
    // Packed bits never carry a heap pointer here, since the splitter packs at most three code
    // points, so no sharer has to be counted.
    void putPacked(std::uint64_t bits, std::ptrdiff_t end) { put(Character::fromPacked(bits), end); }
    void putAscii(const std::uint8_t* p, std::size_t k) {
        for (std::size_t i = 0; i < k; ++i) out.emplace_back(static_cast<char32_t>(p[i]));
    }
};

} // namespace

std::vector<Character> splitCharacters(std::string_view utf8) {
    bool wellFormed = true;
    return splitCharacters(utf8, wellFormed);
}

std::vector<Character> splitCharacters(std::string_view utf8, bool& wellFormed) {
    // The splitter only ever clears the flag, so it must be set first, and before the early return
    // for empty text.
    wellFormed = true;
    std::vector<Character> out;
    if (utf8.empty()) return out;
    // Clusters never outnumber code points, and lead bytes count those.
    out.reserve(static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; })));
    VectorSink sink{out};
    Clusters::split(utf8, wellFormed, sink);
    return out;
}

std::string joinCharacters(const std::vector<Character>& chars) { return joinCharacters(chars, 0, chars.size()); }

std::string joinCharacters(const std::vector<Character>& chars, std::size_t from, std::size_t to) {
    std::string out;
    // The range is half open, and an end past the last character is cut back to it.
    to = std::min(to, chars.size());
    if (from >= to) return out;
    // A character takes at least one byte, so this is a lower bound and the string may still grow.
    out.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) chars[i].appendUtf8(out);
    return out;
}

namespace Unicode {

// Wider than isLetter, which goes by the general category: the Roman numeral U+2160 is alphabetic
// but not a letter.
bool isAlphabetic(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC); }
bool isLetter(char32_t cp) { return u_isalpha(static_cast<UChar32>(cp)); }
bool isUpper(char32_t cp) { return u_isUUppercase(static_cast<UChar32>(cp)); }
bool isLower(char32_t cp) { return u_isULowercase(static_cast<UChar32>(cp)); }

// Also true for numbers that are not decimal digits, such as U+00BD, for which digitValue is
// absent.
bool hasNumericType(char32_t cp) {
    return u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::optional<int> digitValue(char32_t cp) {
    // Superscript two, U+00B2, has the type Digit rather than Decimal and is turned away here,
    // while the Arabic-Indic U+0663 passes and gives 3.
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
    // Steps by code point, so a surrogate pair comes out as one element.
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(s.char32At(i)));
    return out;
}
} // namespace

std::u32string toLower(const Character& c) {
    if (c.isSingle() && c.first() < 0x80) {
        char32_t cp = c.first();
        return std::u32string(1, (cp >= U'A' && cp <= U'Z') ? cp + 32 : cp);
    }
    // The root locale keeps the result the same whatever the user's language; Turkish rules would
    // map "I" to a dotless i.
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
    // Counts UTF-16 units, which are never fewer than the code points, so the loop does not
    // reallocate.
    out.reserve(static_cast<std::size_t>(s.length()));
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(s.char32At(i)));
    return out;
}

std::string encodeUtf8(std::u32string_view cps) {
    std::string out;
    // A single code point is held inline, so the temporary allocates nothing.
    for (char32_t cp : cps) Character(cp).appendUtf8(out);
    return out;
}

} // namespace Unicode

} // namespace KsVim
