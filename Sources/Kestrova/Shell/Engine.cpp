/*
 * Wraps the Click, Scroll and Vim modes as key handlers and gives them to one key tap. The tap is
 * handed the handlers in the order Click, Scroll, Vim, and a handler answers true when it has
 * taken a key. The same handlers are registered with the mode arbiter before the tap exists.
 * Constructing an engine starts only the Vim watcher; keys are tapped once start() has run.
 * Handlers and engine share ownership of the modes.
 */
#include "Kestrova/Shell/Engine.hpp"

#include "Kestrova/Click/ClickMode.hpp"
#include "Kestrova/Indicator/ModeDisplay.hpp"
#include "Kestrova/Keys/HyperKey.hpp"
#include "Kestrova/Keys/KeyTap.hpp"
#include "Kestrova/Keys/ModeArbiter.hpp"
#include "Kestrova/Keys/Shortcut.hpp"
#include "Kestrova/Scroll/ScrollMode.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"

namespace Kestrova {

namespace {

// The setting is parsed again for every key, so a changed shortcut applies from the next key
// press. Text that does not parse matches nothing. Modifiers inside the mask must be exactly
// equal, so one extra modifier held prevents a match; flag bits outside the mask are ignored.
bool matchesShortcut(const KeyInput& key, Setting<std::string> setting) {
    auto shortcut = Shortcut::parse(Prefs::shared()[setting].value_or(""));
    return shortcut && shortcut->keyCode == key.keyCode &&
           shortcut->flags == (key.flags & shortcutModifierMask);
}

class ClickKeys final : public KeyHandler {
  public:
    explicit ClickKeys(std::shared_ptr<ClickMode> mode) : mode_(std::move(mode)) {}
    bool ownsKeys() const override { return mode_->active; }
    bool key(const KeyInput& key) override {
        // While the mode is on, each key is reported as taken, whatever handle() made of it, so
        // typing does not reach the application beneath.
        if (mode_->active) {
            mode_->handle(key);
            return true;
        }
        if (!matchesShortcut(key, Settings::clickShortcut)) return false;
        mode_->activate();
        return true;
    }
    void pointerDown() override {
        if (!mode_->active) return;
        // The main queue may run this after the mode is gone.
        Platform::Queue::main()->async([weak = std::weak_ptr<ClickMode>(mode_)] {
            if (auto mode = weak.lock()) mode->deactivate();
        });
    }

  private:
    const std::shared_ptr<ClickMode> mode_;
};

class ScrollKeys final : public KeyHandler {
  public:
    explicit ScrollKeys(std::shared_ptr<ScrollMode> mode) : mode_(std::move(mode)) {}
    bool ownsKeys() const override { return mode_->active; }
    bool key(const KeyInput& key) override {
        if (mode_->active) {
            mode_->handle(key);
            return true;
        }
        if (!matchesShortcut(key, Settings::scrollShortcut)) return false;
        mode_->activate();
        return true;
    }
    void keyUp(std::uint16_t keyCode) override {
        // Scroll mode needs releases as well as presses, to learn that a held key was let go; a
        // release outside the mode is ignored.
        if (mode_->active) mode_->release(keyCode);
    }

  private:
    const std::shared_ptr<ScrollMode> mode_;
};

class VimKeys final : public KeyHandler {
  public:
    explicit VimKeys(std::shared_ptr<VimController> vim) : vim_(std::move(vim)) {}
    // Unlike the other two, this handler passes on the controller's own verdict, so a key it
    // declines is left alone.
    bool key(const KeyInput& key) override { return vim_->handle(key); }
    void pointerDown() override { vim_->pointerPressed(); }

  private:
    const std::shared_ptr<VimController> vim_;
};

std::shared_ptr<KeyTap> tapFor(std::vector<std::shared_ptr<KeyHandler>> handlers) {
    // Registration comes first because the vector is moved into the tap afterwards and would be
    // empty here.
    for (const auto& handler : handlers)
        ModeArbiter::shared().add(handler);
    return std::make_shared<KeyTap>(std::move(handlers));
}

} // namespace

bool Engine::running() const {
    return tap_->running();
}

Engine& Engine::shared() {
    return Platform::shared<Engine>();
}

Engine::Engine()
    : vim_(std::make_shared<VimController>(ModeDisplay::shared(), Prefs::shared())),
      click_(ClickMode::make()), scroll_(ScrollMode::make()),
      tap_(tapFor({std::make_shared<ClickKeys>(click_), std::make_shared<ScrollKeys>(scroll_),
                   std::make_shared<VimKeys>(vim_)})) {
    // Members are built in declaration order, so the three modes exist before the tap's handlers
    // copy their pointers, and all of them before the watcher starts.
    vim_->startWatcher();
}

void Engine::start() {
    // One start at a time: a second caller meanwhile (the self-test's worker beside the
    // permission poll) returns, and finds the tap running once the first is done.
    if (tap_->running() || starting_.exchange(true)) return;
    // These two run before the tap starts, so they are done by the time it delivers a first key.
    HyperKey::shared().start();
    TextMarkers::installPaths();
    tap_->start();
    // Cleared even if the tap did not come up, so that a later call can try again.
    starting_ = false;
}

} // namespace Kestrova
