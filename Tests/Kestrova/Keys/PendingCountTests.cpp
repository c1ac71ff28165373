/*
 * Checks the reader that collects a count and a pending prefix before a command, including its
 * text form and its upper limit.
 */
#include "Kestrova/Keys/PendingCount.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace Kestrova;

TEST(PendingCount, DigitsGrowTheCountALeadingZeroIsNoneAndItHoldsAtTheLargest) {
    PendingCount reader;
    EXPECT_FALSE(reader.takeDigit(U'0')); // a motion, not a count
    EXPECT_TRUE(reader.takeDigit(U'1'));
    EXPECT_TRUE(reader.takeDigit(U'0'));
    EXPECT_FALSE(reader.takeDigit(U'x'));
    EXPECT_EQ(reader.count, 10);
    reader.pending = PendingPrefix::dg;
    EXPECT_EQ(reader.description(), "10dg");
    reader.clear();
    EXPECT_EQ(reader.description(), "");
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    // most / 10 is 922337203685477580; times ten plus 9 would end in 5809, two above the largest
    // value, which ends in 5807.
    EXPECT_EQ(PendingCount::grown(most / 10, 9), most);
    EXPECT_EQ(PendingCount::grown(most, 1), most);
}

TEST(PendingCount, EverySingleKeyPrefixReadsBackFromItsKey) {
    // The two-letter dg is left out, since prefixOf takes a single character.
    for (auto prefix : {PendingPrefix::g, PendingPrefix::d, PendingPrefix::c, PendingPrefix::y,
                        PendingPrefix::z, PendingPrefix::Z})
        EXPECT_EQ(prefixOf(static_cast<char32_t>(text(prefix).front())), prefix) << text(prefix);
    EXPECT_FALSE(prefixOf(U'x'));
    EXPECT_EQ(text(PendingPrefix::none), "");
}
