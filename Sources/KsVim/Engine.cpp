// Engine state, views, key dispatch, Insert and Replace modes, and the key notation.
#include "KsVim/EngineCore.hpp"
#include "KsVim/Parser.hpp"
#include "KsVim/TextSync.hpp"

#include <algorithm>
#include <limits>

namespace KsVim {

namespace {

// Holds the engine's state handling and its key loop. feed turns notation into keys and passes
// them one by one to handle, which picks a handler by mode. Command keys collect in pending until
// the parser recognises a command or rejects them; Insert keys are logged and either applied here
// or passed back to the host, and finishInsert later repeats and records them. Text from the host
// enters through loadText or syncFromHost, and the cursor and anchor must be brought back into
// range after it.
constexpr std::pair<Special, std::string_view> kSpecialNames[] = {
    {Special::left, "left"},
    {Special::right, "right"},
    {Special::up, "up"},
    {Special::down, "down"},
    {Special::home, "home"},
    {Special::end, "end"},
    {Special::pageUp, "pageUp"},
    {Special::pageDown, "pageDown"},
    {Special::forwardDelete, "forwardDelete"},
    {Special::ctrlLeft, "ctrlLeft"},
    {Special::ctrlRight, "ctrlRight"},
    {Special::shiftLeft, "shiftLeft"},
    {Special::shiftRight, "shiftRight"},
    {Special::shiftUp, "shiftUp"},
    {Special::shiftDown, "shiftDown"},
};

// Serves both directions, rawValue and modeFromRawValue, so a mode's name always reads back as the
// same mode.
constexpr std::pair<Mode, std::string_view> kModeNames[] = {
    {Mode::normal, "normal"}, {Mode::insert, "insert"}, {Mode::visual, "visual"},
    {Mode::visualLine, "visualLine"}, {Mode::search, "search"}, {Mode::command, "command"},
};

constexpr std::pair<std::string_view, Special> kTokenSpecials[] = {
    {"Left", Special::left},         {"Right", Special::right},         {"Up", Special::up},
    {"Down", Special::down},         {"Home", Special::home},           {"End", Special::end},
    {"PageUp", Special::pageUp},     {"PageDown", Special::pageDown},   {"Del", Special::forwardDelete},
    {"C-Left", Special::ctrlLeft},   {"C-Right", Special::ctrlRight},   {"S-Left", Special::shiftLeft},
    {"S-Right", Special::shiftRight}, {"S-Up", Special::shiftUp},       {"S-Down", Special::shiftDown},
};

// Allows count itself, the position after the last character, where Insert mode may stand. Other
// modes go through normalClamp instead.
Index clampIndex(Index i, Index count) { return std::clamp<Index>(i, 0, count); }

} // namespace

std::string_view specialName(Special s) {
    for (const auto& [value, name] : kSpecialNames)
        if (value == s) return name;
    return "";
}

std::string_view rawValue(Mode m) {
    for (const auto& [value, name] : kModeNames)
        if (value == m) return name;
    return "";
}

std::optional<Mode> modeFromRawValue(std::string_view raw) {
    for (const auto& [value, name] : kModeNames)
        if (name == raw) return value;
    return std::nullopt;
}

// Only the field that belongs to the kind is compared, so a leftover ch in an Esc key makes no
// difference.
bool Key::operator==(const Key& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
    case Kind::character:
    case Kind::ctrl:
        return ch == other.ch;
    case Kind::special:
        return special == other.special;
    default:
        return true;
    }
}

// Has to follow operator==: a field ignored there must stay out of the hash, or equal keys would
// hash apart.
std::size_t Key::hash() const {
    std::size_t h = static_cast<std::size_t>(kind) * 1000003u;
    if (kind == Kind::character || kind == Kind::ctrl) h ^= ch.hash();
    if (kind == Kind::special) h ^= static_cast<std::size_t>(special) + 17;
    return h;
}

// Empty when neither count was typed, so callers can tell that from a count of 1. Otherwise a
// missing one stands for 1: counts 2 and 3 give 6, 3 alone gives 3.
std::optional<Index> Cmd::effectiveCount() const {
    if (!count1 && !count2) return std::nullopt;
    return satMul(count1.value_or(1), count2.value_or(1));
}

// ---- Construction and loading ----

