/*
 * Builds element trees as plain specs, launches them as a simulated application, then looks the
 * elements up again to give the caller handles. The specs carry no ids, so handles exist only
 * after the launch, and they are found by title or by role and position. Windows go through one
 * shared path that launches and then activates; the Dock and the status items launch as accessory
 * applications and stay in the background. Activation goes through the installed workspace, so the
 * desktop must be installed before a window is made.
 */
#include "Platform/Sim/ClickFixtures.hpp"

#include <limits>

namespace Platform::Sim::Fixtures {

namespace {

ElementSpec spec(std::string role, std::string title, Rect frame, std::vector<ElementSpec> children = {}) {
    ElementSpec element;
    element.role = std::move(role);
    element.title = std::move(title);
    element.frame = frame;
    element.children = std::move(children);
    return element;
}

// The match is on the exact title and takes the first living element of the application, so titles
// looked up this way must be unique within a fixture. The window's own title counts too, as do
// titles of containers.
Element byTitle(Desktop& desktop, int pid, const std::string& title) {
    return desktop.find(pid, [&](const ElementSpec& element) { return element.title == title; });
}

// Launching alone leaves the front application as it was, so activation follows as a second step.
// The window is given to the application before the launch because the launch builds the whole
// tree at once.
int launchWindow(Desktop& desktop, ElementSpec window, ApplicationKnobs knobs, std::string bundle,
                 std::string name) {
    ApplicationSpec app;
    app.bundleIdentifier = std::move(bundle);
    app.name = std::move(name);
    app.knobs = knobs;
    app.windows.push_back(std::move(window));
    int pid = desktop.launch(std::move(app));
    desktop.activate(pid);
    return pid;
}

} // namespace

ElementSpec button(std::string title, Rect frame) {
    auto element = spec("AXButton", std::move(title), frame);
    element.actions = {"AXPress", "AXShowMenu"};
    return element;
}

ButtonWindow buttonWindow(Desktop& desktop, int count, int perRow, ApplicationKnobs knobs,
                          std::string bundleIdentifier) {
    // Rounds up, so a part-filled last row still gets its height: 7 buttons at 5 per row make 2
    // rows and a window of 490 by 160 points. The seventh has index 6, which puts it at column 1,
    // row 1, or (210, 180). `perRow` must not be zero; a `count` of zero gives a window without
    // buttons.
    int rows = (count + perRow - 1) / perRow;
    auto window = spec("AXWindow", "Buttons",
                       {{100, 100}, {40.0 + 90.0 * perRow, 80.0 + 40.0 * rows}});
    for (int index = 0; index < count; ++index)
        window.children.push_back(button("Button " + std::to_string(index + 1),
                                         {{120.0 + 90.0 * (index % perRow), 140.0 + 40.0 * (index / perRow)},
                                          {80, 24}}));
    ButtonWindow made;
    made.pid = launchWindow(desktop, std::move(window), knobs, std::move(bundleIdentifier), "Buttons");
    made.window = desktop.findByRole(made.pid, "AXWindow");
    // Ids are handed out in build order and the lookup counts matches in the node table's order,
    // so entry 0 is "Button 1" as long as that table runs by id.
    for (int index = 0; index < count; ++index)
        made.buttons.push_back(desktop.findByRole(made.pid, "AXButton", index));
    return made;
}

PlainWindow windowWith(Desktop& desktop, std::vector<ElementSpec> children, ApplicationKnobs knobs,
                       std::string bundleIdentifier) {
    auto window = spec("AXWindow", "Window", {{100, 100}, {800, 600}}, std::move(children));
    PlainWindow made;
    made.pid = launchWindow(desktop, std::move(window), knobs, std::move(bundleIdentifier), "Window");
    made.window = desktop.findByRole(made.pid, "AXWindow");
    return made;
}

ListWindow listWindow(Desktop& desktop) {
    auto pressable = spec("AXRow", "Inbox", {{120, 140}, {400, 30}}, {button("Open", {{430, 143}, {80, 24}})});
    pressable.actions = {"AXPress"};
    // The row spans y 180 to 210 while its button spans 200 to 224, so 14 points of the button
    // hang below the row yet stay inside the list, which ends at 230. The row above is given an
    // action and this one is left without.
    auto plain = spec("AXRow", "Drafts", {{120, 180}, {400, 30}}, {button("Edit", {{430, 200}, {80, 24}})});
    auto list = spec("AXList", "", {{110, 130}, {420, 100}}, {pressable, plain});
    auto made = windowWith(desktop, {list}, {}, "com.example.List");
    ListWindow result;
    result.pid = made.pid;
    result.window = made.window;
    result.list = desktop.findByRole(made.pid, "AXList");
    result.pressableRow = byTitle(desktop, made.pid, "Inbox");
    result.plainRow = byTitle(desktop, made.pid, "Drafts");
    result.firstButton = byTitle(desktop, made.pid, "Open");
    result.secondButton = byTitle(desktop, made.pid, "Edit");
    return result;
}

AwkwardWindow awkwardWindow(Desktop& desktop) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    auto disabled = spec("AXMenuButton", "Disabled", {{120, 120}, {200, 40}}, {button("In disabled", {{130, 125}, {60, 20}})});
    disabled.attributes["AXEnabled"] = false;
    auto empty = spec("AXMenuButton", "Empty", {{340, 120}, {0, 0}}, {button("In empty", {{340, 125}, {60, 20}})});
    // The container lies far beyond the window's right and bottom edges (900 and 700), but its
    // button at (560, 125) is inside them. A walk that dropped the subtree with its container
    // would lose that button.
    auto outside = spec("AXMenuButton", "Outside", {{2000, 2000}, {100, 40}}, {button("In outside", {{560, 125}, {60, 20}})});
    auto thin = button("Thin", {{120, 200}, {3, 30}});
    auto small = button("Small", {{140, 200}, {4, 4}});
    auto notANumber = spec("AXMenuButton", "NaN", {{120, 260}, {100, 40}}, {button("In NaN", {{125, 265}, {60, 20}})});
    // The bad number goes in as a reported attribute, while the spec's frame stays finite and the
    // button inside has an ordinary frame.
    notANumber.attributes["AXPosition"] = Point{nan, 260};
    auto infinite = spec("AXMenuButton", "Infinite", {{300, 260}, {100, 40}}, {button("In infinite", {{305, 265}, {60, 20}})});
    infinite.attributes["AXPosition"] = Point{infinity, 260};
    auto nanButton = button("NaN button", {{500, 260}, {60, 20}});
    nanButton.attributes["AXSize"] = Size{nan, 20};
    // Innermost first: each group holds the next level and a button of its own.
    ElementSpec chain;
    // Built from the inside out because a child spec has to be complete before it is moved into
    // its parent. Level 45 holds only its button, and every other level holds its button followed
    // by the next group. Buttons are 12 points wide and 14 apart so that they don't overlap: level
    // 1 is at x 134, level 44 at 736, and level 45 wraps round to 120.
    for (int depth = 45; depth >= 1; --depth) {
        auto group = spec("AXGroup", "Level " + std::to_string(depth), {{110, 320}, {700, 370}});
        group.children.push_back(button("Deep " + std::to_string(depth), {{120.0 + 14 * (depth % 45), 400}, {12, 12}}));
        if (depth < 45) group.children.push_back(std::move(chain));
        chain = std::move(group);
    }
    auto made = windowWith(desktop, {disabled, empty, outside, thin, small, notANumber, infinite, nanButton, chain},
                           {}, "com.example.Awkward");
    AwkwardWindow result;
    result.pid = made.pid;
    result.window = made.window;
    for (auto* title : {"In disabled", "In empty", "In outside", "Small", "In NaN", "In infinite"})
        result.labelled.push_back(byTitle(desktop, made.pid, title));
    for (auto* title : {"Disabled", "Empty", "Outside", "Thin", "NaN", "Infinite", "NaN button"})
        result.notLabelled.push_back(byTitle(desktop, made.pid, title));
    for (int depth = 1; depth <= 45; ++depth)
        result.deepButtons.push_back(byTitle(desktop, made.pid, "Deep " + std::to_string(depth)));
    return result;
}

