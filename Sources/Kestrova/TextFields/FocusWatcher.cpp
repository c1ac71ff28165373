/*
 * Follows the keyboard focus and decides when the mode indicator appears and disappears. A watch
 * tick looks for a text field while none is monitored and announces Insert mode when the focus
 * arrives in one; a monitor, started for a particular field, gives that field up when the focus,
 * the application or the settings no longer fit. Both hide the indicator and leave a reason
 * behind, which is handed out once through takeNotice. The monitored field, the last shown mode
 * and the pending reason are shared between the queues and guarded by one lock, which is released
 * before the indicator or the application is called.
 */
#include "Kestrova/TextFields/FocusWatcher.hpp"

#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Keys/ModeArbiter.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/TextFields/ComposeBody.hpp"
#include "Kestrova/TextFields/Served.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Platform/Workspace.hpp"

#include <chrono>
#include <mutex>

namespace Kestrova {

using Platform::Clock;
using Platform::Element;

namespace {

// An application that does not answer must not stall the focus watcher.
constexpr double menuTimeout = 0.15;
// The window level of pop-up and context menus.
constexpr int popUpMenuLevel = 101;

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& table, const std::optional<std::string>& name) {
    return TextBridge::contains(table, name);
}

} // namespace

FocusWatcher::FocusWatcher(ModeDisplay& display, std::shared_ptr<const BlockPageTrack> blocks)
    : display_(display), blocks_(std::move(blocks)) {}

// Goes from certain answers to guesses: known text roles and compose bodies are accepted, known
// other roles refused, and only an unlisted role is probed for its attributes.
bool FocusWatcher::isVimField(Element element, TextStrategy strategy) {
    auto role = AX::string(element, "AXRole");
    if (!role) return false;
    // A password field may report a text field's role; its subrole tells.
    if (AX::string(element, "AXSubrole") == "AXSecureTextField") return false;
    if (listed(TextBridge::textRoles, role)) return true;
    // Stands before the refusal list so that a compose body is accepted even if that list names
    // its role.
    if (*role == "AXWebArea" && ComposeBody::isBody(element, AX::bundleIdentifier(element))) return true;
    if (listed(TextBridge::notTextRoles, role)) return false;
    if (strategy == TextStrategy::keyboard) return false;
    // An unlisted role has to offer both a selection range and a string value. The keyboard
    // strategy never gets this far, so for it only the two acceptances above count.
    if (!AX::value(element, "AXSelectedTextRange")) return false;
    return AX::string(element, "AXValue").has_value();
}

void FocusWatcher::start() {
    // The timer and the observer hold weak pointers, so neither keeps the watcher alive.
    // weak_from_this needs an existing shared owner; called before there is one, it gives an empty
    // pointer and the ticks do nothing.
    std::weak_ptr<FocusWatcher> weak = weak_from_this();
    watcher_ =
        Platform::Timer::repeating(watchQueue_, Platform::seconds(0.5), Platform::seconds(0.12), [weak] {
            if (auto self = weak.lock()) self->tick();
        });
    // An application switch is judged at once instead of at the next tick.
    auto token = Platform::NotificationCenter::workspace().addObserver(
        Platform::Notifications::applicationActivated,
        [weak, queue = watchQueue_](const Platform::Notification&) {
            // Passed to the timer's queue instead of ticking on the notification's thread, because
            // tick and hide use watchMisses_ and watchedElement_ without the lock.
            queue->async([weak] {
                if (auto self = weak.lock()) self->tick();
            });
        });
    watchObservers_.push_back(token);
}

