/*
 * Checks pattern search in its separate steps: translating Vim syntax to ICU syntax, compiling and
 * searching, and mapping UTF-16 offsets back to characters. Patterns enter in Vim spelling as
 * UTF-8, while the searched text is UTF-16, so u16 converts each subject and the expected
 * positions count UTF-16 units. The helper starts reduces a search result to the offsets that the
 * tests compare.
 */
#include "KsVim/VimRegex.hpp"

#include <gtest/gtest.h>

#include <unicode/unistr.h>

namespace KsVim {
namespace {

struct TranslateCase {
    const char* vim;
    const char* icu;
    bool ignoreCase;
};

// Without \v, a bare ( + ? or | is literal and gets a backslash for ICU, while the backslashed
// form is the operator and loses it; a leading \v turns this round. The last of \c and \C decides
// the case flag, and both vanish from the pattern. Reversed bounds are swapped, {3,1} to {1,3},
// because ICU rejects a maximum below the minimum.
TEST(VimRegexTranslate, MagicAndVeryMagicTable) {
    const TranslateCase cases[] = {
        {"foo(bar)", "foo\\(bar\\)", false},
        {"\\(ab\\)\\+", "(ab)+", false},
        {"\\v(ab)+", "(ab)+", false},
        {"\\v\\(x\\)", "\\(x\\)", false},
        {"\\<the\\>", "\\bthe\\b", false},
        {"\\v<the>", "<the>", false},
        {"a\\|b", "a|b", false},
        {"a|b+c?", "a\\|b\\+c\\?", false},
        {"\\cFOO", "FOO", true},
        {"F\\cO\\CO", "FOO", false},
        {"\\Cx\\c", "x", true},
        {"x\\=", "x?", false},
        {"x\\?", "x?", false},
        {"\\v x\\=", " x\\=", false},
        {"a\\/b", "a/b", false},
        {"a\\nb\\t", "a\\nb\\t", false},
        {".*[a-z]^$", ".*[a-z]^$", false},
        {"\\s\\S\\d\\w\\.\\*\\[\\\\", "\\s\\S\\d\\w\\.\\*\\[\\\\", false},
        {"x\\vy", "x\\vy", false},
        {"=<>~", "=<>~", false},
        {"ends\\", "ends\\", false},
        // Intervals: the closing brace closes the interval.
        {"a\\{2}", "a{2}", false},
        {"a\\{2\\}", "a{2}", false},
        {"a\\{2,3}", "a{2,3}", false},
        {"a\\{2,}", "a{2,}", false},
        {"a\\{,3}", "a{0,3}", false},
        {"a\\{}", "a*", false},
        {"a\\{-}", "a*?", false},
        {"a\\{-1,}", "a{1,}?", false},
        {"a\\{3,1}", "a{1,3}", false},
        {"a\\{x}", "a{x\\}", false},
        {"\\va{2}", "a{2}", false},
        {"\\va{,2}", "a{0,2}", false},
        {"\\va{x}", "a{x}", false},
    };
    for (const auto& c : cases) {
        VimRegex::Translation t = VimRegex::translate(c.vim);
        EXPECT_EQ(t.pattern, c.icu) << c.vim;
        EXPECT_EQ(t.ignoreCase, c.ignoreCase) << c.vim;
    }
}

std::u16string u16(const char* s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    // The buffer of a UnicodeString need not end in a null, so the length is passed along.
    return std::u16string(u.getBuffer(), static_cast<std::size_t>(u.length()));
}

std::vector<std::int32_t> starts(const CompiledPattern::Result& r) {
    std::vector<std::int32_t> out;
    for (const auto& m : r.matches) out.push_back(m.whole.start);
    return out;
}

// Both anchors work at every line, not just at the ends of the text: in "ab\nab\nb" an a matches
// at 0 and 3, and a b at 1, 4 and 6.
TEST(CompiledPattern, FindsAllWithLineAnchorsAndGroups) {
    auto p = CompiledPattern::compileVim("^\\(a\\)\\|\\(b\\)$");
    ASSERT_TRUE(p);
    auto r = p->findAll(u16("ab\nab\nb"));
    EXPECT_FALSE(r.timedOut);
    ASSERT_EQ(starts(r), (std::vector<std::int32_t>{0, 1, 3, 4, 6}));
    // A group that took no part in the match still keeps its slot, so group numbers stay fixed
    // whichever branch matched.
    ASSERT_EQ(r.matches[0].groups.size(), 2u);
    EXPECT_EQ(r.matches[0].groups[0], (CompiledPattern::Span{0, 1}));
    EXPECT_FALSE(r.matches[0].groups[1]);
    EXPECT_EQ(r.matches[1].groups[1], (CompiledPattern::Span{1, 2}));

    // The second argument ends the search at the first match; this text has four.
    auto first = p->findAll(u16("ab\nab"), true);
    EXPECT_EQ(first.matches.size(), 1u);
}

// A match of no length is reported as well, and the search still moves on after it. The empty line
// at 2 has its own match.
TEST(CompiledPattern, EmptyMatchesCount) {
    auto p = CompiledPattern::compileVim("^");
    ASSERT_TRUE(p);
    EXPECT_EQ(starts(p->findAll(u16("a\n\nb"))), (std::vector<std::int32_t>{0, 2, 3}));
}

TEST(CompiledPattern, CaseInsensitivity) {
    auto sensitive = CompiledPattern::compileVim("foo");
    auto marker = CompiledPattern::compileVim("\\cfoo");
    // The flag ignores case without any marker in the pattern.
    auto forced = CompiledPattern::compileVim("foo", true);
    ASSERT_TRUE(sensitive && marker && forced);
    EXPECT_EQ(starts(sensitive->findAll(u16("FOO foo"))), (std::vector<std::int32_t>{4}));
    EXPECT_EQ(starts(marker->findAll(u16("FOO foo"))), (std::vector<std::int32_t>{0, 4}));
    EXPECT_EQ(starts(forced->findAll(u16("FOO foo"))), (std::vector<std::int32_t>{0, 4}));
}

TEST(CompiledPattern, IntervalsMatchRepeats) {
    auto p = CompiledPattern::compileVim("a\\{2}");
    ASSERT_TRUE(p);
    // Matches do not overlap: in aaa the pair at 5 is taken and the a at 7 is left over. The
    // literal {2} at the end shows that the braces are read as an interval.
    EXPECT_EQ(starts(p->findAll(u16("a aa aaa {2}"))), (std::vector<std::int32_t>{2, 5}));
}

// A pattern that ICU cannot compile still yields a usable one, which looks for the Vim spelling as
// typed, backslashes included. So "\\(x" skips the (x at 2 and matches at 5, where the backslash
// stands.
TEST(CompiledPattern, MalformedPatternIsSearchedLiterally) {
    struct Row {
        const char* vim;
        const char* text;
        std::vector<std::int32_t> expected;
    };
    const Row rows[] = {
        {"ab\\", "ab ab\\", {3}},
        {"\\(x", "x (x \\(x", {5}},
        {"[", "a[b", {1}},
        {"a\\{x}", "aa{x} a\\{x}", {6}},
        {"*", "a*", {1}},
    };
    for (const auto& row : rows) {
        auto p = CompiledPattern::compileVim(row.vim);
        ASSERT_TRUE(p) << row.vim;
        EXPECT_EQ(starts(p->findAll(u16(row.text))), row.expected) << row.vim;
    }
}

// Only a pattern whose matches never hold a newline nor look past one may be searched a few
// lines at a time; everything that can reach a newline must say so.
TEST(CompiledPattern, ConfinedToLinesOnlyWhenNoMatchCanHoldANewline) {
    struct Row {
        const char* vim;
        bool confined;
    };
    // Negated sets and classes such as \s or \W can match a newline, and so can a dot under (?s).
    // \A and \z hold no newline but depend on the ends of the whole text, which would shift if
    // only some lines were searched. A lone [ is confined because it falls back to a literal.
    const Row rows[] = {
        {"fox", true}, {"\\<the\\>", true}, {"^a.*b$", true}, {"[a-z]\\+", true}, {"\\(ab\\)\\1", true},
        {"\\d\\w\\t", true}, {"\\vx{2,3}", true}, {"[", true}, {"e\xCC\x81", true}, {"[\xC3\xA9-\xC3\xBF]", true},
        {"a\\nb", false}, {"\\s", false}, {"[^a]", false}, {"\\W", false}, {"\\S\\D", false},
        {"\\v(?s).", false}, {"\\A", false}, {"\\vx\\z", false}, {"[\t-z]", false}, {"[\\t-z]", false},
        {"[[:space:]]", false}, {"\\x0a", false}, {"\\v\\p{Cc}", false}, {"\\v[a\\s]", false},
        {"a\nb", false},
    };
    for (const auto& row : rows) {
        auto p = CompiledPattern::compileVim(row.vim);
        ASSERT_TRUE(p) << row.vim;
        EXPECT_EQ(p->confinedToLines(), row.confined) << row.vim;
    }
}

TEST(CompiledPattern, CatastrophicPatternTimesOut) {
    auto p = CompiledPattern::compileVim("\\(a*\\)*b");
    ASSERT_TRUE(p);
    // Nested stars can split 40 letters in exponentially many ways, and without a b each of them
    // fails, so only the time limit ends this search.
    auto r = p->findAll(std::u16string(40, u'a') + u"c");
    // The flag tells a search that gave up from one that found nothing.
    EXPECT_TRUE(r.timedOut);
    EXPECT_TRUE(r.matches.empty());
}

TEST(Utf16Text, OffsetsAndCharacterStarts) {
    // e + combining acute, an emoji outside the BMP, a plain letter.
    const std::vector<Character> chars = splitCharacters("e\u0301\U0001F600x");
    ASSERT_EQ(chars.size(), 3u);
    Utf16Text t = Utf16Text::of(chars);
    EXPECT_TRUE(t.valid);
    // One offset for each character and a last one for the end. The accented e and the emoji take
    // two units each, the x takes one.
    EXPECT_EQ(t.offsets, (std::vector<std::int32_t>{0, 2, 4, 5}));
    EXPECT_EQ(t.characterAt(0), 0);
    EXPECT_FALSE(t.characterAt(1)); // the combining mark
    EXPECT_EQ(t.characterAt(2), 1);
    EXPECT_FALSE(t.characterAt(3)); // inside the surrogate pair
    // The end offset maps to the character count, so the exclusive end of a match can be converted
    // too; anything beyond it has no character.
    EXPECT_EQ(t.characterAt(5), 3);
    EXPECT_FALSE(t.characterAt(6));

    Utf16Text part = Utf16Text::of(chars, 1, 3);
    // Offsets of a part count from its own start: the emoji is at 0 here, not at 2.
    EXPECT_EQ(part.offsets, (std::vector<std::int32_t>{0, 2, 3}));
}

} // namespace
} // namespace KsVim
