/*
 * Checks how a request line becomes something the lab can run. The text goes through parse, which
 * yields a command, a report file name, an optional finish line and a flag for names that must not
 * be used. Tables pair each line with its expected result, and two small builders spell out the
 * longer commands. The word splitter and the three number readers are also called directly, so a
 * wrong default can be told from a wrong reading. Nothing is run here and the tests share no
 * state, so their order does not matter.
 */
#include "Kestrova/LiveLab/Request.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace Kestrova::LiveRequest;

namespace {

// A finish of nullopt means the command has no finish line at all. That differs from an empty
// string, and the comparison of optionals keeps the two apart.
struct ParseRow {
    std::string line;
    Command command;
    std::string report;
    std::optional<std::string> finish;
};

Trace trace(std::string key, std::int64_t count, std::uint64_t seed, std::int64_t steps, std::string mode,
            bool fast, std::uint32_t gap, bool typed, bool external) {
    return {std::move(key), count, seed, steps, std::move(mode), fast, gap, typed, external};
}

// The typed flag comes before fast here, while trace takes fast first. Swapped flags still
// compile, so check the order when adding a row. The fixed 160000 is expected in each visual
// trace, since no word of these lines changes it.
VisualTrace visualTrace(std::string key, std::int64_t count, std::uint64_t seed, std::int64_t steps,
                        bool typed, bool fast, std::uint32_t fastGap) {
    return {std::move(key), count, seed, steps, 160000, typed, fast, fastGap};
}

} // namespace

TEST(LiveLabParse, EachCommandWithItsArgumentsReportAndFinishLine) {
    // Defaults are filled in by position: "textedit x 9" cannot read its count and keeps 200, yet
    // still takes 9 as the seed. Command words are case sensitive, so "Trace" is taken as a
    // differential target of that name and only "trace" starts a trace.
    const ParseRow rows[] = {
        {"", Differential{"textedit", 200, 1}, "live-textedit.log", "live test textedit finished"},
        {"textedit 50", Differential{"textedit", 50, 1}, "live-textedit.log", "live test textedit finished"},
        {"textedit x 9", Differential{"textedit", 200, 9}, "live-textedit.log",
         "live test textedit finished"},
        {"  notes   7  3 ", Differential{"notes", 7, 3}, "live-notes.log", "live test notes finished"},
        {"Trace", Differential{"Trace", 200, 1}, "live-Trace.log", "live test Trace finished"},
        {"trace", trace("textedit", 20, 1, 30, "move", false, 12000, false, false), "live-trace-textedit.log",
         "live trace textedit finished"},
        {"trace notes 5 7 40 mixed fast 9000 typed external",
         trace("notes", 5, 7, 40, "mixed", true, 9000, true, true), "live-trace-notes-external.log",
         "live trace notes finished"},
        // "fast" counts only as word 7; "typed" anywhere, the key included.
        {"trace typed 1 2 3 move nofast", trace("typed", 1, 2, 3, "move", false, 12000, true, false),
         "live-trace-typed.log", "live trace typed finished"},
        {"vtrace safari 10 3 8 fast 15000", visualTrace("safari", 10, 3, 8, false, true, 15000),
         "live-vtrace-safari.log", "live vtrace safari finished"},
        {"vtrace", visualTrace("textedit", 20, 1, 12, false, false, 20000), "live-vtrace-textedit.log",
         "live vtrace textedit finished"},
        // Whatever ends the line is the fast gap when it is a number, the count too.
        {"vtrace chrome 10", visualTrace("chrome", 10, 1, 12, false, false, 10), "live-vtrace-chrome.log",
         "live vtrace chrome finished"},
        {"vtrace notes typed", visualTrace("notes", 20, 1, 12, true, false, 20000), "live-vtrace-notes.log",
         "live vtrace notes finished"},
        {"exp notes", Experiment{"notes", "offsets"}, "live-exp-notes-offsets.log", std::nullopt},
        {"exp", Experiment{"quill", "offsets"}, "live-exp-quill-offsets.log", std::nullopt},
        {"exp safari markers", Experiment{"safari", "markers"}, "live-exp-safari-markers.log", std::nullopt},
        {"leavefield", LeaveField{"textedit"}, "live-leavefield-textedit.log", std::nullopt},
        {"leavefield mail", LeaveField{"mail"}, "live-leavefield-mail.log", std::nullopt},
        {"lprobe textedit 3 j\tk", LiveProbe{{"lprobe", "textedit", "3", "j\tk"}}, "live-lprobe.log",
         std::nullopt},
        {"clicktest anything", ClickTest{}, "live-clicktest.log", std::nullopt},
        {"esccompare", EscCompare{}, "live-esccompare.log", std::nullopt},
        {"finderesc", FinderEsc{}, "live-finderesc.log", std::nullopt},
        {"island", Island{}, "live-island.log", "live island test finished"},
        {"probe x", Probe{}, "live-probe.log", std::nullopt},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.line);
        auto request = parse(row.line);
        EXPECT_EQ(request.command, row.command);
        EXPECT_EQ(request.reportName, row.report);
        EXPECT_EQ(request.finishLine, row.finish);
        // This holds for the lprobe row as well, whose last word contains a tab: its words appear
        // neither in the report name nor in a finish line.
        EXPECT_FALSE(request.unsafeName);
    }
}

