// Data from outside: the JSON bounds, the counters, times and text checks, files that are links,
// and writes that fail.

#include "Platform/Files.hpp"
#include "Platform/Outside.hpp"
#include "Platform/Report.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/WriteFailures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <unistd.h>

using namespace Platform;
using Outside::JsonDamage;

namespace {

// nested(2) gives "[[]]".
std::string nested(size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// objects(2) gives {"a":{"a":1}}. The innermost 1 is a plain value and adds no level.
std::string objects(size_t levels) {
    std::string text;
    for (size_t level = 0; level < levels; ++level)
        text += R"({"a":)";
    return text + "1" + std::string(levels, '}');
}

// Kept at file level because the reporter is a plain function, which cannot capture a local
// vector. The test that uses it clears it first.
std::vector<std::string> reported;
void remember(std::string_view line) {
    reported.emplace_back(line);
}

} // namespace

TEST(Outside, JsonIsReadOnlyWithinItsSizeAndNestingBounds) {
    struct Row {
        std::string what;
        std::string text;
        size_t largest;
        JsonDamage damage;
    };
    // 64 levels is the deepest text accepted, for arrays and objects alike. The hundred thousand
    // levels take 200000 bytes, within their limit of 1000000, so it is depth that refuses them.
    // In the closers-first row a plain counter would fall to -100 and climb back only to -35, so
    // closers must not take the depth below zero. That text is not valid JSON either, yet the
    // answer is TooDeep: depth is judged before syntax.
    const Row rows[] = {
        {"a record", R"({"a":[1,{"b":"c"}]})", 100, JsonDamage::None},
        {"64 levels", nested(64), 1000, JsonDamage::None},
        {"65 levels", nested(65), 1000, JsonDamage::TooDeep},
        {"64 levels of objects", objects(64), 1000, JsonDamage::None},
        {"65 levels of objects", objects(65), 1000, JsonDamage::TooDeep},
        {"a hundred thousand levels", nested(100000), 1000000, JsonDamage::TooDeep},
        {"brackets inside strings do not nest", "[\"" + std::string(1000, '[') + "\"]", 2000,
         JsonDamage::None},
        {"an escaped quote does not end the string", R"(["\"[[[[", 1])", 100, JsonDamage::None},
        {"closers first do not buy depth", std::string(100, ']') + nested(65), 1000, JsonDamage::TooDeep},
        {"one byte over the size", R"([1,2])", 4, JsonDamage::TooLarge},
        {"not JSON", "{\"a\":", 100, JsonDamage::NotJson},
        {"not UTF-8 inside a string", "[\"\xff\"]", 100, JsonDamage::NotJson},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        nlohmann::json value;
        // One overload names the damage, the other gives just a value or nothing; both must agree
        // on each text.
        EXPECT_EQ(Outside::parseJson(row.text, row.largest, value), row.damage);
        EXPECT_EQ(Outside::parseJson(row.text, row.largest).has_value(), row.damage == JsonDamage::None);
    }
}

TEST(Outside, CountsSaturateTimesMustBePlausibleAndTextBecomesUtf8) {
    constexpr auto most = std::numeric_limits<long long>::max();
    // Plain signed addition would overflow here, which is undefined behaviour in C++. The second
    // case reaches the maximum exactly, with nothing to clamp.
    EXPECT_EQ(Outside::saturatingAdd(most, 1), most);
    EXPECT_EQ(Outside::saturatingAdd(most - 1, 1), most);
    EXPECT_EQ(Outside::saturatingAdd(std::numeric_limits<long long>::min(), -1),
              std::numeric_limits<long long>::min());
    EXPECT_EQ(Outside::saturatingAdd(41, 1), 42);

    const double now = 1767000000; // late 2025
    struct Time {
        double value;
        bool plausible;
    };
    // Both ends are inclusive: one second below the lower bound fails, and so does one second more
    // than a day (86400 s) ahead of now. NaN compares false with everything, so it has to fall on
    // the refusing side.
    for (auto [value, plausible] : {Time{now, true}, Time{978307200, true}, Time{978307199, false},
                                    Time{now + 86400, true}, Time{now + 86401, false}, Time{1e300, false},
                                    Time{-1e300, false}, Time{INFINITY, false}, Time{NAN, false}})
        EXPECT_EQ(Outside::isPlausibleTime(value, now), plausible) << value;

    struct Text {
        std::string in;
        std::string out;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    // In the malformed rows each rejected byte gets its own replacement: the three-byte surrogate
    // becomes three, the four bytes past the last code point become four. The last row passes its
    // length, so the zero byte inside it is part of the text and is kept.
    const Text texts[] = {
        {"1.4 (build 7)", "1.4 (build 7)"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"1.4\xFF", "1.4" + replacement},
        {"\xC3", replacement},                                                       // cut short
        {"\xC0\xAF", replacement + replacement},                                     // overlong "/"
        {"\xED\xA0\x80", replacement + replacement + replacement},                   // a surrogate
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement}, // past U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (auto& text : texts) {
        EXPECT_EQ(Outside::validUtf8(text.in), text.out);
        // Text is valid exactly when the conversion leaves it unchanged, and converted text is
        // always valid in these rows.
        EXPECT_EQ(Outside::isValidUtf8(text.in), text.in == text.out);
        EXPECT_TRUE(Outside::isValidUtf8(Outside::validUtf8(text.in)));
    }
}

