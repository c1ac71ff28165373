/*
 * Takes each key through the open-menu check, the watcher's notice of a lost field, a short cut
 * for plain typing and the gate, then hands it to the field editor, the keyboard strategy or the
 * list navigator; the answer says whether the key was consumed. The field editor holds the current
 * field, which newElement and elementLost switch, and focusMayHaveMoved_ says whether the next key
 * may rely on it. A count of keys in flight under the activity lock lets the test hooks touch the
 * engine only between keys.
 */
#include "Kestrova/TextFields/ComposeBody.hpp"
#include "Kestrova/TextFields/FieldProfile.hpp"
#include "Kestrova/VimMode/VimController.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Keys/Shortcut.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Indicator/ModeDisplay.hpp"
#include "Kestrova/TextFields/NotionPage.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Safari/SafariBridge.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace Kestrova {

using Platform::Clock;
using Platform::Element;
namespace KeyCode = Platform::KeyCode;
namespace EventFlags = Platform::EventFlags;

namespace {

// 96...126: the function and navigation keys, which always carry the Fn flag.
constexpr std::uint16_t firstFunctionKey = Platform::KeyCode::f5, lastFunctionKey = Platform::KeyCode::up;

bool debugging() {
    return Prefs::shared()[Settings::debugNonText];
}

const char* yesNo(bool answer) {
    return answer ? "true" : "false";
}

// Long before any key, without overflowing when a time is subtracted from it.
const Clock::time_point distantPast = Clock::time_point(Clock::duration::min() / 4);

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& table, const std::optional<std::string>& name) {
    return TextBridge::contains(table, name);
}

// The world's routing record.
struct RouteRecord {
    // Held for both the comparison and the write in note, and for the copy in last.
    Platform::Lock lock;
    std::optional<EngineRoute> last;
};

} // namespace

// EngineRoute -------------------------------------------------------------------------------------

void EngineRoute::note(const std::optional<std::string>& bundle, const std::string& configured,
                       const std::string& engine, const std::string& reason) {
    auto& record = Platform::shared<RouteRecord>();
    auto now = Clock::now();
    auto name = bundle.value_or("?");
    std::lock_guard held(record.lock);
    auto& last = record.last;
    // A skipped repeat leaves the old time in place, so a steady run is recorded again about once
    // a second: of equal notes at 0, 0.4, 0.8 and 1.2 s, the first and the last are stored. The
    // configured word takes no part in the comparison.
    if (last && last->bundle == name && last->engine == engine && last->reason == reason &&
        now - last->at < Platform::seconds(1))
        return;
    last = EngineRoute{name, configured, engine, reason, now};
}

std::optional<EngineRoute> EngineRoute::last() {
    auto& record = Platform::shared<RouteRecord>();
    std::lock_guard held(record.lock);
    // The copy is made before the guard releases the lock, so the caller never shares the record.
    return record.last;
}

// Construction ------------------------------------------------------------------------------------

VimController::VimController(ModeDisplay& display, Prefs& prefs)
    : watcher_(std::make_shared<FocusWatcher>(display, blocks_)),
      fieldEditor_(display, prefs, *watcher_, lists_, *escLearning_, blockPages_,
                   [this](std::function<void()> work) { return whileAlive(std::move(work)); }),
      blockPages_(fieldEditor_, *blocks_, prefs,
                  [this](std::function<void()> work) { return whileAlive(std::move(work)); }),
      lastHandledAt_(distantPast) {}

VimController::VimController() : VimController(ModeDisplay::shared(), Prefs::shared()) {}

std::function<void()> VimController::whileAlive(std::function<void()> work) {
    // The weak pointer is taken when a part wraps its work, not while the constructor runs, when
    // it would still be empty. The controller must therefore be owned by a shared pointer, or the
    // work is silently dropped. `self` keeps it alive until the work returns.
    return [weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock()) work();
    };
}

// The gate ----------------------------------------------------------------------------------------

