// Finding and focusing the field an experiment types into, closing what stands in front of it,
// and describing an application's tree for the log.

#include "Kestrova/LiveLab/LiveLab.hpp"

#include "Kestrova/Click/ElementFinder.hpp"
#include "Kestrova/LiveLab/LabKeys.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <deque>

namespace Kestrova {

using Platform::Element;

namespace {

// Upper bound only: the launch loop polls every half second and stops as soon as the application
// is in front.
constexpr auto launchWait = Platform::seconds(25);
constexpr auto searchTime = Platform::seconds(3);
// Caps the elements one search takes from its queue, as searchTime caps its duration. Whichever
// limit is reached first ends the search without a field.
constexpr std::size_t mostElements = 4000;
constexpr int searchAttempts = 10;
constexpr double webAreaClickDepth = 20; // points below the area's top edge

// Gives nothing both when the attribute can't be read and when its value is something other than
// an element, so callers need one check.
std::optional<Element> elementValue(Element element, std::string_view attribute) {
    auto value = AX::value(element, attribute);
    if (!value) return std::nullopt;
    if (auto* found = value->get<Element>()) return *found;
    return std::nullopt;
}

std::optional<int> findProcess(const std::string& bundle) {
    for (auto& app : Platform::workspace().runningApplications())
        if (app.bundleIdentifier == bundle) return app.pid;
    return std::nullopt;
}

bool frontmostIs(int pid) {
    auto front = Platform::workspace().frontmostApplication();
    return front && front->pid == pid;
}

// The description matches on any substring, a DOM class only as a whole name: "compose" finds the
// description "compose message" but not the class "compose-box".
bool matches(Element element, const std::string& match) {
    if (AX::string(element, "AXDescription").value_or("").find(match) != std::string::npos) return true;
    auto classes = AX::strings(element, "AXDOMClassList");
    return std::find(classes.begin(), classes.end(), match) != classes.end();
}

bool pressed(Element element) {
    return Platform::accessibility().performAction(element, "AXPress") == Platform::AXError::Success;
}

} // namespace

// Returns nothing if the process never appears or if every search attempt comes back empty. The
// calls block, so this can hold its thread for well over half a minute.
std::optional<LiveLab::Field> LiveLab::focusInput(const Target& target) {
    Log::write("live: opening " + target.name);
    if (target.open) target.open();
    Log::write("live: opened " + target.name);

    std::optional<int> pid;
    // The pid is kept as soon as the process is found, but the loop goes on activating it until it
    // is frontmost. If the deadline passes first, a pid already found is still used.
    auto deadline = Platform::Clock::now() + launchWait;
    while (Platform::Clock::now() < deadline) {
        if (auto found = findProcess(target.bundleID)) {
            pid = found;
            Platform::workspace().activate(*pid);
            if (frontmostIs(*pid)) break;
        }
        Platform::sleepFor(Platform::seconds(0.5));
    }
    if (!pid) return std::nullopt;

    Platform::sleepFor(Platform::seconds(2));
    // Sheets are cleared before the afterLaunch hook so that it meets the window itself, and again
    // afterwards for those that appeared meanwhile.
    dismissSheets(*pid);
    if (target.afterLaunch) target.afterLaunch(*pid);
    Platform::sleepFor(Platform::seconds(2));
    dismissSheets(*pid);

    // A window may still be building its tree, so an empty search is logged and repeated after a
    // second. Only the tenth failure gives up.
    for (int attempt = 0; attempt < searchAttempts; ++attempt) {
        auto field = firstTextInput(*pid, target.role, target.nth, target.match);
        if (!field) {
            Log::write("live: no text input yet in pid " + std::to_string(*pid) + ": " + describeTree(*pid));
            Platform::sleepFor(Platform::seconds(1));
            continue;
        }
        Platform::accessibility().setAttribute(*field, "AXFocused", true);
        Platform::sleepFor(Platform::seconds(0.4));
        if (AX::string(*field, "AXRole") == "AXWebArea") {
            if (auto frame = AX::frame(*field)) {
                // The point is centred across the area and just inside its top: a frame at (100,
                // 200) that is 600 wide gives (400, 220).
                Platform::Point point{frame->origin.x + frame->size.width / 2,
                                      frame->origin.y + webAreaClickDepth};
                // A click goes to whatever is at that place on screen, so the owner of the point
                // is checked first. When the click is skipped the field is still returned, with
                // only the AXFocused request behind it.
                if (LabKeys::pointIsTargets(point, *pid)) {
                    LabKeys::click(point);
                    Platform::sleepFor(Platform::seconds(0.4));
                } else {
                    Log::write("live: not clicking the web area of " + target.name +
                               ": another application's element is at that point");
                }
            }
        }
        return Field{*field, *pid};
    }
    return std::nullopt;
}

// Searches breadth first, so shallower fields are counted before deeper ones. nth starts at zero
// and counts only elements that pass all the tests below.
std::optional<Element> LiveLab::firstTextInput(int pid, const std::string& role, int nth,
                                               const std::optional<std::string>& match) {
    auto& accessibility = Platform::accessibility();
    auto application = accessibility.application(pid);
    accessibility.setMessagingTimeout(application, 2.0);
    AX::enableEnhancedAccessibility(pid);

    std::deque<Element> queue;
    // The focused window is queued ahead of the window list, so its elements come first at each
    // level.
    if (auto focused = elementValue(application, "AXFocusedWindow")) queue.push_back(*focused);
    if (auto windows = AX::value(application, "AXWindows"))
        if (auto* list = windows->get<Platform::AXArray>())
            for (auto& window : *list)
                if (auto* element = window.get<Element>()) queue.push_back(*element);

    auto deadline = Platform::Clock::now() + searchTime;
    int counted = 0;
    std::size_t taken = 0;
    while (!queue.empty() && taken < mostElements && Platform::Clock::now() < deadline) {
        auto element = queue.front();
        queue.pop_front();
        ++taken;
        if (AX::string(element, "AXRole") == role) {
            // A password field can carry a text field's role: it is never typed into or read.
            bool secure = AX::isSecure(element);
            bool text = !secure && (AX::string(element, "AXValue") || TextMarkers::isCompose(element));
            // The role alone is not enough: the element must also report a selected text range.
            // Without a match string, any such element counts.
            bool counts =
                text && AX::range(element, "AXSelectedTextRange") && (!match || matches(element, *match));
            if (counts) {
                // With nth 2, the first two qualifying elements raise counted to 2 and the third
                // is returned.
                if (counted == nth) return element;
                ++counted;
            }
        }
        for (auto& child : AX::children(element))
            queue.push_back(child);
    }
    return std::nullopt;
}

// Closing one sheet can reveal another, so up to four passes are made. It returns at once when the
// focused window is not a sheet, which makes it harmless to call when nothing is in the way.
void LiveLab::dismissSheets(int pid) {
    auto application = Platform::accessibility().application(pid);
    for (int pass = 0; pass < 4; ++pass) {
        auto sheet = elementValue(application, "AXFocusedWindow");
        if (!sheet || AX::string(*sheet, "AXRole") != "AXSheet") return;
        bool done = false;
        if (auto button = elementValue(*sheet, "AXDefaultButton")) done = pressed(*button);
        // Reached when there is no default button or its press did not succeed. Only the first
        // button among the sheet's direct children is tried, whether or not that press works.
        if (!done)
            for (auto& child : AX::children(*sheet))
                if (AX::string(child, "AXRole") == "AXButton") {
                    done = pressed(child);
                    break;
                }
        Log::write(std::string("live: dismissed sheet pressed=") + (done ? "true" : "false"));
        // Gives the sheet time to close before the next pass reads the focused window again.
        Platform::sleepFor(Platform::seconds(1));
    }
}

// Yields one line such as "appChildren=[AXWindow/Inbox,AXMenuBar/] focusedWindow=AXWindow
// windows=1". Unreadable roles show as "?", a missing focused window as "nil".
std::string LiveLab::describeTree(int pid) {
    auto& accessibility = Platform::accessibility();
    auto application = accessibility.application(pid);
    // Shorter than the search's timeout, since this text is only for the log. firstTextInput sets
    // its own 2 seconds again on the next attempt.
    accessibility.setMessagingTimeout(application, 0.5);
    std::string children;
    for (auto& child : AX::children(application))
        children += (children.empty() ? "" : ",") + AX::string(child, "AXRole").value_or("?") + "/" +
                    AX::string(child, "AXTitle").value_or("");
    auto window = elementValue(application, "AXFocusedWindow");
    std::size_t windows = 0;
    if (auto list = AX::value(application, "AXWindows"))
        if (auto* array = list->get<Platform::AXArray>()) windows = array->size();
    return "appChildren=[" + children +
           "] focusedWindow=" + (window ? AX::string(*window, "AXRole").value_or("?") : std::string("nil")) +
           " windows=" + std::to_string(windows);
}

// Keeps the order of the hints and any repeated titles.
std::vector<std::string> LiveLab::menuItemTitles(const std::vector<Hint>& hints) {
    std::vector<std::string> titles;
    for (auto& hint : hints)
        if (hint.role == "AXMenuItem") titles.push_back(hint.title);
    return titles;
}

} // namespace Kestrova