void FocusWatcher::tick() {
    auto started = Clock::now();
    // A destructor does the timing so that each early return below is measured too. A tick of 250
    // ms stays silent and one of 251 ms is logged; from the thirteenth slow tick on, only the
    // counter moves.
    struct SlowTickLine {
        FocusWatcher& watcher;
        Clock::time_point started;
        ~SlowTickLine() {
            auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
            if (took <= 250) return;
            // Bounded: a machine that is slow for a while must not fill the log.
            if (++watcher.slowTicks_ <= 12)
                Log::write("focus watcher: slow tick " + std::to_string(took) + " ms");
        }
    } slowTickLine{*this, started};

    if (!Prefs::shared()[Settings::vimEnabled]) return hide(LostReason::vimDisabled, false);
    // Leaves everything as it stands, including the indicator and the miss count, while another
    // mode is active.
    if (ModeArbiter::shared().modeActive()) return;
    auto front = Platform::workspace().frontmostApplication();
    if (!front || !front->bundleIdentifier) return hide(LostReason::noApp, true);
    const auto& bundle = *front->bundleIdentifier;
    switch (served(*front)) {
    case Served::yes:
        break;
    case Served::vimOff:
        return hide(LostReason::vimDisabled, false);
    case Served::ownApp:
        return hide(LostReason::ownApp, false);
    case Served::securityUI:
        return hide(LostReason::securityUI, false);
    case Served::ignored:
    case Served::strategyOff:
        return hide(LostReason::appIgnored, false);
    }
    auto strategy = configuredStrategy(std::string_view(bundle));
    bool menu = menuOpen(front->pid);
    // Stored before the early return below, so that menuIsOpen also reports a menu that makes this
    // tick hide.
    setMenuIsOpen(menu);
    if (menu) return hide(LostReason::menuOpen, false);
    auto focused = AX::focusedElement();
    if (!focused || !isVimField(*focused, strategy)) return hide(LostReason::notTextField, true);

    // Only misses in a row count: one good look at a field starts the debounce over.
    watchMisses_ = 0;
    std::optional<Element> monitored;
    ShownMode mode = ShownMode::insert;
    std::string detail;
    {
        std::lock_guard held(lock_);
        // Copied out so that the display and the application are called without the lock.
        monitored = monitored_;
        mode = lastShownMode_;
        detail = lastShownDetail_;
    }
    bool expanded = Island::shared().state().expanded;
    if (monitored) {
        // Focus changes away from a monitored field are the monitor's business.
        if (!expanded && *focused == *monitored) display_.publish({.mode = mode, .detail = detail});
        return;
    }
    // Both parts are needed: the same field is announced again if the indicator has been hidden in
    // the meantime.
    if (expanded && watchedElement_ == focused) return;
    watchedElement_ = focused;
    {
        std::lock_guard held(lock_);
        // A key published a mode for a field since this tick looked: that key has the field.
        if (monitored_) return;
        // A reason nobody has taken yet is kept. If a menu hid the indicator and the focus then
        // arrives in a field, the notice still says menuOpen and names no new field.
        if (!lostReason_) {
            lostReason_ = LostReason::newField;
            newFieldElement_ = focused;
        }
        lastShownMode_ = ShownMode::insert;
        lastShownDetail_.clear();
    }
    // A field new to the display: the Esc tip comes with it. The mode file waits for a key.
    display_.publish({.mode = ShownMode::insert, .field = *focused, .caret = [element = *focused] {
                          // The element is captured by value, so the callback does not depend on
                          // this tick's locals.
                          return TextBridge::caretBounds(element);
                      }});
    Log::write("island shown mode=INSERT (focus arrived in a text field, " + bundle + ")");
}

// Asks the front application first, for a selected menu bar item and then for a menu among its
// children, and falls back to the window list for menus it does not report.
bool FocusWatcher::menuOpen(int frontPid) {
    auto& ax = Platform::accessibility();
    auto app = ax.application(frontPid);
    ax.setMessagingTimeout(app, menuTimeout);
    if (auto bar = AX::value(app, "AXMenuBar"); bar && bar->get<Element>())
        for (auto& item : AX::children(*bar->get<Element>()))
            if (AX::boolean(item, "AXSelected") == true) return true;
    for (auto& child : AX::children(app))
        if (AX::string(child, "AXRole") == "AXMenu") return true;
    // A focused text field or compose body ends the search here, so a window at the menu level
    // does not count as a menu while the focus is in text.
    if (auto focused = AX::value(app, "AXFocusedUIElement"); focused && focused->get<Element>()) {
        auto element = *focused->get<Element>();
        if (listed(TextBridge::textRoles, AX::string(element, "AXRole")) || TextMarkers::isCompose(element))
            return false;
    }
    auto own = Platform::workspace().currentPid();
    for (auto& window : Platform::workspace().windowList())
        if (window.onScreen && window.layer == popUpMenuLevel && window.ownerPid != own) return true;
    return false;
}

void FocusWatcher::hide(LostReason reason, bool debounce) {
    // One stray tick must not make the indicator flicker.
    if (debounce && ++watchMisses_ < 2) return;
    watchedElement_.reset();
    // With no indicator on screen nothing was lost, so no reason is recorded and the monitored
    // field stays.
    if (!Island::shared().state().expanded) return;
    {
        std::lock_guard held(lock_);
        if (!lostReason_) {
            lostReason_ = reason;
            newFieldElement_.reset();
        }
        // The monitor's timer keeps running, but checkFocus returns at once while no field is set.
        monitored_.reset();
    }
    Island::shared().hide(std::string(text(reason)));
}

