// The Scroll pane's direction caps and the four-character limit of an edit, counted in
// characters, the values its sliders store, and the "After" segment of an idle time.

#include "Kestrova/UI/ScrollPane.hpp"

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using UI::ScrollPane;

TEST(ScrollPaneRulesTest, CapsGraphemes) {
    const std::pair<std::string, std::array<std::string, 4>> cases[] = {
        {"", {"–", "–", "–", "–"}},
        {"ab", {"A", "B", "–", "–"}},
        {"HjKl", {"H", "J", "K", "L"}},
        {"hjklmn", {"H", "J", "K", "L"}}, // a long stored value shows its first four
        {"e\u0301\U0001F44D\U0001F3FDxy", {"E\u0301", "\U0001F44D\U0001F3FD", "X", "Y"}},
    };
    for (auto& [keys, texts] : cases) {
        auto caps = ScrollPane::caps(keys);
        for (size_t index = 0; index < 4; ++index)
            EXPECT_EQ(caps[index].first, texts[index]) << keys << " " << index;
    }
    auto caps = ScrollPane::caps("hjkl");
    EXPECT_EQ(caps[0].second, "arrow.left");
    EXPECT_EQ(caps[1].second, "arrow.down");
    EXPECT_EQ(caps[2].second, "arrow.up");
    EXPECT_EQ(caps[3].second, "arrow.right");
}

TEST(ScrollPaneRulesTest, TheLimitGraphemes) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"", std::nullopt},
        {"ab", std::nullopt},
        {"HjKl", std::nullopt},          // stored as typed
        {"hjklm", "hjkl"},               // a fifth character
        {"abcdefgh", "abcd"},            // a paste
        {"ééééé", "éééé"},               // characters, not bytes
        {"abc\U0001F44D\U0001F3FDz", "abc\U0001F44D\U0001F3FD"}, // a skin-toned emoji stays whole
    };
    for (auto& [edited, stored] : cases)
        EXPECT_EQ(ScrollPane::limitedKeys(edited), stored) << edited;
}

TEST(ScrollPaneRulesTest, SlidersAndIdleSegments) {
    const std::pair<double, long long> speeds[] = {{20, 20}, {84.9, 80}, {85, 90}, {85.2, 90}, {399.9, 400}};
    for (auto& [value, stored] : speeds)
        EXPECT_EQ(ScrollPane::storedSpeed(value), stored) << value;
    const std::pair<double, long long> dashes[] = {{1, 1}, {4.5, 5}, {4.49, 4}, {19.5, 20}};
    for (auto& [value, stored] : dashes)
        EXPECT_EQ(ScrollPane::storedDash(value), stored) << value;
    const std::pair<long long, std::optional<int>> idle[] = {
        {0, std::nullopt}, {3, 0}, {5, std::nullopt}, {6, 1}, {10, 2}, {20, 3}};
    for (auto& [seconds, segment] : idle)
        EXPECT_EQ(ScrollPane::idleSegment(seconds), segment) << seconds;
}

} // namespace
} // namespace Kestrova::Testing
