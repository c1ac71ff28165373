#pragma once
// The Vim controller: the bridge between a tapped key and the focused element of the frontmost
// application. A fixed series of gates decides per key whether the application gets it or the
// controller consumes it, and which path handles it: the field's own text through accessibility
// (Insert or Normal handling with the Vim engine), posted key chords (the keyboard strategy), or
// the navigation of lists and controls.

#include "Kestrova/Indicator/ShownMode.hpp"
#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/TextFields/KeyboardStrategy.hpp"
#include "Kestrova/TextFields/LostReason.hpp"
#include "Kestrova/Support/TextStrategy.hpp"
#include "Kestrova/NonText/NonTextNavigator.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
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

class VimController : public std::enable_shared_from_this<VimController> {
  public:
    // How Esc leaves a field, for Esc learning.
    struct EscDecision {
        std::string key;
        bool prior = false;
        bool leaves = true;
        bool operator==(const EscDecision&) const = default;
    };
    enum class EnterVia { escape, escapeBeforeTyped, shortcut };
    // The ways of the block moves of pages made of separate blocks.
    enum class Direction { down, up };
    enum class Line { first, last };
    enum class Take { copy, cut };
    enum class EmptyBlock { keep, remove };

    // Bundles whose keys are never touched: the login window, the screen saver, security prompts.
    static constexpr std::array<std::string_view, 4> neverHandled = {
        "com.apple.loginwindow", "com.apple.ScreenSaver.Engine", "com.apple.SecurityAgent",
        "com.apple.coreservices.uiagent"};
    // Roles a suggestion list's entry reports when it takes the focus.
    static constexpr std::array<std::string_view, 7> suggestionRoles = {
        "AXStaticText", "AXListItem", "AXMenuItem", "AXCell", "AXRow", "AXGroup", "AXOption"};

    VimController();
    VimController(const VimController&) = delete;
    VimController& operator=(const VimController&) = delete;

    // Counts the key as in flight under the activity lock around `handleKey`. True: consumed.
    bool handle(const KeyInput& key);
    bool handleKey(const KeyInput& key);
    // A mouse button went down: whatever the caret does next may be the user's doing.
    void pointerPressed() { hostMayMoveCaret_ = false; }
    void elementLost(LostReason reason);
    bool handleNonText(const KeyInput& key, Platform::Element element);
    void newElement(Platform::Element element, const TextSnapshot& snapshot);
    bool isTrackedNotionBlock(std::optional<Platform::Element> element) const;

    // The escape modifier's flag: Esc with it held reaches the application as a plain Esc.
    static std::optional<std::uint64_t> escapeModifier();
    // Whether the write-back shows Normal mode's cursor as a one-character selection.
    static BlockCursor blockCursor(Platform::Element element);
    // Whether Vim mode serves the element (the focus watcher's test).
    static bool isVimField(Platform::Element element, TextStrategy strategy);
    // Adds one Esc outcome for a field kind to the "escLearned" record.
    void recordEsc(const std::string& key, bool leaves);

    // Insert and Normal handling on the accessibility path.
    bool handleInsert(const KeyInput& key, const TextSnapshot& snapshot);
    bool handleNormal(const KeyInput& key, const TextSnapshot& snapshot);
    bool handleNormalKey(const KeyInput& key, const TextSnapshot& snapshot);
    TextSnapshot waitForTyped(const TextSnapshot& snapshot);
    void enterNormal(const TextSnapshot& snapshot, EnterVia via);
    TextSnapshot settle(const TextSnapshot& snapshot);
    std::optional<KsVim::VimEngine::Viewport> visibleLines(const TextSnapshot& snapshot) const;
    static EscDecision escDecision(Platform::Element element);
    static bool hasPhantomNewline(const KsVim::Text& characters);

