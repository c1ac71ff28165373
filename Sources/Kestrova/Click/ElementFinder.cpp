/*
 * Walks the accessibility trees of an application's windows, the menu bar, the Dock and open
 * menus, and turns what can be clicked into hints. `collect` gathers the roots first, then a
 * single `Walk` visits them in order under one shared node count and deadline, so early roots can
 * use up the budget of later ones. Status items come from parallel queries that block the caller
 * until the last one is in. `dedupe` then keeps the first hint of each place, which makes the
 * order of the roots matter. Sorting and labelling are separate steps that `collect` leaves to its
 * caller.
 */
#include "Kestrova/Click/ElementFinder.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace Kestrova::ElementFinder {

namespace {

using Platform::AXValue;
using Platform::Element;
using RoleSet = std::unordered_set<std::string_view>;

// Built on first use; C++ makes that initialisation thread-safe.
const RoleSet& actionable() {
    static const RoleSet roles{"AXButton",      "AXCheckBox",        "AXRadioButton",        "AXPopUpButton",
                               "AXMenuButton",  "AXLink",            "AXTextField",          "AXTextArea",
                               "AXComboBox",    "AXSearchField",     "AXMenuItem",           "AXMenuBarItem",
                               "AXDisclosureTriangle", "AXSlider",   "AXIncrementor",        "AXTab",
                               "AXDockItem",    "AXColorWell",       "AXSegmentedControl"};
    return roles;
}
// Roles that are often mere decoration: `visit` records them only when `offersPress` confirms the
// action, which costs one more request to the other application.
const RoleSet& maybeActionable() {
    static const RoleSet roles{"AXGroup", "AXImage",   "AXStaticText", "AXCell",
                               "AXRow",   "AXUnknown", "AXHeading",    "AXListItem"};
    return roles;
}
// The walk does not go below these roles, though the element itself may still be recorded.
// AXPopUpButton and AXMenuButton are absent, so a menu hanging below one of them is still reached.
const RoleSet& leaves() {
    static const RoleSet roles{"AXStaticText", "AXImage",    "AXScrollBar", "AXValueIndicator",
                               "AXTextField",  "AXTextArea", "AXSlider",    "AXButton",
                               "AXCheckBox",   "AXRadioButton", "AXLink"};
    return roles;
}
// Containers whose children may lie outside their own frame.
constexpr std::array<std::string_view, 6> kUnclipped{"AXWindow",      "AXApplication", "AXMenuBar",
                                                      "AXMenuBarItem", "AXMenu",        "AXList"};
// `Walk::visit` reads the answers by position, 0 for the role up to 6 for the enabled flag, so a
// change of order here must be made there too.
const std::vector<std::string> kBatch{"AXRole",  "AXPosition",    "AXSize",   "AXChildren",
                                      "AXTitle", "AXDescription", "AXEnabled"};

constexpr double kTargetTimeout = 0.3, kMenuSearchTimeout = 0.25, kExtrasTimeout = 0.15;
constexpr int kMaxDepth = 40, kMenuDepth = 6, kMenuLayer = 100, kMaxDisplays = 16;
// Beyond any display arrangement; such a coordinate is another application's garbage, and
// converting it to an integer would be undefined.
constexpr double kFarthest = 1e9;

bool usable(double value) {
    return std::isfinite(value) && std::fabs(value) < kFarthest;
}

// One unusable number rejects the whole frame, so code that receives a frame from here can convert
// its coordinates to integers.
std::optional<Rect> frameOf(const std::optional<Platform::Point>& origin, const std::optional<Platform::Size>& size) {
    if (!origin || !size) return std::nullopt;
    for (double value : {origin->x, origin->y, size->width, size->height})
        if (!usable(value)) return std::nullopt;
    return Rect{*origin, *size};
}

std::optional<Rect> frameOf(Element element) {
    auto frame = AX::frame(element);
    return frame ? frameOf(frame->origin, frame->size) : std::nullopt;
}

// Rectangles that may be the null rectangle (absent).
std::optional<Rect> unite(const std::optional<Rect>& a, const Rect& b) {
    if (!a) return b;
    double left = std::min(a->origin.x, b.origin.x), top = std::min(a->origin.y, b.origin.y);
    double right = std::max(Geometry::maxX(*a), Geometry::maxX(b));
    double bottom = std::max(Geometry::maxY(*a), Geometry::maxY(b));
    return Rect{{left, top}, {right - left, bottom - top}};
}
// An absent `b` meets nothing: without a clip, `visit` records no element, though it still
// descends.
bool intersects(const Rect& a, const std::optional<Rect>& b) {
    return b && Geometry::intersection(a, *b).has_value();
}

std::string stringIn(const AXValue& value) {
    auto* text = value.get<std::string>();
    return text ? *text : std::string();
}

// The timeout is set before any request is sent, so that an application that does not answer holds
// the caller up for a bounded time per request.
Element applicationWithTimeout(int pid, double timeout) {
    auto& ax = Platform::accessibility();
    auto application = ax.application(pid);
    ax.setMessagingTimeout(application, timeout);
    return application;
}

// Where a walk starts, and the clip it starts with; `collect` puts the screens in place of an
// absent `rect`.
struct Root {
    Element element;
    std::optional<Rect> rect;
};

// One walk serves all the roots: `visited` and `found` carry on from one root to the next, and
// `limit` and `deadline` hold for the sum of them.
struct Walk {
    int limit;
    Platform::Clock::time_point deadline;
    std::optional<Rect> screens;
    int visited = 0;
    std::vector<Hint> found;

