// Finding the scroll areas of a window: a bounded depth-first walk of its accessibility tree.

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Scroll/ScrollMode.hpp"

#include <cmath>
#include <span>

namespace Kestrova {

namespace {

constexpr double kMessagingTimeout = 0.3;
constexpr auto kBudget = Platform::milliseconds(700);
// This count, the depth and the time budget each stop the walk on their own, and what was found
// until then is still used.
constexpr int kMostElements = 3000; // examined while the count is at most this: 3001 in all
constexpr int kDeepest = 40;
constexpr double kSmallest = 40;
constexpr double kNearlyEqual = 2;
// Beyond this another application's frame is nonsense, and arithmetic on it would overflow.
constexpr double kLargestCoordinate = 1e7;

constexpr std::string_view kAreaRoles[] = {"AXScrollArea", "AXWebArea"};
// Never hold scroll areas, and there are many of them.
constexpr std::string_view kLeafRoles[] = {"AXStaticText", "AXButton"};

bool oneOf(const std::string& role, std::span<const std::string_view> roles) {
    for (auto candidate : roles)
        if (role == candidate) return true;
    return false;
}

bool sane(const Rect& frame) {
    // The finite test comes first because NaN compares false with everything and would slip past
    // the magnitude test.
    for (double value : {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height})
        if (!std::isfinite(value) || std::abs(value) > kLargestCoordinate) return false;
    return true;
}

// All four differences must be under 2: frames (0, 0, 800, 600) and (1, 1, 799, 599) match, while
// a shift of exactly 2 does not.
bool nearlyEqual(const Rect& a, const Rect& b) {
    return std::abs(a.origin.x - b.origin.x) < kNearlyEqual && std::abs(a.origin.y - b.origin.y) < kNearlyEqual &&
           std::abs(a.size.width - b.size.width) < kNearlyEqual &&
           std::abs(a.size.height - b.size.height) < kNearlyEqual;
}

std::optional<Platform::Element> elementAttribute(Platform::Element element, std::string_view attribute) {
    auto value = AX::value(element, attribute);
    if (!value) return std::nullopt;
    if (auto* found = value->get<Platform::Element>()) return *found;
    return std::nullopt;
}

// Prefers the focused window and falls back to the first listed one. `list` points into `windows`,
// so the element is copied out before that goes away.
std::optional<Platform::Element> rootOf(Platform::Element application) {
    if (auto window = elementAttribute(application, "AXFocusedWindow")) return window;
    auto windows = AX::value(application, "AXWindows");
    auto* list = windows ? windows->get<Platform::AXArray>() : nullptr;
    if (!list || list->empty()) return std::nullopt;
    if (auto* first = list->front().get<Platform::Element>()) return *first;
    return std::nullopt;
}

struct Walk {
    int examined = 0;
    Platform::Clock::time_point deadline;
    std::vector<ScrollMode::Area> found;

    // An area is recorded before its children are visited, so an outer area precedes the ones
    // nested in it. An area that is too small or has no sane frame is skipped, but its children
    // are still searched.
    void visit(Platform::Element element, int depth) {
        if (examined > kMostElements) return;
        if (Platform::Clock::now() > deadline || depth > kDeepest) return;
        ++examined;
        auto role = AX::string(element, "AXRole").value_or("");
        if (oneOf(role, kAreaRoles)) {
            auto frame = AX::frame(element);
            if (frame && sane(*frame) && frame->size.width > kSmallest && frame->size.height > kSmallest)
                found.push_back({element, *frame});
        }
        // Returning here saves the request for children, which counts against the time budget.
        if (oneOf(role, kLeafRoles)) return;
        for (auto child : AX::children(element))
            visit(child, depth + 1);
    }
};

} // namespace

std::vector<ScrollMode::Area> ScrollMode::findAreas(int pid) {
    auto& ax = Platform::accessibility();
    auto application = ax.application(pid);
    ax.setMessagingTimeout(application, kMessagingTimeout);
    auto root = rootOf(application);
    std::optional<Rect> fallback;
    if (root) fallback = AX::frame(*root);
    Walk walk;
    // The clock starts after the window lookup, so a slow answer there takes nothing from the
    // walk.
    walk.deadline = Platform::Clock::now() + kBudget;
    if (root) walk.visit(*root, 0);
    std::vector<Area> kept;
    // Each area is compared with those already kept, so of near-equal frames the outer or earlier
    // one stays. Frames differing only in x at 0, 1.5 and 3 leave two: 1.5 is dropped against 0,
    // but 3 is not compared with the dropped one.
    for (auto& area : walk.found) {
        bool duplicate = false;
        for (auto& earlier : kept)
            duplicate = duplicate || nearlyEqual(earlier.frame, area.frame);
        if (!duplicate) kept.push_back(area);
    }
    // With no area found, the window's own frame stands in, without the minimum size. Without a
    // window the result is empty.
    if (kept.empty() && fallback && sane(*fallback)) kept.push_back({std::nullopt, *fallback});
    return kept;
}

} // namespace Kestrova