TEST(LiveLabParse, NumbersAreASignAndDigitsThatFitTheirWidth) {
    struct Row {
        std::string word;
        std::optional<std::int64_t> int64;
        std::optional<std::uint64_t> uint64;
        std::optional<std::uint32_t> uint32;
    };
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    // The rows sit on both sides of each width's limit: 4294967295 fits 32 bits, 4294967296 does
    // not. A minus sign is refused by the unsigned readers unless the value is zero, so "-0" gives
    // 0 and "-5" gives nothing. A leading zero does not mean octal: "007" is 7.
    const Row rows[] = {
        {"+5", 5, 5, 5},
        {"-0", 0, 0, 0},
        {"-5", -5, std::nullopt, std::nullopt},
        {"9223372036854775807", int64Max, 9223372036854775807ULL, std::nullopt},
        {"9223372036854775808", std::nullopt, 9223372036854775808ULL, std::nullopt}, // 2^63
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), std::nullopt, std::nullopt},
        {"18446744073709551615", std::nullopt, std::numeric_limits<std::uint64_t>::max(), std::nullopt},
        {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt}, // 2^64
        {"4294967295", 4294967295LL, 4294967295ULL, 4294967295U},
        {"4294967296", 4294967296LL, 4294967296ULL, std::nullopt},
        {"12a", std::nullopt, std::nullopt, std::nullopt},
        {"5\t", std::nullopt, std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt, std::nullopt},
        {"007", 7, 7, 7},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(readInt64(row.word), row.int64);
        EXPECT_EQ(readUInt64(row.word), row.uint64);
        EXPECT_EQ(readUInt32(row.word), row.uint32);
    }
    // A word that does not read takes the position's default, as if it were absent.
    EXPECT_EQ(parse("textedit 9223372036854775808 -1").command, (Command{Differential{"textedit", 200, 1}}));
    // The outermost values pass through parse unchanged, negative counts included. Whether a count
    // is usable is decided only when the request runs, where it ends in a "count out of range"
    // report.
    EXPECT_EQ(parse("textedit -9223372036854775808 18446744073709551615").command,
              (Command{Differential{"textedit", std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::uint64_t>::max()}}));
    // The tab stays attached to the 5, which makes that word unreadable and leaves the count at
    // 200. The word still holds its position, so 3 is read as the seed.
    EXPECT_EQ(parse("textedit 5\t 3").command, (Command{Differential{"textedit", 200, 3}}));
    // 4294967296 is 2^32, one more than the gap can hold, so the gap falls back to 12000. The word
    // "fast" before it still counts.
    EXPECT_EQ(parse("trace textedit 1 1 1 move fast 4294967296").command,
              (Command{trace("textedit", 1, 1, 1, "move", true, 12000, false, false)}));
}

TEST(LiveLabParse, WordsAreCutAtSpacesOnly) {
    // Runs of spaces give no empty words, and the lone newline between two spaces is a word of its
    // own.
    EXPECT_EQ(words("  a  b\tc \n d "), (std::vector<std::string>{"a", "b\tc", "\n", "d"}));
    EXPECT_TRUE(words("   ").empty());
    // A tab keeps "textedit\t5" one word: no command, and no plain name either.
    auto request = parse("textedit\t5");
    EXPECT_EQ(request.command, (Command{Differential{"textedit\t5", 200, 1}}));
    EXPECT_TRUE(request.unsafeName);
}

TEST(LiveLabParse, NamesThatWouldLeaveTheFolderOrBreakALogLineAreNotRun) {
    // The name is checked wherever it stands: as target, mode or experiment. The explicit length 9
    // keeps the zero byte inside the string; without it the literal would end there and become
    // "text", a plain name. The strings of 65 letters are one over the limit.
    const std::string unsafe[] = {
        "../../etc/passwd",
        "a/b",
        "..",
        ".hidden",
        "text\nedit",
        std::string("text\0edit", 9),
        "trace ../x",
        "trace textedit 1 1 1 mode\nFAIL",
        "exp notes ../../x",
        "exp ../x offsets",
        "vtrace a/b",
        "leavefield ..",
        "trace textedit 1 1 1 " + std::string(65, 'm'),
        std::string(65, 'k'),
        "tëxtedit",
    };
    for (auto& line : unsafe) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(parse(line).unsafeName);
    }
    // A name of exactly 64 letters is still accepted. The lprobe and clicktest lines pass in spite
    // of "../x" because their report names are fixed and take nothing from the words that follow.
    const std::string safe[] = {std::string(64, 'k'), "a.b_c-1", "lprobe ../x", "clicktest ../x",
                                "trace textedit 1 1 1 x.y"};
    for (auto& line : safe) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(parse(line).unsafeName);
    }
}