void FocusWatcher::startMonitor(Element element) {
    std::lock_guard held(lock_);
    // Set before the early return, so a call while the monitor runs just points it at another
    // field; the timer and the observer are created once.
    monitored_ = element;
    if (monitor_) return;
    std::weak_ptr<FocusWatcher> weak = weak_from_this();
    monitor_ =
        Platform::Timer::repeating(monitorQueue_, Platform::seconds(0.25), Platform::seconds(0.25), [weak] {
            if (auto self = weak.lock()) self->checkFocus();
        });
    activationObserver_ = Platform::NotificationCenter::workspace().addObserver(
        Platform::Notifications::applicationActivated,
        [weak, queue = monitorQueue_](const Platform::Notification&) {
            queue->async([weak] {
                if (auto self = weak.lock()) self->checkFocus();
            });
        });
}

void FocusWatcher::stopMonitor() {
    std::unique_ptr<Platform::Timer> timer;
    std::optional<Platform::ObserverToken> observer;
    {
        std::lock_guard held(lock_);
        // Both are moved out under the lock, so a second call finds nothing left to cancel and
        // startMonitor can set up new ones right away.
        timer.swap(monitor_);
        observer.swap(activationObserver_);
        monitored_.reset();
    }
    // Cancelled outside the lock: a tick that is running waits for nothing of ours.
    if (timer) timer->cancel();
    if (observer) Platform::NotificationCenter::workspace().removeObserver(*observer);
}

void FocusWatcher::loseMonitored(LostReason reason) {
    {
        std::lock_guard held(lock_);
        // Replaces a reason still waiting, unlike hide, which keeps the earlier one. The lock is
        // released before stopMonitor, which takes it again.
        lostReason_ = reason;
        newFieldElement_.reset();
    }
    stopMonitor();
    Island::shared().hide(std::string(text(reason)));
}

void FocusWatcher::checkFocus() {
    std::optional<Element> monitored;
    {
        std::lock_guard held(lock_);
        monitored = monitored_;
    }
    // A check can still arrive after hide or stopMonitor has cleared the field, and then there is
    // nothing to judge.
    if (!monitored) return;
    if (ModeArbiter::shared().modeActive()) return;
    if (!Prefs::shared()[Settings::vimEnabled]) return loseMonitored(LostReason::vimDisabled);
    auto front = Platform::workspace().frontmostApplication();
    // Leaving for our own window or a security prompt is the focus checks' business below.
    if (front && front->bundleIdentifier) switch (served(*front)) {
        case Served::vimOff:
            return loseMonitored(LostReason::vimDisabled);
        case Served::ignored:
        case Served::strategyOff:
            return loseMonitored(LostReason::appIgnored);
        default:
            break;
        }
    auto focused = AX::focusedElement();
    if (!focused) return loseMonitored(LostReason::noFocus);
    // Comes before the identity test, so a compose body keeps the monitor going even when its
    // element differs from the monitored one.
    if (ComposeBody::isBody(*focused, AX::bundleIdentifier(*focused))) return;
    // A Notion block whose element was replaced is still the same block by its DOM identifier.
    if (*focused != *monitored && !blocks_->isTracked(focused) && !blocks_->cross())
        return loseMonitored(LostReason::focusMoved);
    if (listed(TextBridge::textRoles, AX::string(*focused, "AXRole"))) return;
    // Looser than isVimField: a string value is enough here, without a selection range.
    if (AX::string(*focused, "AXValue")) return;
    loseMonitored(LostReason::notTextInput);
}

FocusWatcher::Notice FocusWatcher::takeNotice() {
    Notice notice;
    std::lock_guard held(lock_);
    // Swapping with the empty notice hands each reason out once; a second call gets nothing until
    // a new one is set. One lock covers both swaps, so the field belongs to the reason it comes
    // with.
    notice.lost.swap(lostReason_);
    notice.arrivedIn.swap(newFieldElement_);
    return notice;
}

bool FocusWatcher::menuIsOpen() const {
    std::lock_guard held(lock_);
    return menuIsOpen_;
}

void FocusWatcher::setLostReason(LostReason reason) {
    std::lock_guard held(lock_);
    lostReason_ = reason;
    // The new-field element only goes with the newField reason, so any reason set from outside
    // drops it.
    newFieldElement_.reset();
}

void FocusWatcher::setMenuIsOpen(bool open) {
    std::lock_guard held(lock_);
    menuIsOpen_ = open;
}

ShownMode FocusWatcher::noteShown(ShownMode mode, const std::string& detail) {
    std::lock_guard held(lock_);
    // The old mode is read and replaced under one lock, so the caller can tell whether the mode
    // changed. What is stored here is what tick shows again for a monitored field.
    auto previous = lastShownMode_;
    lastShownMode_ = mode;
    lastShownDetail_ = detail;
    return previous;
}

} // namespace Kestrova
