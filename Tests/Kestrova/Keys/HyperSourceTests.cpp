/*
 * Checks that the hyper key sources keep their raw text, title and optional usage number, and that
 * each raw text reads back to the source it came from.
 */
#include "Kestrova/Keys/HyperSource.hpp"

#include <gtest/gtest.h>

namespace Kestrova {
namespace {

TEST(HyperSource, EveryCaseRoundTripsThroughItsRawValueWithItsTitleAndUsage) {
    struct Row {
        std::string_view raw, title;
        std::optional<std::uint32_t> usage;
    };
    // Rows are paired with kAllHyperSources by index, so they must stand in the same order as that
    // array.
    const Row rows[] = {
        {"none", "None", std::nullopt},
        {"capsLock", "Caps Lock (\u21EA)", 0x39},
        {"leftControl", "Left Control (\u2303)", 0xE0},
        {"leftShift", "Left Shift (\u21E7)", 0xE1},
        {"leftOption", "Left Option (\u2325)", 0xE2},
        {"leftCommand", "Left Command (\u2318)", 0xE3},
        {"rightControl", "Right Control (\u2303)", 0xE4},
        {"rightShift", "Right Shift (\u21E7)", 0xE5},
        {"rightOption", "Right Option (\u2325)", 0xE6},
        {"rightCommand", "Right Command (\u2318)", 0xE7},
    };
    // This has to stop the test on a mismatch, because the loop would otherwise index past the end
    // of rows.
    ASSERT_EQ(std::size(rows), kAllHyperSources.size());
    for (std::size_t i = 0; i < kAllHyperSources.size(); ++i) {
        auto source = kAllHyperSources[i];
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(id(source), rows[i].raw);
        EXPECT_EQ(title(source), rows[i].title);
        EXPECT_EQ(usage(source), rows[i].usage);
        EXPECT_EQ(hyperSourceFromRaw(rows[i].raw), source);
    }
}

TEST(HyperSource, TextThatIsNoRawValueIsAbsent) {
    // Matching is exact: neither a different case nor a leading space is forgiven.
    for (std::string_view raw : {"", "CapsLock", "capslock", "fn", " none"}) EXPECT_FALSE(hyperSourceFromRaw(raw)) << raw;
}

} // namespace
} // namespace Kestrova
