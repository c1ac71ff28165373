// Insert and Normal handling on the accessibility path: in Insert mode the application types and
// the engine follows; in every other mode the engine edits its copy and each key ends with a
// write-back. The waits here keep the engine and a slow application in step, each bounded so that
// the tap never holds a key for long.

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/TextFields/FieldProfile.hpp"
#include "Kestrova/Support/Usage.hpp"
#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/TextFields/NotionPage.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Keys/Shortcut.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"

#include <algorithm>

namespace Kestrova {

using Platform::Clock;
using Platform::Element;
using Platform::Range;
using KsVim::Key;
using KsVim::Mode;

namespace {

bool debugging() {
    return Prefs::shared()[Settings::debugNonText];
}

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

} // namespace

// Past this much of a key's time the tap's own timeout comes near.
constexpr auto keyTimeBudget = Platform::milliseconds(250);

bool VimController::keyTimeSpent() const {
    return Clock::now() - keyStarted_ >= keyTimeBudget;
}

KsVim::Index VimController::characterIndex(const TextSnapshot& snapshot) {
    auto& text = split(snapshot.text);
    if (!text.map) text.map.emplace(text.characters);
    return text.map->charIndex(snapshot.selection.location);
}

bool VimController::handleInsert(const KeyInput& key, const TextSnapshot& snapshot) {
    auto vim = key.vimKey();
    if (!vim) return false;
    auto& prefs = Prefs::shared();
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
    EditBarrier::afterEdit([weak = weak_from_this(), element] {
        if (auto self = weak.lock()) self->correctAfterTyped(element);
    });
    return true;
}

void VimController::correctAfterTyped(Element element) {
    auto snapshot = TextBridge::read(element);
    if (!snapshot) return;
    KsVim::Text characters(snapshot->text);
    auto cursor = Utf16Map(characters).charIndex(snapshot->selection.location);
    if (cursor > 0 && !characters.isNewlineAt(cursor - 1)) --cursor;
    engine_.syncFromHost(snapshot->text, cursor);
    lastApplied_ = TextBridge::apply(engine_, *snapshot, blockCursor(snapshot->element));
    lastApplyTime_ = Clock::now();
}

TextSnapshot VimController::waitForTyped(const TextSnapshot& snapshot) {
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

void VimController::enterNormal(const TextSnapshot& snapshot, EnterVia via) {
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
    lastApplied_ = TextBridge::apply(engine_, snapshot, blockCursor(snapshot.element));
    if (debugging())
        Log::write("esc: snap sel=" + rangeText(snapshot.selection) +
                   " len=" + std::to_string(characterCount(snapshot.text)) + " applied=" + rangeText(lastApplied_) +
                   " now=" + rangeText(AX::range(snapshot.element, "AXSelectedTextRange")));
    if (via == EnterVia::escape && !EditBarrier::active() && !keyTimeSpent()) {
        guardCaret(snapshot.element, *lastApplied_, engine_.text);
    } else if (via == EnterVia::escape && !EditBarrier::active()) {
        // The key's time is used up: whether the field is still busy with the last typed characters,
        // and the caret guard, wait with the next keys held.
        EditBarrier::run([weak = weak_from_this(), element = snapshot.element, applied = *lastApplied_,
                          text = engine_.textString(), typed] {
            KsVim::Text characters(text);
            if (typed) {
                Platform::sleepFor(Platform::milliseconds(12));
                auto read = TextBridge::read(element);
                if (read && !TextBridge::sameText(characters, read->text)) {
                    if (auto self = weak.lock()) self->correctAfterTyped(element);
                    return;
                }
            }
            guardCaret(element, applied, characters);
        });
    }
    updateHUD(snapshot.element, std::nullopt, std::nullopt);
}

bool VimController::handleNormal(const KeyInput& key, const TextSnapshot& snapshot) {
    bool handled = handleNormalKey(key, snapshot);
    // A key the application receives may move its caret (Command-Left, Return in a form).
    if (!handled) hostMayMoveCaret_ = false;
    return handled;
}

bool VimController::handleNormalKey(const KeyInput& key, const TextSnapshot& snapshot) {
    auto vim = key.vimKey();
    if (!vim) return false;
    bool esc = vim->kind == Key::Kind::esc;
    // Leaving a field never waits.
    auto current = esc ? snapshot : settle(snapshot);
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
        escLearning_->learn(current.element, EscLearning::decision(current.element));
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
    if (notionVisual(*vim, current)) return true;
    if (engine_.mode == Mode::normal && notionNormal(*vim, current)) return true;
    // After the sync the engine's characters are the snapshot's.
    engine_.viewport = visibleLines(current.element, engine_.text, current.visible);
    engine_.handle(*vim);
    previousApplied_ = lastApplied_;
    lastApplied_ = TextBridge::apply(engine_, current, blockCursor(current.element));
    lastApplyTime_ = Clock::now();
    // The flag outlives a write of the selection alone: the text tells whether this key wrote.
    hostMayMoveCaret_ =
        TextBridge::lastEditWroteWholeValue() && !TextBridge::sameText(engine_.text, current.text);
    updateHUD(current.element, std::nullopt, std::nullopt);
    return true;
}

void VimController::syncFromSnapshot(const TextSnapshot& snapshot) {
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
    engine_.syncFromHost(snapshot.text, Utf16Map(engine_.text).charIndex(snapshot.selection.location));
}

TextSnapshot VimController::settle(const TextSnapshot& snapshot) {
    if (!lastApplied_ || Clock::now() - lastApplyTime_ >= Platform::seconds(0.6) || engine_.mode == Mode::insert)
        return snapshot;
    auto matches = [&](const TextSnapshot& read) {
        return read.selection == *lastApplied_ && TextBridge::sameText(engine_.text, read.text);
    };
    if (matches(snapshot)) return snapshot;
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
    return last.value_or(snapshot);
}

std::optional<KsVim::VimEngine::Viewport> VimController::visibleLines(const TextSnapshot& snapshot) const {
    return visibleLines(snapshot.element, KsVim::Text(snapshot.text));
}

std::optional<KsVim::VimEngine::Viewport> VimController::visibleLines(Element element, const KsVim::Text& characters,
                                                                     std::optional<Range> known) const {
    auto visible = known ? known : AX::range(element, "AXVisibleCharacterRange");
    if (!visible || visible->length <= 0) return std::nullopt;
    // Made once per text: the keys that move on an unchanged text find it made.
    thread_local std::optional<std::pair<std::uint64_t, Utf16Map>> made;
    if (!made || made->first != characters.version()) made.emplace(characters.version(), Utf16Map(characters));
    const auto& map = made->second;
    KsVim::Index first = 0, last = -1;
    if (!characters.empty()) {
        first = map.charIndex(visible->location);
        last = map.charIndex(visible->location + visible->length) - 1;
    }
    auto line = [&](KsVim::Index index) { return characters.lineIndex(index); };
    return KsVim::VimEngine::Viewport{line(first), line(std::max(first, last))};
}

bool VimController::hasPhantomNewline(const KsVim::Text& characters) {
    return characters.size() > 1 && characters.back().isNewline();
}

} // namespace Kestrova
