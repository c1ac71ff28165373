#pragma once
// Where a shown mode goes out: the island, the Esc tip under the field's caret, the mode file for
// other processes, and the input source Normal mode types with. Every mode a field or a list
// shows passes through `publish`, so the four never disagree about it.

#include "Kestrova/Indicator/ShownMode.hpp"
#include "Platform/Accessibility.hpp"

#include <functional>
#include <optional>
#include <string>

namespace Kestrova {

class ModeDisplay {
  public:
    static ModeDisplay& shared();

    struct Publication {
        ShownMode mode = ShownMode::insert;
        std::string detail{}; // what the island shows beside the mode
        std::optional<std::string> hint{};
        // The island goes, for this reason, instead of showing the mode.
        std::optional<std::string> hideIsland{};
        // The field the mode is shown for, and its caret: Insert mode's Esc tip goes under it,
        // any other mode takes the tip down. Absent: the tip is left as it is.
        std::optional<Platform::Element> field{};
        std::function<std::optional<Platform::Rect>()> caret{};
        // The mode shown for the field before; absent, the field is new to the display and Insert
        // mode brings the tip.
        std::optional<ShownMode> previous{};
        // The mode file's context ("text", "text-keyboard", "nontext"). Absent: neither the file
        // nor the input source hear of this mode.
        std::optional<std::string> context{};
    };

    // Returns at once from any thread; each sink does its own work where it does it.
    void publish(const Publication& shown);
};

} // namespace Kestrova