    void visit(Element element, int depth, std::optional<Rect> clip);
};

// A failed request counts as no press action, so the element gets no hint.
bool offersPress(Element element) {
    std::vector<std::string> names;
    if (Platform::accessibility().copyActionNames(element, names) != Platform::AXError::Success) return false;
    return std::find(names.begin(), names.end(), "AXPress") != names.end();
}

// Records the element if it qualifies, then its descendants, parents before children. `clip` is
// the area in which an element still counts as visible; it shrinks on the way down.
void Walk::visit(Element element, int depth, std::optional<Rect> clip) {
    // The root has depth 0, so at most 41 levels are visited. Once the limit or the deadline is
    // reached, each pending call returns here at once and the hints found so far remain.
    if (visited >= limit || Platform::Clock::now() > deadline || depth > kMaxDepth) return;
    ++visited;
    std::vector<AXValue> values;
    // One request fetches the seven attributes instead of seven round trips. If it fails or the
    // count differs, the positions below would mean nothing, so the element is dropped with its
    // subtree.
    if (Platform::accessibility().copyMultipleAttributeValues(element, kBatch, values) != Platform::AXError::Success ||
        values.size() != kBatch.size())
        return;
    auto role = stringIn(values[0]);
    // A menu opens outside the frame of the item or button that owns it; with the inherited clip
    // its items would be cut away.
    if (role == "AXMenu") clip = screens;
    auto frame = frameOf(AX::point(values[1]), AX::size(values[2]));
    std::vector<Element> children;
    if (auto* list = values[3].get<Platform::AXArray>())
        for (auto& item : *list)
            if (auto* child = item.get<Element>()) children.push_back(*child);
    auto title = stringIn(values[4]);
    if (title.empty()) title = stringIn(values[5]);
    // The flag is accepted as a boolean or as a number, and an element that gives neither counts
    // as enabled.
    bool enabled = true;
    if (auto* flag = values[6].get<bool>()) enabled = *flag;
    if (auto* number = values[6].get<double>()) enabled = *number != 0;

    // Failing this test costs the element its own hint, but its children are still visited.
    if (frame && frame->size.width > 0 && frame->size.height > 0 && enabled && intersects(*frame, clip)) {
        // An untitled menu item must be at least 10 points high: one of 9 is left out, while a
        // titled one passes at that height.
        bool clickable = actionable().count(role) && (role != "AXMenuItem" || !title.empty() || frame->size.height >= 10);
        if (!clickable && maybeActionable().count(role)) clickable = offersPress(element);
        if (clickable && frame->size.width >= 4 && frame->size.height >= 4)
            found.push_back({element, *frame, title, role, ""});
    }
    if (leaves().count(role)) return;
    auto inner = clip;
    bool unclipped = std::find(kUnclipped.begin(), kUnclipped.end(), role) != kUnclipped.end();
    // Children are visible only where the frame and the clip overlap: a clip from x 0 to 100 and a
    // frame from 50 to 200 leave 50 to 100. With no overlap the outer clip stays in force, so the
    // children are still judged by their own frames.
    if (!unclipped && frame && clip)
        if (auto narrowed = Geometry::intersection(*frame, *clip)) inner = narrowed;
    for (auto child : children)
        visit(child, depth + 1, inner);
}

std::optional<Element> elementIn(const std::optional<AXValue>& value) {
    auto* element = value ? value->get<Element>() : nullptr;
    if (!element || !*element) return std::nullopt;
    return *element;
}

// The focused window alone is the root when there is one, and if its frame is unusable there are
// no window roots at all. The full window list serves only when no focused window is reported.
std::vector<Root> windowRoots(Element application) {
    if (auto window = elementIn(AX::value(application, "AXFocusedWindow"))) {
        auto frame = frameOf(*window);
        if (!frame) return {};
        return {{*window, frame}};
    }
    auto windows = AX::value(application, "AXWindows");
    auto* list = windows ? windows->get<Platform::AXArray>() : nullptr;
    if (!list) return {};
    std::vector<Root> roots;
    for (auto& item : *list) {
        auto* window = item.get<Element>();
        if (!window) continue;
        if (auto frame = frameOf(*window)) roots.push_back({*window, frame});
    }
    return roots;
}

std::optional<int> dockPid() {
    for (auto& app : Platform::workspace().runningApplications())
        if (app.bundleIdentifier == "com.apple.dock") return app.pid;
    return std::nullopt;
}

// The truncated origin identifies a menu: one at (100.7, 24.2) gives "100-24". The frame must have
// passed `frameOf`, or the conversion could be undefined.
std::string menuKey(const Rect& frame) {
    return std::to_string(static_cast<long long>(frame.origin.x)) + "-" +
           std::to_string(static_cast<long long>(frame.origin.y));
}

// Takes each high-layer window as a sign of an open menu and searches the likely owners for menus
// that meet its bounds. The window's own process is searched too, since it may be none of the
// candidates.
std::vector<Root> menuRoots(int pid, std::optional<int> menuBarOwner, std::optional<int> dock) {
    std::vector<int> candidates{pid};
    if (menuBarOwner) candidates.push_back(*menuBarOwner);
    if (dock) candidates.push_back(*dock);
    std::vector<Root> roots;
    std::unordered_set<std::string> seen;
    for (auto& window : overlayWindows(Platform::workspace().currentPid())) {
        if (window.layer < kMenuLayer) continue;
        auto owners = candidates;
        if (std::find(owners.begin(), owners.end(), window.ownerPid) == owners.end()) owners.push_back(window.ownerPid);
        // The same process can occur twice among the candidates, and one menu can meet several
        // windows; `seen` lets each origin through once.
        for (int owner : owners)
            for (auto menu : openMenus(owner, window.bounds, kMenuDepth)) {
                auto frame = frameOf(menu);
                if (!frame || !seen.insert(menuKey(*frame)).second) continue;
                roots.push_back({menu, Rect{{frame->origin.x - 2, frame->origin.y - 2},
                                            {frame->size.width + 4, frame->size.height + 4}}});
            }
    }
    return roots;
}

// Stops at the first matching menu on each path, because `visit` reaches its submenus from there.
// A menu that does not match is searched further like any other element.
void walkMenus(Element element, int depth, int maxDepth, const Rect& within, std::vector<Element>& found) {
    if (depth > maxDepth) return;
    if (AX::string(element, "AXRole") == "AXMenu") {
        if (auto frame = frameOf(element); frame && frame->size.width > 0 && intersects(*frame, within)) {
            found.push_back(element);
            return;
        }
    }
    for (auto child : AX::children(element))
        walkMenus(child, depth + 1, maxDepth, within, found);
}

// Called from several threads at once by `menuBarExtras`, so it works on locals alone. Items whose
// top is 60 points or more down the screen are skipped.
std::vector<Hint> extrasOf(const Platform::RunningApplication& app) {
    auto bar = elementIn(AX::value(applicationWithTimeout(app.pid, kExtrasTimeout), "AXExtrasMenuBar"));
    if (!bar) return {};
    std::vector<Hint> items;
    for (auto item : AX::children(*bar)) {
        auto frame = frameOf(item);
        if (!frame || frame->size.width <= 4 || frame->size.height <= 4 || frame->origin.y >= 60) continue;
        std::string title;
        // The first attribute with text wins; an item with none of them takes the application's
        // name.
        for (auto* attribute : {"AXTitle", "AXDescription", "AXIdentifier"}) {
            title = AX::string(item, attribute).value_or("");
            if (!title.empty()) break;
        }
        if (title.empty()) title = app.localizedName.value_or("");
        items.push_back({item, *frame, title, "AXMenuBarItem", ""});
    }
    return items;
}

} // namespace

