/*
 * Builds the menu bar, the Dock and the status items as simulated applications, and gives their
 * items handlers that open menus or bring applications forward. `installLiveSystem` stores the
 * knobs, gives the regular applications that run a bar, then launches the background applications
 * that are switched on and not running yet. Elements are first described as specs; handlers follow
 * once the elements exist, because they are attached by element id. Menus all open through
 * `openUnder`. The model's lock is held for short blocks only and is released before a helper that
 * takes it again is called.
 */
#include "Platform/Sim/LiveSystem.hpp"

#include "Platform/Components.hpp"
#include "Platform/Sim/DesktopModel.hpp"

namespace Platform::Sim {

namespace {

constexpr int menuLevel = 101;
constexpr double barHeight = 38, itemHeight = 22, menuWidth = 260, menuPadding = 5;
constexpr Rect barFrame{{0, 0}, {1512, barHeight}};
constexpr Rect dockFrame{{436, 910}, {640, 66}};

// The knobs of the last install, with a lock of their own, apart from the model's.
struct SystemState {
    Lock lock;
    LiveSystemKnobs knobs;
};

// Returns a copy, so the caller reads the lists without holding the lock.
LiveSystemKnobs knobs() {
    auto& state = Platform::shared<SystemState>();
    std::lock_guard held(state.lock);
    return state.knobs;
}

ElementSpec element(std::string role, std::string title, Rect frame) {
    ElementSpec spec;
    spec.role = std::move(role);
    spec.title = std::move(title);
    spec.frame = frame;
    return spec;
}

// A menu of these items with its top-left corner at `at`; the first item is not highlighted yet.
ElementSpec menu(const std::vector<std::string>& titles, Point at) {
    // Padding above and below plus one row for each title: four titles make 2 * 5 + 4 * 22 = 98
    // high.
    auto made = element("AXMenu", "",
                        {at, {menuWidth, 2 * menuPadding + itemHeight * static_cast<double>(titles.size())}});
    for (std::size_t index = 0; index < titles.size(); ++index) {
        auto item = element(
            "AXMenuItem", titles[index],
            {{at.x, at.y + menuPadding + itemHeight * static_cast<double>(index)}, {menuWidth, itemHeight}});
        item.actions = {"AXPress", "AXCancel"};
        made.children.push_back(std::move(item));
    }
    return made;
}

// A missing attribute counts as not selected, and so does any value but true.
bool selected(const Node& node) {
    auto found = node.spec.attributes.find("AXSelected");
    return found != node.spec.attributes.end() && found->second == AXValue(true);
}

// The caller holds the model's lock. A listed menu counts only while the model still finds its
// node, so ids left over from closed menus do not block a new one.
bool hasOpenMenu(Desktop::Model& model, int pid) {
    auto* app = model.app(pid);
    if (!app) return false;
    for (auto id : app->menus)
        if (model.node(id)) return true;
    return false;
}

// Opens the menu under the item (above it when `above`), unless one of the application's is open.
void openUnder(Desktop& desktop, int pid, Element item, const std::vector<std::string>& titles, bool above,
               bool highlightsItem) {
    Rect frame;
    {
        auto& model = desktop.model();
        std::unique_lock held(model.lock);
        auto* node = model.node(item.id);
        // A press does nothing when the item is gone, is already highlighted, or the application
        // has a menu open; without this, repeated presses would stack menus.
        if (!node || selected(*node) || hasOpenMenu(model, pid)) return;
        // The frame is copied out because the node may only be used under the lock, which ends
        // with this block.
        frame = node->spec.frame;
    }
    auto height = 2 * menuPadding + itemHeight * static_cast<double>(titles.size());
    // A bar item at y 0 and 38 high gets its menu at y 38. A Dock item at y 915 with four titles
    // gets it at 915 - 98 - 8 = 809, which leaves a gap of 8 above the item.
    Point at{frame.origin.x, above ? frame.origin.y - height - 8 : frame.origin.y + frame.size.height};
    desktop.openMenu(pid, menu(titles, at), menuLevel);
    // Comes after the opening, and marks bar and status items only; Dock items are not
    // highlighted.
    if (highlightsItem) desktop.setAttribute(item, "AXSelected", true);
}

// The order of the tests matters: "Apple" wins over an application of that name, and the
// application's name wins over the fixed titles. What is left, "Help" among them, gets the single
// search item.
std::vector<std::string> barMenu(const std::string& title, const std::string& application) {
    if (title == "Apple") return knobs().appleMenu;
    if (title == application)
        return {"About " + application, "Settings…", "Services",           "Hide " + application,
                "Hide Others",          "Show All",  "Quit " + application};
    if (title == "File") return {"New", "Open…", "Close", "Save…"};
    if (title == "Edit") return {"Undo", "Redo", "Cut", "Copy", "Paste", "Select All"};
    if (title == "View") return {"Show Toolbar", "Enter Full Screen"};
    if (title == "Window") return {"Minimize", "Zoom", "Bring All to Front"};
    return {"Search"};
}

ElementSpec menuBar(const std::string& application) {
    auto bar = element("AXMenuBar", "", barFrame);
    double x = 10;
    for (auto& title : {std::string("Apple"), application, std::string("File"), std::string("Edit"),
                        std::string("View"), std::string("Window"), std::string("Help")}) {
        // The width grows with the bytes of the title: "Apple" takes 34, so the application's item
        // starts at x 44, and "Finder" with 16 + 8 * 6 = 64 puts "File" at 108.
        double width = title == "Apple" ? 34 : 16 + 8 * static_cast<double>(title.size());
        auto item = element("AXMenuBarItem", title, {{x, 0}, {width, barHeight}});
        item.actions = {"AXPress", "AXCancel"};
        item.pressedByClick = true;
        bar.children.push_back(std::move(item));
        x += width;
    }
    return bar;
}

// Fixture code set on an element once its application runs.
void onAction(Desktop& desktop, Element element, const std::string& action, ActionHandler handler) {
    // Takes the model's lock itself, so callers must not hold it. An element that is gone is
    // skipped, and a second handler for the same action replaces the first.
    auto& model = desktop.model();
    std::unique_lock held(model.lock);
    if (auto* node = model.node(element.id)) node->spec.actionHandlers[action] = std::move(handler);
}

// Matches the name or the bundle identifier exactly and passes over applications that have ended;
// the first match in the map's order wins.
std::optional<int> runningPid(Desktop& desktop, std::string_view match, bool byName) {
    auto& model = desktop.model();
    std::unique_lock held(model.lock);
    for (auto& [pid, app] : model.apps)
        if (app.alive && (byName ? app.spec.name == match : app.spec.bundleIdentifier == match)) return pid;
    return std::nullopt;
}

// The accessory policy keeps these applications out of the list of regular ones that
// `installLiveSystem` gives a menu bar.
ApplicationSpec background(std::string bundle, std::string name) {
    ApplicationSpec app;
    app.bundleIdentifier = std::move(bundle);
    app.name = std::move(name);
    app.activationPolicy = ActivationPolicy::Accessory;
    return app;
}

std::vector<std::string> dockMenu(const std::string& title) {
    if (title == "Finder") return {"New Finder Window", "New Smart Folder", "Find…", "Options", "Hide"};
    if (title == "Trash") return {"Open", "Empty Trash"};
    return {"Options", "Show All Windows", "Hide", "Quit"};
}

void launchDock(Desktop& desktop, const LiveSystemKnobs& knobs) {
    auto list = element("AXList", "", dockFrame);
    list.attributes["AXLayer"] = 20.0;
    for (std::size_t index = 0; index < knobs.dockItems.size(); ++index) {
        auto& title = knobs.dockItems[index];
        // Items are 56 wide at steps of 60: the first starts at x 436 + 8 = 444, the second at
        // 504. Ten fit in the 640 of the Dock; an eleventh would reach past its right edge.
        auto item = element("AXDockItem", title,
                            {{dockFrame.origin.x + 8 + 60.0 * index, dockFrame.origin.y + 5}, {56, 56}});
        item.subrole = title == "Trash" ? "AXTrashDockItem" : "AXApplicationDockItem";
        item.actions = {"AXPress", "AXShowMenu"};
        item.pressedByClick = true;
        list.children.push_back(std::move(item));
    }
    auto app = background("com.apple.dock", "Dock");
    app.windows.push_back(std::move(list));
    auto pid = desktop.launch(std::move(app));
    for (std::size_t index = 0; index < knobs.dockItems.size(); ++index) {
        // Relies on the items being found in the order they were added, so that an index means the
        // same item here and in the knobs.
        auto item = desktop.findByRole(pid, "AXDockItem", static_cast<int>(index));
        // A copy, because the handlers below outlive the caller's knobs.
        auto title = knobs.dockItems[index];
        onAction(desktop, item, "AXPress", [&desktop, title] {
            // The name is looked up at the press, so an application launched after the Dock is
            // found too; with none running the press does nothing.
            if (auto running = runningPid(desktop, title, true)) desktop.activate(*running);
        });
        onAction(desktop, item, "AXShowMenu", [&desktop, pid, item, title] {
            openUnder(desktop, pid, item, dockMenu(title), true, false);
        });
    }
}

// An item may have a description in place of a title, as "Focus" does.
struct StatusItem {
    std::string title;
    std::string description;
    Rect frame;
};

// One application with its items in its "AXExtrasMenuBar"; each item's press opens `menuTitles`.
int launchStatusItems(Desktop& desktop, ApplicationSpec app, const std::vector<StatusItem>& items,
                      const std::vector<std::string>& menuTitles) {
    auto bar = element("AXMenuBar", "", barFrame);
    for (auto& item : items) {
        auto made = element("AXMenuBarItem", item.title, item.frame);
        // An empty description leaves the attribute out instead of setting it to an empty string.
        if (!item.description.empty()) made.attributes["AXDescription"] = item.description;
        made.actions = {"AXPress", "AXCancel"};
        bar.children.push_back(std::move(made));
    }
    app.extrasMenuBar = std::move(bar);
    auto pid = desktop.launch(std::move(app));
    std::vector<Element> made;
    {
        auto& model = desktop.model();
        std::unique_lock held(model.lock);
        // The ids are known only after the launch. They are collected here and used after the lock
        // is released, since `onAction` locks the model again.
        if (auto* bar = model.app(pid) ? model.node(model.app(pid)->extrasMenuBar) : nullptr)
            for (auto id : bar->children)
                made.push_back(Element{id});
    }
    for (auto item : made)
        onAction(desktop, item, "AXPress", [&desktop, pid, item, menuTitles] {
            openUnder(desktop, pid, item, menuTitles, false, true);
        });
    return pid;
}

// One list serves both bars of Control Centre, so titles and frames agree between them.
const std::vector<StatusItem>& controlCentreItems() {
    static const std::vector<StatusItem> items{
        {"Wi‑Fi", "", {{1300, 0}, {30, barHeight}}}, {"Battery", "", {{1332, 0}, {40, barHeight}}},
        {"", "Focus", {{1374, 0}, {24, barHeight}}}, {"Control Centre", "", {{1400, 0}, {30, barHeight}}},
        {"Clock", "", {{1432, 0}, {76, barHeight}}},
    };
    return items;
}

} // namespace

void giveMenuBar(Desktop& desktop, int pid) {
    auto& model = desktop.model();
    std::vector<std::pair<Element, std::vector<std::string>>> items;
    {
        std::unique_lock held(model.lock);
        auto* app = model.app(pid);
        // Makes a second call harmless: an application that has a bar keeps it, and an unknown pid
        // is ignored.
        if (!app || model.node(app->menuBar)) return;
        app->menuBar = model.build(pid, app->element, menuBar(app->spec.name));
        for (auto id : model.nodes[app->menuBar].children)
            items.push_back({Element{id}, {}});
        // `barMenu` may take the lock of the knobs while the model's is held. `installLiveSystem`
        // must therefore let go of the knobs' lock before it locks the model, or the two could
        // wait for each other.
        for (auto& [item, titles] : items)
            titles = barMenu(model.nodes[item.id].spec.title, app->spec.name);
    }
    for (auto& [item, titles] : items)
        onAction(desktop, item, "AXPress",
                 [&desktop, pid, item, titles] { openUnder(desktop, pid, item, titles, false, true); });
}

void installLiveSystem(Desktop& desktop, const LiveSystemKnobs& knobs) {
    {
        auto& state = Platform::shared<SystemState>();
        std::lock_guard held(state.lock);
        // Stored before any bar is built, because `giveMenuBar` reads the Apple menu's items from
        // here.
        state.knobs = knobs;
    }
    // Whoever already runs in front of the user gets the menu bar too (Finder, from the start).
    std::vector<int> regular;
    {
        auto& model = desktop.model();
        std::unique_lock held(model.lock);
        for (auto& [pid, app] : model.apps)
            if (app.alive && app.spec.activationPolicy == ActivationPolicy::Regular && pid != model.ownPid)
                regular.push_back(pid);
    }
    for (auto pid : regular)
        giveMenuBar(desktop, pid);
    // The check by bundle identifier lets this function run again: a Dock that already runs keeps
    // the items and menus it was launched with, whatever the new knobs say.
    if (knobs.dock && !runningPid(desktop, "com.apple.dock", false)) launchDock(desktop, knobs);
    if (knobs.statusItems && !runningPid(desktop, "io.tailscale.ipn.macsys", false))
        launchStatusItems(desktop, background("io.tailscale.ipn.macsys", "Tailscale"),
                          {{"Tailscale", "", {{1260, 0}, {30, barHeight}}}}, knobs.tailscaleMenu);
    if (knobs.controlCentre && !runningPid(desktop, "com.apple.controlcenter", false)) {
        auto app = background("com.apple.controlcenter", "Control Centre");
        auto bar = element("AXMenuBar", "", barFrame);
        for (auto& item : controlCentreItems()) {
            auto made = element("AXMenuBarItem", item.title, item.frame);
            if (!item.description.empty()) made.attributes["AXDescription"] = item.description;
            made.actions = {"AXPress"};
            bar.children.push_back(std::move(made));
        }
        app.menuBar = std::move(bar);
        launchStatusItems(desktop, std::move(app), controlCentreItems(),
                          {"Wi‑Fi", "Bluetooth", "AirDrop", "Focus"});
    }
    if (knobs.systemUIServer && !runningPid(desktop, "com.apple.systemuiserver", false)) {
        auto app = background("com.apple.systemuiserver", "SystemUIServer");
        app.refusedAttributes["AXMenuBar"] = AXError::CannotComplete;
        desktop.launch(std::move(app));
    }
}

} // namespace Platform::Sim
