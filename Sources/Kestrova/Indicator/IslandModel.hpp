#pragma once
// What the island view shows, filled by the island controller. Every property is published: a
// change tells the observers, and the view redraws (and animates) from the new values. Main
// thread only.

#include "Kestrova/Support/PublishedModel.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Kestrova {

class IslandModel : public PublishedModel {
  public:
    Published<std::string> mode{*this, "NORMAL"};
    Published<std::vector<std::string>> keys{*this, {}};
    Published<std::optional<std::string>> text{*this, std::nullopt};
    Published<std::optional<std::string>> status{*this, std::nullopt};
    Published<std::optional<int>> matchCount{*this, std::nullopt};
    Published<std::optional<std::string>> hint{*this, std::nullopt};
    Published<bool> expanded{*this, false};
    Published<bool> collapsing{*this, false}; // a hide is in progress, until the next show
    Published<bool> visible{*this, false};
    Published<double> width{*this, 185};
    Published<double> height{*this, 32};
    Published<double> notchWidth{*this, 185};
    Published<double> notchHeight{*this, 32};
    Published<double> wing{*this, 0};
    Published<double> scale{*this, 1.0};
    Published<bool> compact{*this, false};
    Published<bool> hasNotch{*this, false};

    bool secondRow() const { return text().has_value() || hint().has_value(); }
};

} // namespace Kestrova
