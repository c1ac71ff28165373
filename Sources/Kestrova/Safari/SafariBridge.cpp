/*
 * Keeps the state shared with the Safari extension current and takes the extension's answers back
 * in. Settings, label look and version go out through publish, which start, a settings change,
 * Safari's activation and a slow timer all lead to; use comes back as a record that pollUsage
 * reads. start wires up the observers and timers once, and their callbacks hold the bridge weakly.
 * The extension's state arrives asynchronously and is kept under lock_, while the other state is
 * changed from main-queue callbacks. ownsKey combines that state with the setting and the focused
 * element.
 */
#include "Kestrova/Safari/SafariBridge.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/CalendarDay.hpp"
#include "Kestrova/Support/Usage.hpp"
#include "Kestrova/Support/LabelStyle.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Components.hpp"
#include "Platform/Files.hpp"
#include "Platform/SafariServices.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>
#include <nlohmann/json.hpp>

namespace Kestrova {

namespace {

constexpr std::array<std::string_view, 2> kSafariBundles = {"com.apple.Safari", "com.apple.SafariTechnologyPreview"};
// The element itself and this many ancestors: deep enough for any field inside a page.
constexpr int kAncestorsSearched = 24;
constexpr auto kPublishDelay = Platform::seconds(0.3);
constexpr auto kUsagePoll = Platform::seconds(5);
constexpr auto kForcedPublish = Platform::seconds(1800);
// Compared only when Safari is activated, so the copy may grow older than this while Safari stays
// in the background.
constexpr auto kBookmarksAge = Platform::seconds(300);
constexpr const char* kSafariApplication = "/Applications/Safari.app";

double secondsSince1970(Platform::WallClock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

std::string text(bool value) {
    return value ? "true" : "false";
}

std::shared_ptr<SafariBridge> sharedBridge() {
    return Platform::sharedPointer<SafariBridge>();
}

// Runs `work` on the bridge while it lives.
std::function<void()> weakly(std::weak_ptr<SafariBridge> weak, void (SafariBridge::*work)()) {
    // The pointer is locked anew at each run: a timer or observer holding this function does not
    // keep the bridge alive, yet the bridge cannot vanish in the middle of the call.
    return [weak = std::move(weak), work] {
        if (auto bridge = weak.lock()) ((*bridge).*work)();
    };
}

} // namespace

// The names are indexed by the enum's value, so their order must match that of Case. Only
// unavailable carries its message: "timeout" gives unavailable("timeout").
std::string SafariBridge::ExtensionState::text() const {
    constexpr const char* kCases[] = {"unknown", "enabled", "disabled", "unavailable"};
    std::string name = kCases[static_cast<size_t>(state)];
    if (state == Case::unavailable) name += "(\"" + message + "\")";
    return name;
}

bool SafariBridge::isSafari(const std::optional<std::string>& bundle) {
    return bundle && std::find(kSafariBundles.begin(), kSafariBundles.end(), *bundle) != kSafariBundles.end();
}

SafariBridge& SafariBridge::shared() {
    return Platform::shared<SafariBridge>();
}

SafariBridge::~SafariBridge() {
    // Each token is stored with its center because the two observers are registered with different
    // ones, and a token must go back to the center that issued it.
    for (auto& [center, token] : observers_) center->removeObserver(token);
}

void SafariBridge::start() {
    if (started_) return;
    started_ = true;
    // Uses from before this launch were counted by the launch that saw them.
    auto usage = readUsage();
    // With no readable record the mark starts at 0, so the first plausible record that appears
    // later counts as new.
    usageSeen_ = usage ? usage->lastUse : 0;
    publish(Publication::Forced);
    refreshExtensionState();
    syncBookmarks();

    std::weak_ptr<SafariBridge> weak = sharedBridge();
    auto main = Platform::Queue::main();
    auto& defaults = Platform::NotificationCenter::shared();
    observers_.emplace_back(&defaults, defaults.addObserver(
                                           Platform::Notifications::defaultsChanged,
                                           [settings = weakly(weak, &SafariBridge::settingsChanged)](auto&) { settings(); },
                                           main));
    auto& workspace = Platform::NotificationCenter::workspace();
    observers_.emplace_back(&workspace, workspace.addObserver(
                                            Platform::Notifications::applicationActivated,
                                            [weak](const Platform::Notification& notice) {
                                                // Calling value() on JSON that is not an object
                                                // throws, hence the check first; such a notice then
                                                // matches no Safari bundle.
                                                auto bundle = notice.userInfo->is_object()
                                                                  ? notice.userInfo->value("bundleIdentifier", "")
                                                                  : std::string();
                                                auto bridge = weak.lock();
                                                if (bridge && isSafari(bundle)) bridge->safariActivated();
                                            },
                                            main));
    timers_.push_back(Platform::Timer::repeating(main, kUsagePoll, kUsagePoll, weakly(weak, &SafariBridge::pollUsage)));
    // Forced, because an unchanged state would otherwise not be written and its updatedAt would
    // stay at the last real change.
    timers_.push_back(Platform::Timer::repeating(main, kForcedPublish, kForcedPublish, [weak] {
        auto bridge = weak.lock();
        if (!bridge) return;
        bridge->publish(Publication::Forced); // the bookmarks wait for Safari's next activation
        bridge->refreshExtensionState();
    }));
}

// Any number of settings changes within the delay give one publication.
void SafariBridge::settingsChanged() {
    // The first change starts the delay and later ones are dropped: changes at 0, 0.1 and 0.2
    // seconds give one publication at about 0.3, which reads the settings as they are by then.
    if (publishScheduled_) return;
    publishScheduled_ = true;
    std::weak_ptr<SafariBridge> weak = sharedBridge();
    Platform::Queue::main()->asyncAfter(kPublishDelay, [weak] {
        auto bridge = weak.lock();
        if (!bridge) return;
        // Cleared before publishing, so a change arriving from here on schedules a publication of
        // its own.
        bridge->publishScheduled_ = false;
        bridge->publish(Publication::IfChanged);
    });
}

void SafariBridge::safariActivated() {
    refreshExtensionState();
    publish(Publication::IfChanged);
    // syncBookmarks sets the time as it begins, whatever the outcome, so a failed read is also not
    // tried again here until the age has passed.
    if (!bookmarksSyncedAt_ || Platform::Clock::now() - *bookmarksSyncedAt_ > kBookmarksAge) syncBookmarks();
}

void SafariBridge::publish(Publication publication) {
    auto state = currentState();
    if (publication == Publication::IfChanged && lastWritten_) {
        auto previous = *lastWritten_;
        // The time differs on every call; copying it over makes the comparison cover everything
        // except the time.
        previous.updatedAt = state.updatedAt;
        if (previous == state) return;
    }
    // Only a successful write is remembered. After a failure the next publication compares with
    // the older state, or with none, and so can try again.
    if (SafariShared::write(state, SafariShared::stateFile))
        lastWritten_ = state;
    else
        Log::write("safari: could not write the shared state (App Group container unavailable)");
    // Posted after a failed write too, but not when the early return found nothing changed.
    Platform::NotificationCenter::shared().post(changed);
}

SafariShared::State SafariBridge::currentState() {
    auto& prefs = Prefs::shared();
    std::string hintChars;
    for (auto& character : prefs.hintAlphabet()) hintChars += character;
    auto style = LabelStyle::resolve(prefs[Settings::labelTheme].value_or(""), prefs);
    // The font size has a floor of 9: a setting of 7 is published as 9, while 14 stays 14.
    SafariShared::LabelLook label{style.text,
                                  style.background,
                                  style.border,
                                  style.borderAlpha,
                                  style.radius,
                                  style.opacity,
                                  std::max<long long>(9, prefs[Settings::labelFontSize])};
    return {prefs[Settings::safariEnabled],
            secondsSince1970(Platform::WallClock::now()),
            std::move(hintChars),
            std::move(label),
            prefs[Settings::safariBookmarks],
            Platform::Bundle::main().infoString("CFBundleShortVersionString").value_or("dev")};
}

// A record whose time is not plausible is unreadable: a time far ahead would hide every later use.
std::optional<SafariShared::Usage> SafariBridge::readUsage() {
    auto usage = SafariShared::read<SafariShared::Usage>(SafariShared::usageFile);
    if (!usage || !SafariShared::isPlausible(*usage, secondsSince1970(Platform::WallClock::now())))
        return std::nullopt;
    return usage;
}

void SafariBridge::pollUsage() {
    auto usage = readUsage();
    // Strictly later, so a record that stays the same over many polls is counted once.
    if (!usage || usage->lastUse <= usageSeen_) return;
    // Moved before the day is checked, so a use rejected for its day is not examined again at the
    // next poll.
    usageSeen_ = usage->lastUse;
    // One use per poll however far the count moved; a use from another day is only noted as seen.
    auto lastUse = Platform::WallClock::time_point(std::chrono::duration_cast<Platform::WallClock::time_point::duration>(
        std::chrono::duration<double>(usage->lastUse)));
    // A use at 23:59:58 first seen by a poll at 00:00:01 falls on the day before and is not
    // counted.
    if (calendarDay(lastUse) == calendarDay(Platform::WallClock::now())) Usage::use(Usage::Feature::safari);
}

// The completion runs on the main queue after the new state is stored and announced, whether or
// not it changed. It is not called if the bridge has gone by then.
void SafariBridge::refreshExtensionState(std::function<void()> completion) {
    std::weak_ptr<SafariBridge> weak = sharedBridge();
    Platform::safariServices().getStateOfSafariExtension(
        std::string(SafariShared::extensionBundleID),
        [weak, completion = std::move(completion)](std::optional<Platform::SafariExtensionState> answer,
                                                   std::optional<std::string> error) mutable {
            // Safari answers on a thread of its own; the bridge's state changes on the main thread.
            Platform::Queue::main()->async([weak, completion = std::move(completion), answer, error] {
                auto bridge = weak.lock();
                if (!bridge) return;
                using Case = ExtensionState::Case;
                // No answer becomes unavailable with the reported error, which keeps a failed
                // query distinct from an extension that is turned off.
                ExtensionState next = answer ? ExtensionState{answer->isEnabled ? Case::enabled : Case::disabled, {}}
                                             : ExtensionState{Case::unavailable, error.value_or("unknown")};
                ExtensionState previous;
                {
                    // Held only for the swap. Logging and posting come after it, so an observer
                    // that calls extensionState() in response finds the lock free.
                    std::lock_guard held(bridge->lock_);
                    previous = bridge->extensionState_;
                    bridge->extensionState_ = next;
                }
                if (next != previous) {
                    Log::write("safari extension: " + next.text());
                    Platform::NotificationCenter::shared().post(changed);
                }
                if (completion) completion();
            });
        });
}

SafariBridge::ExtensionState SafariBridge::extensionState() {
    // Returns a copy made under the lock, so the caller's state and message belong together even
    // if a refresh follows.
    std::lock_guard held(lock_);
    return extensionState_;
}

void SafariBridge::openSafariExtensionSettings() {
    Usage::event("safari_setup_opened");
    Platform::safariServices().showPreferencesForExtension(
        std::string(SafariShared::extensionBundleID), [](std::optional<std::string> error) {
            if (!error) return;
            Log::write("safari: could not open the extension settings: " + *error);
            // When the settings pane cannot be shown, Safari itself is opened instead, from the
            // main queue; the result of that attempt is ignored.
            Platform::Queue::main()->async([] {
                Platform::workspace().openApplication(kSafariApplication, Platform::Instance::Existing,
                                                      [](std::optional<std::string>) {});
            });
        });
}

// True when the extension is on and the focus lies inside a web page in Safari. The cheap checks
// come first, so the accessibility tree is walked only when they all pass.
bool SafariBridge::ownsKey(Platform::Element focused, const std::optional<std::string>& bundle) {
    if (!isSafari(bundle)) return false;
    if (!Prefs::shared()[Settings::safariEnabled]) return false;
    if (extensionState().state != ExtensionState::Case::enabled) return false;
    std::optional<Platform::Element> current = focused;
    for (int step = 0; current; ++step) {
        if (AX::string(*current, "AXRole") == "AXWebArea") return true;
        // Placed after the role test so the last ancestor is still examined: step 0 is the focused
        // element, step 24 its 24th ancestor, 25 elements at most. The bound also ends a parent
        // chain that loops.
        if (step == kAncestorsSearched) return false;
        current = AX::parent(*current);
    }
    return false;
}

// Builds one line such as safari=ext:enabled on:true active:true bookmarks:false container:ok.
// Here active needs both the setting and an enabled extension, so an unknown state reads as false.
std::string SafariBridge::diagnostics() {
    auto state = extensionState();
    auto& prefs = Prefs::shared();
    bool on = prefs[Settings::safariEnabled];
    auto folder = SafariShared::container();
    std::string container = !folder ? "none" : Platform::Files::isWritable(*folder) ? "ok" : "readonly";
    // Spelled out here because text() would put quotes around the message.
    auto extension = state.state == ExtensionState::Case::unavailable ? "unavailable(" + state.message + ")" : state.text();
    return "safari=ext:" + extension + " on:" + text(on) +
           " active:" + text(on && state.state == ExtensionState::Case::enabled) +
           " bookmarks:" + text(prefs[Settings::safariBookmarks]) + " container:" + container;
}

} // namespace Kestrova
