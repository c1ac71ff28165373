#pragma once
// The field editor: Insert and Normal handling on the accessibility path, over the field's own
// text (`TextBridge`). In Insert mode the application types and the engine follows; in every other
// mode the engine edits its copy, each key ends with a write-back, and the mode goes out through
// the mode display. It owns the Vim engine and what ties the engine to the field: the element, the
// last write-back, and whether the application may still move the caret after it. Tap thread, and
// the edit barrier's queue for the work it leaves there.

#include "Kestrova/Indicator/ShownMode.hpp"
#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "KsVim/VimEngine.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Time.hpp"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace Kestrova {

class BlockPageEditor;
class EscLearning;
class FocusWatcher;
class ModeDisplay;
class Prefs;
class SuggestionLists;

// Work a part leaves on a queue for later runs only while the object that owns the part lives, and
// keeps it alive meanwhile: the owner wraps the work.
using WhileOwnerLives = std::function<std::function<void()>(std::function<void()>)>;

class FieldEditor {
  public:
    enum class EnterVia { escape, escapeBeforeTyped, shortcut };
    // How the field's keys reach it: through its own text, or as chords the keyboard strategy posts.
    enum class Route { accessibility, keyboard };

    // `blockPages` takes the keys whose meaning reaches past a block of a page of blocks; it may
    // be made after the editor, and is not used before the first key.
    FieldEditor(ModeDisplay& display, Prefs& prefs, FocusWatcher& watcher, SuggestionLists& lists,
                EscLearning& escLearning, BlockPageEditor& blockPages, WhileOwnerLives whileOwnerLives);
    FieldEditor(const FieldEditor&) = delete;
    FieldEditor& operator=(const FieldEditor&) = delete;

    // A key reached the controller: its time starts.
    void startKey() { keyStarted_ = Platform::Clock::now(); }
    // Whether the key being handled has used up the time it may take on the tap.
    bool keyTimeSpent() const;

    // Insert and Normal handling of a key for the field read in `snapshot`. True: consumed.
    bool handleInsert(const KeyInput& key, const TextSnapshot& snapshot);
    bool handleNormal(const KeyInput& key, const TextSnapshot& snapshot);

    // Publishes the mode for the field (absent mode and detail: the engine's).
    void updateHUD(Platform::Element element, std::optional<ShownMode> mode,
                   const std::optional<std::string>& detail, Route route = Route::accessibility);
    // A field the caret was put into by other means than a key (a block of a page): the engine
    // restarts on its text at `caret`, and its present selection counts as the last write.
    void adopt(const TextSnapshot& field, KsVim::Index caret, bool insert, std::optional<KsVim::Index> want);

    // The engine and the field it edits: one engine for every path of the controller.
    KsVim::VimEngine& engine() { return engine_; }
    const KsVim::VimEngine& engine() const { return engine_; }
    std::optional<Platform::Element> element() const { return element_; }
    void setElement(std::optional<Platform::Element> element) { element_ = element; }
    std::optional<Platform::Range> lastApplied() const { return lastApplied_; }
    // The field's selection is no longer the editor's last write (a new field, a chord the
    // application applies itself).
    void forgetLastApplied() { lastApplied_.reset(); }
    // A click, or a key the application gets or types itself: whatever the caret does next may
    // be the user's doing.
    void userActed() { hostMayMoveCaret_ = false; }

    // Whether the write-back shows Normal mode's cursor as a one-character selection.
    static BlockCursor blockCursor(const Prefs& prefs, Platform::Element element);
    // The character index of the snapshot's selection start.
    static KsVim::Index characterIndex(const TextSnapshot& snapshot);
    static bool hasPhantomNewline(const KsVim::Text& characters);

  private:
    void installHostCallbacks();
    bool debugging() const;
    bool handleNormalKey(const KeyInput& key, const TextSnapshot& snapshot);
    TextSnapshot waitForTyped(const TextSnapshot& snapshot);
    void enterNormal(const TextSnapshot& snapshot, EnterVia via);
    // The read the key goes on with, when the one in hand did not show the last write yet.
    std::optional<TextSnapshot> settle(const TextSnapshot& snapshot);
    // The engine follows the host's text and selection when they moved since the last write.
    void syncFromSnapshot(const TextSnapshot& snapshot);
    std::optional<KsVim::VimEngine::Viewport> visibleLines(const TextSnapshot& snapshot) const;
    std::optional<KsVim::VimEngine::Viewport> visibleLines(Platform::Element element,
                                                           const KsVim::Text& characters,
                                                           std::optional<Platform::Range> known = {},
                                                           bool asked = false) const;
    // After typed characters landed late: the engine takes the field's state again.
    void correctAfterTyped(Platform::Element element);

    ModeDisplay& display_;
    Prefs& prefs_;
    FocusWatcher& watcher_;
    SuggestionLists& lists_;
    EscLearning& escLearning_;
    BlockPageEditor& blockPages_;
    const WhileOwnerLives whileOwnerLives_;

    KsVim::VimEngine engine_;
    std::optional<Platform::Element> element_;
    std::optional<Platform::Range> lastApplied_;
    Platform::Clock::time_point lastApplyTime_;
    std::optional<Platform::Range> previousApplied_;
    // The last write-back wrote the whole value and the user has neither clicked nor passed a key
    // to the application since: an application that shows such a write late puts its caret at
    // the end when it lands, and that move is not the user's.
    std::atomic<bool> hostMayMoveCaret_ = false;
    // When the key being handled reached the controller (tap thread only): a slow application's
    // answers can use up a key's time, and what is left then waits with the next keys held.
    Platform::Clock::time_point keyStarted_;
};

} // namespace Kestrova