bool VimController::typesALetter(const KeyInput& key) {
    auto vim = key.vimKey();
    // Shift and Option do not matter here; Command or Control makes the key a shortcut, which may
    // move the focus.
    return vim && vim->kind == KsVim::Key::Kind::character && !(key.flags & (EventFlags::command | EventFlags::control));
}

bool VimController::isEnterShortcut(const KeyInput& key) {
    auto& prefs = Prefs::shared();
    if (!prefs[Settings::enterShortcutEnabled]) return false;
    auto shortcut = Shortcut::parse(prefs[Settings::enterShortcut].value_or(""));
    // Modifiers outside the mask are ignored, while those inside it must match exactly: one extra
    // modifier and the key is not the shortcut.
    return shortcut && shortcut->keyCode == key.keyCode && shortcut->flags == (key.flags & shortcutModifierMask);
}

bool VimController::handle(const KeyInput& key) {
    {
        // The lock covers the count alone, not the handling, which may wait on a slow application.
        // From here on the count keeps the work of whenIdle out.
        std::lock_guard held(activityLock_);
        ++handling_;
    }
    fieldEditor_.startKey();
    bool consumed = handleKey(key);
    // A key the application gets may move its focus (Tab, Return, a shortcut); a letter does not.
    if (!consumed && !typesALetter(key)) focusMayHaveMoved_ = true;
    // Count and time change under one lock, so waitUntilIdle cannot see the count at zero together
    // with the time of an earlier key.
    std::lock_guard held(activityLock_);
    --handling_;
    lastHandledAt_ = Clock::now();
    return consumed;
}

