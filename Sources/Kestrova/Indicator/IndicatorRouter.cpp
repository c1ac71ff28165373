/*
 * Picks where the mode is shown and remembers the answer briefly. While the cached target is
 * fresh, resolve returns it; otherwise it runs compute, which reads the placement setting, finds
 * the display that matters and asks whether the status item can be seen. A caller that knows of a
 * change must call invalidate before resolve for the change to count at once. The cache has no
 * lock and relies on being used from one thread.
 */
#include "Kestrova/Indicator/IndicatorRouter.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Indicator/MenuBarIndicator.hpp"
#include "Platform/Components.hpp"
#include "Platform/Time.hpp"
#include "Platform/Workspace.hpp"

#include <array>
#include <utility>

namespace Kestrova {

namespace {

constexpr std::array<std::pair<IndicatorPlacement, std::string_view>, 3> kRawPlacements{{
    {IndicatorPlacement::Auto, "auto"},
    {IndicatorPlacement::Notch, "notch"},
    {IndicatorPlacement::MenuBar, "menuBar"},
}};

constexpr auto kCacheLifetime = Platform::seconds(0.4);
// Kept short because the questions are put on the main thread, which an unresponsive application
// would hold up.
constexpr double kFocusedWindowTimeout = 0.15;

// The router's one piece of state, one per world.
struct RouterCache {
    std::optional<std::pair<Platform::Clock::time_point, IndicatorTarget>> entry;
};

struct FocusedWindow {
    Rect frame; // window coordinates
    bool fullScreen = false;
};

// Absent when there is no focused window or its frame cannot be read; compute then goes by the
// pointer. An unreadable full-screen attribute counts as not full screen.
std::optional<FocusedWindow> focusedWindow() {
    auto& workspace = Platform::workspace();
    auto frontmost = workspace.frontmostApplication();
    // The program's own windows never decide: while it is frontmost the pointer does.
    if (!frontmost || frontmost->pid == workspace.currentPid()) return std::nullopt;
    auto& ax = Platform::accessibility();
    auto application = ax.application(frontmost->pid);
    ax.setMessagingTimeout(application, kFocusedWindowTimeout);
    Platform::AXValue value;
    if (ax.copyAttribute(application, "AXFocusedWindow", value) != Platform::AXError::Success) return std::nullopt;
    auto* window = value.get<Platform::Element>();
    if (!window || !*window) return std::nullopt;
    auto frame = AX::frame(*window);
    if (!frame) return std::nullopt;
    return FocusedWindow{AX::toCocoa(*frame), AX::boolean(*window, "AXFullScreen").value_or(false)};
}

std::optional<Display> fallbackDisplay(const std::vector<Display>& displays) {
    if (auto main = Display::main()) return main;
    if (displays.empty()) return std::nullopt;
    return displays.front();
}

// The display holding the larger part of the rectangle; the earlier one on a tie, the first one
// when the rectangle is on none.
std::optional<Display> screenContaining(const Rect& rect) {
    auto displays = Display::all();
    if (displays.empty()) return fallbackDisplay(displays);
    size_t best = 0;
    // Lower than any area, so the first display is taken even at 0. Areas of 0, 300 and 300 then
    // give index 1, as the last one is not larger.
    double bestArea = -1;
    for (size_t index = 0; index < displays.size(); ++index) {
        auto common = Geometry::intersection(displays[index].frame, rect);
        double area = common ? common->size.width * common->size.height : 0;
        if (area > bestArea) {
            best = index;
            bestArea = area;
        }
    }
    return displays[best];
}

std::optional<Display> mouseScreen() {
    auto location = Display::mouseLocation();
    auto displays = Display::all();
    for (const auto& display : displays)
        if (display.frame.contains(location)) return display;
    return fallbackDisplay(displays);
}

bool menuBarHidesAutomatically() {
    return Platform::Defaults::domain(Platform::Defaults::globalDomain).boolean("_HIHideMenuBar");
}

// Each condition is asked only once the earlier ones hold.
bool menuBarShowsStatusItem(const std::optional<FocusedWindow>& window) {
    auto menuBar = MenuBarIndicator::current();
    if (!menuBar || !menuBar->statusItemShown()) return false;
    if (window && window->fullScreen) return false;
    return !menuBarHidesAutomatically();
}

IndicatorTarget compute() {
    // A missing or unknown setting counts as Auto.
    auto placement = indicatorPlacement(Prefs::shared()[Settings::indicatorPlacement].value_or(""))
                         .value_or(IndicatorPlacement::Auto);
    // Answered before any lookup, so the frontmost application is not questioned when its window
    // could not change the result.
    if (placement == IndicatorPlacement::Notch) return IndicatorTarget::island(std::nullopt);
    auto window = focusedWindow();
    auto display = window ? screenContaining(window->frame) : mouseScreen();
    // No display at all: the island still stands, on whatever display it finds later.
    if (!display) return IndicatorTarget::island(std::nullopt);
    // The menu bar placement takes the status item whenever it can be seen, notch or not, while
    // Auto takes it on a display without a notch. With a safe area of 32 and a visible status
    // item, Auto therefore gives the island and MenuBar the menu bar.
    bool menuBar = menuBarShowsStatusItem(window);
    bool notch = display->safeAreaTop > 0;
    if (placement == IndicatorPlacement::MenuBar)
        return menuBar ? IndicatorTarget::menuBar() : IndicatorTarget::island(display);
    if (!notch && menuBar) return IndicatorTarget::menuBar();
    return IndicatorTarget::island(display);
}

} // namespace

// Reads the same table as rawValue, so the two directions agree. The match is case-sensitive:
// "menubar" gives no placement.
std::optional<IndicatorPlacement> indicatorPlacement(std::string_view raw) {
    for (auto [placement, text] : kRawPlacements)
        if (text == raw) return placement;
    return std::nullopt;
}

std::string_view rawValue(IndicatorPlacement placement) {
    for (auto [candidate, text] : kRawPlacements)
        if (candidate == placement) return text;
    return {};
}

IndicatorTarget IndicatorRouter::resolve() {
    auto& cache = Platform::shared<RouterCache>();
    auto now = Platform::Clock::now();
    // The age counts from the filling, not from the last read, so frequent calls do not keep an
    // old target alive: filled at 10.0 s, it answers at 10.3 s and is computed afresh at 10.4 s.
    if (cache.entry && now - cache.entry->first < kCacheLifetime) return cache.entry->second;
    auto target = compute();
    // Stamped with the time from before compute, so a slow lookup uses up part of the lifetime.
    cache.entry = std::pair{now, target};
    return target;
}

void IndicatorRouter::invalidate() {
    Platform::shared<RouterCache>().entry.reset();
}

} // namespace Kestrova