namespace {

// ICU loads its regular-expression and character-property data on first use. A process pays
// that once, when its first engine is made, rather than on the key of its first search.
void prepareIcuOnce() {
    // A function-local static is initialised once per process, even when several threads make
    // their first engine together; later calls only check that it is done.
    static const bool prepared = [] {
        const std::optional<CompiledPattern> warm = CompiledPattern::compileVim("a\\<b", false);
        if (warm) (void)warm->findAll(std::u16string(u"a b"), false);
        (void)splitCharacters("e\xcc\x81\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");
        (void)Unicode::toUpper(Character(U'\u00e9'));
        return true;
    }();
    (void)prepared;
}

} // namespace

void EngineCore::start(std::string_view initialText, Index initialCursor) {
    prepareIcuOnce();
    load(initialText, initialCursor);
}

// Leaves the cursor and anchor alone, so each caller has to clamp them to the new text.
void EngineCore::loadText(std::string_view newText) {
    // Dropped first: the text's chunks are then its own, to be filled again by a new text.
    hostText.reset();
    syncText(text, newText);
}

std::string EngineCore::textString() const {
    // The kept bytes may be returned only if they are exact. Malformed host text becomes
    // characters that encode differently, and then the text is encoded afresh.
    if (hostText && hostText->exact && text.identical(hostText->chars)) return hostText->utf8;
    std::string out = text.str();
    // Exact by construction, since the bytes came from these very characters. A host syncing them
    // back unchanged takes the short path in syncFromHost.
    hostText = HostText{out, text, true};
    return out;
}

void EngineCore::updateCurswant() {
    curswant = text.cursorVcol(cursor, mode != Mode::insert);
}

void EngineCore::load(std::string_view newText, Index newCursor) {
    loadText(newText);
    // The mode is kept, and it decides how far right the cursor may stand.
    cursor = mode == Mode::insert ? clampIndex(newCursor, text.count()) : text.normalClamp(newCursor);
    anchor = clampIndex(anchor, text.count());
    updateCurswant();
}

void EngineCore::syncFromHost(std::string_view newText, Index newCursor) {
    // The controller syncs after nearly every key, mostly with the text it synced last; that
    // costs two comparisons of memory and no walk through the characters.
    if (!hostText || newText != hostText->utf8 || !text.identical(hostText->chars)) {
        // While the engine has not edited since, the host's last text is its text in bytes:
        // the new one is compared with that, byte against byte.
        const bool fromBytes = hostText && hostText->exact && text.identical(hostText->chars);
        // The byte comparison needs the old bytes to describe the current characters exactly;
        // after an engine edit or malformed input only the character comparison is right.
        const bool exact = fromBytes ? syncText(text, newText, hostText->utf8) : syncText(text, newText);
        // Stored even when inexact, so the same malformed text synced again is still recognised as
        // unchanged.
        hostText = HostText{std::string(newText), text, exact};
    }
    cursor = clampIndex(newCursor, text.count());
    if (mode != Mode::insert) cursor = text.normalClamp(cursor);
    anchor = clampIndex(anchor, text.count());
    updateCurswant();
}

void EngineCore::resetBuffer(std::string_view newText, Index newCursor, bool insert) {
    loadText(newText);
    // Set before updateCurswant, which reads the mode to measure the cursor's column.
    mode = insert ? Mode::insert : Mode::normal;
    cursor = insert ? clampIndex(newCursor, text.count()) : text.normalClamp(newCursor);
    anchor = clampIndex(anchor, text.count());
    pending.clear();
    // The snapshots belong to the former text. Registers, the last command and the last search
    // survive here; resetSession forgets those.
    undoStack.clear();
    redoStack.clear();
    insertLog.clear();
    insertCount = 1;
    currentCmd.reset();
    updateCurswant();
}

// Forgets what commands have left behind, undo history included, but does not touch the text,
// cursor, mode or pending keys.
void EngineCore::resetSession() {
    regs.clear();
    lastCmd.reset();
    lastVisualChange.reset();
    lastFind.reset();
    lastSearch.reset();
    lastInsertPos.reset();
    lastVisual.reset();
    lastInsertKeys.clear();
    undoStack.clear();
    redoStack.clear();
}

// ---- Views ----