bool VimController::handleKey(const KeyInput& key) {
    auto& prefs = Prefs::shared();
    auto& engine = fieldEditor_.engine();
    // Answered before takeNotice, so a waiting notice is not used up by a menu key. With the
    // navigator in Insert mode, the setting off or no frontmost application, the menu gets the key
    // itself.
    if (watcher_->menuIsOpen()) {
        auto front = Platform::workspace().frontmostApplication();
        if (nonText_.isInsert() || !prefs[Settings::nonTextVim] || !front) return false;
        return nonText_.handle(key, Platform::accessibility().application(front->pid), MenuState::open);
    }
    auto [lost, arrivedIn] = watcher_->takeNotice();
    // The watcher may have seen the field arrive while the key before this one was already
    // taking it up: that field is no new one.
    bool stale = lost == LostReason::newField && arrivedIn && arrivedIn == fieldEditor_.element();
    // A loss clears the field and sets focusMayHaveMoved_, so no profile is used below and this
    // key goes the long way through the gate.
    if (lost && !stale) elementLost(*lost);

    // The field the keys went to, while nothing says the focus may have moved since: its profile
    // says what it is, and one request reads it and tells whether it still has the focus.
    std::optional<TextSnapshot> early;
    auto shownFront = Platform::workspace().frontmostApplication();
    // When one of these conditions fails, only the short cut is lost: `early` stays absent and the
    // gate gets no element to start from.
    auto profile = fieldEditor_.element() && !focusMayHaveMoved_ && !lists_.walking() &&
                           !useKeyboardStrategy_ && shownFront && served(*shownFront) == Served::yes
                       ? FieldProfile::held(*fieldEditor_.element())
                       : std::nullopt;
    // The process must match as well, since a field held from one application says nothing about
    // the one now in front.
    if (profile && profile->pid == shownFront->pid && profile->knownReads() && !blocks_->cross()) {
        // A letter typed in Insert mode after the first: the application types it, the engine
        // counts it, and nothing need be asked.
        auto vim = key.vimKey();
        // The enter shortcut is left out because it may itself be a character key, which would
        // otherwise be counted as typed text and never reach the gate.
        if (engine.mode == KsVim::Mode::insert && engine.insertedCharacterCount() > 0 && vim &&
            typesALetter(key) && !isEnterShortcut(key)) {
            fieldEditor_.userActed();
            engine.handle(*vim);
            return false;
        }
        early = TextBridge::read(*fieldEditor_.element());
        // An absent answer counts as not focused, so the read is dropped unless the field clearly
        // still has the focus.
        if (early && early->focused != true) early.reset();
    }
    // Taken after the early read: a later difference means that a request made from here on went
    // unanswered.
    auto unanswered = AX::unansweredReads();
    // A field in Normal mode whose application does not answer: its keys are commands, and must
    // never reach it as letters once it recovers.
    auto swallowUnanswered = [&] {
        // Insert mode lets the key through, as there it is text and not a command. The keyboard
        // strategy is left out too, since its field is not read through snapshots.
        if (AX::unansweredReads() == unanswered || engine.mode == KsVim::Mode::insert ||
            !fieldEditor_.element() || useKeyboardStrategy_)
            return false;
        Log::write("application not answering, key swallowed");
        return true;
    };
    auto verdict = gate_.admit(key, early ? std::optional<Element>(early->element) : std::nullopt);
    switch (verdict.kind) {
    case KeyGate::Verdict::Kind::passes:
        return false;
    case KeyGate::Verdict::Kind::consumed:
        return true;
    case KeyGate::Verdict::Kind::lost:
        // Has to be asked before elementLost, which clears the very field this test looks for.
        if (swallowUnanswered()) return true;
        elementLost(verdict.lost);
        return false;
    case KeyGate::Verdict::Kind::admitted:
        break;
    }
    const auto& front = verdict.admitted->front;
    const auto& bundle = front.bundleIdentifier;
    auto strategy = verdict.admitted->strategy;
    Element focused = verdict.admitted->focused;
    // Cleared only once the gate has named the focused element. If the application gets this key
    // and it is no letter, handle sets it again afterwards.
    focusMayHaveMoved_ = false;
    // Read anew for each key that gets this far, so a changed setting applies without a restart.
    engine.shiftWidth = prefs[Settings::shiftWidth];
    engine.useTabs = prefs[Settings::useTabs];
    if (debugging())
        Log::write("key=" + std::to_string(key.keyCode) +
                   " focus=" + AX::string(focused, "AXRole").value_or("?") + " session=" + yesNo(lists_.walking()) +
                   " menu=false");

    // The key goes to the combo field whose list has the focus.
    focused = lists_.keyTarget(focused);
    // Normal mode in a list does not carry over to another application: the navigator starts
    // afresh there. In Insert mode only the process is noted.
    if (front.pid != nonText_.appPid) {
        nonText_.appPid = front.pid;
        if (!nonText_.isInsert()) nonText_.reset();
    }

    // On these keys the Fn flag proves nothing: Up, code 126, carries it without Fn being held.
    // Only on other keys does the flag mean a chord.
    bool functionKey = key.keyCode >= firstFunctionKey && key.keyCode <= lastFunctionKey;
    if (!functionKey && (key.flags & EventFlags::function) && strategy != TextStrategy::keyboard &&
        fieldEditor_.element() && engine.mode == KsVim::Mode::normal) {
        // The chord goes this way only if the element just read is the field the engine already
        // follows. Otherwise the key falls through to the ordinary path, which takes up the new
        // field first.
        if (auto snapshot = TextBridge::read(focused);
            snapshot && snapshot->element == *fieldEditor_.element()) {
            // The keyboard strategy is borrowed for this one chord: useKeyboardStrategy_ stays as
            // it is, so the next key goes through accessibility again.
            keyboard_.restart(KeyboardStrategy::Mode::normal);
            bool answer = keyboard_.handle(key);
            fieldEditor_.forgetLastApplied();
            // The application applies the chord only once this key's callback has returned: the
            // engine follows its caret from there, with the next keys held until it has.
            EditBarrier::run([weak = weak_from_this(), focused] {
                // This wait runs as barrier work and not in the key's callback, which has to
                // return before the application can act. The weak pointer is locked only after the
                // wait, so the controller may go away meanwhile.
                Platform::sleepFor(Platform::milliseconds(60));
                auto self = weak.lock();
                if (!self) return;
                auto again = TextBridge::read(focused);
                if (debugging())
                    Log::write("fn chord: caret " + (again ? std::to_string(again->selection.location) : std::string("-")));
                if (again) {
                    self->fieldEditor_.engine().syncFromHost(again->text,
                                                             FieldEditor::characterIndex(*again));
                    self->fieldEditor_.forgetLastApplied();
                }
            });
            return answer;
        }
    }

    std::optional<TextSnapshot> snapshot;
    if (strategy != TextStrategy::keyboard) {
        // keyTarget may have put the combo field in place of the focused list; the early read then
        // describes another element and cannot serve.
        if (early && early->element == focused) {
            snapshot = std::move(early);
        } else if (TextMarkers::isCompose(focused)) {
            auto read = ComposeBody::readForKey(focused, engine);
            // The reader can ask for the key to be consumed with no edit made; nothing after this
            // point sees it then.
            if (read.swallow) return true;
            snapshot = read.snapshot;
        } else {
            snapshot = early && early->element == focused ? early : TextBridge::read(focused);
        }
    }
    // A missing snapshot has two causes: a field that does not report its text, or an application
    // that did not answer. The second must be ruled out first, or the keyboard path would treat a
    // stalled field as one without text.
    if (!snapshot && swallowUnanswered()) return true;
    if (!snapshot) return keyboardPath(key, focused, bundle, strategy);

    if (!fieldEditor_.element() || *fieldEditor_.element() != snapshot->element) {
        // The same compose body, a tracked block or a crossing between blocks continues an edit
        // under a new element: only the element is swapped, and the engine keeps its mode and
        // state. A truly new field goes through newElement, which resets the buffer.
        if (ComposeBody::sameBody(fieldEditor_.element(), snapshot->element) ||
            isTrackedNotionBlock(snapshot->element) || blocks_->cross())
            fieldEditor_.setElement(snapshot->element);
        else
            newElement(snapshot->element, *snapshot);
    }
    useKeyboardStrategy_ = false;
    EngineRoute::note(bundle, std::string(storedWord(strategy)), "Accessibility", "the text field reports its text and cursor");
    if (engine.mode == KsVim::Mode::insert) {
        fieldEditor_.userActed(); // the application types, and moves its caret, itself
        return fieldEditor_.handleInsert(key, *snapshot);
    }
    return fieldEditor_.handleNormal(key, *snapshot);
}

