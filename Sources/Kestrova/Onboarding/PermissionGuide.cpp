/*
 * Leads the user through the privacy permissions that are still missing, with a floating panel
 * that follows the System Settings window. `begin` queues the missing kinds, opens the settings
 * page of the first, shows the panel and starts a timer. From then on `tick` moves on after a
 * grant, decides on the restart offer, fits the panel and places or hides it. The panel's surface
 * shares `model_` and so receives the progress set here. Delayed callbacks compare `run_` with the
 * value they captured, so those of an earlier `begin` do nothing.
 */
#include "Kestrova/Onboarding/PermissionGuide.hpp"

#include "Kestrova/Indicator/Panel.hpp"
#include "Kestrova/Indicator/Toolkit.hpp"
#include "Kestrova/Services/Permissions.hpp"
#include "Kestrova/Support/BuildSettings.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Platform/Application.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Process.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <cmath>

namespace Kestrova {

namespace {

using Kind = PermissionGuide::Kind;

struct KindEntry {
    Kind kind;
    const char* displayName;
    const char* anchor;
    const char* serviceName; // the privacy database's own name, for the reset tool
};
// The order counts twice: `entry` takes the first row for accessibility and the second otherwise,
// and `begin` and `tick` look for missing permissions in this order.
constexpr KindEntry kKinds[] = {
    {Kind::accessibility, "Accessibility", "Privacy_Accessibility", "Accessibility"},
    {Kind::inputMonitoring, "Input Monitoring", "Privacy_ListenEvent", "ListenEvent"},
};

const KindEntry& entry(Kind kind) {
    return kKinds[kind == Kind::accessibility ? 0 : 1];
}

constexpr double kGap = 8;          // from the System Settings window
constexpr double kInside = 12;      // above its bottom edge, when nothing else fits
constexpr double kEdge = 4;         // kept from the visible frame's sides
constexpr double kAboveBottom = 60; // without a System Settings window
constexpr double kSmallestWindow = 300;
// Differences of up to half a point count as none, so repeated ticks do not keep setting the
// frame.
constexpr double kTolerance = 0.5;

// Estimates the view's layout where no toolkit draws it (PermissionGuideView): the header alone
// once finished; else the chip row and the hint, and the restart row while it is offered.
Size estimatedSize(const PermissionGuideModel& model) {
    constexpr double width = 460, padding = 16, spacing = 12, header = 20, chipRow = 86, hint = 14,
                     restartRow = 56;
    // The header alone gives 2 * 16 + 20 = 52; the chips and hint make it 52 + 12 + 86 + 12 + 14 =
    // 176, and the restart row 176 + 12 + 56 = 244.
    double height = 2 * padding + header;
    if (!model.finished()) height += spacing + chipRow + spacing + hint;
    if (model.offerRestart() && !model.finished()) height += spacing + restartRow;
    return {width, height};
}

} // namespace

PermissionGuide::PermissionGuide()
    : model_(std::make_shared<Model>()), stepStarted_(Platform::Clock::now()) {}

PermissionGuide::~PermissionGuide() = default;

PermissionGuide& PermissionGuide::shared() {
    return Platform::shared<PermissionGuide>();
}

std::string PermissionGuide::displayName(Kind kind) {
    return entry(kind).displayName;
}

std::string PermissionGuide::settingsLink(Kind kind) {
    return std::string("x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?") +
           entry(kind).anchor;
}

bool PermissionGuide::granted(Kind kind) {
    return kind == Kind::accessibility ? Permissions::accessibility() : Permissions::inputMonitoring();
}

// Finds the largest on-screen System Settings window, in the bottom-left coordinates `place`
// expects. Empty when the application is not running, no display is known or no window is large
// enough.
std::optional<Rect> PermissionGuide::settingsWindow() {
    auto& workspace = Platform::workspace();
    std::vector<int> pids;
    for (auto& app : workspace.runningApplications())
        if (app.bundleIdentifier == kSettingsIdentifier) pids.push_back(app.pid);
    if (pids.empty()) return std::nullopt;
    auto displays = Display::all();
    if (displays.empty()) return std::nullopt;
    double height = displays.front().frame.size.height;
    std::optional<Rect> largest;
    for (auto& window : workspace.windowList()) {
        if (!window.onScreen || window.layer != 0) continue;
        if (std::find(pids.begin(), pids.end(), window.ownerPid) == pids.end()) continue;
        auto& bounds = window.bounds;
        if (bounds.size.width <= kSmallestWindow || bounds.size.height <= kSmallestWindow) continue;
        // Window bounds count down from the top, frames count up from the bottom. On a 900-point
        // display a window at y 100 with height 600 gets 900 - (100 + 600) = 200.
        Rect flipped{{bounds.origin.x, height - (bounds.origin.y + bounds.size.height)}, bounds.size};
        auto area = [](const Rect& rect) { return rect.size.width * rect.size.height; };
        // The first of equal windows stays.
        if (!largest || area(flipped) > area(*largest)) largest = flipped;
    }
    return largest;
}

void PermissionGuide::begin(std::optional<Kind> first) {
    std::vector<Kind> missing;
    for (auto& kind : kKinds)
        if (!granted(kind.kind)) missing.push_back(kind.kind);
    // The requested kind moves to the front and the rest keep their order: Accessibility, Input
    // Monitoring becomes Input Monitoring, Accessibility. A kind already granted is not in the
    // list and changes nothing.
    if (first) {
        if (auto found = std::find(missing.begin(), missing.end(), *first); found != missing.end())
            std::rotate(missing.begin(), found, found + 1);
    }
    if (missing.empty()) return;

    // Must precede `open`, which captures the number for its delayed reopening.
    ++run_;
    queue_ = missing;
    model_->total = static_cast<int>(queue_.size());
    model_->position = 1;
    model_->finished = false;
    closing_ = false;
    model_->offerRestart = false;
    model_->restartLikely = false;
    stepStarted_ = Platform::Clock::now();
    allGrantedSince_.reset();
    seenSettings_ = false;
    missingTicks_ = 0;

    open(queue_.front());
    if (panel_)
        panel_->orderFront();
    else
        buildPanel();
    timer_ = Platform::Timer::repeating(Platform::Queue::main(), kTick, kTick, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->tick();
    });
    tick();
}

