#pragma once
// Fixtures for the modes that work without a text field: windows of clickable elements, lists,
// the awkward elements other applications report, a Dock and menu-bar extras. Each function
// launches one application (brought forward unless said otherwise) and returns its pid with the
// elements a test needs. Every button offers "AXPress" and "AXShowMenu" and records them.

#include "Platform/Sim/Desktop.hpp"

#include <string>
#include <vector>

namespace Platform::Sim::Fixtures {

// A button spec titled `title` at `frame`.
ElementSpec button(std::string title, Rect frame);

// A window at (100, 100) whose `count` buttons ("Button 1", "Button 2", …, 80 × 24 points)
// stand in rows of `perRow`, 90 points apart across and 40 down; `buttons` are in reading order.
struct ButtonWindow {
    int pid = 0;
    Element window;
    std::vector<Element> buttons;
};
ButtonWindow buttonWindow(Desktop& desktop, int count, int perRow = 5, ApplicationKnobs knobs = {},
                          std::string bundleIdentifier = "com.example.Buttons");

// Launches an application with one window, frame (100, 100, 800, 600), holding `children`, and
// brings it forward.
struct PlainWindow {
    int pid = 0;
    Element window;
};
PlainWindow windowWith(Desktop& desktop, std::vector<ElementSpec> children, ApplicationKnobs knobs = {},
                       std::string bundleIdentifier = "com.example.Window");

// A list (role "AXList") with two rows, each holding a button: the first row offers "AXPress",
// the second does not; the second row's button reaches past the row's bottom edge.
struct ListWindow {
    int pid = 0;
    Element window, list, pressableRow, plainRow, firstButton, secondButton;
};
ListWindow listWindow(Desktop& desktop);

// One of each element the walk must see through without labelling: a disabled menu button, a
// zero-sized one and one outside the window, each holding a button that is labelled; a 3 × 30
// button (not labelled) and a 4 × 4 one (labelled); a group whose position is not a number and
// one at an infinite position, each holding a button; a chain of groups 45 deep with a button at
// every level.
struct AwkwardWindow {
    int pid = 0;
    Element window;
    std::vector<Element> labelled;    // the buttons a walk must label
    std::vector<Element> notLabelled; // the elements it must pass over
    std::vector<Element> deepButtons; // the chain's buttons, outermost first
};
AwkwardWindow awkwardWindow(Desktop& desktop);

// The Dock ("com.apple.dock"): an "AXList" of "AXDockItem"s along the bottom of a 1440 × 900
// display, titled by `items`; not brought forward.
struct Dock {
    int pid = 0;
    std::vector<Element> items;
};
Dock dock(Desktop& desktop, const std::vector<std::string>& items);

// An application in the background with a menu-bar extra: status items of the given frames in its
// "AXExtrasMenuBar", titled by `titles` (an untitled one falls back to its identifier).
struct StatusItems {
    int pid = 0;
    std::vector<Element> items;
};
StatusItems statusItems(Desktop& desktop, const std::string& name, const std::vector<Rect>& frames,
                        const std::vector<std::string>& titles = {});

} // namespace Platform::Sim::Fixtures