bool VimController::keyboardPath(const KeyInput& key, Element focused, const std::optional<std::string>& bundle,
                                 TextStrategy strategy) {
    auto role = AX::string(focused, "AXRole");
    bool textRole = listed(TextBridge::textRoles, role);
    if (debugging())
        Log::write("strategy=" + std::string(storedWord(strategy)) + " role=" + role.value_or("?") +
                   " compose=" + yesNo(ComposeBody::isBody(focused, bundle)) + " looks=" + yesNo(textRole));
    // With accessibility chosen for the application, posting chords is ruled out, so an element
    // that gave no snapshot is handled as a control, whatever its role.
    if (strategy == TextStrategy::accessibility) {
        EngineRoute::note(bundle, std::string(storedWord(strategy)), "Lists and controls", "not a text field (" + role.value_or("?") + ")");
        elementLost(LostReason::nonTextKey);
        return handleNonText(key, focused);
    }
    // Under the keyboard strategy a string `AXValue` is enough, so a field with an unlisted role
    // still gets Vim keys. Under the remaining strategies it must have a text role or be a compose
    // body.
    bool typedInto = textRole || (strategy == TextStrategy::keyboard ? AX::string(focused, "AXValue").has_value()
                                                         : TextMarkers::isCompose(focused));
    if (!typedInto) {
        elementLost(LostReason::nonTextKey);
        return handleNonText(key, focused);
    }
    auto element = fieldEditor_.element();
    // Asked for each key: a compose body may come back as a different element, and taking it for a
    // new field would restart the keyboard mode in the middle of a command.
    bool sameField =
        element && (*element == focused || ComposeBody::sameBodyWalked(*element, focused, bundle));
    if (!sameField) {
        fieldEditor_.setElement(focused);
        // The navigator's mode has to be read before its reset in the other branch, as it decides
        // the mode in which the field starts.
        if (nonText_.isInsert()) {
            keyboard_.restart(KeyboardStrategy::Mode::insert);
        } else {
            // Normal mode carries over from the list to the field.
            keyboard_.restart(KeyboardStrategy::Mode::normal);
            nonText_.reset();
        }
    }
    // Set before updateHUD below, because route() reads it to choose how the mode is shown.
    useKeyboardStrategy_ = true;
    EngineRoute::note(bundle, std::string(storedWord(strategy)), "Keyboard",
                      strategy == TextStrategy::keyboard ? "set for this app" : "the field does not report its text");
    std::optional<EscLearning::Decision> decision;
    // Taken before the key is handled, like the mode below, because both describe the field as Esc
    // found it.
    if (auto vim = key.vimKey(); vim && vim->kind == KsVim::Key::Kind::esc) decision = EscLearning::decision(focused);
    bool wasNormal = keyboard_.mode == KeyboardStrategy::Mode::normal;
    // Compared again once the key is handled: a difference means that this key posted chords, and
    // only then does the order need keeping.
    auto posted = Synth::postedOnThisThread();
    bool answer = keyboard_.handle(key);
    // The chords are posted behind any key the user pressed meanwhile: that key follows them.
    if (Synth::postedOnThisThread() != posted) EditBarrier::keepOrder();
    if (debugging())
        Log::write("kbd handled key=" + std::to_string(key.keyCode) + " consumed=" + yesNo(answer) +
                   " mode=" + std::string(islandText(keyboard_.shownMode())) + " wasNormal=" + yesNo(wasNormal));
    // An Esc that arrives in Insert mode teaches nothing. Only one that found the strategy already
    // in Normal mode and was passed on to the application is recorded.
    if (wasNormal && !answer && decision) escLearning_->learn(focused, *decision);
    auto detail = keyboard_.description();
    fieldEditor_.updateHUD(focused, keyboard_.shownMode(), detail, route());
    return answer;
}

