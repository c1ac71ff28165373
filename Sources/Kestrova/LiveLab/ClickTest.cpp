// The Click discovery test: with Finder in front it opens the menus that are hardest to reach (the
// Apple menu, a Dock item's menu, a status item's menu) through accessibility actions, collects
// Click mode's elements after each and counts the menu items found. Each opened menu, and Click
// mode's labels on the Apple menu, give a PASS or FAIL line; the rest are raw observations.

#include "Kestrova/LiveLab/ClickTest.hpp"

#include "Kestrova/Click/ClickMode.hpp"
#include "Kestrova/Click/ElementFinder.hpp"
#include "Kestrova/LiveLab/LabEngine.hpp"
#include "Kestrova/LiveLab/LabFrame.hpp"
#include "Kestrova/LiveLab/LiveLab.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Describe.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace Kestrova {

using Platform::Element;

namespace ClickTest {

// Cuts the list to count titles to keep report lines short; callers print the full number beside
// it.
std::string joinedTitles(const std::vector<std::string>& titles, std::size_t count) {
    std::string joined;
    for (std::size_t i = 0; i < std::min(count, titles.size()); ++i)
        joined += (i ? " | " : "") + titles[i];
    return joined;
}

std::string listText(const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i ? ", \"" : "\"") + items[i] + "\"";
    return text + "]";
}

// Gives "x,y widthxheight", such as "10,20 200x22". The casts cut fractions off, so 12.9 reads as
// 12. A missing or unreadable position or size gives "-".
std::string geometryText(Element element) {
    auto position = AX::value(element, "AXPosition");
    auto size = AX::value(element, "AXSize");
    auto origin = position ? AX::point(*position) : std::nullopt;
    auto extent = size ? AX::size(*size) : std::nullopt;
    if (!origin || !extent || !LabFrame::readable({*origin, *extent})) return "-";
    auto whole = [](double value) { return std::to_string(static_cast<long long>(value)); };
    return whole(origin->x) + "," + whole(origin->y) + " " + whole(extent->width) + "x" +
           whole(extent->height);
}

// Role, name and geometry in one piece, such as "AXMenuItem/Open@10,20 200x22". The description is
// asked for only when the title gives no string.
std::string describeElement(Element element) {
    auto name = AX::string(element, "AXTitle");
    if (!name) name = AX::string(element, "AXDescription");
    return AX::string(element, "AXRole").value_or("?") + "/" + name.value_or("") + "@" +
           geometryText(element);
}

} // namespace ClickTest

