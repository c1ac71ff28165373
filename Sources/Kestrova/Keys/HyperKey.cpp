/*
 * Settings enter through `sync`, which records the wanted mapping under the lock and queues a run
 * of the command-line tool. Key events enter through `process`, which turns F18 into a held state
 * and rewrites the keys pressed meanwhile. The lock guards what both paths share and is released
 * before the tool runs, a preference is written or a callback is called, so key handling does not
 * wait for them. Two generation counters link requests to runs: one numbers the mappings asked
 * for, the other tells the latest one dealt with. Quitting asks for the empty mapping and waits on
 * those counters.
 */
#include "Kestrova/Keys/HyperKey.hpp"

#include "Kestrova/Keys/HyperSource.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Keys/Shortcut.hpp"
#include "Platform/Components.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Process.hpp"

namespace Kestrova {

namespace {

using Platform::EventFlags::command;
using Platform::EventFlags::control;
using Platform::EventFlags::option;
using Platform::EventFlags::shift;

constexpr std::uint64_t kHyperFlags = control | option | command;
constexpr std::uint64_t kKeyboardPage = 7;
constexpr std::uint32_t kF18Usage = 0x6D;
constexpr const char* kTool = "/usr/bin/hidutil";
// A run that has not ended by then never will on its own: it is killed.
constexpr Platform::Duration kToolBound = Platform::seconds(2);
// Quitting waits for a run already under way and then for the clearing run, each bounded.
constexpr Platform::Duration kQuitWait = 2 * kToolBound + Platform::seconds(0.5);

// The page sits in the upper 32 bits and the usage in the lower, as in (7 << 32) | 0x6D =
// 30064771181 for F18. The page constant is 64 bits wide, so the shift loses nothing.
std::string hidNumber(std::uint32_t usage) {
    return std::to_string((kKeyboardPage << 32) | usage);
}

} // namespace

HyperKey& HyperKey::shared() {
    return Platform::shared<HyperKey>();
}

HyperKey::HyperKey() : queue_(Platform::Queue::serial("kestrova.hidutil")) {}

HyperKey::~HyperKey() {
    if (defaultsToken_) Platform::NotificationCenter::shared().removeObserver(defaultsToken_);
    if (terminateToken_) Platform::NotificationCenter::shared().removeObserver(terminateToken_);
}

std::string HyperKey::mappingText(std::optional<std::uint32_t> usage) {
    if (!usage) return R"({"UserKeyMapping":[]})";
    return R"({"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":)" + hidNumber(*usage) +
           R"(,"HIDKeyboardModifierMappingDst":)" + hidNumber(kF18Usage) + "}]}";
}

void HyperKey::start() {
    // The exchange tests and sets in one step, so two threads calling at once cannot both install
    // observers.
    if (observing_.exchange(true)) return;
    std::weak_ptr<HyperKey> weak = weak_from_this();
    auto& center = Platform::NotificationCenter::shared();
    defaultsToken_ = center.addObserver(Platform::Notifications::defaultsChanged, [weak](const Platform::Notification&) {
        if (auto self = weak.lock()) self->sync();
    });
    terminateToken_ =
        center.addObserver(Platform::Notifications::applicationWillTerminate, [weak](const Platform::Notification&) {
            if (auto self = weak.lock()) self->clearAtQuit();
        });
    // Read only after the observers are in place, so a setting changed in between is not missed.
    sync();
}

void HyperKey::sync() {
    auto& prefs = Prefs::shared();
    auto source = hyperSourceFromRaw(prefs[Settings::hyperKey].value_or("")).value_or(HyperSource::none);
    bool includeShift = prefs[Settings::hyperIncludeShift];
    // Stays -1 when the Esc option is off or the stored name is not in the table.
    std::int64_t escCode = -1;
    if (prefs[Settings::hyperEscEnabled]) {
        auto& names = Shortcut::names();
        auto found = names.find(prefs[Settings::hyperEscKey].value_or(""));
        if (found != names.end()) escCode = found->second;
    }
    auto sourceUsage = usage(source);
    Applied wanted{sourceUsage, includeShift};
    {
        std::lock_guard held(lock_);
        // Stored before the early return because `Applied` leaves it out: another Esc key takes
        // effect without a new tool run.
        escCode_ = escCode;
        // An unrelated preference change ends here. `applied_` starts empty, so the first call
        // goes on even for no source and hands over the empty mapping.
        if (applied_ == wanted) return;
        applied_ = wanted;
        active_ = sourceUsage.has_value();
        includeShift_ = includeShift;
        held_ = false;
        wanted_ = mappingText(sourceUsage);
        ++wantedGeneration_;
    }
    hidutil();
    if (sourceUsage) Log::write("hyper key: " + std::string(id(source)) + " -> F18");
}

bool HyperKey::process(std::int64_t keyCode, bool isDown, Platform::Event& event) {
    bool usedEsc = false;
    {
        std::lock_guard held(lock_);
        if (!active_) return false;
        if (keyCode == Platform::KeyCode::f18) {
            held_ = isDown;
            return true;
        }
        // A release of F18 that never reached the tap (a secure field hid it) must not leave Hyper
        // on every later key: the hardware knows whether it is still down.
        if (isDown && held_ && !Platform::events().hardwareKeyDown(Platform::KeyCode::f18)) held_ = false;
        // A press needs Hyper held, a release only needs its press to have become Esc. Letting go
        // of Hyper first therefore still ends in an Esc release, not in that of a key never seen
        // going down.
        if (keyCode == escCode_ && (isDown ? held_ : escDown_)) {
            escDown_ = isDown;
            usedEsc = isDown;
            event.setIntegerField(Platform::EventField::KeyboardEventKeycode, Platform::KeyCode::escape);
            event.setUnicodeString(u"\x1b");
        } else if (held_) {
            event.setFlags(event.flags() | kHyperFlags | (includeShift_ ? shift : 0));
        }
    }
    // Outside the lock: the write's defaults-changed notice runs `sync` on this thread.
    if (usedEsc) {
        auto& prefs = Prefs::shared();
        // The check keeps later Esc presses from writing the preference and setting off another
        // notice.
        if (!prefs[Settings::hyperEscTipDone]) prefs.set(Settings::hyperEscTipDone, true);
        std::function<void()> action;
        {
            std::lock_guard held(lock_);
            // Copied under the lock and called without it, so the action may itself call
            // `whenEscUsed`.
            action = escUsed_;
        }
        if (action) action();
    }
    return false;
}

void HyperKey::whenEscUsed(std::function<void()> action) {
    std::lock_guard held(lock_);
    escUsed_ = std::move(action);
}

void HyperKey::tapDisabled() {
    std::lock_guard held(lock_);
    // Whether F18 is still down is the hardware's to say; a release to come will reach the tap.
    held_ = active_ && Platform::events().hardwareKeyDown(Platform::KeyCode::f18);
    // The release may have passed unseen; a stale true would turn a later release of that key into
    // Esc.
    escDown_ = false;
}

void HyperKey::hidutil() {
    queue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->runTool();
    });
}