void VimController::elementLost(LostReason reason) {
    // These three steps run even when no field is held, so a loss also ends the monitor and drops
    // the profile if the field was cleared earlier.
    watcher_->stopMonitor();
    FieldProfile::forget();
    focusMayHaveMoved_ = true;
    if (!fieldEditor_.element()) return;
    fieldEditor_.setElement(std::nullopt);
    fieldEditor_.forgetLastApplied();
    keyboard_.restart(KeyboardStrategy::Mode::insert);
    // A change to a new field leaves the island up, as the path that takes up the next field
    // publishes its mode there.
    if (reason != LostReason::newField) Island::shared().hide(std::string(text(reason)));
}

bool VimController::handleNonText(const KeyInput& key, Element element) {
    if (!Prefs::shared()[Settings::nonTextVim]) return false;
    // A key that belongs to the Safari bridge is passed on, and a navigator in Normal mode drops
    // what it had begun, so a half-typed command does not continue after it.
    if (SafariBridge::shared().ownsKey(element, AX::bundleIdentifier(element))) {
        if (!nonText_.isInsert()) nonText_.reset();
        return false;
    }
    return nonText_.handle(key, element, MenuState::closed);
}

void VimController::newElement(Element element, const TextSnapshot& snapshot) {
    if (debugging()) Log::write("newElement id=" + AX::string(element, "AXDOMIdentifier").value_or("?"));
    // Only a leaf of a Notion page has a block id. For other fields the absent id is passed on
    // too, replacing that of the block edited before.
    auto blockId = NotionPage::isLeaf(element) ? AX::string(element, "AXDOMIdentifier") : std::nullopt;
    blocks_->setBlockId(blockId);
    fieldEditor_.setElement(element);
    fieldEditor_.forgetLastApplied();
    // A field entered from a list in Normal mode, or the one whose suggestions were walked, starts
    // in Normal mode.
    bool normal = lists_.walking(element) || !nonText_.isInsert();
    // The last argument asks for Insert mode, hence the negation. With the navigator in Normal
    // mode `normal` is true and the buffer starts with false; with it in Insert mode and no
    // suggestion walk on this element, it starts with true.
    fieldEditor_.engine().resetBuffer(snapshot.text, FieldEditor::characterIndex(snapshot), !normal);
    // Follows the computation of `normal`, which depends on the mode the navigator was in until
    // now.
    if (!nonText_.isInsert()) nonText_.reset();
    fieldEditor_.updateHUD(element, std::nullopt, std::nullopt, route());
}

