// The waits here keep the engine and a slow application in step, each bounded so that the tap
// never holds a key for long.

#include "Kestrova/TextFields/FieldEditor.hpp"

#include "Kestrova/Indicator/ModeDisplay.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/TextFields/FieldProfile.hpp"
#include "Kestrova/Support/Usage.hpp"
#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/TextFields/NotionPage.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Keys/Shortcut.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Kestrova/TextFields/BlockPageEditor.hpp"
#include "Kestrova/TextFields/EscLearning.hpp"
#include "Kestrova/TextFields/FocusWatcher.hpp"
#include "Kestrova/TextFields/SuggestionLists.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Pasteboard.hpp"

#include <algorithm>

namespace Kestrova {

using Platform::Clock;
using Platform::Element;
using Platform::Range;
using KsVim::Key;
using KsVim::Mode;
namespace KeyCode = Platform::KeyCode;
namespace EventFlags = Platform::EventFlags;

namespace {

std::string rangeText(const std::optional<Range>& range) {
    if (!range) return "-";
    return std::to_string(range->location) + "," + std::to_string(range->length);
}

// A field's text split into characters, with its UTF-16 map: the last one asked for on this
// thread, so that the polls and the steps of one key that see the same text split it once.
struct SplitText {
    std::string utf8;
    KsVim::Text characters;
    std::optional<Utf16Map> map;
};

SplitText& split(const std::string& text) {
    thread_local SplitText last{std::string(), KsVim::Text(std::string()), std::nullopt};
    if (last.utf8 != text) {
        last.utf8 = text;
        last.characters = KsVim::Text(text);
        last.map.reset();
    }
    return last;
}

KsVim::Index characterCount(const std::string& text) {
    return split(text).characters.count();
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return "\"" + out + "\"";
}

// A key as the debug lines show it.
std::string keyText(const Key& key) {
    switch (key.kind) {
    case Key::Kind::character:
        return key.ch.utf8();
    case Key::Kind::ctrl:
        return "ctrl-" + key.ch.utf8();
    case Key::Kind::special:
        return std::string(KsVim::specialName(key.special));
    case Key::Kind::esc:
        return "esc";
    case Key::Kind::enter:
        return "enter";
    case Key::Kind::backspace:
        return "backspace";
    case Key::Kind::tab:
        return "tab";
    }
    return "?";
}

bool singleLine(const std::string& text) {
    return text.find('\n') == std::string::npos;
}

// Some applications move the caret again right after the write: it is put back while the field
// still holds the engine's text.
void guardCaret(Platform::Element element, Platform::Range applied, const KsVim::Text& characters) {
    for (int check = 0; check < 3; ++check) {
        Platform::sleepFor(Platform::milliseconds(30));
        auto selection = AX::range(element, "AXSelectedTextRange");
        if (!selection || selection == applied) break;
        auto value = TextBridge::currentValue(element);
        if (!value || !TextBridge::sameText(characters, *value)) break;
        AX::setRange(element, applied.location, applied.length, *value);
    }
}

// Long before any key, without overflowing when a time is subtracted from it.
const Clock::time_point distantPast = Clock::time_point(Clock::duration::min() / 4);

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

} // namespace

// Construction ------------------------------------------------------------------------------------

FieldEditor::FieldEditor(ModeDisplay& display, Prefs& prefs, FocusWatcher& watcher, SuggestionLists& lists,
                         EscLearning& escLearning, BlockPageEditor& blockPages,
                         WhileOwnerLives whileOwnerLives)
    : display_(display), prefs_(prefs), watcher_(watcher), lists_(lists), escLearning_(escLearning),
      blockPages_(blockPages), whileOwnerLives_(std::move(whileOwnerLives)), lastApplyTime_(distantPast) {
    engine_.shiftWidth = 4;
    installHostCallbacks();
}

void FieldEditor::installHostCallbacks() {
    engine_.hostCommand = [](const std::string& name, KsVim::Index count) {
        for (auto& entry : hostCommands)
            if (entry.name == name) return entry.run(count);
    };
    engine_.clipboard = KsVim::VimEngine::Clipboard{
        [this]() -> std::optional<std::string> {
            if (!prefs_[Settings::unnamedClipboard]) return std::nullopt;
            return Platform::generalPasteboard().string();
        },
        [this](const std::string& text) {
            if (!prefs_[Settings::unnamedClipboard]) return;
            Platform::generalPasteboard().setString(text);
        }};
}

bool FieldEditor::debugging() const {
    return prefs_[Settings::debugNonText];
}

BlockCursor FieldEditor::blockCursor(const Prefs& prefs, Element element) {
    if (!prefs[Settings::blockCursor]) return BlockCursor::off;
    if (auto profile = FieldProfile::held(element))
        return profile->pageBlock || profile->searchField ? BlockCursor::off : BlockCursor::on;
    if (NotionPage::isLeaf(element)) return BlockCursor::off;
    // A search field shows its plain caret.
    if (AX::string(element, "AXSubrole") == "AXSearchField" ||
        AX::string(element, "AXRole") == "AXSearchField")
        return BlockCursor::off;
    return BlockCursor::on;
}

// Mode display ------------------------------------------------------------------------------------

void FieldEditor::updateHUD(Element element, std::optional<ShownMode> mode,
                            const std::optional<std::string>& detail, Route route) {
    bool useKeyboardStrategy = route == Route::keyboard;
    auto name = mode ? *mode : shownMode(engine_.mode);
    auto keys = detail ? *detail : engine_.pendingDescription();
    // The prompt's text is always shown.
    bool showKeys = prefs_[Settings::hudShowKeys] || name == ShownMode::search || name == ShownMode::command;
    auto shown = showKeys ? keys : std::string();
    std::optional<std::string> hint;
    if (keys.empty() && name == (useKeyboardStrategy ? ShownMode::normalKeys : ShownMode::normal))
        hint = "Esc leaves the field";
    auto previous = watcher_.noteShown(name, shown);
    display_.publish({.mode = name,
                      .detail = shown,
                      .hint = hint,
                      .field = element,
                      .caret = [element] { return TextBridge::caretBounds(element); },
                      .previous = previous,
                      .context = useKeyboardStrategy ? "text-keyboard" : "text"});
    watcher_.startMonitor(element);
}

void FieldEditor::adopt(const TextSnapshot& field, KsVim::Index caret, bool insert,
                        std::optional<KsVim::Index> want) {
    engine_.resetBuffer(field.text, caret, insert);
    if (want) engine_.setDesiredColumn(*want);
    lastApplied_ = AX::range(field.element, "AXSelectedTextRange");
    previousApplied_.reset();
    lastApplyTime_ = Clock::now();
    updateHUD(field.element, std::nullopt, std::nullopt);
}

// Insert and Normal handling ----------------------------------------------------------------------

// Past this much of a key's time the tap's own timeout comes near.
constexpr auto keyTimeBudget = Platform::milliseconds(250);

bool FieldEditor::keyTimeSpent() const {
    return Clock::now() - keyStarted_ >= keyTimeBudget;
}

KsVim::Index FieldEditor::characterIndex(const TextSnapshot& snapshot) {
    auto& text = split(snapshot.text);
    if (!text.map) text.map.emplace(text.characters);
    return text.map->charIndex(snapshot.selection.location);
}

bool FieldEditor::handleInsert(const KeyInput& key, const TextSnapshot& snapshot) {
    auto vim = key.vimKey();
    if (!vim) return false;
    auto& prefs = prefs_;
    if (vim->kind != Key::Kind::esc) {
        if (prefs[Settings::enterShortcutEnabled]) {
            auto shortcut = Shortcut::parse(prefs[Settings::enterShortcut].value_or(""));
            if (shortcut && shortcut->keyCode == key.keyCode &&
                shortcut->flags == (key.flags & shortcutModifierMask)) {
                enterNormal(snapshot, EnterVia::shortcut);
                return true;
            }
        }
        // The field changed since the last sync (a click, say) before anything was typed.
        if (engine_.insertedCharacterCount() == 0 && !TextBridge::sameText(engine_.text, snapshot.text))
            engine_.syncFromHost(snapshot.text, characterIndex(snapshot));
        engine_.handle(*vim);
        return false;
    }
    // The Esc key itself can be left to the application; Control-[ still switches.
    if (key.keyCode == Platform::KeyCode::escape && !prefs[Settings::enterWithEsc]) return false;
    auto typed = engine_.insertedCharacterCount();
    auto target = typed + engine_.characterCount();
    auto settled = waitForTyped(snapshot);
    auto arrived = characterCount(settled.text);
    auto element = settled.element;
    bool late = typed >= 1 && arrived < target && !TextMarkers::isCompose(element);
    enterNormal(settled, late ? EnterVia::escapeBeforeTyped : EnterVia::escape);
    if (debugging())
        Log::write("esc typed=" + std::to_string(typed) + " target=" + std::to_string(target) +
                   " host=" + std::to_string(arrived));
    if (!late) return true;
    EditBarrier::begin(TextBridge::barrierWatch(element), [target](const std::string& text) { return characterCount(text) >= target; });
    EditBarrier::afterEdit(whileOwnerLives_([this, element] { correctAfterTyped(element); }));
    return true;
}

void FieldEditor::correctAfterTyped(Element element) {
    auto snapshot = TextBridge::read(element);
    if (!snapshot) return;
    KsVim::Text characters(snapshot->text);
    auto cursor = Utf16Map(characters).charIndex(snapshot->selection.location);
    if (cursor > 0 && !characters.isNewlineAt(cursor - 1)) --cursor;
    engine_.syncFromHost(snapshot->text, cursor);
    lastApplied_ = TextBridge::apply(engine_, *snapshot, blockCursor(prefs_, snapshot->element));
    lastApplyTime_ = Clock::now();
}

TextSnapshot FieldEditor::waitForTyped(const TextSnapshot& snapshot) {
    auto typed = engine_.insertedCharacterCount();
    if (debugging())
        Log::write("waitForTyped typed=" + std::to_string(typed) +
                   " engineCount=" + std::to_string(engine_.characterCount()) +
                   " host=" + std::to_string(characterCount(snapshot.text)) + " text=" + escaped(snapshot.text) +
                   " sel=" + rangeText(snapshot.selection));
    if (typed < 1) return snapshot;
    auto target = typed + engine_.characterCount();
    auto current = snapshot;
    auto start = Clock::now();
    while (Clock::now() - start < Platform::seconds(0.25) && characterCount(current.text) < target) {
        Platform::sleepFor(Platform::milliseconds(8));
        if (auto read = TextBridge::read(current.element)) current = *read;
    }
    // On a slow page one read can take longer than a key may: whether the field is still busy is
    // then seen with the next keys held (enterNormal).
    if (keyTimeSpent()) return current;
    // The field may still be busy with the last of them: wait until two reads agree.
    auto stable = Clock::now() + Platform::seconds(0.08);
    while (Clock::now() < stable) {
        Platform::sleepFor(Platform::milliseconds(12));
        auto read = TextBridge::read(current.element);
        if (!read || (read->text == current.text && read->selection == current.selection)) break;
        current = *read;
    }
    return current;
}

void FieldEditor::enterNormal(const TextSnapshot& snapshot, EnterVia via) {
    bool typed = engine_.insertedCharacterCount() > 0;
    engine_.syncFromHost(snapshot.text, characterIndex(snapshot));
    engine_.enterNormal();
    Usage::use(Usage::Feature::edit);
    previousApplied_.reset();
    if (via == EnterVia::escapeBeforeTyped) {
        // Characters still on their way would type over a block cursor set now; the caret is set
        // once they have landed.
        lastApplied_.reset();
        updateHUD(snapshot.element, std::nullopt, std::nullopt);
        return;
    }
    lastApplied_ = TextBridge::apply(engine_, snapshot, blockCursor(prefs_, snapshot.element));
    if (debugging())
        Log::write("esc: snap sel=" + rangeText(snapshot.selection) +
                   " len=" + std::to_string(characterCount(snapshot.text)) + " applied=" + rangeText(lastApplied_) +
                   " now=" + rangeText(AX::range(snapshot.element, "AXSelectedTextRange")));
    if (via == EnterVia::escape && !EditBarrier::active() && !keyTimeSpent()) {
        guardCaret(snapshot.element, *lastApplied_, engine_.text);
    } else if (via == EnterVia::escape && !EditBarrier::active()) {
        // The key's time is used up: whether the field is still busy with the last typed characters,
        // and the caret guard, wait with the next keys held.
        auto correct = whileOwnerLives_([this, element = snapshot.element] { correctAfterTyped(element); });
        EditBarrier::run([correct, element = snapshot.element, applied = *lastApplied_,
                          text = engine_.textString(), typed] {
            KsVim::Text characters(text);
            if (typed) {
                Platform::sleepFor(Platform::milliseconds(12));
                auto read = TextBridge::read(element);
                if (read && !TextBridge::sameText(characters, read->text)) {
                    correct();
                    return;
                }
            }
            guardCaret(element, applied, characters);
        });
    }
    updateHUD(snapshot.element, std::nullopt, std::nullopt);
}

bool FieldEditor::handleNormal(const KeyInput& key, const TextSnapshot& snapshot) {
    bool handled = handleNormalKey(key, snapshot);
    // A key the application receives may move its caret (Command-Left, Return in a form).
    if (!handled) hostMayMoveCaret_ = false;
    return handled;
}

bool FieldEditor::handleNormalKey(const KeyInput& key, const TextSnapshot& snapshot) {
    auto vim = key.vimKey();
    if (!vim) return false;
    bool esc = vim->kind == Key::Kind::esc;
    // Leaving a field never waits.
    auto settled = esc ? std::nullopt : settle(snapshot);
    const auto& current = settled ? *settled : snapshot;
    bool idle = engine_.mode == Mode::normal && !engine_.hasPendingInput();
    if (idle && singleLine(current.text)) {
        if (auto answer = lists_.handleKey(*vim, current)) return *answer;
        bool formKey = vim->kind == Key::Kind::enter || vim->kind == Key::Kind::tab;
        if (formKey && AX::string(current.element, "AXRole") != "AXTextArea") {
            // The form gets its Return, and Tab moves the focus on.
            if (vim->kind == Key::Kind::enter) lists_.end();
            return false;
        }
    }
    if (idle && esc) {
        // Esc in Normal mode leaves the field: the application gets it.
        escLearning_.learn(current.element, EscLearning::decision(current.element));
        updateHUD(current.element, std::nullopt, std::nullopt);
        return false;
    }
    syncFromSnapshot(current);
    if (debugging())
        Log::write("normal key=" + keyText(*vim) + " mode=" + std::string(KsVim::rawValue(engine_.mode)) +
                   " leaf=" + (NotionPage::isLeaf(current.element) ? "true" : "false") +
                   " pend=" + std::to_string(engine_.pendingKeys().size()) + " count=" +
                   (engine_.pendingCountOnly() ? std::to_string(*engine_.pendingCountOnly()) : std::string("nil")) +
                   " cur=" + std::to_string(engine_.cursor) + " len=" + std::to_string(engine_.characterCount()));
    if (blockPages_.notionVisual(*vim, current)) return true;
    if (engine_.mode == Mode::normal && blockPages_.notionNormal(*vim, current)) return true;
    // After the sync the engine's characters are the snapshot's.
    engine_.viewport = visibleLines(current.element, engine_.text, current.visible, current.visibleAsked);
    engine_.handle(*vim);
    previousApplied_ = lastApplied_;
    lastApplied_ = TextBridge::apply(engine_, current, blockCursor(prefs_, current.element));
    lastApplyTime_ = Clock::now();
    // The flag outlives a write of the selection alone: the text tells whether this key wrote.
    hostMayMoveCaret_ =
        TextBridge::lastEditWroteWholeValue() && !TextBridge::sameText(engine_.text, current.text);
    updateHUD(current.element, std::nullopt, std::nullopt);
    return true;
}

void FieldEditor::syncFromSnapshot(const TextSnapshot& snapshot) {
    // Taken once: the key being handled writes the caret back, and decides afresh.
    bool hostMoved = hostMayMoveCaret_.exchange(false);
    if (!TextBridge::sameText(engine_.text, snapshot.text)) {
        engine_.syncFromHost(snapshot.text, characterIndex(snapshot));
        return;
    }
    if (!lastApplied_ || snapshot.selection == *lastApplied_) return;
    // A selection that is neither the last write nor a late echo of the one before: the user moved
    // the caret by other means, unless the application itself did, landing our whole-value write
    // late; then the engine keeps its cursor and this key's write puts the caret back.
    if (engine_.mode != Mode::normal || snapshot.selection == previousApplied_) return;
    if (hostMoved) {
        if (debugging())
            Log::write("sync: caret moved by the application's late write, kept at " +
                       std::to_string(engine_.cursor));
        return;
    }
    engine_.syncFromHost(snapshot.text, TextBridge::charIndexOf(engine_.text, snapshot.selection.location));
}

std::optional<TextSnapshot> FieldEditor::settle(const TextSnapshot& snapshot) {
    if (!lastApplied_ || Clock::now() - lastApplyTime_ >= Platform::seconds(0.6) || engine_.mode == Mode::insert)
        return std::nullopt;
    auto matches = [&](const TextSnapshot& read) {
        return read.selection == *lastApplied_ && TextBridge::sameText(engine_.text, read.text);
    };
    if (matches(snapshot)) return std::nullopt;
    std::optional<TextSnapshot> last;
    auto start = Clock::now();
    while (Clock::now() - start < Platform::seconds(0.25)) {
        Platform::sleepFor(Platform::milliseconds(4));
        auto read = TextBridge::read(snapshot.element);
        if (!read) break;
        last = read;
        if (matches(*read)) {
            auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            Log::write("settle: host caught up after " + std::to_string(waited) + " ms");
            return *read;
        }
    }
    Log::write("settle: host did not match the last write, using the host state");
    // The last write may not have shown: the next span write is checked again.
    FieldProfile::noteSpanWritesShow(snapshot.element, false);
    return last;
}

std::optional<KsVim::VimEngine::Viewport> FieldEditor::visibleLines(const TextSnapshot& snapshot) const {
    return visibleLines(snapshot.element, KsVim::Text(snapshot.text));
}

std::optional<KsVim::VimEngine::Viewport> FieldEditor::visibleLines(Element element,
                                                                    const KsVim::Text& characters,
                                                                    std::optional<Range> known,
                                                                    bool asked) const {
    // Asked with the text already: an absent answer stays absent.
    auto visible = known || asked ? known : AX::range(element, "AXVisibleCharacterRange");
    if (!visible || visible->length <= 0) return std::nullopt;
    KsVim::Index first = 0, last = -1;
    if (!characters.empty()) {
        first = TextBridge::charIndexOf(characters, visible->location);
        last = TextBridge::charIndexOf(characters, visible->location + visible->length) - 1;
    }
    auto line = [&](KsVim::Index index) { return characters.lineIndex(index); };
    return KsVim::VimEngine::Viewport{line(first), line(std::max(first, last))};
}

bool FieldEditor::hasPhantomNewline(const KsVim::Text& characters) {
    return characters.size() > 1 && characters.back().isNewline();
}

} // namespace Kestrova
