// The Click pane's sample labels for the label characters, counted in characters as Click mode
// counts them, and the theme names its link row shows.

#include "Kestrova/UI/ClickPane.hpp"

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using Labels = std::vector<std::string>;
using UI::ClickPane;

TEST(ClickPaneRulesTest, PreviewLabelsGraphemes) {
    const std::pair<std::string, Labels> cases[] = {
        {"", {}},
        {" ,.!", {}},
        {"a", {"A"}},
        {"a!a", {"A"}},
        {"aaa", {"A"}},
        {"aA", {"A"}},
        {"ab", {"AB"}},
        {"ssaa", {"SA"}},
        {"sadfjklewcmpgh", {"SA", "SD", "SF", "SJ", "SK", "SL", "SE"}},
        {"abcdefghijk", {"AB", "AC", "AD", "AE", "AF", "AG", "AH"}},
        {"aoeuhtns", {"AO", "AE", "AU", "AH", "AT", "AN", "AS"}},
        {"ßa", {"SA"}}, // upper-cased first: ß becomes SS
        {"\u00e9e\u0301a", {"\u00c9A"}},           // composed and decomposed é are one character
        {"a\U0001F44D\U0001F3FDb", {"AB"}},        // an emoji is no letter, and goes whole
        {"1\u0416", {"1\u0416"}},                  // numbers and any script's letters
    };
    for (auto& [alphabet, labels] : cases)
        EXPECT_EQ(ClickPane::previewLabels(alphabet), labels) << alphabet;
}

TEST(ClickPaneRulesTest, ThemeTitles) {
    const std::pair<const char*, const char*> cases[] = {{"original", "Original"}, {"dark", "Dark"},
                                                         {"light", "Light"},       {"custom", "Custom"},
                                                         {"Dark", "Original"},     {"neon", "Original"},
                                                         {"", "Original"}};
    for (auto& [theme, title] : cases)
        EXPECT_EQ(ClickPane::themeTitle(theme), title) << theme;
}

} // namespace
} // namespace Kestrova::Testing