BlockCursor VimController::blockCursor(Element element) {
    return FieldEditor::blockCursor(Prefs::shared(), element);
}

bool VimController::isTrackedNotionBlock(std::optional<Element> element) const {
    return blocks_->isTracked(element);
}

// Mode display ------------------------------------------------------------------------------------

void VimController::updateHUD(Element element, std::optional<ShownMode> mode,
                              const std::optional<std::string>& detail) {
    fieldEditor_.updateHUD(element, mode, detail, route());
}

// Focus watching ----------------------------------------------------------------------------------

void VimController::startWatcher() {
    watcher_->start();
}

void VimController::checkFocus() {
    watcher_->checkFocus();
}

// Hooks -------------------------------------------------------------------------------------------

bool VimController::whenIdle(Platform::Duration timeout, const std::function<void()>& work) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard held(activityLock_);
            // Barrier work is queued only while a key is handled, and the barrier counts as
            // active until that work is over.
            if (handling_ < 1 && !EditBarrier::active()) {
                // Runs with the lock held, so it must be short: a new key waits at the top of
                // handle until it is over.
                work();
                return true;
            }
        }
        // Checked after the attempt, so even a timeout of zero tries once. Between attempts the
        // lock is free, and keys can come in.
        if (Clock::now() >= deadline) return false;
        Platform::sleepFor(Platform::milliseconds(10));
    }
}

void VimController::resetForTesting() {
    // All the steps share one idle moment, so no key can meet a reset engine that still holds the
    // old field.
    bool done = whenIdle(hookWait, [this] {
        fieldEditor_.engine().resetSession();
        fieldEditor_.setElement(std::nullopt);
        fieldEditor_.forgetLastApplied();
        keyboard_.restart(KeyboardStrategy::Mode::insert);
    });
    if (!done) Log::write("test hook: keys still being handled, engine not reset");
}

void VimController::resyncForTesting() {
    // Read outside the lock: a slow application must not hold up the tap meanwhile.
    auto focused = AX::focusedElement();
    auto snapshot = focused ? TextBridge::read(*focused) : std::nullopt;
    // With no focused element, or one that cannot be read, the engine keeps its text and cursor.
    if (!snapshot) return;
    bool done = whenIdle(hookWait, [&] {
        fieldEditor_.engine().syncFromHost(snapshot->text, FieldEditor::characterIndex(*snapshot));
        fieldEditor_.forgetLastApplied();
    });
    if (!done) Log::write("test hook: keys still being handled, engine not resynchronised");
}

std::optional<VimController::EngineView> VimController::engineView(Platform::Duration timeout) {
    std::optional<EngineView> view;
    // The result needs no check: if the work never ran, `view` is still absent, which is what the
    // caller is told.
    whenIdle(timeout, [&] {
        auto& engine = fieldEditor_.engine();
        view = EngineView{engine.mode, engine.textString(), engine.cursor, engine.anchor};
    });
    return view;
}

void VimController::waitUntilIdle(Platform::Duration quiet, Platform::Duration timeout) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        {
            std::lock_guard held(activityLock_);
            // Quiet time counts from the end of the last key: with 50 ms asked for and a key
            // finished 30 ms ago, the wait goes on for about 20 ms. Before the first key the
            // stored time lies so far back that this holds at once.
            if (handling_ < 1 && Clock::now() - lastHandledAt_ >= quiet) return;
        }
        Platform::sleepFor(Platform::milliseconds(10));
    }
}

int VimController::handlingForTesting() {
    std::lock_guard held(activityLock_);
    return handling_;
}

void VimController::setLostReason(LostReason reason) {
    watcher_->setLostReason(reason);
}

void VimController::setMenuIsOpen(bool open) {
    watcher_->setMenuIsOpen(open);
}

} // namespace Kestrova
