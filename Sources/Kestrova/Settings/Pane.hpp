#pragma once
// The settings window's panes, by their raw names.

#include <optional>
#include <string_view>

namespace Kestrova {

enum class Pane { general, vim, moves, click, scroll, safari, keyboard, appearance, apps, about, debug };

// Absent for any text that is not a pane's raw name (exact, case-sensitive).
std::optional<Pane> paneFromRawValue(std::string_view rawValue);
std::string_view rawValue(Pane pane);

} // namespace Kestrova
