/*
 * Pins down how text splits into characters, how positions map to lines and display columns, and
 * how whole-text assignment and bulk edits behave. Positions count characters, that is grapheme
 * clusters, not bytes or code points. The earlier tests compare small literals with fixed answers.
 * The later ones run the bulk operation beside a simpler road, a fresh build or edits made one at
 * a time, and compare text, line counts and empty-line searches. Random edits come from fixed
 * seeds, so a failure repeats in the same build.
 */
#include "KsVim/TextBuffer.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace KsVim;

// size() counts clusters while str() must give back the input bytes, so splitting may neither
// merge visible characters nor lose code points. For example "e", a combining acute and "x" are
// three code points but two characters.
TEST(Character, GraphemeClustersAreOneCharacter) {
    struct Row {
        const char* text;
        std::size_t count;
    };
    const Row rows[] = {
        {"abc", 3},
        {"e\xCC\x81x", 2},                                         // e + combining acute, x
        {"a\r\nb", 3},                                             // CR LF is one character
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1}, // family ZWJ sequence
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1},                   // a flag: two regional indicators
        {"", 0},
    };
    for (const auto& row : rows) {
        Text t(row.text);
        EXPECT_EQ(t.size(), row.count) << row.text;
        EXPECT_EQ(t.str(), row.text);
    }
}

