#include "Kestrova/TextFields/ComposeBody.hpp"
#include "Kestrova/TextFields/FieldProfile.hpp"
#include "Kestrova/VimMode/VimController.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Keys/Layout.hpp"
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
#include "Platform/Pasteboard.hpp"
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

// Long before any key, without overflowing when a time is subtracted from it.
const Clock::time_point distantPast = Clock::time_point(Clock::duration::min() / 4);

bool debugging() {
    return Prefs::shared()[Settings::debugNonText];
}

ShownMode shownMode(KsVim::Mode mode) {
    switch (mode) {
    case KsVim::Mode::normal:
        return ShownMode::normal;
    case KsVim::Mode::insert:
        return ShownMode::insert;
    case KsVim::Mode::visual:
        return ShownMode::visual;
    case KsVim::Mode::visualLine:
        return ShownMode::visualLine;
    case KsVim::Mode::search:
        return ShownMode::search;
    case KsVim::Mode::command:
        return ShownMode::command;
    }
    return ShownMode::insert;
}

const char* yesNo(bool answer) {
    return answer ? "true" : "false";
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& table, const std::optional<std::string>& name) {
    return TextBridge::contains(table, name);
}

// Host commands -----------------------------------------------------------------------------------

// Command and the key that types `character` in the current layout, `delay` from now on a global
// queue; nothing when the layout has no such key.
void postCommandChord(char character, Platform::Duration delay) {
    auto key = Layout::reverse(std::string(1, character));
    if (!key) return;
    auto code = key->keyCode;
    Platform::Queue::global()->asyncAfter(delay, [code] { Synth::tap(code, EventFlags::command); });
}

void postTabs(KsVim::Index count, std::uint64_t flags) {
    for (KsVim::Index i = 0; i < std::max<KsVim::Index>(count, 1); ++i)
        Synth::tap(KeyCode::tab, flags);
}

// The application gets the chord a moment after the engine's command, once the key that ran it
// has gone by.
constexpr Platform::Duration chordDelay = Platform::milliseconds(50);

struct HostCommandEntry {
    std::string_view name;
    void (*run)(KsVim::Index count);
};

constexpr HostCommandEntry hostCommands[] = {
    {"w", [](KsVim::Index) { postCommandChord('s', chordDelay); }},
    {"q", [](KsVim::Index) { postCommandChord('w', chordDelay); }},
    {"wq",
     [](KsVim::Index) {
         postCommandChord('s', chordDelay);
         // The save sheet, if any, has had its moment before the window closes.
         Platform::Queue::global()->asyncAfter(Platform::seconds(0.3), [] { postCommandChord('w', {}); });
     }},
    {"qa", [](KsVim::Index) { postCommandChord('q', chordDelay); }},
    {"wqa", [](KsVim::Index) { postCommandChord('q', chordDelay); }},
    {"gt", [](KsVim::Index count) { postTabs(count, EventFlags::control); }},
    {"gT", [](KsVim::Index count) { postTabs(count, EventFlags::control | EventFlags::shift); }},
};

// The world's routing record.
struct RouteRecord {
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
    if (last && last->bundle == name && last->engine == engine && last->reason == reason &&
        now - last->at < Platform::seconds(1))
        return;
    last = EngineRoute{name, configured, engine, reason, now};
}

std::optional<EngineRoute> EngineRoute::last() {
    auto& record = Platform::shared<RouteRecord>();
    std::lock_guard held(record.lock);
    return record.last;
}

// Construction ------------------------------------------------------------------------------------

VimController::VimController() : lastApplyTime_(distantPast), lastHandledAt_(distantPast) {
    engine_.shiftWidth = 4;
    installHostCallbacks();
}

void VimController::installHostCallbacks() {
    engine_.hostCommand = [](const std::string& name, KsVim::Index count) {
        for (auto& entry : hostCommands)
            if (entry.name == name) return entry.run(count);
    };
    engine_.clipboard = KsVim::VimEngine::Clipboard{
        []() -> std::optional<std::string> {
            if (!Prefs::shared()[Settings::unnamedClipboard]) return std::nullopt;
            return Platform::generalPasteboard().string();
        },
        [](const std::string& text) {
            if (!Prefs::shared()[Settings::unnamedClipboard]) return;
            Platform::generalPasteboard().setString(text);
        }};
}

// The gate ----------------------------------------------------------------------------------------

bool VimController::typesALetter(const KeyInput& key) {
    auto vim = key.vimKey();
    return vim && vim->kind == KsVim::Key::Kind::character && !(key.flags & (EventFlags::command | EventFlags::control));
}