std::optional<Index> EngineCore::pendingCountOnly() const {
    if (pending.empty()) return std::nullopt;
    // Digits build up from the left: pending 1 and 2 give 12. Any other key, or a number too large
    // for Index, means there is no plain count to show.
    Index value = 0;
    for (const Key& k : pending) {
        if (!k.isDigitChar()) return std::nullopt;
        Index digit = static_cast<Index>(k.ch.first() - U'0');
        if (__builtin_mul_overflow(value, Index{10}, &value) || __builtin_add_overflow(value, digit, &value))
            return std::nullopt;
    }
    return value;
}

std::optional<EngineCore::Selection> EngineCore::selection() const {
    Index lo = std::min(anchor, cursor);
    Index hi = std::max(anchor, cursor);
    if (mode == Mode::visual) return Selection{lo, hi};
    if (mode != Mode::visualLine) return std::nullopt;
    Index start = text.lineStart(lo);
    // Both ends are inclusive, and lineEnd is the position of the line break. A line "abc"
    // starting at 4 gives 4 to 6; an empty line would end before its start, so the maximum keeps
    // it at its start.
    Index end = std::max(start, text.lineEnd(hi) - 1);
    return Selection{start, end};
}

std::string EngineCore::pendingDescription() const {
    // In the two prompt modes the typed text sits in searchBuffer, which they share, and not in
    // pending.
    if (mode == Mode::command) return ":" + searchBuffer.str();
    if (mode == Mode::search) return (searchForward ? "/" : "?") + searchBuffer.str();
    std::string out;
    for (const Key& k : pending) {
        switch (k.kind) {
        case Key::Kind::character:
            k.ch.appendUtf8(out);
            break;
        case Key::Kind::ctrl:
            out += '^';
            k.ch.appendUtf8(out);
            break;
        case Key::Kind::special:
            out += '<';
            out += specialName(k.special);
            out += '>';
            break;
        case Key::Kind::esc:
            out += "\u238B";
            break;
        case Key::Kind::enter:
            out += "\u23CE";
            break;
        case Key::Kind::backspace:
            out += "\u232B";
            break;
        case Key::Kind::tab:
            out += "\u21E5";
            break;
        }
    }
    return out;
}

// ---- Keys ----

KeyResult EngineCore::handle(const Key& incoming) {
    // Folded into Esc before the dispatch, so every mode sees one form of the key.
    const Key key = incoming.isCtrl(U'[') ? Key::esc() : incoming;
    // Cleared for each key, so after handle returns the flag speaks of this key alone; feed relies
    // on that.
    lastCommandFailed = false;
    switch (mode) {
    case Mode::insert:
        return handleInsert(key);
    case Mode::search:
        handleSearchEntry(key);
        return KeyResult::consumed;
    case Mode::command:
        handleCommandEntry(key);
        return KeyResult::consumed;
    case Mode::normal:
    case Mode::visual:
    case Mode::visualLine:
        handleCommandKey(key);
        return KeyResult::consumed;
    }
    return KeyResult::consumed;
}

Parsed EngineCore::parse(const std::vector<Key>& keys) const {
    return Parser::parse(keys, mode);
}

void EngineCore::handleCommandKey(const Key& key) {
    if (key.kind == Key::Kind::esc) {
        // Esc first cancels a half-typed command and stays in the mode. It takes another Esc to
        // leave Visual mode.
        if (!pending.empty()) {
            pending.clear();
            return;
        }
        if (mode == Mode::visual || mode == Mode::visualLine) {
            mode = Mode::normal;
            cursor = text.normalClamp(cursor);
            curswant = text.cursorVcol(cursor, true);
        }
        return;
    }
    // The whole list is parsed again with each key: d and 2 are incomplete, and w then completes
    // d2w.
    pending.push_back(key);
    Parsed parsed = parse(pending);
    switch (parsed.kind) {
    case Parsed::Kind::incomplete:
        return;
    case Parsed::Kind::invalid:
        pending.clear();
        return;
    case Parsed::Kind::cmd:
        // Emptied before the command runs, so its own keys are no longer pending while it works.
        pending.clear();
        if (mode == Mode::normal)
            runNormal(parsed.cmd);
        else
            runVisual(parsed.cmd);
        return;
    }
}