namespace {

using namespace ClickTest;

constexpr const char* finder = "com.apple.finder";
constexpr const char* dock = "com.apple.dock";
constexpr int deepestDockLevel = 4;
// Kept short because statusBars asks the running applications one after another.
constexpr double extrasTimeout = 0.2;
constexpr double extrasFrom = 600; // points from the left: status items stand right of the menus
constexpr std::size_t extrasListed = 8;
// Status items whose menus the test opens, tried in this order for each item in turn.
constexpr std::array<std::string_view, 2> pressedExtras{"Tailscale", "Dropbox"};
constexpr std::array<std::string_view, 2> systemBars{"com.apple.controlcenter", "com.apple.systemuiserver"};

void sleep(double seconds) {
    Platform::sleepFor(Platform::seconds(seconds));
}

void esc() {
    KeyPoster::post(Platform::KeyCode::escape, 0);
}

std::string verdict(std::size_t count) {
    return count > 0 ? "PASS" : "FAIL";
}

std::optional<Platform::RunningApplication> firstRunning(const std::string& bundle) {
    for (auto& app : Platform::workspace().runningApplications())
        if (app.bundleIdentifier == bundle) return app;
    return std::nullopt;
}

// The one place for the search settings, so two readings differ only in the process and in whether
// the Dock is included.
std::vector<Hint> collect(int pid, bool dockToo) {
    return ElementFinder::collect(
        pid, {.includeMenuBar = true, .includeDock = dockToo, .budget = 0.7, .limit = 3000});
}

std::vector<std::string> menuTitles(int pid, bool dockToo) {
    return LiveLab::menuItemTitles(collect(pid, dockToo));
}

// Absent both when the attribute cannot be read and when it holds something other than an element.
// The element is copied out before the local value that found points into goes away.
std::optional<Element> elementAttribute(Element element, std::string_view attribute) {
    auto value = AX::value(element, attribute);
    auto* found = value ? value->get<Element>() : nullptr;
    return found ? std::optional(*found) : std::nullopt;
}

std::string descriptions(Element bar) {
    std::string joined;
    for (auto child : AX::children(bar))
        joined += (joined.empty() ? "" : "; ") + describeElement(child);
    return joined;
}

// Searches depth first and returns the first match. The application is depth 0 and its children
// are examined there, so with a deepest level of 4 an item is found at most five levels below the
// application.
std::optional<Element> firstDockItem(Element element, int depth) {
    if (depth > deepestDockLevel) return std::nullopt;
    for (auto child : AX::children(element)) {
        if (AX::string(child, "AXRole") == "AXDockItem") return child;
        if (auto found = firstDockItem(child, depth + 1)) return found;
    }
    return std::nullopt;
}

std::string titleOrMark(const std::string& title) {
    return title.empty() ? "?" : title;
}

// Opens the first menu, reads its items, then turns Click mode on over the open menu and checks
// that its labels reach those items. The titles must be read before Click mode starts, since the
// labels are compared with them.
void appleMenu(std::string& report, int pid) {
    auto owner = Platform::workspace().menuBarOwningApplication();
    // The menu bar can belong to another process than the one in front, so its owner is asked
    // first and pid is the fallback.
    auto bar = elementAttribute(Platform::accessibility().application(owner ? owner->pid : pid), "AXMenuBar");
    auto items = bar ? AX::children(*bar) : std::vector<Element>{};
    if (items.empty()) {
        report += "FAIL: no menu bar\n";
        return;
    }
    auto item = items.front();
    report += "pressing menu bar item '" + AX::string(item, "AXTitle").value_or("?") + "'\n";
    Platform::accessibility().performAction(item, "AXPress");
    // Gives the menu time to open; the verdict rests on the items found, not on the result of the
    // press.
    sleep(0.8);
    auto titles = menuTitles(pid, false);
    report += verdict(titles.size()) + " Apple menu open: " + std::to_string(titles.size()) +
              " menu items: " + joinedTitles(titles, 12) + "\n";

    auto* click = LabEngine::click();
    if (click) click->activate();
    sleep(2.0);
    // Without a Click mode there are no labels, and the line below reports FAIL.
    auto labels = click ? click->debugLabels() : std::vector<std::pair<std::string, std::string>>{};
    // Counts labels whose text equals a menu title exactly. Two labels with the same title count
    // twice, so this can exceed the number of distinct titles.
    auto onItems = std::count_if(labels.begin(), labels.end(), [&](auto& pair) {
        return std::find(titles.begin(), titles.end(), pair.second) != titles.end();
    });
    report += verdict(static_cast<std::size_t>(onItems)) +
              " click mode labels for menu items: " + std::to_string(onItems) + " of " +
              std::to_string(labels.size()) + " labels\n";
    // Two presses with a pause after each, because both Click mode and the menu may still be open.
    esc();
    sleep(0.6);
    esc();
    sleep(0.6);
    // The Esc reach Click mode only through the tap; without it the labels would stay on screen.
    if (click && click->active) {
        Log::write("live: click mode still active after Esc, switched off");
        // sync holds the test until Click mode is off, so its labels do not carry over into the
        // Dock step.
        Platform::Queue::main()->sync([click] { click->deactivate(); });
    }
}

// Opens the menu of the first Dock item found and reports what can be seen of it. If no Dock is
// running, it leaves the report as it was.
void dockMenu(std::string& report, int pid) {
    auto app = firstRunning(dock);
    if (!app) return;
    auto item = firstDockItem(Platform::accessibility().application(app->pid), 0);
    if (!item) {
        report += "no Dock item found\n";
        return;
    }
    report += "showing Dock menu of '" + AX::string(*item, "AXTitle").value_or("?") + "'\n";
    auto& accessibility = Platform::accessibility();
    auto result = accessibility.performAction(*item, "AXShowMenu");
    std::vector<std::string> actions;
    // After a failed read the names are dropped, so the report shows an empty list, not a partial
    // one.
    if (accessibility.copyActionNames(*item, actions) != Platform::AXError::Success) actions.clear();
    std::string joined;
    for (auto& action : actions)
        joined += (joined.empty() ? "" : ",") + action;
    report +=
        "AXShowMenu result: " + std::to_string(Platform::errorNumber(result)) + "; actions: " + joined + "\n";
    sleep(0.8);
    // The overlay windows and the child roles below are observations for whoever reads the report;
    // the verdict depends on the collected menu items alone.
    for (auto& window : ElementFinder::overlayWindows(Platform::workspace().currentPid())) {
        auto owner = AX::runningApplication(window.ownerPid);
        report += "overlay window pid " + std::to_string(window.ownerPid) + " (" +
                  (owner && owner->localizedName ? *owner->localizedName : "?") + ") layer " +
                  std::to_string(window.layer) + " bounds " + describe(window.bounds) + "\n";
    }
    std::vector<std::string> roles;
    for (auto child : AX::children(*item))
        roles.push_back(AX::string(child, "AXRole").value_or("?"));
    report += "item children roles: " + listText(roles) + "\n";
    // The Dock is included here, unlike for the Apple menu, because this menu belongs to a Dock
    // item and not to the application in front.
    auto titles = menuTitles(pid, true);
    report += verdict(titles.size()) + " Dock menu open: " + std::to_string(titles.size()) +
              " menu items: " + joinedTitles(titles, 12) + "\n";
    esc();
    sleep(0.6);
}

// Lists the status items each application offers, and for the two system bars their ordinary menu
// bar too. It presses nothing and gives no verdict.
void statusBars(std::string& report) {
    auto& accessibility = Platform::accessibility();
    for (auto& app : Platform::workspace().runningApplications()) {
        if (app.activationPolicy == Platform::ActivationPolicy::Prohibited) continue;
        auto element = accessibility.application(app.pid);
        // Set before the first read, so that an application that does not answer delays the loop
        // only briefly.
        accessibility.setMessagingTimeout(element, extrasTimeout);
        auto bundle = app.bundleIdentifier.value_or("?");
        if (auto extras = elementAttribute(element, "AXExtrasMenuBar"))
            report += "extras of " + app.localizedName.value_or("?") + " (" + bundle +
                      "): " + descriptions(*extras) + "\n";
        if (std::find(systemBars.begin(), systemBars.end(), bundle) == systemBars.end()) continue;
        Platform::AXValue value;
        // Read directly and not through elementAttribute, which would lose the error number
        // reported below. A success number after "err=" means the attribute was read but held no
        // element.
        auto error = accessibility.copyAttribute(element, "AXMenuBar", value);
        if (auto* bar = error == Platform::AXError::Success ? value.get<Element>() : nullptr)
            report += bundle + " AXMenuBar children: " + descriptions(*bar) + "\n";
        else
            report += bundle + " AXMenuBar err=" + std::to_string(Platform::errorNumber(error)) + "\n";
    }
}

// Presses one status item and counts the menu items that appear. The order of extras decides
// which: the first title containing either fragment wins, even if a later one matches the first
// fragment. The match is case-sensitive, and without one no line is added to the report.
void pressExtra(std::string& report, int pid, const std::vector<Hint>& extras) {
    auto wanted = std::find_if(extras.begin(), extras.end(), [](const Hint& extra) {
        return std::any_of(pressedExtras.begin(), pressedExtras.end(), [&](std::string_view fragment) {
            return extra.title.find(fragment) != std::string::npos;
        });
    });
    if (wanted == extras.end()) return;
    report += "pressing extra '" + wanted->title + "'\n";
    Platform::accessibility().performAction(wanted->element, "AXPress");
    sleep(1.0);
    auto titles = menuTitles(pid, false);
    report += verdict(titles.size()) + " extra menu open: " + std::to_string(titles.size()) +
              " items: " + joinedTitles(titles, 10) + "\n";
    // Closes the menu again before the test goes on.
    esc();
    sleep(0.6);
}

} // namespace

