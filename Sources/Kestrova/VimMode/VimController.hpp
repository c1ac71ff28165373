#pragma once
// The Vim controller: the bridge between a tapped key and the focused element of the frontmost
// application. A fixed series of gates decides per key whether the application gets it or the
// controller consumes it, and which path handles it: the field's own text through accessibility
// (Insert or Normal handling with the Vim engine), posted key chords (the keyboard strategy), or
// the navigation of lists and controls.

#include "Kestrova/Indicator/ModeDisplay.hpp"
#include "Kestrova/Indicator/ShownMode.hpp"
#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/TextFields/BlockPageTrack.hpp"
#include "Kestrova/TextFields/EscLearning.hpp"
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

class VimController : public std::enable_shared_from_this<VimController> {
  public:
    enum class EnterVia { escape, escapeBeforeTyped, shortcut };
    // The ways of the block moves of pages made of separate blocks.
    enum class Direction { down, up };
    enum class Line { first, last };
    enum class Take { copy, cut };
    enum class EmptyBlock { keep, remove };


    VimController();
    VimController(const VimController&) = delete;
    VimController& operator=(const VimController&) = delete;

    // Counts the key as in flight under the activity lock around `handleKey`. True: consumed.
    bool handle(const KeyInput& key);
    bool handleKey(const KeyInput& key);
    // A mouse button went down: whatever the caret does next may be the user's doing.
    void pointerPressed() {
        hostMayMoveCaret_ = false;
        focusMayHaveMoved_ = true;
    }
    void elementLost(LostReason reason);
    bool handleNonText(const KeyInput& key, Platform::Element element);
    void newElement(Platform::Element element, const TextSnapshot& snapshot);
    bool isTrackedNotionBlock(std::optional<Platform::Element> element) const;

    // Whether the write-back shows Normal mode's cursor as a one-character selection.
    static BlockCursor blockCursor(Platform::Element element);

    // Insert and Normal handling on the accessibility path.
    bool handleInsert(const KeyInput& key, const TextSnapshot& snapshot);
    bool handleNormal(const KeyInput& key, const TextSnapshot& snapshot);
    bool handleNormalKey(const KeyInput& key, const TextSnapshot& snapshot);
    TextSnapshot waitForTyped(const TextSnapshot& snapshot);
    void enterNormal(const TextSnapshot& snapshot, EnterVia via);
    TextSnapshot settle(const TextSnapshot& snapshot);
    std::optional<KsVim::VimEngine::Viewport> visibleLines(const TextSnapshot& snapshot) const;
    static bool hasPhantomNewline(const KsVim::Text& characters);

    // Starts the focus watcher (FocusWatcher); called once, when the controller is made.
    void startWatcher();
    // One decision of the monitor that guards the field a mode was shown for.
    void checkFocus();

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
    EscLearning& escLearning() { return *escLearning_; }
    int handlingForTesting();
    // The focus watcher's notices, which the next key takes.
    void setLostReason(LostReason reason);
    void setMenuIsOpen(bool open);

  private:
    void installHostCallbacks();
    bool keyboardPath(const KeyInput& key, Platform::Element focused, const std::optional<std::string>& bundle,
                      TextStrategy strategy);
    // The engine follows the host's text and selection when they moved since the last write.
    void syncFromSnapshot(const TextSnapshot& snapshot);
    // The character index of the snapshot's selection start.
    static KsVim::Index characterIndex(const TextSnapshot& snapshot);
    std::optional<KsVim::VimEngine::Viewport> visibleLines(Platform::Element element, const KsVim::Text& characters,
                                                          std::optional<Platform::Range> known = {}) const;
    // After typed characters landed late: the engine takes the field's state again.
    void correctAfterTyped(Platform::Element element);


    // Pages of separate blocks: keys whose Vim meaning reaches past the focused block are carried
    // out on the page (VimControllerNotion.cpp).
    using NotionCross = BlockPageTrack::Cross;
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
    SuggestionLists lists_;
    std::optional<Platform::Element> element_;
    std::optional<Platform::Range> lastApplied_;
    Platform::Clock::time_point lastApplyTime_;
    std::optional<Platform::Range> previousApplied_;
    // The last write-back wrote the whole value and the user has neither clicked nor passed a key
    // to the application since: an application that shows such a write late puts its caret at
    // the end when it lands, and that move is not the user's.
    std::atomic<bool> hostMayMoveCaret_ = false;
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
    const std::shared_ptr<FocusWatcher> watcher_ = std::make_shared<FocusWatcher>(ModeDisplay::shared(), blocks_);

    Platform::Lock activityLock_; // handling_, lastHandledAt_
    int handling_ = 0;
    Platform::Clock::time_point lastHandledAt_;
    // When the key being handled reached the controller (tap thread only): a slow application's
    // answers can use up a key's time, and what is left then waits with the next keys held.
    Platform::Clock::time_point keyStarted_;
    bool keyTimeSpent() const;
};

} // namespace Kestrova
