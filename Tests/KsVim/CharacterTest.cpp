#include "KsVim/Character.hpp"
#include "KsVim/TextBuffer.hpp"

#include <gtest/gtest.h>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace KsVim;

namespace {

// The clusters as a fresh break iterator over the whole text gives them: the splitter's fast
// paths and its reused iterator must never differ from this.
std::vector<std::u32string> referenceClusters(const std::string& utf8) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    EXPECT_TRUE(U_SUCCESS(status));
    it->setText(s);
    std::vector<std::u32string> out;
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        std::u32string cluster;
        for (int32_t i = start; i < end; i = s.moveIndex32(i, 1)) cluster.push_back(static_cast<char32_t>(s.char32At(i)));
        out.push_back(cluster);
    }
    return out;
}

std::vector<std::u32string> clustersOf(const std::string& utf8) {
    std::vector<std::u32string> out;
    for (const Character& c : splitCharacters(utf8)) out.push_back(c.codePoints());
    return out;
}

// Pieces whose neighbours decide a boundary: marks after ASCII and after controls, CR LF, ZWJ
// sequences, flag pairs, Hangul jamo, a prepended mark, malformed bytes.
const std::vector<std::string> kPieces = {
    "a",  "Z", " ", "\n", "\r", "\t", "\x7f", "\xcc\x81" /* U+0301 */, "\xe2\x80\x8d" /* ZWJ */,
    "\xf0\x9f\x91\xa9" /* woman */, "\xf0\x9f\x87\xa9" /* regional D */, "\xf0\x9f\x87\xaa" /* regional E */,
    "\xe1\x84\x80" /* jamo L */, "\xe1\x85\xa1" /* jamo V */, "\xe1\x86\xa8" /* jamo T */, "\xea\xb0\x80" /* GA */,
    "\xd8\x80" /* U+0600, prepended */, "\xe6\x97\xa5" /* CJK */, "\xc3\xa9", "\"", "\\",
    "\xef\xb8\x8f" /* VS16 */, "\xe0\xa4\x95\xe0\xa5\x8d" /* KA VIRAMA */, "\xff", "\xc3", "\x80",
    "\xe0\xa4\xb7" /* SSA */, "\xe0\xa4\xbc" /* nukta */, "\xe0\xa5\x8d" /* virama */, "\xe2\x80\x8c" /* ZWNJ */,
    "\xe0\xa6\x95" /* Bengali KA */, "\xe0\xa7\x8d" /* Bengali virama */, "\xe0\xa4\x83" /* spacing mark */,
    "\xea\xb0\x81" /* GAG, LVT */, "\xe2\x83\xa3" /* keycap */, "\xf0\x9f\x8f\xbb" /* skin tone */,
    "\xf3\xa0\x81\xa1" /* tag */, "\xc2\xa9" /* pictographic, not emoji-styled */, "\xef\xbf\xbd" /* U+FFFD */,
    "\xed\xa0\x80" /* an encoded surrogate */, "\xc0\x80" /* overlong */, "\xf0\x9f\x91" /* cut short */,
    "\xf0\x91\x82\xbd" /* Kaithi number sign, prepended */, "\xe0\xb8\xb3" /* Thai SARA AM */, "\x01",
    "\xf4\x90\x80\x80" /* past U+10FFFF */, "\xe0\x80\xaf" /* overlong, three bytes */, "\xf5\x80" /* no lead */,
    "plain words", "\r\n",
};

// Any scalar value, assigned or not, so that no class of the whole code space goes untried.
std::string randomCodePoint(std::mt19937& random) {
    char32_t cp = 0;
    do cp = static_cast<char32_t>(random() % 0x110000);
    while (cp >= 0xD800 && cp < 0xE000);
    return Unicode::encodeUtf8(std::u32string(1, cp));
}

// Scripts, emoji, flags, marks and conjuncts in turn, a line every 50 characters.
std::string mixedScripts(std::size_t characters) {
    const std::string pieces[] = {"\xe6\x97\xa5", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
                                  "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", "e\xcc\x81", "a\xcc\x8a\xcc\x81\xcc\xa3",
                                  "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7", " ", "x", "words"};
    std::string out;
    for (std::size_t k = 0; k < characters; ++k)
        out += k % 50 == 49 ? std::string("\n") : pieces[(k * 7 + k / 3) % std::size(pieces)];
    return out;
}

} // namespace

