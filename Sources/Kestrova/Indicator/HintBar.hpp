#pragma once
// How Click mode and Scroll mode report their state to the mode indicator, unless the user turned
// the hint bar off (`showHintBar`), in which case the indicator is hidden instead.

#include <optional>
#include <string>
#include <vector>

namespace Kestrova {

struct HintBarContent {
    std::string mode; // "CLICK" or "SCROLL"
    std::optional<std::string> searchQuery;
    std::optional<int> matchCount; // only with a search text
    std::optional<std::string> status;
    std::vector<std::string> keys;
    bool operator==(const HintBarContent&) const = default;
};

class HintBar {
  public:
    static HintBar& shared();
    // Any thread; the island does its work on the main queue.
    void show(const HintBarContent& content);
};

} // namespace Kestrova
