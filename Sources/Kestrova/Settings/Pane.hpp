#pragma once
// The settings window's panes: their raw names, the texts and look every settings view shows for
// them, the sidebar's groups and the search over titles and keywords.

#include "Kestrova/Support/Prefs.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

enum class Pane { general, vim, moves, click, scroll, safari, keyboard, appearance, apps, about, debug };

// Absent for any text that is not a pane's raw name (exact, case-sensitive).
std::optional<Pane> paneFromRawValue(std::string_view rawValue);
std::string_view rawValue(Pane pane);

std::string_view title(Pane pane);
std::string_view subtitle(Pane pane);
// The symbol's name (see `UI::Look::Symbols`).
std::string_view symbol(Pane pane);
// The light appearance's colour; a system colour, which the views resolve by appearance.
Color tint(Pane pane);
// Lower case, the words the search matches besides the title.
std::string_view keywords(Pane pane);

// Every pane, in declaration order.
const std::vector<Pane>& allPanes();
// The sidebar's four groups; the last holds Debug only while `debugMenuEnabled` is on, read at
// every call.
std::vector<std::vector<Pane>> paneGroups();
// Whether the Debug pane is listed right now (`debugMenuEnabled`).
bool debugListed();

// The panes whose title, else whose keywords, hold the query, both fully lower-cased (the query
// is not trimmed: a space is a character); in declaration order, Debug only while listed.
std::vector<Pane> paneHits(std::string_view query);

} // namespace Kestrova