std::vector<Hint> collect(int pid, const Scope& scope) {
    auto application = applicationWithTimeout(pid, kTargetTimeout);
    std::optional<Rect> screens;
    for (auto& rect : screenRects())
        screens = unite(screens, rect);

    auto roots = windowRoots(application);
    auto owner = Platform::workspace().menuBarOwningApplication();
    std::optional<int> ownerPid = owner ? std::optional(owner->pid) : std::nullopt;
    auto dock = dockPid();
    // The menu bar is asked of the application that owns it, which need not be the target; the
    // target stands in when no owner is known.
    if (scope.includeMenuBar)
        if (auto bar = elementIn(AX::value(applicationWithTimeout(ownerPid.value_or(pid), kTargetTimeout), "AXMenuBar")))
            roots.push_back({*bar, screens});
    if (scope.includeDock && dock) roots.push_back({applicationWithTimeout(*dock, kTargetTimeout), screens});
    for (auto& root : menuRoots(pid, ownerPid, dock))
        roots.push_back(root);

    // The deadline counts from here, so time spent finding the roots does not come out of
    // `budget`.
    Walk walk{scope.limit, Platform::Clock::now() + Platform::seconds(scope.budget), screens, 0, {}};
    for (auto& root : roots)
        walk.visit(root.element, 0, root.rect ? root.rect : screens);
    // Status items join after the walk, outside its limit, deadline and clip.
    if (scope.includeMenuBar)
        for (auto& extra : menuBarExtras())
            walk.found.push_back(std::move(extra));
    // On a shared place the earliest hint stays: windows come before the menu bar, the Dock, the
    // open menus and the status items.
    return dedupe(std::move(walk.found));
}

