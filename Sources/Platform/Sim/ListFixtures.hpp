#pragma once
// Fixtures for the controls outside text fields: a Finder-like file list and another list
// application (table, outline or column browser in a scroll view), sliders and incrementors, a
// web page with a link and a pop-up button, and open menus; with what those controls were asked
// to do. Rows are "AXRow" children of their container, 20 points tall; the container reports
// "AXRows", a settable "AXSelectedRows", and each row offers "AXScrollToVisible". How the
// controls take keys is told in `SimLists.cpp`.

#include "Platform/Sim/Desktop.hpp"
#include "Platform/Sim/ScrollFixtures.hpp"

#include <string>
#include <vector>

namespace Platform::Sim::Fixtures {

enum class ListKind { table, outline, list, browser };
enum class RowKind { plain, groupHeader };

struct RowSpec {
    std::string title;
    RowKind kind = RowKind::plain;
};

// A window at (100, 100, 800, 600) holding a 300-point tall scroll view (with or without a
// settable vertical bar) whose content is a container of `rows`, focused, nothing selected;
// launched in front under `bundleIdentifier`.
struct ListApp {
    int pid = 0;
    Element window, scrollArea, container;
    std::vector<Element> rows;
};
ListApp listApp(Desktop& desktop, ListKind kind, const std::vector<RowSpec>& rows,
                std::string bundleIdentifier = "com.example.Lists", VerticalBar bar = VerticalBar::Shown);
// Finder ("com.apple.finder") listing `names` in a table; Command+Delete moves them to the Trash.
ListApp finder(Desktop& desktop, const std::vector<std::string>& names);
// `count` plain rows titled "Item 1", "Item 2", …
std::vector<RowSpec> numberedRows(int count);

// A window with a slider (0 … 100 at 50, focused) and an incrementor (1 … 10 at 5). With
// `ignoresValueWrites` among the knobs, value writes answer success and change nothing, yet the
// keys still move them.
struct Controls {
    int pid = 0;
    Element window, slider, incrementor;
};
Controls controls(Desktop& desktop, ApplicationKnobs knobs = {});

// A browser ("com.example.Browser") page: window > "AXScrollArea" > "AXWebArea" > an "AXLink"
// (focused) and an "AXGroup" holding an "AXPopUpButton".
struct WebControls {
    int pid = 0;
    Element window, webArea, link, popUpButton;
};
WebControls webControls(Desktop& desktop);

// Opens a menu of the application with items titled `items`, the first highlighted.
Element openMenu(Desktop& desktop, int pid, const std::vector<std::string>& items, int layer = 101);

// What the controls were asked to do so far.
std::vector<std::string> keyEquivalents(Desktop& desktop); // "save", "close", "next tab", …
std::vector<std::string> trashed(Desktop& desktop);
std::vector<std::string> deletedRows(Desktop& desktop);
std::vector<std::string> renamedRows(Desktop& desktop);
std::vector<std::string> typeSelects(Desktop& desktop);
std::vector<std::string> pickedMenuItems(Desktop& desktop);
// The titles of the selected rows, in row order, and the indices.
std::vector<std::string> selectedTitles(Desktop& desktop, Element container);
std::vector<long long> selectedRows(Desktop& desktop, Element container);
// The highlighted item's title of an open menu; empty when none or the menu is closed.
std::string highlightedItem(Desktop& desktop, Element menu);
// An attribute as the element holds it (no accessibility call), and whether the element lives.
std::optional<AXValue> attributeOf(Desktop& desktop, Element element, const std::string& name);
bool alive(Desktop& desktop, Element element);

} // namespace Platform::Sim::Fixtures