    // The focus watcher: from 0.5 s after the call, every 0.12 s and at once on an application
    // switch, it raises the indicator when the focus is in a field Vim mode serves and takes it
    // down when the focus leaves. Called once, when the controller is made.
    void startWatcher();
    // One watcher decision, on the watcher's queue.
    void watchTick();
    // One decision of the monitor that guards the field a mode was shown for, on its queue.
    void checkFocus();
    // Whether a menu of the frontmost application, or another process's pop-up menu, is open.
    static bool menuOpen(int frontPid);

    // Publishes the mode for the field (absent mode and detail: the engine's).
    void updateHUD(Platform::Element element, std::optional<ShownMode> mode,
                   const std::optional<std::string>& detail);

    // Hooks of the self-test and the live lab; call them only while no key is being handled.
    void resetForTesting();
    void resyncForTesting();
    void waitUntilIdle(Platform::Duration quiet, Platform::Duration timeout);

    // Read access for tests and tools, on the key thread or while no key is handled.
    const KsVim::VimEngine& engine() const { return engine_; }
    std::optional<Platform::Element> element() const { return element_; }
    std::optional<Platform::Range> lastApplied() const { return lastApplied_; }
    bool useKeyboardStrategy() const { return useKeyboardStrategy_; }
    const KeyboardStrategy& keyboard() const { return keyboard_; }
    int handlingForTesting();
    // The focus watcher's notices, which the next key takes.
    void setLostReason(LostReason reason);
    void setMenuIsOpen(bool open);

  private:
    struct ComboSession {
        Platform::Element element;
        int pid = 0;
    };

    void installHostCallbacks();
    void hideFromWatcher(LostReason reason, bool debounce);
    void startMonitor(Platform::Element element);
    void stopMonitor();
    void loseMonitored(LostReason reason);
    bool keyboardPath(const KeyInput& key, Platform::Element focused, const std::optional<std::string>& bundle,
                      TextStrategy strategy);
    // Walks a suggestion or results list; absent when the key is not for the list.
    std::optional<bool> handleListKey(const KsVim::Key& vim, const TextSnapshot& snapshot);
    // The engine follows the host's text and selection when they moved since the last write.
    void syncFromSnapshot(const TextSnapshot& snapshot);
    // The character index of the snapshot's selection start.
    static KsVim::Index characterIndex(const TextSnapshot& snapshot);
    std::optional<KsVim::VimEngine::Viewport> visibleLines(Platform::Element element,
                                                          const KsVim::Text& characters) const;
    // After typed characters landed late: the engine takes the field's state again.
    void correctAfterTyped(Platform::Element element);

    // A single-line field that announces a pop-up suggestion list, or has a results list near it.
    static bool hasSuggestionList(Platform::Element element);
    static bool hasResultsList(Platform::Element element);
    // Esc learning: 0.2 s after an Esc was let through, whether the focus left the field.
    struct EscCapture {
        Platform::Element element;
        std::optional<int> pid;
        std::optional<std::string> role;
        std::optional<Platform::Rect> frame;
    };
    void learnEsc(Platform::Element element, const EscDecision& decision);
    static bool escLeft(const EscCapture& captured);