KeyResult EngineCore::handleInsert(const Key& key) {
    // When neither holds, the host does the typing: the key is logged for later repeats and passed
    // through, and the text here stays as it is.
    const bool applies = simulateInsert || replaying;
    const bool replace = insertKind == InsertKind::replace;
    switch (key.kind) {
    case Key::Kind::character:
    case Key::Kind::enter:
    case Key::Kind::tab: {
        insertLog.push_back(key);
        if (!applies) return KeyResult::passthrough;
        if (text.count() >= kMaxTextSize) {
            fail();
            return KeyResult::consumed;
        }
        if (key.kind == Key::Kind::character && replace) {
            replaceChar(key.ch);
        } else {
            Character c = key.kind == Key::Kind::character ? key.ch
                          : key.kind == Key::Kind::enter   ? Character(U'\n')
                                                            : Character(U'\t');
            cursor = clampIndex(cursor, text.count());
            text.insertChar(cursor, c);
            ++cursor;
        }
        return KeyResult::consumed;
    }
    case Key::Kind::backspace: {
        // The log keeps the net result: a, b, backspace, c is repeated as "ac".
        if (!insertLog.empty()) insertLog.pop_back();
        if (!applies) return KeyResult::passthrough;
        cursor = clampIndex(cursor, text.count());
        if (!replace) {
            if (cursor > 0) {
                text.eraseRange(cursor - 1, cursor);
                --cursor;
            }
            return KeyResult::consumed;
        }
        // Never back across a line start: a newline typed in Replace mode stays.
        if (cursor == text.lineStart(cursor)) return KeyResult::consumed;
        // Each entry tells how to take back one typed character: a value was overwritten and is
        // restored, an empty one was added and is erased. Typing x and y over "a" leaves a and an
        // empty entry; two backspaces erase y, then bring a back.
        if (!replacedStack.empty()) {
            std::optional<Character> entry = replacedStack.back();
            replacedStack.pop_back();
            --cursor;
            if (entry)
                text.setAt(cursor, *entry);
            else
                text.eraseRange(cursor, cursor + 1);
        } else {
            // Nothing typed is left to take back, so the cursor only moves left.
            --cursor;
        }
        return KeyResult::consumed;
    }
    case Key::Kind::esc:
        finishInsert();
        return KeyResult::consumed;
    case Key::Kind::special:
        // These keys move or delete without being logged, so a count or a repeat does not replay
        // them.
        if (!applies) return KeyResult::passthrough;
        cursor = clampIndex(cursor, text.count());
        if (key.special == Special::left) {
            if (cursor > 0) --cursor;
        } else if (key.special == Special::right) {
            if (cursor < text.count()) ++cursor;
        } else if (key.special == Special::forwardDelete) {
            if (cursor < text.count()) text.eraseRange(cursor, cursor + 1);
        }
        return KeyResult::consumed;
    case Key::Kind::ctrl:
        return KeyResult::passthrough;
    }
    return KeyResult::consumed;
}

void EngineCore::replaceChar(const Character& c) {
    cursor = clampIndex(cursor, text.count());
    // At a line's end there is nothing to overwrite, so the character is inserted and the line
    // break survives. Either way one entry is pushed for backspace.
    if (cursor < text.count() && !text.at(cursor).isNewline()) {
        replacedStack.push_back(text.at(cursor));
        text.setAt(cursor, c);
    } else {
        replacedStack.push_back(std::nullopt);
        text.insertChar(cursor, c);
    }
    ++cursor;
}