// Starts one job per application and waits for all of them. The jobs share `Join` by pointer, so
// its lock still exists while the last job releases it, even if this function has already
// returned.
std::vector<Hint> menuBarExtras() {
    struct Join {
        Platform::Lock lock;
        Platform::Condition done;
        size_t remaining = 0;
        std::vector<Hint> result;
    };
    auto join = std::make_shared<Join>();
    std::vector<Platform::RunningApplication> apps;
    for (auto& app : Platform::workspace().runningApplications())
        if (app.activationPolicy != Platform::ActivationPolicy::Prohibited) apps.push_back(app);
    // Set before the first job is queued, since a job may finish and count down at once.
    join->remaining = apps.size();
    for (auto& app : apps)
        Platform::Queue::global()->async([join, app] {
            // The slow query runs before the lock is taken; under the lock the applications would
            // be queried one after another.
            auto items = extrasOf(app);
            std::lock_guard held(join->lock);
            join->result.insert(join->result.end(), items.begin(), items.end());
            --join->remaining;
            join->done.notifyAll();
        });
    std::unique_lock held(join->lock);
    // The count is tested under the lock, so jobs that finished before this point are not missed.
    join->done.wait(held, [&] { return join->remaining == 0; });
    return std::move(join->result);
}

std::vector<Element> openMenus(int pid, Rect within, int maxDepth) {
    std::vector<Element> found;
    walkMenus(applicationWithTimeout(pid, kMenuSearchTimeout), 0, maxDepth, within, found);
    return found;
}