    // Pages of separate blocks: keys whose Vim meaning reaches past the focused block are carried
    // out on the page (VimControllerNotion.cpp).
    struct NotionCross {
        bool linewise = false;
        std::string count;              // digits typed during the selection
        std::optional<KsVim::Index> col; // the moving end's column; absent: it follows the line's ends
    };
    struct CrossStart {
        Direction direction;
        bool linewise;
        KsVim::Text text;
        KsVim::Index anchor, cursor, count, own;
        Platform::Element element;
    };
    bool notionNormal(const KsVim::Key& key, const TextSnapshot& snapshot);
    bool notionVisual(const KsVim::Key& key, const TextSnapshot& snapshot);
    bool notionMove(Platform::Element to, Line line, std::optional<KsVim::Index> want);
    void notionResync();
    std::optional<Platform::Element> notionOpenBlock(const TextSnapshot& snapshot, Direction direction);
    void notionContinue(Direction direction, KsVim::Index remaining, Line line, std::optional<KsVim::Index> want);
    bool notionJump(Platform::Element to, Line line, std::optional<KsVim::Index> want, Direction direction,
                    KsVim::Index remaining);
    void notionPaste(const std::string& text);
    static void notionKey(std::uint16_t code, std::uint64_t flags, KsVim::Index times);
    static void notionLetter(char character, std::uint64_t flags);
    void notionAdopt(const TextSnapshot& block, KsVim::Index caret, bool insert,
                     std::optional<KsVim::Index> want = std::nullopt);
    void notionCrossStart(const CrossStart& start);
    void notionCrossKey(const KsVim::Key& key);
    void notionSettleColumn(Direction direction, KsVim::Index col);
    void notionTake(Take take, bool linewise);
    void notionLeaveCross(bool insert, EmptyBlock emptyBlock);
    // Queues work on the edit barrier for as long as the controller lives.
    void notionQueue(std::function<void(VimController&)> work);
    std::optional<NotionCross> notionCross() const;
    void setNotionCross(std::optional<NotionCross> cross);

    KsVim::VimEngine engine_;
    KeyboardStrategy keyboard_;
    NonTextNavigator nonText_;
    std::optional<ComboSession> comboSession_;
    std::optional<Platform::Element> element_;
    std::optional<Platform::Range> lastApplied_;
    Platform::Clock::time_point lastApplyTime_;
    std::optional<Platform::Range> previousApplied_;
    // The last write-back wrote the whole value and the user has neither clicked nor passed a key
    // to the application since: an application that shows such a write late puts its caret at
    // the end when it lands, and that move is not the user's.
    std::atomic<bool> hostMayMoveCaret_ = false;
    bool useKeyboardStrategy_ = false;
    std::set<int> enhancedPids_;

    // menuIsOpen_, lostReason_, lastShownMode_, lastShownDetail_, monitored_, monitor_,
    // activationObserver_, the "escLearned" record, notionBlockId_, notionCross_; never held
    // across the indicator, the Esc tip, the mode file or an accessibility call.
    mutable Platform::Lock stateLock_;
    std::optional<LostReason> lostReason_;
    std::optional<Platform::Element> newFieldElement_; // the field a waiting newField is about
    bool menuIsOpen_ = false;
    ShownMode lastShownMode_ = ShownMode::insert;
    std::string lastShownDetail_;
    std::optional<Platform::Element> monitored_;
    std::unique_ptr<Platform::Timer> monitor_;
    std::optional<Platform::ObserverToken> activationObserver_;
    const std::shared_ptr<Platform::Queue> monitorQueue_ = Platform::Queue::serial("kestrova.focusmonitor");
    const std::shared_ptr<Platform::Queue> leaveQueue_ = Platform::Queue::serial("kestrova.escLearn");

    // Touched only on the watcher's queue.
    const std::shared_ptr<Platform::Queue> watchQueue_ = Platform::Queue::serial("kestrova.focuswatch");
    std::unique_ptr<Platform::Timer> watcher_;
    std::vector<Platform::ObserverToken> watchObservers_;
    int watchMisses_ = 0;
    std::optional<Platform::Element> watchedElement_;
    int slowTicks_ = 0;

    Platform::Lock activityLock_; // handling_, lastHandledAt_
    int handling_ = 0;
    Platform::Clock::time_point lastHandledAt_;
    // When the key being handled reached the controller (tap thread only): a slow application's
    // answers can use up a key's time, and what is left then waits with the next keys held.
    Platform::Clock::time_point keyStarted_;
    bool keyTimeSpent() const;

    // Written on the key path and the edit barrier's queue, read by the focus monitor on its own:
    // both under stateLock_, copied out.
    std::optional<std::string> notionBlockId_;
    std::optional<NotionCross> notionCross_;
};

} // namespace Kestrova