TEST(OutsideFiles, ALinkIsNeverAppendedThroughAndAnAtomicWriteReplacesIt) {
    auto folder = Files::join(Files::home(), "outside-links");
    ASSERT_TRUE(Files::createDirectories(folder));
    auto target = Files::join(folder, "elsewhere.txt");
    auto link = Files::join(folder, "kestrova.log");
    ASSERT_TRUE(Files::writeAtomically(target, "theirs\n"));
    // symlink fails if the path exists, so a link left by an earlier run has to go first.
    Files::remove(link);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    // Refusing has to leave both sides as they were: the link is still a link and the target keeps
    // its text.
    EXPECT_FALSE(Files::append(link, "ours\n"));
    EXPECT_TRUE(Files::isLink(link));
    EXPECT_EQ(Files::read(target), "theirs\n");

    Files::remove(target); // a link to nothing is not made into a file either
    EXPECT_FALSE(Files::append(link, "ours\n"));
    EXPECT_FALSE(Files::exists(target));

    // The target is made again so that the last read can tell replacing the link from writing
    // through it.
    ASSERT_TRUE(Files::writeAtomically(target, "theirs\n"));
    EXPECT_TRUE(Files::writeAtomically(link, "ours\n"));
    EXPECT_FALSE(Files::isLink(link));
    EXPECT_EQ(Files::read(link), "ours\n");
    EXPECT_EQ(Files::read(target), "theirs\n");
    std::filesystem::remove_all(folder);
}

TEST(OutsideFiles, AFailedWriteIsSaidOnceAMinuteForEachFileAndCause) {
    Sim::Simulation sim;
    reported.clear();
    setReporter(remember);
    auto folder = Files::join(Files::home(), "outside-unwritable");
    ASSERT_TRUE(Files::createDirectories(folder));
    auto file = Files::join(folder, "mode.json");
    ASSERT_TRUE(Files::writeAtomically(file, "old"));
    // Set after "old" is on disk, so the failed write has earlier contents to preserve.
    sim.desktop.setFileFailures(Platform::Sim::FileFailures::unwritable({folder}));

    auto failure = Files::writeAtomicallySaying(file, "new");
    EXPECT_FALSE(failure.written);
    EXPECT_EQ(failure.cause, "Permission denied");
    EXPECT_EQ(Files::read(file), "old");
    // Five calls give four lines. The first is at 0 s, and its repeat at 30 s is dropped. Another
    // cause or another file has its own minute, so those two pass at 30 s. At 61 s the first pair
    // passes again, although only 31 s have gone by since the dropped call: the minute runs from
    // the last line said, not from the last attempt.
    reportWriteFailure(file, failure.cause);
    sim.runFor(seconds(30));
    reportWriteFailure(file, failure.cause);             // too soon
    reportWriteFailure(file, "No space left on device"); // another cause
    reportWriteFailure(folder + "/other.json", failure.cause);
    sim.runFor(seconds(31));
    reportWriteFailure(file, failure.cause);
    EXPECT_THAT(reported, testing::ElementsAre("could not write " + file + ": Permission denied",
                                               "could not write " + file + ": No space left on device",
                                               "could not write " + folder + "/other.json: Permission denied",
                                               "could not write " + file + ": Permission denied"));
    // Reporter and file failures are put back before the folder is removed, so that the cleanup is
    // not refused and later reports do not land in this vector.
    setReporter(nullptr);
    sim.desktop.setFileFailures({});
    std::filesystem::remove_all(folder);
}
