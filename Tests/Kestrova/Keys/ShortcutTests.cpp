/*
 * Checks that shortcut texts parse into a key code and modifier flags, and that the two name
 * tables are exact inverses of each other.
 */
#include "Kestrova/Keys/Shortcut.hpp"

#include <gtest/gtest.h>

#include <set>

using Kestrova::Shortcut;

namespace {

constexpr std::uint64_t shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000;

struct ParseCase {
    const char* text;
    std::optional<Shortcut> expected;
};

} // namespace

TEST(Shortcut, ParsesEveryModifierSpellingAndRejectsWhatNamesNoKey) {
    // Case is ignored, and each name that is no modifier replaces the key found so far. In
    // "cmd+foo+space" foo yields no key and space then sets 49, so an unknown name does harm only
    // when no known key follows it.
    const ParseCase cases[] = {
        {"CMD+Shift+Space", Shortcut{49, command | shift}},
        {"command+space", Shortcut{49, command}},
        {"ctrl+[", Shortcut{33, control}},
        {"control+a", Shortcut{0, control}},
        {"opt+x", Shortcut{7, option}},
        {"option+x", Shortcut{7, option}},
        {"ALT+x", Shortcut{7, option}},
        {"shift+cmd+ctrl+opt+f6", Shortcut{97, shift | command | control | option}},
        {"j+cmd+shift", Shortcut{38, command | shift}},    // modifiers may follow the key
        {"cmd+cmd+j", Shortcut{38, command}},              // and repeat
        {"+cmd++shift+j+", Shortcut{38, command | shift}}, // empty pieces add nothing
        {"cmd+foo+space", Shortcut{49, command}},
        {"cmd+space+foo", std::nullopt}, // an unknown name after the key clears it
        {"a+b", Shortcut{11, 0}},        // the last name wins
        {"\\", Shortcut{42, 0}},
        {"`", Shortcut{50, 0}},
        {"cmd+shift", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"cmd+f7", std::nullopt},
        {"hyper+space", Shortcut{49, 0}}, // "hyper" is no modifier and no key
        {"cmd+spacebar", std::nullopt},
    };
    for (auto& row : cases)
        EXPECT_EQ(Shortcut::parse(row.text), row.expected) << row.text;
}

TEST(Shortcut, NameTablesAreTheSixtyTwoKeysBothWays) {
    auto& names = Shortcut::names();
    auto& keyNames = Shortcut::keyNames();
    EXPECT_EQ(names.size(), 62u);
    EXPECT_EQ(keyNames.size(), 62u);
    std::set<std::uint16_t> codes;
    for (auto& [name, code] : names) {
        codes.insert(code);
        // at throws if the code is missing, so a gap in the reverse table fails the test as well.
        EXPECT_EQ(keyNames.at(code), name);
    }
    // As many distinct codes as names proves that no two names share a key.
    EXPECT_EQ(codes.size(), 62u);
    EXPECT_EQ(names.at("esc"), 53);
    EXPECT_EQ(names.at("f3"), 99);
    // Key codes do not follow the digits: 6 has the lower code and 5 the higher one.
    EXPECT_EQ(names.at("6"), 22);
    EXPECT_EQ(names.at("5"), 23);
    EXPECT_EQ(keyNames.at(51), "delete");
}
