#pragma once
// The Vim controller: the bridge between a tapped key and the focused element of the frontmost
// application. A fixed series of gates decides per key whether the application gets it or the
// controller consumes it, and which path handles it: the field's own text through accessibility
// (the field editor, with the block-page editor for pages of blocks), posted key chords (the
// keyboard strategy), or the navigation of lists and controls. The controller owns the parts and
// ties them together; each part owns its own state.

#include "Kestrova/Indicator/ModeDisplay.hpp"
#include "Kestrova/Indicator/ShownMode.hpp"
#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/TextFields/BlockPageEditor.hpp"
#include "Kestrova/TextFields/BlockPageTrack.hpp"
#include "Kestrova/TextFields/EscLearning.hpp"
#include "Kestrova/TextFields/FieldEditor.hpp"
#include "Kestrova/TextFields/FocusWatcher.hpp"
#include "Kestrova/TextFields/KeyboardStrategy.hpp"
#include "Kestrova/TextFields/SuggestionLists.hpp"
#include "Kestrova/TextFields/LostReason.hpp"
#include "Kestrova/Support/TextStrategy.hpp"
#include "Kestrova/NonText/NonTextNavigator.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Kestrova/VimMode/KeyGate.hpp"
#include "KsVim/VimEngine.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Time.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

// The last routing decision, for the Debug pane.
struct EngineRoute {
    std::string bundle;     // "?" when the application has none
    std::string configured; // "auto", "ax", "keyboard" or "off"
    std::string engine;     // "Accessibility", "Keyboard" or "Lists and controls"
    std::string reason;
    Platform::Clock::time_point at{};
    bool operator==(const EngineRoute&) const = default;

    // Records a decision, unless the same bundle, engine and reason were noted less than 1 s ago.
    static void note(const std::optional<std::string>& bundle, const std::string& configured,
                     const std::string& engine, const std::string& reason);
    // The world's last record, read under its lock.
    static std::optional<EngineRoute> last();
};

class Prefs;

class VimController : public std::enable_shared_from_this<VimController> {
  public:
    // The parts show modes through `display` and read `prefs`; both outlive the controller.
    VimController(ModeDisplay& display, Prefs& prefs);
    // With the world's display and settings, for tests and tools.
    VimController();
    VimController(const VimController&) = delete;
    VimController& operator=(const VimController&) = delete;

    // Counts the key as in flight under the activity lock around `handleKey`. True: consumed.
    bool handle(const KeyInput& key);
    bool handleKey(const KeyInput& key);
    // A mouse button went down: whatever the caret does next may be the user's doing.
    void pointerPressed() {
        fieldEditor_.userActed();
        focusMayHaveMoved_ = true;
    }
    void elementLost(LostReason reason);
    bool handleNonText(const KeyInput& key, Platform::Element element);
    void newElement(Platform::Element element, const TextSnapshot& snapshot);
    bool isTrackedNotionBlock(std::optional<Platform::Element> element) const;

    // Whether the write-back shows Normal mode's cursor as a one-character selection.
    static BlockCursor blockCursor(Platform::Element element);

    // Starts the focus watcher (FocusWatcher); called once, when the controller is made.
    void startWatcher();
    // One decision of the monitor that guards the field a mode was shown for.
    void checkFocus();

    // Publishes the mode for the field (absent mode and detail: the engine's).
    void updateHUD(Platform::Element element, std::optional<ShownMode> mode,
                   const std::optional<std::string>& detail);

    // Hooks of the self-test and the live lab. Each waits until no key is in flight and the edit
    // barrier edits nothing, and does nothing (with a log line) when that takes past `hookWait`.
    void resetForTesting();
    void resyncForTesting();
    void waitUntilIdle(Platform::Duration quiet, Platform::Duration timeout);
    // The engine as a worker on another thread may see it: a copy taken once the keys handed in
    // are handled, never while the tap thread or the edit barrier edits the engine. Absent when
    // the engine stayed busy for `timeout`.
    struct EngineView {
        KsVim::Mode mode = KsVim::Mode::normal;
        std::string text;
        KsVim::Index cursor = 0;
        KsVim::Index anchor = 0;
        bool operator==(const EngineView&) const = default;
    };
    std::optional<EngineView> engineView(Platform::Duration timeout = hookWait);
    static constexpr Platform::Duration hookWait = Platform::seconds(4);

    // Read access for tests and tools, on the key thread or while no key is handled.
    const KsVim::VimEngine& engine() const { return fieldEditor_.engine(); }
    std::optional<Platform::Element> element() const { return fieldEditor_.element(); }
    std::optional<Platform::Range> lastApplied() const { return fieldEditor_.lastApplied(); }
    bool useKeyboardStrategy() const { return useKeyboardStrategy_; }
    const KeyboardStrategy& keyboard() const { return keyboard_; }
    EscLearning& escLearning() { return *escLearning_; }
    int handlingForTesting();
    // The focus watcher's notices, which the next key takes.
    void setLostReason(LostReason reason);
    void setMenuIsOpen(bool open);

  private:
    bool keyboardPath(const KeyInput& key, Platform::Element focused, const std::optional<std::string>& bundle,
                      TextStrategy strategy);
    // The way the field editor shows the mode: as the keyboard strategy's while it has the field.
    FieldEditor::Route route() const {
        return useKeyboardStrategy_ ? FieldEditor::Route::keyboard : FieldEditor::Route::accessibility;
    }
    // Work a part leaves for later runs only while the controller lives.
    std::function<void()> whileAlive(std::function<void()> work);

    KeyboardStrategy keyboard_;
    NonTextNavigator nonText_;
    SuggestionLists lists_;
    bool useKeyboardStrategy_ = false;
    KeyGate gate_;
    const std::shared_ptr<EscLearning> escLearning_ = std::make_shared<EscLearning>();
    // A click, or a key the application got, may have moved the focus: the next key asks the
    // system for the focused element instead of trusting the field's profile.
    std::atomic<bool> focusMayHaveMoved_ = true;
    static bool typesALetter(const KeyInput& key);
    static bool isEnterShortcut(const KeyInput& key);

    // Shared with the focus monitor, which reads it on its own queue.
    const std::shared_ptr<BlockPageTrack> blocks_ = std::make_shared<BlockPageTrack>();
    const std::shared_ptr<FocusWatcher> watcher_;
    // The engine is the field editor's; the block-page editor edits through it.
    FieldEditor fieldEditor_;
    BlockPageEditor blockPages_;

    // Runs `work` under the activity lock once no key is in flight and no barrier work runs: a key
    // that comes meanwhile waits for the lock before it touches the engine.
    bool whenIdle(Platform::Duration timeout, const std::function<void()>& work);

    Platform::Lock activityLock_; // handling_, lastHandledAt_
    int handling_ = 0;
    Platform::Clock::time_point lastHandledAt_;
};

} // namespace Kestrova
