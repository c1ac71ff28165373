#include "KsVim/TextSync.hpp"
#include "KsVim/VimEngine.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace KsVim;

namespace {

// Pieces whose seams move cluster boundaries: marks and joiners that attach to what is before
// them, flag letters that pair, CR before LF, a prepended mark.
const std::vector<std::string> kPieces = {
    "a", "b", " ", "\n", "\r", "\xcc\x81", "\xe2\x80\x8d", "\xf0\x9f\x91\xa9", "\xf0\x9f\x87\xa9",
    "\xf0\x9f\x87\xaa", "\xe6\x97\xa5", "\xd8\x80", "\xe1\x84\x80", "\xe1\x85\xa1",
};

std::string randomPieces(std::mt19937& random, int most) {
    std::string s;
    const int count = static_cast<int>(random() % static_cast<unsigned>(most + 1));
    for (int k = 0; k < count; ++k) s += kPieces[random() % kPieces.size()];
    return s;
}

void expectSameCharacters(const Text& synced, const std::string& utf8) {
    const Text fresh(utf8);
    ASSERT_EQ(synced.count(), fresh.count()) << utf8;
    for (Index i = 0; i < fresh.count(); ++i) ASSERT_TRUE(synced.at(i).identical(fresh.at(i))) << utf8 << " at " << i;
}

} // namespace

// Every sync must give exactly the characters a whole new split gives, whatever the edit did to
// the boundaries beside it.
TEST(TextSync, GivesTheCharactersOfAFreshSplit) {
    const std::vector<std::pair<std::string, std::string>> fixed = {
        {"cafe", "cafe\xcc\x81"},                                    // a mark joins the e
        {"cafe\xcc\x81", "cafe"},                                    // and leaves it again
        {"e\xcc\x81x", "ex"},
        {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xa9", "\xf0\x9f\x87\xaa\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xa9"}, // flags re-pair
        {"a\rb", "a\r\nb"},
        {"\xf0\x9f\x91\xa9 \xf0\x9f\x91\xa9", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9"},
        {"same", "same"},
        {"", "new"},
        {"old", ""},
    };
    for (const auto& [before, after] : fixed) {
        Text t(before);
        syncText(t, after);
        expectSameCharacters(t, after);
        Text b(before);
        syncText(b, after, before);
        expectSameCharacters(b, after);
    }

    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const std::string before = randomPieces(random, 12);
        // The host's edit: some pieces in, some bytes of whole pieces out, at one place.
        std::string after = before;
        const std::size_t at = before.empty() ? 0 : random() % (before.size() + 1);
        std::size_t cut = 0;
        while (at + cut < after.size() && random() % 3 == 0) ++cut;
        after.replace(at, cut, randomPieces(random, 3));
        SCOPED_TRACE(round);
        Text t(before);
        const bool exact = syncText(t, after);
        expectSameCharacters(t, after);
        EXPECT_EQ(exact, t.str() == after);
        // Compared byte against byte with the text it came from, when that was well-formed.
        if (Text(before).str() != before) continue;
        Text b(before);
        EXPECT_EQ(syncText(b, after, before), exact);
        expectSameCharacters(b, after);
    }
}

TEST(TextSync, EngineSyncsTrackTheHostAndItsOwnEdits) {
    VimEngine e("one two", 0);
    e.syncFromHost("one two", 4);
    e.syncFromHost("one\xcc\x81 two", 4); // the host typed a mark onto the e
    EXPECT_EQ(e.characterCount(), 7);
    e.feed("x");                          // the engine's own edit, then the host's text is older
    EXPECT_EQ(e.textString(), "one\xcc\x81 wo");
    e.syncFromHost("one\xcc\x81 two", 4);
    EXPECT_EQ(e.textString(), "one\xcc\x81 two");
    e.load("one\xcc\x81 two three", 0);
    e.syncFromHost("one\xcc\x81 two", 4);
    EXPECT_EQ(e.textString(), "one\xcc\x81 two");
}
