/*
 * Runs a keyboard and mouse event tap on a thread of its own and decides for each event whether it
 * goes on to the applications. `start` launches the thread, `runTap` creates the tap and stays in
 * its run loop, and `handle` filters each event before `route` offers key presses to the modes.
 * Returning the event passes it on; returning nothing swallows it. `swallowedCodes_` links the two
 * halves of a keystroke, so that a release is swallowed when its press was.
 */
#include "Kestrova/EventTap.hpp"
#include "Kestrova/TextMarkers.hpp"

#include "Kestrova/EditBarrier.hpp"
#include "Kestrova/HyperKey.hpp"
#include "Kestrova/Log.hpp"
#include "Kestrova/OnboardingController.hpp"
#include "Kestrova/Prefs.hpp"
#include "Kestrova/Shortcut.hpp"
#include "Kestrova/Synth.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/RunLoop.hpp"
#include "Platform/Thread.hpp"

namespace Kestrova {

using Platform::Event;
using Platform::EventType;

Engine& Engine::shared() {
    return Platform::shared<Engine>();
}

Engine::Engine()
    : vim_(std::make_shared<VimController>()), click_(ClickMode::make()),
      scroll_(ScrollMode::make()) {
    vim_->startWatcher();
}

void Engine::start() {
    if (running_) return;
    HyperKey::shared().start();
    TextMarkers::installPaths();
    std::weak_ptr<Engine> weak = weak_from_this();
    // Set before the thread starts, because `runTap` clears it on failure; setting it afterwards
    // could overwrite that and block a later `start`.
    running_ = true;
    Platform::startThread(
        "kestrova.tap",
        [weak] {
            if (auto engine = weak.lock()) engine->runTap();
        },
        Platform::ThreadPriority::UserInteractive);
}

void Engine::runTap() {
    // The callback holds the engine weakly: once it is gone, events pass.
    std::weak_ptr<Engine> weak = weak_from_this();
    auto tap = Platform::events().createTap(
        Platform::TapLocation::Session, Platform::TapPlacement::TailAppend, Platform::TapOptions::Default, tapMask,
        [weak](EventType type, Event& event) -> std::optional<Event> {
            auto engine = weak.lock();
            if (!engine) return event;
            return engine->handle(type, event);
        });
    if (!tap) {
        Log::write("event tap creation failed (permissions missing?)");
        running_ = false;
        return;
    }
    // Kept so that `handle` can switch the tap on again after the system disables it.
    tap_ = tap;
    auto loop = Platform::RunLoop::current();
    tap->addToRunLoop(loop);
    tap->enable(true);
    Log::write("event tap running");
    // Blocks this thread while the tap is in use; the line after it runs once the loop has ended.
    loop->run();
    running_ = false;
}

std::optional<Event> Engine::handle(EventType type, Event& event) {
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
    if (OnboardingController::shared().active) return event;
    // Marked events pass before any mode sees them; otherwise synthesized keys would be handled as
    // if typed.
    if (Synth::isMarked(event)) return event;
    if (type == EventType::LeftMouseDown || type == EventType::RightMouseDown || type == EventType::OtherMouseDown) {
        vim_->pointerPressed();
        // The press itself still reaches the application; only the end of Click mode is put off to
        // the main queue.
        if (click_->active) {
            // The main queue may run this after the engine is gone.
            Platform::Queue::main()->async([weak = weak_from_this()] {
                if (auto engine = weak.lock()) engine->click_->deactivate();
            });
        }
        return event;
    }
    bool isKey = type == EventType::KeyDown || type == EventType::KeyUp;
    if (!isKey) return event;
    if (EditBarrier::hold(event)) return std::nullopt;
    // Read before the Hyper key may change it: the physical key's release must find it.
    std::int64_t code = event.integerField(Platform::EventField::KeyboardEventKeycode);
    if (HyperKey::shared().process(code, type == EventType::KeyDown, event)) return std::nullopt;
    if (type == EventType::KeyUp) {
        // Scroll mode hears of the release whether or not it is swallowed below.
        if (scroll_->active) scroll_->release(static_cast<std::uint16_t>(code));
        // Erasing answers and forgets in one step: if the press of code 40 was swallowed, its
        // release is too, and the code is then free again.
        if (swallowedCodes_.erase(code)) return std::nullopt;
        return event;
    }
    if (!route(KeyInput(event))) return event;
    swallowedCodes_.insert(code);
    return std::nullopt;
}

// Returns whether the key was taken. The order gives precedence: an active Click mode takes each
// key before Scroll mode, the shortcuts or Vim can see it.
bool Engine::route(const KeyInput& key) {
    if (click_->active) {
        click_->handle(key);
        return true;
    }
    if (scroll_->active) {
        scroll_->handle(key);
        return true;
    }
    // Reads and parses the setting at each call, so a changed shortcut works from the next key.
    // Modifiers must match exactly, but flags outside the mask are ignored.
    auto matches = [&](const char* setting) {
        auto shortcut = Shortcut::parse(Prefs::shared().d.string(setting).value_or(""));
        return shortcut && shortcut->keyCode == key.keyCode && shortcut->flags == (key.flags & shortcutModifierMask);
    };
    if (matches("clickShortcut")) {
        // The shortcut is swallowed even if the mode declines to start.
        click_->activate();
        return true;
    }
    if (matches("scrollShortcut")) {
        scroll_->activate();
        return true;
    }
    return vim_->handle(key);
}

} // namespace Kestrova