bool VimController::isEnterShortcut(const KeyInput& key) {
    auto& prefs = Prefs::shared();
    if (!prefs[Settings::enterShortcutEnabled]) return false;
    auto shortcut = Shortcut::parse(prefs[Settings::enterShortcut].value_or(""));
    return shortcut && shortcut->keyCode == key.keyCode && shortcut->flags == (key.flags & shortcutModifierMask);
}

bool VimController::handle(const KeyInput& key) {
    {
        std::lock_guard held(activityLock_);
        ++handling_;
    }
    keyStarted_ = Clock::now();
    bool consumed = handleKey(key);
    // A key the application gets may move its focus (Tab, Return, a shortcut); a letter does not.
    if (!consumed && !typesALetter(key)) focusMayHaveMoved_ = true;
    std::lock_guard held(activityLock_);
    --handling_;
    lastHandledAt_ = Clock::now();
    return consumed;
}

bool VimController::handleKey(const KeyInput& key) {
    auto& prefs = Prefs::shared();
    if (watcher_->menuIsOpen()) {
        auto front = Platform::workspace().frontmostApplication();
        if (nonText_.isInsert() || !prefs[Settings::nonTextVim] || !front) return false;
        return nonText_.handle(key, Platform::accessibility().application(front->pid), MenuState::open);
    }
    auto [lost, arrivedIn] = watcher_->takeNotice();
    // The watcher may have seen the field arrive while the key before this one was already
    // taking it up: that field is no new one.
    bool stale = lost == LostReason::newField && arrivedIn && arrivedIn == element_;
    if (lost && !stale) elementLost(*lost);

    // The field the keys went to, while nothing says the focus may have moved since: its profile
    // says what it is, and one request reads it and tells whether it still has the focus.
    std::optional<TextSnapshot> early;
    auto shownFront = Platform::workspace().frontmostApplication();
    auto profile = element_ && !focusMayHaveMoved_ && !lists_.walking() && !useKeyboardStrategy_ && shownFront &&
                           served(*shownFront) == Served::yes
                       ? FieldProfile::held(*element_)
                       : std::nullopt;
    if (profile && profile->pid == shownFront->pid && profile->plainReads() && !notionCross()) {
        // A letter typed in Insert mode after the first: the application types it, the engine
        // counts it, and nothing need be asked.
        auto vim = key.vimKey();
        if (engine_.mode == KsVim::Mode::insert && engine_.insertedCharacterCount() > 0 && vim &&
            typesALetter(key) && !isEnterShortcut(key)) {
            hostMayMoveCaret_ = false;
            engine_.handle(*vim);
            return false;
        }
        early = TextBridge::read(*element_);
        if (early && early->focused != true) early.reset();
    }
    auto unanswered = AX::unansweredReads();
    // A field in Normal mode whose application does not answer: its keys are commands, and must
    // never reach it as letters once it recovers.
    auto swallowUnanswered = [&] {
        if (AX::unansweredReads() == unanswered || engine_.mode == KsVim::Mode::insert || !element_ ||
            useKeyboardStrategy_)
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
    focusMayHaveMoved_ = false;
    engine_.shiftWidth = prefs[Settings::shiftWidth];
    engine_.useTabs = prefs[Settings::useTabs];
    if (debugging())
        Log::write("key=" + std::to_string(key.keyCode) +
                   " focus=" + AX::string(focused, "AXRole").value_or("?") + " session=" + yesNo(lists_.walking()) +
                   " menu=false");

    // The key goes to the combo field whose list has the focus.
    focused = lists_.keyTarget(focused);
    if (front.pid != nonText_.appPid) {
        nonText_.appPid = front.pid;
        if (!nonText_.isInsert()) nonText_.reset();
    }

    bool functionKey = key.keyCode >= firstFunctionKey && key.keyCode <= lastFunctionKey;
    if (!functionKey && (key.flags & EventFlags::function) && strategy != TextStrategy::keyboard && element_ &&
        engine_.mode == KsVim::Mode::normal) {
        if (auto snapshot = TextBridge::read(focused); snapshot && snapshot->element == *element_) {
            keyboard_.restart(KeyboardStrategy::Mode::normal);
            bool answer = keyboard_.handle(key);
            lastApplied_.reset();
            // The application applies the chord only once this key's callback has returned: the
            // engine follows its caret from there, with the next keys held until it has.
            EditBarrier::run([weak = weak_from_this(), focused] {
                Platform::sleepFor(Platform::milliseconds(60));
                auto self = weak.lock();
                if (!self) return;
                auto again = TextBridge::read(focused);
                if (debugging())
                    Log::write("fn chord: caret " + (again ? std::to_string(again->selection.location) : std::string("-")));
                if (again) {
                    self->engine_.syncFromHost(again->text, characterIndex(*again));
                    self->lastApplied_.reset();
                }
            });
            return answer;
        }
    }

    std::optional<TextSnapshot> snapshot;
    if (strategy != TextStrategy::keyboard) {
        if (TextMarkers::isCompose(focused)) {
            for (int attempt = 0; attempt < 6 && !snapshot; ++attempt) {
                if (attempt > 0) Platform::sleepFor(Platform::milliseconds(25));
                snapshot = TextBridge::read(focused);
            }
            if (!snapshot) {
                Platform::sleepFor(Platform::milliseconds(25));
                if (engine_.mode != KsVim::Mode::insert) {
                    // Normal-mode letters must not be typed into the mail.
                    Log::write("compose body unreadable, key swallowed");
                    return true;
                }
                snapshot = TextBridge::read(focused);
            }
        } else {
            snapshot = early && early->element == focused ? early : TextBridge::read(focused);
        }
    }
    if (!snapshot && swallowUnanswered()) return true;
    if (!snapshot) return keyboardPath(key, focused, bundle, strategy);

    if (!element_ || *element_ != snapshot->element) {
        // Mail may replace the compose body's element between keys; the field is the same.
        bool sameBody = element_ && AX::pid(*element_) == AX::pid(snapshot->element) &&
                        TextMarkers::isCompose(snapshot->element);
        if (sameBody || isTrackedNotionBlock(snapshot->element) || notionCross())
            element_ = snapshot->element;
        else
            newElement(snapshot->element, *snapshot);
    }
    useKeyboardStrategy_ = false;
    EngineRoute::note(bundle, std::string(storedWord(strategy)), "Accessibility", "the text field reports its text and cursor");
    if (engine_.mode == KsVim::Mode::insert) {
        hostMayMoveCaret_ = false; // the application types, and moves its caret, itself
        return handleInsert(key, *snapshot);
    }
    return handleNormal(key, *snapshot);
}

bool VimController::keyboardPath(const KeyInput& key, Element focused, const std::optional<std::string>& bundle,
                                 TextStrategy strategy) {
    auto role = AX::string(focused, "AXRole");
    bool textRole = listed(TextBridge::textRoles, role);
    if (debugging())
        Log::write("strategy=" + std::string(storedWord(strategy)) + " role=" + role.value_or("?") +
                   " compose=" + yesNo(ComposeBody::isBody(focused, bundle)) + " looks=" + yesNo(textRole));
    if (strategy == TextStrategy::accessibility) {
        EngineRoute::note(bundle, std::string(storedWord(strategy)), "Lists and controls", "not a text field (" + role.value_or("?") + ")");
        elementLost(LostReason::nonTextKey);
        return handleNonText(key, focused);
    }
    bool typedInto = textRole || (strategy == TextStrategy::keyboard ? AX::string(focused, "AXValue").has_value()
                                                         : TextMarkers::isCompose(focused));
    if (!typedInto) {
        elementLost(LostReason::nonTextKey);
        return handleNonText(key, focused);
    }
    // A compose body's element object may change between keys.
    bool sameField = element_ && (*element_ == focused ||
                                  (ComposeBody::isBody(focused, bundle) && AX::pid(focused) == AX::pid(*element_)));
    if (!sameField) {
        element_ = focused;
        if (nonText_.isInsert()) {
            keyboard_.restart(KeyboardStrategy::Mode::insert);
        } else {
            // Normal mode carries over from the list to the field.
            keyboard_.restart(KeyboardStrategy::Mode::normal);
            nonText_.reset();
        }
    }
    useKeyboardStrategy_ = true;
    EngineRoute::note(bundle, std::string(storedWord(strategy)), "Keyboard",
                      strategy == TextStrategy::keyboard ? "set for this app" : "the field does not report its text");
    std::optional<EscLearning::Decision> decision;
    if (auto vim = key.vimKey(); vim && vim->kind == KsVim::Key::Kind::esc) decision = EscLearning::decision(focused);
    bool wasNormal = keyboard_.mode == KeyboardStrategy::Mode::normal;
    auto posted = Synth::postedOnThisThread();
    bool answer = keyboard_.handle(key);
    // The chords are posted behind any key the user pressed meanwhile: that key follows them.
    if (Synth::postedOnThisThread() != posted) EditBarrier::keepOrder();
    if (debugging())
        Log::write("kbd handled key=" + std::to_string(key.keyCode) + " consumed=" + yesNo(answer) +
                   " mode=" + std::string(islandText(keyboard_.shownMode())) + " wasNormal=" + yesNo(wasNormal));
    if (wasNormal && !answer && decision) escLearning_->learn(focused, *decision);
    auto detail = keyboard_.description();
    updateHUD(focused, keyboard_.shownMode(), detail);
    return answer;
}

void VimController::elementLost(LostReason reason) {
    watcher_->stopMonitor();
    FieldProfile::forget();
    focusMayHaveMoved_ = true;
    if (!element_) return;
    element_.reset();
    lastApplied_.reset();
    keyboard_.restart(KeyboardStrategy::Mode::insert);
    if (reason != LostReason::newField) Island::shared().hide(std::string(text(reason)));
}

bool VimController::handleNonText(const KeyInput& key, Element element) {
    if (!Prefs::shared()[Settings::nonTextVim]) return false;
    if (SafariBridge::shared().ownsKey(element, AX::bundleIdentifier(element))) {
        if (!nonText_.isInsert()) nonText_.reset();
        return false;
    }
    return nonText_.handle(key, element, MenuState::closed);
}

void VimController::newElement(Element element, const TextSnapshot& snapshot) {
    if (debugging()) Log::write("newElement id=" + AX::string(element, "AXDOMIdentifier").value_or("?"));
    auto blockId = NotionPage::isLeaf(element) ? AX::string(element, "AXDOMIdentifier") : std::nullopt;
    blocks_->setBlockId(blockId);
    element_ = element;
    lastApplied_.reset();
    // A field entered from a list in Normal mode, or the one whose suggestions were walked, starts
    // in Normal mode.
    bool normal = lists_.walking(element) || !nonText_.isInsert();
    engine_.resetBuffer(snapshot.text, characterIndex(snapshot), !normal);
    if (!nonText_.isInsert()) nonText_.reset();
    updateHUD(element, std::nullopt, std::nullopt);
}

BlockCursor VimController::blockCursor(Element element) {
    if (!Prefs::shared()[Settings::blockCursor]) return BlockCursor::off;
    if (auto profile = FieldProfile::held(element))
        return profile->pageBlock || profile->searchField ? BlockCursor::off : BlockCursor::on;
    if (NotionPage::isLeaf(element)) return BlockCursor::off;
    // A search field shows its plain caret.
    if (AX::string(element, "AXSubrole") == "AXSearchField" || AX::string(element, "AXRole") == "AXSearchField")
        return BlockCursor::off;
    return BlockCursor::on;
}

bool VimController::isTrackedNotionBlock(std::optional<Element> element) const {
    return blocks_->isTracked(element);
}

// Mode display ------------------------------------------------------------------------------------

void VimController::updateHUD(Element element, std::optional<ShownMode> mode,
                              const std::optional<std::string>& detail) {
    auto name = mode ? *mode : shownMode(engine_.mode);
    auto keys = detail ? *detail : engine_.pendingDescription();
    // The prompt's text is always shown.
    bool showKeys =
        Prefs::shared()[Settings::hudShowKeys] || name == ShownMode::search || name == ShownMode::command;
    auto shown = showKeys ? keys : std::string();
    std::optional<std::string> hint;
    if (keys.empty() && name == (useKeyboardStrategy_ ? ShownMode::normalKeys : ShownMode::normal))
        hint = "Esc leaves the field";
    auto previous = watcher_->noteShown(name, shown);
    ModeDisplay::shared().publish({.mode = name,
                                   .detail = shown,
                                   .hint = hint,
                                   .field = element,
                                   .caret = [element] { return TextBridge::caretBounds(element); },
                                   .previous = previous,
                                   .context = useKeyboardStrategy_ ? "text-keyboard" : "text"});
    watcher_->startMonitor(element);
}

// Focus watching ----------------------------------------------------------------------------------

void VimController::startWatcher() {
    watcher_->start();
}

void VimController::checkFocus() {
    watcher_->checkFocus();
}

// Hooks -------------------------------------------------------------------------------------------

void VimController::resetForTesting() {
    engine_.resetSession();
    element_.reset();
    lastApplied_.reset();
    keyboard_.restart(KeyboardStrategy::Mode::insert);
}

void VimController::resyncForTesting() {
    auto focused = AX::focusedElement();
    auto snapshot = focused ? TextBridge::read(*focused) : std::nullopt;
    if (!snapshot) return;
    engine_.syncFromHost(snapshot->text, characterIndex(*snapshot));
    lastApplied_.reset();
}

void VimController::waitUntilIdle(Platform::Duration quiet, Platform::Duration timeout) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        {
            std::lock_guard held(activityLock_);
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