void PermissionGuide::buildPanel() {
    auto weak = weak_from_this();
    auto surface = Toolkit::current().permissionGuideSurface(
        model_,
        [weak] {
            if (auto self = weak.lock()) self->close();
        },
        [weak] {
            if (auto self = weak.lock()) self->resetEntry(self->model_->current());
        });
    // A plain pointer for measuring; the panel takes ownership below. It may be null, and
    // `estimatedSize` serves then.
    surface_ = surface.get();
    auto size = surface_ ? surface_->fittingSize() : estimatedSize(*model_);
    panel_ = std::make_unique<Panel>(
        "Kestrova permission guide", size,
        Platform::WindowStyle{kLevel, Platform::MouseEvents::Accepted, Platform::Spaces::All},
        std::move(surface));
    panel_->orderFront();
}

void PermissionGuide::open(Kind kind) {
    model_->current = kind;
    stepStarted_ = Platform::Clock::now();
    auto link = settingsLink(kind);
    Platform::workspace().openURL(link);
    // The first link often only launches System Settings, which then shows its front page.
    Platform::Queue::main()->asyncAfter(kReopenAfter, [weak = weak_from_this(), kind, link, run = run_] {
        auto self = weak.lock();
        // The second attempt is dropped if the guide was started again, has moved to another
        // permission or the grant has come meanwhile.
        if (!self || self->run_ != run || self->model_->current() != kind || granted(kind)) return;
        Platform::workspace().openURL(link);
    });
}

// One pass of the guide, in an order that matters: grants first, since they can change the
// content, then the size, then the position computed from it. Once `closing_` is set a tick does
// nothing, so the finishing block is not entered twice.
void PermissionGuide::tick() {
    if (!panel_ || closing_) return;
    bool needsRestart = Permissions::needsRestart();
    auto now = Platform::Clock::now();

    if (granted(model_->current())) {
        std::erase(queue_, model_->current());
        std::optional<Kind> next;
        for (auto kind : queue_)
            if (!granted(kind)) {
                next = kind;
                break;
            }
        // A grant passed earlier can have been taken away since: it is asked for again.
        if (!next)
            for (auto& kind : kKinds)
                if (!granted(kind.kind)) {
                    // Example: both kinds were missing and Input Monitoring, the second of 2, is
                    // now granted, but Accessibility was withdrawn. It is queued again as step 3
                    // of 3.
                    queue_.push_back(kind.kind);
                    model_->total = model_->total() + 1;
                    allGrantedSince_.reset();
                    next = kind.kind;
                    break;
                }
        if (next) {
            model_->position = model_->position() + 1;
            open(*next);
        } else {
            // Set on the first tick that finds everything granted and then kept, so the wait for
            // the engine is measured from that moment.
            if (!allGrantedSince_) allGrantedSince_ = now;
            if (Permissions::engineRunning()) {
                model_->finished = true;
                model_->offerRestart = false;
                closing_ = true;
                Platform::Queue::main()->asyncAfter(kCloseAfter, [weak = weak_from_this(), run = run_] {
                    auto self = weak.lock();
                    if (!self || self->run_ != run) return;
                    self->close();
                    Platform::application().activateIgnoringOtherApps();
                });
                return;
            }
            if (!queue_.empty()) model_->current = queue_.front();
            model_->restartLikely = needsRestart || now - *allGrantedSince_ > kRestartAfterAllGranted;
            model_->offerRestart = model_->restartLikely();
        }
    }
    // Asked again because `open` may have changed `current` above. An overlong step offers a
    // restart with `restartLikely` still false, which tells a long wait from a known need.
    if (!granted(model_->current())) {
        model_->restartLikely = needsRestart;
        model_->offerRestart = needsRestart || now - stepStarted_ > kRestartAfterStep;
    }

    fit();

    auto window = settingsWindow();
    if (!window) {
        ++missingTicks_;
        // Settings can take a while to appear, so its absence counts only after it was seen once,
        // and only over more than `kMostMissedTicks` ticks in a row.
        if (seenSettings_ && missingTicks_ > kMostMissedTicks) {
            close();
            return;
        }
    } else {
        seenSettings_ = true;
        missingTicks_ = 0;
    }

    auto& workspace = Platform::workspace();
    auto front = workspace.frontmostApplication();
    // With a settings window, the panel shows only while System Settings or this application is in
    // front. The timer runs on while it is hidden, so it can come back.
    bool shown =
        !window ||
        (front && (front->bundleIdentifier == kSettingsIdentifier || front->pid == workspace.currentPid()));
    if (!shown) {
        panel_->orderOut();
        return;
    }
    if (!panel_->isVisible()) panel_->orderFront();
    place(window);
}