std::vector<Rect> screenRects() {
    std::vector<Rect> rects;
    for (auto& screen : Platform::workspace().screens()) {
        if (rects.size() == kMaxDisplays) break;
        rects.push_back(screen.frame);
    }
    return rects;
}

std::vector<OverlayWindow> overlayWindows(int excluding) {
    std::vector<OverlayWindow> windows;
    for (auto& window : Platform::workspace().windowList()) {
        // Layers 20 to 1999 pass, both ends included; `menuRoots` narrows this further to 100 and
        // above.
        if (!window.onScreen || window.layer < 20 || window.layer > 1999 || window.ownerPid == excluding) continue;
        auto bounds = frameOf(window.bounds.origin, window.bounds.size);
        if (!bounds || bounds->size.width <= 20 || bounds->size.height <= 12) continue;
        windows.push_back({window.ownerPid, *bounds, window.layer});
    }
    return windows;
}

// Nearly equal frames share a key: (10, 20, 100, 30) and (11, 20, 101, 30) both give "3,6,33,10".
// The grid is fixed, though, so x 11 and x 12 fall into different cells.
std::optional<std::string> dedupeKey(const Rect& frame) {
    auto checked = frameOf(frame.origin, frame.size);
    if (!checked) return std::nullopt;
    auto third = [](double value) { return std::to_string(static_cast<long long>(value / 3)); };
    return third(frame.origin.x) + "," + third(frame.origin.y) + "," + third(frame.size.width) + "," +
           third(frame.size.height);
}

// The first hint with a key stays and the order is kept; a hint whose frame has no key is dropped.
std::vector<Hint> dedupe(std::vector<Hint> hints) {
    std::unordered_set<std::string> seen;
    seen.reserve(hints.size());
    std::vector<Hint> kept;
    kept.reserve(hints.size());
    for (auto& hint : hints) {
        auto key = dedupeKey(hint.frame);
        if (!key || !seen.insert(std::move(*key)).second) continue;
        kept.push_back(std::move(hint));
    }
    return kept;
}

bool readsBefore(const Hint& a, const Hint& b) {
    if (std::fabs(a.frame.origin.y - b.frame.origin.y) > 12) return a.frame.origin.y < b.frame.origin.y;
    return a.frame.origin.x < b.frame.origin.x;
}

void sortInReadingOrder(std::vector<Hint>& hints) {
    std::stable_sort(hints.begin(), hints.end(), readsBefore);
}

// Treats the list as a queue: the oldest label is replaced by its extensions until enough remain.
// For a, b, c and a count of 5, "a" gives way to "aa", "ab", "ac", leaving b, c, aa, ab, ac. As
// the extended label is dropped, no label is the start of another.
std::vector<std::string> labels(int count, const std::vector<std::string>& alphabet) {
    if (count < 1 || alphabet.empty()) return {};
    std::vector<std::string> list(alphabet.begin(), alphabet.end());
    size_t start = 0;
    // One character never makes more than one label: expanding replaces the label it expands.
    while (list.size() - start < static_cast<size_t>(count) && alphabet.size() > 1) {
        // A copy, because `push_back` may reallocate the list and leave a reference dangling.
        auto expanded = list[start];
        for (auto& character : alphabet)
            list.push_back(expanded + character);
        ++start;
    }
    // The last expansion can overshoot: a count of 4 in the example above also yields five labels,
    // and the fifth is cut off.
    auto available = std::min(list.size() - start, static_cast<size_t>(count));
    return {list.begin() + static_cast<long>(start), list.begin() + static_cast<long>(start + available)};
}

LabelAlphabet labelAlphabet() {
    auto chosen = Prefs::shared().hintAlphabet();
    if (chosen.size() >= 2) return {std::move(chosen), false};
    LabelAlphabet fallback{{}, true};
    // Splits the default string byte by byte, so each of its characters must be a single byte.
    for (char character : Prefs::registeredDefaults()["hintAlphabet"].get<std::string>())
        fallback.characters.emplace_back(1, character);
    return fallback;
}

} // namespace Kestrova::ElementFinder