Dock dock(Desktop& desktop, const std::vector<std::string>& items) {
    auto list = spec("AXList", "", {{400, 840}, {640, 60}});
    for (size_t index = 0; index < items.size(); ++index) {
        // Items are 50 points wide and 60 apart, so ten fit in the 640-point list: the tenth runs
        // from x 950 to 1000, and an eleventh would end at 1060, past the list's edge at 1040.
        auto item = spec("AXDockItem", items[index], {{410.0 + 60 * index, 845}, {50, 50}});
        item.actions = {"AXPress", "AXShowMenu"};
        list.children.push_back(std::move(item));
    }
    list.attributes["AXLayer"] = 20.0;
    ApplicationSpec app;
    app.bundleIdentifier = "com.apple.dock";
    app.name = "Dock";
    app.activationPolicy = ActivationPolicy::Accessory;
    // The list itself serves as the application's window. Launching fills in a window role only
    // where it is empty, so "AXList" is kept.
    app.windows.push_back(std::move(list));
    Dock made;
    made.pid = desktop.launch(std::move(app));
    for (auto& title : items)
        made.items.push_back(byTitle(desktop, made.pid, title));
    return made;
}

StatusItems statusItems(Desktop& desktop, const std::string& name, const std::vector<Rect>& frames,
                        const std::vector<std::string>& titles) {
    ElementSpec bar;
    bar.role = "AXMenuBar";
    for (size_t index = 0; index < frames.size(); ++index) {
        // `titles` may be shorter than `frames`: with three frames and one title, the second and
        // third items are untitled and told apart by "status-1" and "status-2". Titles beyond the
        // last frame are ignored.
        auto item = spec("AXMenuBarItem", index < titles.size() ? titles[index] : "", frames[index]);
        item.actions = {"AXPress"};
        item.attributes["AXIdentifier"] = "status-" + std::to_string(index);
        bar.children.push_back(std::move(item));
    }
    ApplicationSpec app;
    app.bundleIdentifier = "com.example." + name;
    app.name = name;
    app.activationPolicy = ActivationPolicy::Accessory;
    app.extrasMenuBar = std::move(bar);
    StatusItems made;
    made.pid = desktop.launch(std::move(app));
    // The extras bar isn't among the application element's children, but the lookup goes through
    // the flat node table, so the items are found all the same.
    for (int index = 0; index < static_cast<int>(frames.size()); ++index)
        made.items.push_back(desktop.findByRole(made.pid, "AXMenuBarItem", index));
    return made;
}

} // namespace Platform::Sim::Fixtures