TEST(SplitCharacters, AgreesWithAWholeTextBreakIterator) {
    const std::vector<std::string> fixed = {
        "",
        "plain ascii\nlines\n",
        "e\xcc\x81" "cole",                // a mark joins the ASCII letter before it
        "\r\n\xcc\x81x",                   // never after CR LF
        "\n\xcc\x81",                      // nor after a control
        "ab\r\rc\r\n\n",
        "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb ok", // a ZWJ sequence, then ASCII
        "\xd8\x80" "1",                    // a prepended mark takes the digit after it
        "x\xff\xc3y",                      // malformed bytes
        "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7\xe0\xa4\xbf", // a conjunct with its vowel sign, one cluster
        "\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8c\xe0\xa4\xb7", // a ZWNJ ends the conjunct
        "1\xef\xb8\x8f\xe2\x83\xa3#",  // a keycap
        "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xa9", // flag letters pair from the left
        mixedScripts(600),
    };
    for (const std::string& s : fixed) EXPECT_EQ(clustersOf(s), referenceClusters(s)) << s;

    std::mt19937 random(12);
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        // Mostly short texts, some long enough for runs of ASCII and whole sequences ahead.
        const int pieces = static_cast<int>(random() % (round % 10 == 0 ? 200 : 24));
        for (int k = 0; k < pieces; ++k) s += random() % 8 == 0 ? randomCodePoint(random) : kPieces[random() % kPieces.size()];
        ASSERT_EQ(clustersOf(s), referenceClusters(s)) << "round " << round;
    }
}

TEST(SplitCharacters, EachThreadSplitsAlike) {
    const std::string text = "e\xcc\x81 \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\n\xe6\x97\xa5\xe6\x9c\xac";
    const std::vector<std::u32string> expected = referenceClusters(text);
    std::vector<std::vector<std::u32string>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&result, &text] {
            for (int k = 0; k < 200; ++k) result = clustersOf(text);
        });
    for (auto& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

// Up to three code points are kept inside the character, four and more outside: both must read
// back, copy and compare alike.
TEST(Character, KeepsClustersOfEveryLength) {
    const std::u32string clusters[] = {U"a", U"e\u0301", U"a\u030a\u0301", U"a\u030a\u0301\u0323",
                                       U"\U0001F469\u200D\U0001F467\u200D\U0001F466", U"\U0010FFFF\u0301\u0301"};
    for (const std::u32string& cps : clusters) {
        const Character c(cps);
        const Character copy = c;
        EXPECT_EQ(c.codePoints(), cps);
        EXPECT_EQ(c.codePointCount(), cps.size());
        EXPECT_EQ(c.isSingle(), cps.size() == 1);
        EXPECT_TRUE(copy.identical(c));
        EXPECT_EQ(copy, c);
        EXPECT_EQ(c.utf8Length(), Unicode::encodeUtf8(cps).size());
        for (const std::u32string& other : clusters) {
            if (other == cps) continue;
            EXPECT_FALSE(Character(other).identical(c));
        }
    }
}

// A cluster on the heap is shared by its copies, which threads make and drop at once; the
// last one standing still reads it whole.
TEST(Character, CopiesOfALongClusterInManyThreads) {
    const std::u32string family = U"\U0001F469\u200D\U0001F469\u200D\U0001F467";
    std::optional<Character> original(std::in_place, family);
    std::vector<std::thread> threads;
    std::vector<Character> kept(4);
    for (std::size_t t = 0; t < kept.size(); ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 2000; ++k) {
                std::vector<Character> copies(8, *original);
                kept[t] = copies[static_cast<std::size_t>(k) % copies.size()];
            }
        });
    for (auto& t : threads) t.join();
    original.reset();
    for (const Character& c : kept) {
        EXPECT_EQ(c.codePoints(), family);
        EXPECT_TRUE(c.identical(kept[0]));
    }
    // Split twice, the same emoji is one block, and equal to one made on its own.
    const std::vector<Character> split = splitCharacters(Unicode::encodeUtf8(family + U" " + family));
    ASSERT_EQ(split.size(), 3u);
    EXPECT_TRUE(split[0].identical(split[2]));
    EXPECT_TRUE(split[0].identical(Character(family)));
}

// A text built from the bytes, chunk by chunk as they are split, holds the characters of one
// split, with each chunk's bytes counted as the splitter read them.
TEST(SplitCharacters, ATextBuiltFromTheBytesHoldsTheSplitCharacters) {
    const std::string texts[] = {
        "",
        "abc",
        "a\r\nb\rc\n\n",
        "e\xcc\x81x\xcc\x81\xcc\x82yz",
        "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa ab",
        "ok\xff\xfe"
        "bad \xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7 end",
        std::string(300, 'x') + "\xcc\x81" + std::string(200, 'y'),
        mixedScripts(2000),
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t.substr(0, 40));
        bool wellFormed = true;
        const std::vector<Character> whole = splitCharacters(t, wellFormed);
        const Text built(t);
        EXPECT_EQ(built.count(), static_cast<Index>(whole.size()));
        std::size_t byte = 0;
        for (std::size_t k = 0; k <= whole.size(); ++k) {
            std::size_t start = 0;
            ASSERT_EQ(built.indexAtByte(byte, start), static_cast<Index>(k)) << "at byte " << byte;
            ASSERT_EQ(start, byte);
            if (k < whole.size()) byte += whole[k].utf8Length();
        }
        EXPECT_TRUE(built.identical(Text(whole)));
        bool builtWellFormed = true;
        EXPECT_EQ(Text::fromUtf8(t, builtWellFormed).count(), static_cast<Index>(whole.size()));
        EXPECT_EQ(builtWellFormed, wellFormed);
    }
}