void EngineCore::finishInsert() {
    // The text has already been typed once, so a count of 3 adds two more copies. They go in at
    // the cursor, so a host that did the typing must have synced before Esc.
    if (insertCount > 1) {
        Text s;
        for (const Key& k : insertLog) {
            if (k.kind == Key::Kind::character)
                s.push_back(k.ch);
            else if (k.kind == Key::Kind::enter)
                s.push_back(Character(U'\n'));
            else if (k.kind == Key::Kind::tab)
                s.push_back(Character(U'\t'));
        }
        const bool opensLine = insertKind == InsertKind::openBelow || insertKind == InsertKind::openAbove;
        // An opened line brings its own line break: "ab" with a count of 3 adds 2 times 3
        // characters.
        const Index perRepeat = s.count() + (opensLine ? 1 : 0);
        const Index repeats = insertCount - 1;
        // A count that would blow the buffer up past any sane size fails instead.
        if (perRepeat > 0 && satAdd(text.count(), satMul(perRepeat, repeats)) > kMaxTextSize) {
            fail();
        } else if (perRepeat > 0) {
            for (Index r = 0; r < repeats; ++r) {
                cursor = clampIndex(cursor, text.count());
                if (opensLine) {
                    text.insertChar(cursor, Character(U'\n'));
                    ++cursor;
                }
                if (insertKind == InsertKind::replace) {
                    for (const Character& c : s) {
                        // A line break is inserted even in Replace mode, as it is when typed; only
                        // other characters overwrite.
                        if (c.isNewline()) {
                            text.insertChar(cursor, c);
                            ++cursor;
                        } else {
                            replaceChar(c);
                        }
                    }
                } else {
                    text.insertText(cursor, s);
                    cursor += s.count();
                }
            }
        }
    }
    cursor = clampIndex(cursor, text.count());
    // Taken before the step left below, so it is the place where typing ended and not where Normal
    // mode comes to rest.
    lastInsertPos = cursor;
    if (cursor > text.lineStart(cursor)) --cursor;
    mode = Mode::normal;
    pending.clear();
    // A replay must not replace the record it is replaying. Without a current command, Insert mode
    // was entered some other way and there is nothing to record.
    if (currentCmd && !replaying) {
        lastCmd = currentCmd;
        lastInsertKeys = insertLog;
    }
    // Otherwise a later session opened by enterInsertMode would be recorded under this command.
    currentCmd.reset();
    curswant = text.cursorVcol(cursor, true);
}

void EngineCore::enterNormal() {
    // Leaving Insert mode takes the same path as Esc, so a count is still repeated and the command
    // recorded.
    if (mode == Mode::insert) {
        finishInsert();
        return;
    }
    mode = Mode::normal;
    pending.clear();
    cursor = text.normalClamp(cursor);
}

void EngineCore::enterInsertMode() {
    // A second call keeps the running session's log, count and kind.
    if (mode == Mode::insert) return;
    mode = Mode::insert;
    insertLog.clear();
    pending.clear();
    insertCount = 1;
    insertKind = InsertKind::insert;
}

std::optional<Key> VimEngine::token(std::string_view name) {
    for (const auto& [tokenName, special] : kTokenSpecials)
        if (tokenName == name) return Key::specialKey(special);
    if (name == "BS") return Key::backspace();
    if (name == "CR") return Key::enter();
    if (name == "Esc") return Key::esc();
    if (name == "Tab") return Key::tab();
    if (name.size() >= 3 && name.substr(0, 2) == "C-") {
        std::vector<Character> rest = splitCharacters(name.substr(2));
        // Exactly one character may follow "C-", counted in characters and not bytes; longer names
        // are keys only if the table above has them.
        if (rest.size() == 1) return Key::ctrl(rest[0]);
    }
    return std::nullopt;
}

std::vector<Key> VimEngine::keysFromNotation(std::string_view notation) {
    std::vector<Key> keys;
    const Text chars(notation);
    const Index n = chars.count();
    Index i = 0;
    while (i < n) {
        std::optional<Key> key;
        Index next = i + 1;
        if (chars.at(i).is(U'<')) {
            // Looks at most 9 characters ahead, just enough for the longest name in the table:
            // PageDown takes 8 and the closing bracket is the ninth.
            for (Index j = i + 1; j <= std::min(i + 9, n - 1); ++j) {
                if (chars.at(j).is(U'>')) {
                    key = token(chars.str(i + 1, j));
                    if (key) next = j + 1;
                    // The first closing bracket decides. For an unknown name next still points
                    // just past the opening bracket, so "<x>" becomes three plain keys.
                    break;
                }
            }
        }
        if (!key) {
            const Character& c = chars.at(i);
            // Raw control characters become the named keys, so an escape character in the notation
            // equals <Esc>.
            if (c.is(U'\x1b'))
                key = Key::esc();
            else if (c.is(U'\r'))
                key = Key::enter();
            else if (c.is(U'\x7f'))
                key = Key::backspace();
            else if (c.is(U'\t'))
                key = Key::tab();
            else
                key = Key::character(c);
        }
        keys.push_back(std::move(*key));
        i = next;
    }
    return keys;
}

void EngineCore::feed(std::string_view notation) {
    feedAborted = false;
    const std::vector<Key> keys = keysFromNotation(notation);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        handle(keys[k]);
        if (lastCommandFailed && abortFeedOnFailure) {
            // True only if keys were left unrun: a failure on the last key sets lastCommandFailed
            // but not this.
            feedAborted = k + 1 < keys.size();
            return;
        }
    }
}

} // namespace KsVim