// Runs the steps in a fixed order, each adding its lines to one report. The elements are collected
// once before a menu is opened, as the baseline, and each menu step sends Esc before the next
// begins. A missing accessibility permission or front application ends the test early with a FAIL
// line.
std::string LiveLab::clickTest() {
    std::string report = "click mode discovery test\n";
    if (!Platform::accessibility().isProcessTrusted()) return report + "FAIL: not trusted\n";
    if (auto app = firstRunning(finder)) Platform::workspace().activate(app->pid);
    sleep(1.0);
    // Read afresh after the pause: if Finder did not come forward, the test goes on with whichever
    // application is in front, and the report names it.
    auto front = Platform::workspace().frontmostApplication();
    if (!front) return report + "FAIL: no frontmost app\n";
    int pid = front->pid;
    report += "frontmost: " + front->localizedName.value_or("?") + " pid " + std::to_string(pid) + "\n";

    // Used again at the end for the status items seen, so it must be taken while no menu is open.
    auto hints0 = collect(pid, true);
    auto withRole = [&](std::string_view role) {
        return std::count_if(hints0.begin(), hints0.end(),
                             [&](const Hint& hint) { return hint.role == role; });
    };
    report += "no menu open: " + std::to_string(hints0.size()) +
              " elements; menu bar items=" + std::to_string(withRole("AXMenuBarItem")) +
              " dock items=" + std::to_string(withRole("AXDockItem")) +
              " menu items=" + std::to_string(menuItemTitles(hints0).size()) + "\n";

    appleMenu(report, pid);
    dockMenu(report, pid);
    statusBars(report);

    auto extras = ElementFinder::menuBarExtras();
    std::string extraTitles;
    for (auto& extra : extras)
        extraTitles += (extraTitles.empty() ? "" : ", ") + titleOrMark(extra.title);
    report +=
        "menu bar extras via AXExtrasMenuBar: " + std::to_string(extras.size()) + ": " + extraTitles + "\n";
    pressExtra(report, pid, extras);

    // A second count of the status items, taken from the baseline by position, to set beside the
    // one from AXExtrasMenuBar. An item at x = 600 is left out and one at 601 is counted. The
    // number covers all of them, while at most eight are named.
    std::vector<std::string> seen;
    for (auto& hint : hints0)
        if (hint.role == "AXMenuBarItem" && hint.frame.origin.x > extrasFrom)
            seen.push_back(titleOrMark(hint.title));
    std::string firstSeen;
    for (std::size_t i = 0; i < std::min(extrasListed, seen.size()); ++i)
        firstSeen += (i ? ", " : "") + seen[i];
    report += "menu bar extras seen: " + std::to_string(seen.size()) + " (" + firstSeen + ")\n";
    return report;
}

} // namespace Kestrova
