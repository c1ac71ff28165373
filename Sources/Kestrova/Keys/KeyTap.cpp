#include "Kestrova/Keys/KeyTap.hpp"

#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Keys/HyperKey.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/OnboardingState.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Platform/Components.hpp"
#include "Platform/Events.hpp"
#include "Platform/Lock.hpp"
#include "Platform/RunLoop.hpp"
#include "Platform/Thread.hpp"

#include <mutex>

namespace Kestrova {

using Platform::Event;
using Platform::EventType;

namespace {

// The taps started in this world, for the permission probe.
struct StartedTaps {
    Platform::Lock lock;
    std::vector<std::weak_ptr<const KeyTap>> taps;
};

} // namespace

KeyTap::KeyTap(std::vector<std::shared_ptr<KeyHandler>> handlers)
    : handlers_(std::move(handlers)), keyWork_(Platform::Queue::serial("kestrova.keywork")) {}

bool KeyTap::anyRunning() {
    auto started = Platform::existing<StartedTaps>();
    if (!started) return false;
    std::lock_guard held(started->lock);
    for (const auto& weak : started->taps)
        if (auto tap = weak.lock(); tap && tap->running()) return true;
    return false;
}

void KeyTap::start() {
    // Taken in one step: two threads starting at once (the permission poll and the self-test)
    // would make two taps, and every key would be handled twice.
    if (running_.exchange(true)) return;
    std::weak_ptr<KeyTap> weak = weak_from_this();
    // Made here rather than on its thread, so a tap the system refuses is never taken for a
    // running one, not even for the moment its thread needs to start.
    auto tap = Platform::events().createTap(
        Platform::TapLocation::Session, Platform::TapPlacement::TailAppend, Platform::TapOptions::Default, tapMask,
        [weak](EventType type, Event& event) -> std::optional<Event> {
            auto self = weak.lock();
            if (!self) return event;
            return self->handle(type, event);
        });
    if (!tap) {
        Log::write("event tap creation failed (permissions missing?)");
        running_ = false;
        return;
    }
    {
        auto& started = Platform::shared<StartedTaps>();
        std::lock_guard held(started.lock);
        started.taps.push_back(weak);
    }
    Platform::startThread(
        "kestrova.tap",
        [weak, tap] {
            if (auto self = weak.lock()) self->runTap(tap);
        },
        Platform::ThreadPriority::UserInteractive);
}

void KeyTap::runTap(std::shared_ptr<Platform::EventTap> tap) {
    tap_ = tap;
    auto loop = Platform::RunLoop::current();
    tap->addToRunLoop(loop);
    tap->enable(true);
    Log::write("event tap running");
    loop->run();
    running_ = false;
}

std::optional<Event> KeyTap::handle(EventType type, Event& event) {
    if (type == EventType::TapDisabledByTimeout || type == EventType::TapDisabledByUserInput) {
        Log::write(std::string("event tap disabled by ") +
                   (type == EventType::TapDisabledByTimeout ? "timeout (a key took too long to handle)"
                                                            : "user input") +
                   ", re-enabled");
        // Releases that passed while the tap was off never reached us; a code left here would
        // swallow the next release of a key whose press passed.
        swallowedCodes_.clear();
        HyperKey::shared().tapDisabled();
        if (tap_) tap_->enable(true);
        return event;
    }
    if (OnboardingState::shared().active) return event;
    if (Synth::isMarked(event)) return event;
    if (type == EventType::LeftMouseDown || type == EventType::RightMouseDown || type == EventType::OtherMouseDown) {
        for (const auto& handler : handlers_) handler->pointerDown();
        return event;
    }
    bool isKey = type == EventType::KeyDown || type == EventType::KeyUp;
    if (!isKey) return event;
    if (EditBarrier::hold(event)) return std::nullopt;
    // Read before the Hyper key may change it: the physical key's release must find it.
    std::int64_t code = event.integerField(Platform::EventField::KeyboardEventKeycode);
    if (HyperKey::shared().process(code, type == EventType::KeyDown, event)) return std::nullopt;
    if (type == EventType::KeyUp) {
        for (const auto& handler : handlers_) handler->keyUp(static_cast<std::uint16_t>(code));
        if (swallowedCodes_.erase(code)) return std::nullopt;
        return event;
    }
    if (!routeWithinBudget(KeyInput(event), event)) return event;
    swallowedCodes_.insert(code);
    return std::nullopt;
}

bool KeyTap::routeWithinBudget(const KeyInput& key, const Event& event) {
    struct Call {
        Platform::Lock lock;
        Platform::Condition answered;
        bool finished = false;
        bool late = false;
        bool consumed = false;
    };
    auto call = std::make_shared<Call>();
    keyWork_->async([self = shared_from_this(), call, key, event] {
        bool consumed = self->route(key);
        bool late = false;
        {
            std::lock_guard held(call->lock);
            call->consumed = consumed;
            call->finished = true;
            late = call->late;
            call->answered.notifyAll();
        }
        if (late) EditBarrier::endLateKey(consumed ? std::nullopt : std::optional<Event>(event));
    });
    std::unique_lock held(call->lock);
    if (call->answered.waitUntil(held, Platform::Clock::now() + keyBudget, [&] { return call->finished; }))
        return call->consumed;
    // Under the call's lock: the work cannot end the late key before it began.
    call->late = true;
    EditBarrier::beginLateKey();
    Log::write("key took longer than the tap may wait: it finishes with the next keys held");
    return true;
}

bool KeyTap::route(const KeyInput& key) {
    // A mode that is on takes every key before any other handler is offered one.
    for (const auto& handler : handlers_)
        if (handler->ownsKeys()) {
            handler->key(key);
            return true;
        }
    for (const auto& handler : handlers_)
        if (handler->key(key)) return true;
    return false;
}

} // namespace Kestrova