// Equality sees the precomposed and the decomposed é as one character, while identical() tells
// their code points apart. Their hashes must match because values that compare equal have to land
// in the same bucket of a hash table.
TEST(Character, ComparesByCanonicalEquivalence) {
    Text composed("\xC3\xA9");     // é precomposed
    Text decomposed("e\xCC\x81");  // e + combining acute
    ASSERT_EQ(composed.size(), 1u);
    ASSERT_EQ(decomposed.size(), 1u);
    EXPECT_TRUE(composed.at(0) == decomposed.at(0));
    EXPECT_FALSE(composed.at(0).identical(decomposed.at(0)));
    EXPECT_EQ(composed.at(0).hash(), decomposed.at(0).hash());
    EXPECT_FALSE(Character(U'a') == Character(U'b'));
    // Long clusters survive copies and moves.
    Text family("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    Character copy = family.at(0);
    Character moved = std::move(copy);
    EXPECT_TRUE(moved.identical(family.at(0)));
    // Three people and the two joiners between them make five code points.
    EXPECT_EQ(moved.codePointCount(), 5u);
}

// Upper-casing one character can give several code points, as ß gives "SS", so the result is
// compared with a string and not with a single character.
TEST(Character, FullCaseMapping) {
    EXPECT_EQ(Unicode::toUpper(Character(U'\u00DF')), U"SS");
    EXPECT_EQ(Unicode::toLower(Character(U'\u03A3')), U"\u03C3");
    EXPECT_TRUE(Unicode::isAlphabetic(U'\u00E9'));
    EXPECT_FALSE(Unicode::isAlphabetic(U'7'));
}

TEST(TextBuffer, LineGeometry) {
    // An empty text still has one line, and position 0 is valid although there is no character to
    // read there; a cursor asked for 5 comes back to 0.
    Text empty("");
    EXPECT_EQ(empty.lineCount(), 1);
    EXPECT_EQ(empty.lastPosition(), 0);
    EXPECT_EQ(empty.normalClamp(5), 0);
    EXPECT_TRUE(empty.isEmptyLine(0));
    EXPECT_EQ(empty.firstNonBlank(0), 0);

    // Positions here are a 0, b 1, newline 2, and 3 for the empty line after the newline. Clamping
    // moves 2 back to 1, since the newline of a non-empty line is no resting place, but leaves 3,
    // where the last line is empty.
    Text ab("ab\n");
    EXPECT_EQ(ab.normalClamp(2), 1);
    EXPECT_EQ(ab.normalClamp(3), 3);
    EXPECT_EQ(ab.lastPosition(), 3);
    EXPECT_EQ(ab.lineCount(), 2);
    EXPECT_EQ(ab.lineIndex(3), 1);
    // A line number past the end gives the start of the last line.
    EXPECT_EQ(ab.lineStartOfLine(5), 3);
    EXPECT_EQ(ab.lineStartOfLine(0), 0);
    EXPECT_EQ(ab.lineEnd(0), 2);
    // A newline belongs to the line it ends, so position 2 is still on the first line.
    EXPECT_EQ(ab.lineStart(2), 0);
    // Positions outside the text, on either side, answer false.
    EXPECT_FALSE(ab.isEmptyLine(-1));
    EXPECT_FALSE(ab.isEmptyLine(4));

    // A line of blanks only gives its last blank, here 2, and an empty line gives its own start,
    // here 4. Asking for the class one past the last character gives 0, the class of a blank.
    Text blanks("   \n\nx");
    EXPECT_EQ(blanks.firstNonBlank(1), 2);
    EXPECT_EQ(blanks.firstNonBlank(4), 4);
    EXPECT_EQ(blanks.cls(blanks.count(), WordKind::small), 0);
    // Without a final newline the last position is the last character; compare "ab\n" above, where
    // it is one past the newline.
    EXPECT_EQ(Text("abc").lastPosition(), 2);
}

TEST(TextBuffer, DisplayColumns) {
    // The flag picks which end of a wide character is reported: a tab at column 0 covers columns 0
    // to 7, so false gives 0 and true gives 7.
    Text tab("\tx");
    EXPECT_EQ(tab.cursorVcol(1, true), 8);
    EXPECT_EQ(tab.cursorVcol(0, false), 0);
    EXPECT_EQ(tab.cursorVcol(0, true), 7);
    // A tab runs to the next multiple of eight and is not a fixed width: after "abc" it covers
    // only columns 3 to 7, and x follows at 8.
    Text mid("abc\tx");
    EXPECT_EQ(mid.cursorVcol(3, false), 3);
    EXPECT_EQ(mid.cursorVcol(3, true), 7);
    EXPECT_EQ(mid.cursorVcol(4, true), 8);
    EXPECT_EQ(mid.indexForVcol(0, 5), 3); // inside the tab
    EXPECT_EQ(mid.indexForVcol(0, 50), 5);

    // Columns taken in order: 一 0 and 1, x 2, 😀 3 and 4, y 5, 🚀 6, z 7. A change to the width of
    // one character shifts the expected column of those after it.
    Text wide("\xE4\xB8\x80x\xF0\x9F\x98\x80y\xF0\x9F\x9A\x80z"); // 一 x 😀 y 🚀 z
    EXPECT_EQ(wide.cursorVcol(1, true), 2);
    EXPECT_EQ(wide.cursorVcol(3, true), 5);
    EXPECT_EQ(wide.cursorVcol(5, true), 7); // U+1F680 is one column
    EXPECT_EQ(wide.indexForVcol(0, 1), 0);  // column inside the wide character
    // A column beyond the line's end gives the position of its newline, or the text's count where
    // the last line has none.
    Text lines("ab\ncd");
    EXPECT_EQ(lines.indexForVcol(0, 9), 2); // the newline
    EXPECT_EQ(lines.indexForVcol(3, 9), 5); // the count on the last line
}

TEST(TextBuffer, CharacterClasses) {
    struct Row {
        char32_t cp;
        bool big;
        int cls;
    };
    // Class 0 is blank, 1 word characters, 2 punctuation and 3 emoji, while scripts such as
    // Hiragana and Katakana have numbers of their own, so a small word ends where one script meets
    // another. For big words the hyphen joins class 1.
    const Row rows[] = {
        {U'a', false, 1},      {U'_', false, 1},      {U'7', false, 1},     {U'\u00B5', false, 2},
        {U'\u00BD', false, 2}, {U'\u00E9', false, 1}, {U'-', false, 2},     {U'\u00A0', false, 0},
        {U'-', true, 1},       {U'\u3042', false, 0x3040}, {U'\u30A2', false, 0x30A0},
        {U'\U0001F600', false, 3}, {U'\u2600', false, 2}, {U' ', true, 0}, {U'\u4E00', false, 0x4E00},
        {U'\u2002', false, 0}, {U'\u2075', false, 0x2070},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CharClass::of(Character(row.cp), row.big ? WordKind::big : WordKind::small), row.cls)
            << std::hex << static_cast<unsigned>(row.cp);
    EXPECT_EQ(cellWidth(Character(U'\u4E00')), 2);
    EXPECT_EQ(cellWidth(Character(U'\U0001F600')), 2);
    EXPECT_EQ(cellWidth(Character(U'\U0001F680')), 1);
}

// Results beyond the range of Index stop at its nearest bound, where plain signed arithmetic would
// overflow, which is undefined in C++. The sign of the true product decides the bound, so -max
// times 10 gives the minimum.
TEST(TextBuffer, SaturatingArithmetic) {
    const Index max = std::numeric_limits<Index>::max();
    EXPECT_EQ(satAdd(max, 1), max);
    EXPECT_EQ(satMul(max, 10), max);
    EXPECT_EQ(satMul(-max, 10), std::numeric_limits<Index>::min());
    EXPECT_EQ(satSub(std::numeric_limits<Index>::min(), 1), std::numeric_limits<Index>::min());
    EXPECT_EQ(satAdd(2, 3), 5);
}

TEST(TextBuffer, EmptyLinesFoundThroughTheChunks) {
    struct Row {
        const char* text;
        Index from, to;
        std::optional<Index> after, before;
    };
    // The range includes from and excludes to: in "a\n\n\nb" the empty lines are at 2 and 3, so 3
    // to 5 finds 3, and 0 to 3 finds only 2. An empty line at position 0 is found by the backward
    // search but not by the forward one, as "\nab" shows.
    const Row rows[] = {
        {"a\n\nb", 0, 4, 2, 2},      {"\nab", 0, 3, std::nullopt, 0}, {"ab\n", 0, 3, std::nullopt, std::nullopt},
        {"a\n\n\nb", 3, 5, 3, 3},    {"a\n\n\nb", 0, 3, 2, 2},        {"", 0, 0, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        const Text t(row.text);
        EXPECT_EQ(t.emptyLineAfter(row.from, row.to), row.after) << row.text;
        EXPECT_EQ(t.emptyLineBefore(row.from, row.to), row.before) << row.text;
    }
    // Across many chunks: the only empty line sits deep inside a long text.
    std::string big(50'000, 'x');
    // Newlines a hundred apart leave no empty line; the extra one at 30,001, right after that at
    // 30,000, makes the only one.
    for (std::size_t i = 100; i < big.size(); i += 100) big[i] = '\n';
    big[30'001] = '\n';
    big[30'000] = '\n';
    const Text t(big);
    EXPECT_EQ(t.emptyLineAfter(1, t.count()), 30'001);
    EXPECT_EQ(t.emptyLineBefore(0, t.count()), 30'001);
    // The end is exclusive, so a range stopping at 30,001 just misses it.
    EXPECT_EQ(t.emptyLineBefore(0, 30'001), std::nullopt);
}

TEST(TextBuffer, ANewTextOverTheOldOnesChunksReadsAsOneBuiltAfresh) {
    const std::string lines = [] {
        std::string s;
        for (int i = 0; i < 400; ++i)
            s += std::string(static_cast<std::size_t>(i % 13), 'a') + "\n";
        return s;
    }();
    // Empty lines where eight bytes are read at once: inside a word, across two, at a chunk's end.
    const std::string words =
        "abcdefg\n\nxyz" + std::string(120, 'q') + "\n" + std::string(115, 'r') + "\n\n";
    const std::string texts[] = {
        "",
        "a",
        lines,
        words,
        "one\r\ntwo\r\n" + lines,
        "e\xcc\x81t\xc3\xa9\n\n\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7" + lines,
        std::string(300, '\n'),
        lines + "\xff",
        lines + "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", // a long cluster last
    };
    // Each text is put over each of the others and over itself, so growing, shrinking, emptying
    // and filling are all covered.
    for (const std::string& before : texts) {
        for (const std::string& after : texts) {
            Text shared(before);
            const Text held = shared; // an undo step's copy: these chunks are not the text's own
            Text own(before);
            bool freshWellFormed = true;
            const Text fresh = Text::fromUtf8(after, freshWellFormed);
            EXPECT_EQ(shared.assignUtf8(after), freshWellFormed);
            EXPECT_EQ(own.assignUtf8(after), freshWellFormed);
            for (const Text* built : {&shared, &own}) {
                SCOPED_TRACE(::testing::Message() << before.size() << " -> " << after.size());
                EXPECT_TRUE(built->identical(fresh));
                EXPECT_EQ(built->lineCount(), fresh.lineCount());
                EXPECT_EQ(built->emptyLineAfter(0, built->count()), fresh.emptyLineAfter(0, fresh.count()));
                EXPECT_EQ(built->emptyLineBefore(0, built->count()), fresh.emptyLineBefore(0, fresh.count()));
                for (Index i = 0; i < fresh.count(); i += 37)
                    EXPECT_EQ(built->lineStart(i), fresh.lineStart(i));
                // Malformed input, such as the text ending in the byte FF, is compared only with
                // the fresh build, since its bytes are not expected to come back unchanged.
                if (freshWellFormed) {
                    EXPECT_EQ(built->str(), after);
                }
            }
            // Assigning to shared must not write through to the copy. The copy is compared with a
            // rebuilt text and not with the raw bytes, because before may itself be malformed.
            EXPECT_EQ(held.str(), Text(before).str());
        }
    }
}

TEST(TextBuffer, ManyEditsInOnePassGiveWhatTheEditsOneByOneGive) {
    std::mt19937 rng(31);
    for (const std::size_t length : {40u, 700u, 9000u}) {
        std::string base;
        // One byte per character here, so length serves both as the byte size and as the character
        // count that bounds the edits.
        for (std::size_t i = 0; i < length; ++i)
            base += i % 23 == 0 ? '\n' : static_cast<char>('a' + i % 26);
        for (int round = 0; round < 6; ++round) {
            // Edits in order and apart: some delete, some insert, some hold newlines or clusters.
            std::vector<Text::Replacement> edits;
            // The step is at least 2 and starts from the end of the last edit, so two edits
            // neither overlap nor touch. When to equals at, the edit is a pure insertion.
            for (Index at = static_cast<Index>(rng() % 5); at < static_cast<Index>(length);
                 at += 2 + static_cast<Index>(rng() % 40)) {
                const Index to =
                    std::min<Index>(at + static_cast<Index>(rng() % 4), static_cast<Index>(length));
                std::vector<Character> chars = splitCharacters(
                    std::string(rng() % 3, round % 2 ? '\n' : 'X') + (rng() % 5 == 0 ? "e\xcc\x81" : ""));
                edits.push_back(Text::Replacement{at, to, std::move(chars)});
                at = to;
            }
            Text many(base);
            Text one(base);
            // Edit positions refer to the text before any edit. Working from the last to the first
            // keeps the earlier positions valid; going forward, each change of length would shift
            // the rest.
            for (auto it = edits.rbegin(); it != edits.rend(); ++it)
                one.replaceRange(it->from, it->to, it->chars);
            many.replaceMany(edits);
            SCOPED_TRACE(::testing::Message()
                         << length << " round " << round << ", " << edits.size() << " edits");
            // Rebuilt from bytes, so the counts are checked against a text that has never been
            // edited, not against another edited one.
            const Text fresh(one.str());
            ASSERT_TRUE(many.identical(one));
            EXPECT_EQ(many.lineCount(), fresh.lineCount());
            EXPECT_EQ(many.emptyLineAfter(0, many.count()), fresh.emptyLineAfter(0, fresh.count()));
            EXPECT_EQ(many.str(), fresh.str());
            for (Index i = 0; i < fresh.count(); i += 29)
                EXPECT_EQ(many.lineEnd(i), fresh.lineEnd(i));
        }
    }
}

// Edits that keep most chunks where they are, shrink some below the least size, grow others past
// the most, run on over whole chunks, touch one another, and make or break empty lines: the text's
// counts below every node come out as a fresh build of the result has them, and the text the
// edits started from is left as it was.
TEST(TextBuffer, ManyEditsKeepEveryCountAFreshTextHas) {
    std::mt19937 rng(7);
    const std::string bases[] = {
        [] {
            std::string s;
            for (int i = 0; i < 3000; ++i)
                s += i % 17 == 0   ? "\n"
                     : i % 41 == 0 ? "\n\n"
                                   : std::string(1, static_cast<char>('a' + i % 26));
            return s;
        }(),
        std::string(2500, 'q'),
        [] {
            std::string s;
            for (int i = 0; i < 900; ++i)
                s += i % 9 == 0 ? "\n" : i % 5 == 0 ? "e\xcc\x81" : "\xe6\x97\xa5";
            return s;
        }(),
    };
    // No piece begins with a combining mark or holds a CR, so neighbours do not join into one
    // character when the result is read again from its bytes.
    const char* const pieces[] = {"", "\n", "X", "\n\n", "Y\n", "e\xcc\x81", "\xe6\x97\xa5\n"};
    for (const std::string& base : bases) {
        const Text start(base);
        const auto n = start.count();
        for (int round = 0; round < 40; ++round) {
            std::vector<Text::Replacement> edits;
            // The gap sets how dense the edits are: below 4 characters apart, below 30, or below
            // 200. It may be 0, so edits can touch or insert at the same position; applying them
            // backwards then still leaves their texts in list order.
            const unsigned gap = round % 3 == 0 ? 4 : round % 3 == 1 ? 30 : 200;
            for (Index at = static_cast<Index>(rng() % 3); at < n; at += static_cast<Index>(rng() % gap)) {
                // About one edit in seven may remove up to 299 characters, the others at most 3.
                const Index reach = rng() % 7 == 0 ? 300 : 4;
                const Index to =
                    std::min<Index>(at + static_cast<Index>(rng() % static_cast<unsigned>(reach)), n);
                std::string put = pieces[rng() % std::size(pieces)];
                if (rng() % 13 == 0) put += std::string(150, 'Z');
                // As many characters as go, as a case change or a swap of letters puts.
                if (round % 4 == 3) {
                    put.clear();
                    for (Index k = at; k < to; ++k)
                        put += rng() % 5 == 0 ? '\n' : 'S';
                }
                edits.push_back(Text::Replacement{at, to, splitCharacters(put)});
                at = to;
            }
            Text many = start;
            Text one = start;
            for (auto it = edits.rbegin(); it != edits.rend(); ++it)
                one.replaceRange(it->from, it->to, it->chars);
            many.replaceMany(edits);
            SCOPED_TRACE(::testing::Message()
                         << base.size() << " bytes, round " << round << ", " << edits.size() << " edits");
            const Text fresh(one.str());
            ASSERT_TRUE(many.identical(fresh));
            // Both copies began as start, so this shows that neither way of editing changed the
            // text they were copied from.
            EXPECT_EQ(start.str(), base);
            EXPECT_EQ(many.lineCount(), fresh.lineCount());
            // Windows of 400 characters begin every 97, so they overlap and start at varied places
            // inside lines.
            for (Index from = 0; from < fresh.count(); from += 97) {
                const Index to = std::min(fresh.count(), from + 400);
                EXPECT_EQ(many.emptyLineAfter(from, to), fresh.emptyLineAfter(from, to)) << from;
                EXPECT_EQ(many.emptyLineBefore(from, to), fresh.emptyLineBefore(from, to)) << from;
                EXPECT_EQ(many.lineStart(from), fresh.lineStart(from)) << from;
                EXPECT_EQ(many.lineIndex(from), fresh.lineIndex(from)) << from;
            }
            const std::string utf8 = fresh.str();
            // The offsets run up to the size itself, and steps of 53 can land inside a character
            // of several bytes. Both the index and the value written through the second argument
            // must then agree.
            for (std::size_t byte = 0; byte <= utf8.size(); byte += 53) {
                std::size_t a = 0;
                std::size_t b = 0;
                EXPECT_EQ(many.indexAtByte(byte, a), fresh.indexAtByte(byte, b)) << byte;
                EXPECT_EQ(a, b) << byte;
            }
        }
    }
}