// Compares heights only. The origin is the lower left corner, so a taller panel grows upwards
// until `place` corrects its position.
void PermissionGuide::fit() {
    auto frame = panel_->frame();
    auto fitting = surface_ ? surface_->fittingSize() : estimatedSize(*model_);
    if (std::abs(fitting.height - frame.size.height) <= kTolerance) return;
    panel_->setFrame({frame.origin, fitting});
}

void PermissionGuide::place(std::optional<Rect> next) {
    auto frame = panel_->frame();
    double w = frame.size.width, h = frame.size.height;
    Point origin;
    if (!next) {
        auto main = Display::main();
        if (!main) return;
        auto& visible = main->visibleFrame;
        origin = {Geometry::midX(visible) - w / 2, visible.origin.y + kAboveBottom};
    } else {
        auto& window = *next;
        std::optional<Display> screen;
        for (auto& display : Display::all())
            if (Geometry::intersection(display.frame, window)) {
                screen = display;
                break;
            }
        if (!screen) screen = Display::main();
        Rect visible = screen ? screen->visibleFrame : window;
        double minX = visible.origin.x, maxX = Geometry::maxX(visible);
        // Tried in turn: below, right, left, then over the window's lower edge. With a visible
        // frame of 1440 x 900 at the origin and a 460 x 176 panel, a window at (300, 200) sized
        // 800 x 600 leaves 200 - 8 - 176 = 16, so the panel goes to (470, 16). With the window at
        // y 100 no side fits, and it goes to (470, 112).
        if (double below = window.origin.y - kGap - h; below >= visible.origin.y)
            origin = {Geometry::midX(window) - w / 2, below};
        else if (Geometry::maxX(window) + kGap + w <= maxX)
            origin = {Geometry::maxX(window) + kGap, window.origin.y};
        else if (minX <= window.origin.x - kGap - w)
            origin = {window.origin.x - kGap - w, window.origin.y};
        else
            origin = {Geometry::midX(window) - w / 2, window.origin.y + kInside};
        // Only x is limited here. The right-hand limit is applied last and wins if the frame is
        // too narrow for both.
        origin.x = std::max(origin.x, minX + kEdge);
        origin.x = std::min(origin.x, maxX - w - kEdge);
    }
    if (std::abs(origin.x - frame.origin.x) <= kTolerance &&
        std::abs(origin.y - frame.origin.y) <= kTolerance)
        return;
    panel_->setFrame({origin, frame.size});
}

// Clears the application's entry for the permission with `tccutil`, then starts the step over. A
// failure is only logged, and the settings page opens either way.
void PermissionGuide::resetEntry(Kind kind) {
    auto identifier = Platform::Bundle::main().bundleIdentifier;
    // `tccutil reset` with a service alone clears it for every application, so an identifier goes
    // with it, from the build settings if the bundle has none.
    if (!identifier || identifier->empty()) identifier = BuildSettings::bundleIdentifier;
    auto service = entry(kind).serviceName;
    // Waited for on the main thread, so a hung tool must not freeze every window.
    std::string failure, launchError;
    if (auto tool =
            Platform::Process::launch({"/usr/bin/tccutil", {"reset", service, *identifier}}, &launchError)) {
        auto status = tool->waitFor(kToolTimeout);
        if (!status) {
            tool->stop(Platform::milliseconds(100));
            failure = "no answer within 5 s";
        } else if (*status != 0) {
            failure = "exit status " + std::to_string(*status);
        }
    } else {
        failure = launchError.empty() ? "could not launch /usr/bin/tccutil" : launchError;
    }
    if (!failure.empty()) Log::write("tccutil failed: " + failure);
    Log::write(std::string("reset ") + service + " entry");
    stepStarted_ = Platform::Clock::now();
    model_->offerRestart = false;
    open(kind);
}

// Can be called repeatedly: without a panel nothing is left to do after the timer is dropped.
// `surface_` points to an object the panel owns, so it is cleared along with the panel.
void PermissionGuide::close() {
    timer_.reset();
    if (!panel_) return;
    panel_->orderOut();
    panel_.reset();
    surface_ = nullptr;
}

} // namespace Kestrova