void HyperKey::runTool() {
    std::string mapping;
    std::uint64_t generation;
    {
        std::lock_guard held(lock_);
        // Three changes before the first run starts leave the wanted generation at 3: that run
        // hands over the third mapping, and the two queued behind it return here.
        if (handedGeneration_ == wantedGeneration_) return;
        mapping = wanted_;
        generation = wantedGeneration_;
    }
    std::string failure;
    Platform::ProcessSpec spec(kTool, {"property", "--set", mapping});
    if (auto child = Platform::Process::launch(spec, &failure)) {
        auto status = child->waitFor(kToolBound);
        if (!status) {
            child->kill();
            // Reaped in the background should the kill not end it at once.
            if (!child->waitFor(Platform::milliseconds(100))) child->detach();
            failure = "no answer within 2 s, killed";
        } else if (*status != 0) {
            failure = "exit status " + std::to_string(*status);
        }
    }
    if (!failure.empty()) Log::write("hidutil failed: " + failure);
    std::lock_guard held(lock_);
    // A failed run counts as well, so a waiting quit is released and the same mapping is not tried
    // again on its own.
    handedGeneration_ = std::max(handedGeneration_, generation);
    handed_.notifyAll();
}

void HyperKey::clearAtQuit() {
    std::uint64_t generation;
    {
        std::lock_guard held(lock_);
        bool wasActive = active_;
        held_ = false;
        active_ = false;
        applied_.reset();
        if (!wasActive) return;
        wanted_ = mappingText(std::nullopt);
        generation = ++wantedGeneration_;
    }
    hidutil();
    // The user's key must work normally once the program is gone.
    std::unique_lock held(lock_);
    // At least, not equal: a newer request may have been handed over in the same run. The bound is
    // 4.5 s, which covers two runs of 2 s and the short wait after each kill.
    handed_.waitUntil(held, Platform::Clock::now() + kQuitWait, [&] { return handedGeneration_ >= generation; });
}

} // namespace Kestrova
