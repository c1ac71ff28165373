/*
 * Reads and writes accessibility attributes and turns failures into absent, empty or false
 * answers. Nearly every read goes through copy, which drops errors and empty values; the typed
 * readers then check the kind of what is left. Selection calls try the installed marker paths
 * first and the plain attribute second. The paths are shared under a lock, while the count of
 * unanswered reads belongs to each thread.
 */
#include "Kestrova/Support/AX.hpp"

#include "Platform/Components.hpp"
#include "Platform/Lock.hpp"
#include "Platform/Workspace.hpp"

#include <mutex>

namespace Kestrova::AX {

namespace {

// The text-marker paths installed in this world (the program, or one scenario).
struct InstalledPaths {
    Platform::Lock lock;
    MarkerPaths paths;
};

// Hands back a copy so that the paths run without the lock held; a path may itself call range or
// setRange, which take the lock again.
MarkerPaths markerPaths() {
    auto& installed = Platform::shared<InstalledPaths>();
    std::lock_guard held(installed.lock);
    return installed.paths;
}

// Only ever grows, so the difference between two calls of unansweredReads on one thread is the
// number of timed-out reads between them.
thread_local unsigned long long unanswered = 0;

std::optional<Platform::AXValue> copy(Element element, std::string_view attribute) {
    Platform::AXValue value;
    auto error = Platform::accessibility().copyAttribute(element, attribute, value);
    // Counted here because the next line makes a timeout look like any other failure.
    if (error == Platform::AXError::CannotComplete) ++unanswered;
    if (error != Platform::AXError::Success) return std::nullopt;
    if (value.isNone()) return std::nullopt;
    return value;
}

std::optional<Element> elementIn(const std::optional<Platform::AXValue>& value) {
    if (!value) return std::nullopt;
    auto* element = value->get<Element>();
    // The pointer is null when the value is of another kind; the second test turns away an element
    // that is itself null.
    if (!element || !*element) return std::nullopt;
    return *element;
}

} // namespace

void installMarkerPaths(MarkerPaths paths) {
    auto& installed = Platform::shared<InstalledPaths>();
    std::lock_guard held(installed.lock);
    installed.paths = std::move(paths);
}

std::optional<Platform::AXValue> value(Element element, std::string_view attribute) {
    return copy(element, attribute);
}

std::vector<std::string> strings(Element element, std::string_view attribute) {
    std::vector<std::string> result;
    auto found = copy(element, attribute);
    auto* list = found ? found->get<Platform::AXArray>() : nullptr;
    if (!list) return result;
    for (auto& item : *list) {
        auto* text = item.get<std::string>();
        // One item of another kind empties the whole answer: "a" followed by a number gives
        // nothing, not "a". children differs and skips such items.
        if (!text) return {};
        result.push_back(*text);
    }
    return result;
}

std::optional<Element> parent(Element element) {
    return elementIn(copy(element, "AXParent"));
}

std::optional<int> pid(Element element) {
    int found = 0;
    if (Platform::accessibility().pid(element, found) != Platform::AXError::Success) return std::nullopt;
    return found;
}

std::optional<Platform::RunningApplication> runningApplication(int pid) {
    for (auto& app : Platform::workspace().runningApplications())
        if (app.pid == pid) return app;
    return std::nullopt;
}

// Goes from element to process to running application; a gap at any step makes the answer absent.
std::optional<std::string> bundleIdentifier(Element element) {
    auto owner = pid(element);
    auto app = owner ? runningApplication(*owner) : std::nullopt;
    return app ? app->bundleIdentifier : std::nullopt;
}

std::optional<std::string> string(Element element, std::string_view attribute) {
    auto value = copy(element, attribute);
    if (!value) return std::nullopt;
    if (auto* text = value->get<std::string>()) return *text;
    return std::nullopt;
}

std::optional<bool> boolean(Element element, std::string_view attribute) {
    auto value = copy(element, attribute);
    if (!value) return std::nullopt;
    if (auto* flag = value->get<bool>()) return *flag;
    // Some values arrive as numbers: 0 reads false and any other number true.
    if (auto* number = value->get<double>()) return *number != 0;
    return std::nullopt;
}

std::vector<Element> children(Element element) {
    std::vector<Element> result;
    auto value = copy(element, "AXChildren");
    if (!value) return result;
    auto* list = value->get<Platform::AXArray>();
    if (!list) return result;
    for (auto& item : *list)
        if (auto* child = item.get<Element>()) result.push_back(*child);
    return result;
}

std::optional<Point> point(const Platform::AXValue& value) {
    if (auto* found = value.get<Point>()) return *found;
    return std::nullopt;
}

std::optional<Size> size(const Platform::AXValue& value) {
    if (auto* found = value.get<Size>()) return *found;
    return std::nullopt;
}

// A frame needs both halves; a position without a size gives no rectangle, not an empty one.
std::optional<Rect> frame(Element element) {
    auto position = copy(element, "AXPosition");
    auto extent = copy(element, "AXSize");
    auto origin = position ? point(*position) : std::nullopt;
    auto dimensions = extent ? size(*extent) : std::nullopt;
    if (!origin || !dimensions) return std::nullopt;
    return Rect{*origin, *dimensions};
}

// Flips the vertical axis and moves the origin from the top edge to the bottom one. On a first
// screen 982 high, a rectangle at y 100 with height 50 lands at 982 - 100 - 50 = 832. With no
// screens the height counts as 0, giving -150.
Rect toCocoa(Rect rect) {
    auto screens = Platform::workspace().screens();
    double height = screens.empty() ? 0 : screens.front().frame.size.height;
    return Rect{{rect.origin.x, height - rect.origin.y - rect.size.height}, rect.size};
}

std::optional<Element> focusedElement() {
    auto& ax = Platform::accessibility();
    // The system-wide element can fail to answer; the frontmost application is then asked
    // directly. Each of the two reads may add to the unanswered count.
    if (auto element = elementIn(copy(ax.systemWide(), "AXFocusedUIElement"))) return element;
    auto frontmost = Platform::workspace().frontmostApplication();
    if (!frontmost) return std::nullopt;
    return elementIn(copy(ax.application(frontmost->pid), "AXFocusedUIElement"));
}

bool isSecure(Element element) {
    // An absent string equals no text, so false can also mean that neither read succeeded;
    // unansweredReads tells a timeout apart.
    return string(element, "AXRole") == "AXSecureTextField" ||
           string(element, "AXSubrole") == "AXSecureTextField";
}

unsigned long long unansweredReads() {
    return unanswered;
}

void enableEnhancedAccessibility(int pid) {
    auto& ax = Platform::accessibility();
    auto application = ax.application(pid);
    // Neither result is checked, so an application that refuses one attribute is still offered the
    // other.
    ax.setAttribute(application, "AXManualAccessibility", true);
    ax.setAttribute(application, "AXEnhancedUserInterface", true);
}

std::optional<Range> range(Element element, std::string_view attribute) {
    // Only the selection has a marker path; other range attributes go straight to the plain read.
    if (attribute == "AXSelectedTextRange") {
        auto paths = markerPaths();
        if (paths.selection)
            if (auto selection = paths.selection(element)) return selection;
    }
    auto value = copy(element, attribute);
    if (!value) return std::nullopt;
    if (auto* found = value->get<Range>()) return *found;
    return std::nullopt;
}

bool setRange(Element element, long long location, long long length, const std::optional<std::string>& text) {
    auto paths = markerPaths();
    // An answer of false is final and is returned as it is; only an absent one leads to the plain
    // attribute. The text goes to the path alone, as the plain write needs just the range.
    if (paths.setSelection)
        if (auto answer = paths.setSelection(element, location, length, text)) return *answer;
    return Platform::accessibility().setAttribute(element, "AXSelectedTextRange", Range{location, length}) ==
           Platform::AXError::Success;
}

} // namespace Kestrova::AX
