/*
 * Opens the engine's internals to tests. The static functions go through core() to the EngineCore
 * inside a VimEngine, and either call one of its methods, read a field or put state in place that
 * would otherwise take typed keys. Nothing is stored here, so each call acts on the engine passed
 * in. Functions that return references point into that engine, which must outlive them.
 */
#pragma once

// The one definition of the engine's test friend: every test that needs internals includes
// this header (a second definition elsewhere would break the one-definition rule).
#include "KsVim/EngineCore.hpp"

#include <unordered_set>

namespace KsVim {

// Only the two core() overloads touch core_, so a change in how the engine holds its core stays
// within them. The const overload lets the read-only helpers accept a const engine.
struct EngineTestPeer {
    static EngineCore& core(VimEngine& e) { return *e.core_; }
    static const EngineCore& core(const VimEngine& e) { return *e.core_; }
    static void writeRegister(VimEngine& e, std::optional<Character> name, const std::string& text, bool linewise,
                              RegisterWrite kind) {
        core(e).writeRegister(name, text, linewise ? Span::linewise : Span::charwise, kind);
    }
    static std::optional<Register> readRegister(const VimEngine& e, std::optional<Character> name) {
        return core(e).readRegister(name);
    }
    static const std::optional<std::string>& lastClipboardWrite(const VimEngine& e) {
        return core(e).lastClipboardWrite;
    }
    // These four skip key handling, so a test can build a history step by step without typing
    // commands.
    static void snapshot(VimEngine& e) { core(e).snapshot(); }
    static void dropSnapshot(VimEngine& e) { core(e).dropSnapshot(); }
    static void undo(VimEngine& e) { core(e).undo(); }
    static void redo(VimEngine& e) { core(e).redo(); }
    static std::size_t undoDepth(const VimEngine& e) { return core(e).undoStack.size(); }
    static std::size_t redoDepth(const VimEngine& e) { return core(e).redoStack.size(); }
    // Bytes the histories alone keep alive: chunks shared with the buffer are not counted.
    static std::size_t undoMemory(const VimEngine& e) {
        // The buffer is walked first so that its chunks are already in the set when the histories
        // are measured. The result of heapBytes is dropped because only the filled set matters.
        // Both stacks get the same set, which makes it one tally for the whole sum.
        std::unordered_set<const void*> seen;
        e.text.heapBytes(seen);
        return core(e).undoStack.memoryBytes(seen) + core(e).redoStack.memoryBytes(seen);
    }
    // The kind by its command letter: "R" is Replace mode, anything else a plain insert.
    static void beginInsert(VimEngine& e, const std::string& kind, Index count) {
        // Sets up the insert state without moving the cursor, taking an undo snapshot or recording
        // a command to repeat. A test that needs one of those must arrange it itself.
        e.mode = Mode::insert;
        core(e).insertLog.clear();
        // A count below 1 becomes 1, so 0 and -3 both mean a single insert.
        core(e).insertCount = count < 1 ? 1 : count;
        core(e).insertKind = kind == "R" ? EngineCore::InsertKind::replace : EngineCore::InsertKind::insert;
        // Replace mode must start with no remembered characters, or Backspace could bring back
        // text from an earlier run.
        if (kind == "R") core(e).replacedStack.clear();
    }
    static const std::optional<Index>& lastInsertPos(const VimEngine& e) { return core(e).lastInsertPos; }
    static Index curswant(const VimEngine& e) { return core(e).curswant; }
    // Swaps in the keys unparsed, so the list may hold sequences that typing would never leave
    // pending.
    static void setPending(VimEngine& e, std::vector<Key> keys) { core(e).pending = std::move(keys); }
    // Paste, increment, repeat, search and text objects.
    enum class Side { after, before };
    // Side mirrors the core's own enum, so tests need not name EngineCore.
    static void paste(VimEngine& e, Side side, std::optional<Character> reg, Index count,
                      std::optional<Register> override = std::nullopt) {
        core(e).paste(side == Side::after ? EngineCore::PasteSide::after : EngineCore::PasteSide::before, reg,
                      count, override);
    }
    static void incrementNumber(VimEngine& e, Index delta) { core(e).incrementNumber(delta); }
    static void repeatLast(VimEngine& e, std::optional<Index> count) { core(e).repeatLast(count); }
    // Sets the command and its insert keys together. Leaving the keys out clears them, so none
    // remain from an earlier command.
    static void setLastCmd(VimEngine& e, std::optional<Cmd> cmd, std::vector<Key> insertKeys = {}) {
        core(e).lastCmd = std::move(cmd);
        core(e).lastInsertKeys = std::move(insertKeys);
    }
    static const std::optional<Cmd>& lastCmd(const VimEngine& e) { return core(e).lastCmd; }
    // Takes the pattern directly, without opening a prompt.
    static std::optional<Index> searchMatch(VimEngine& e, const std::string& pattern, bool forward, Index from) {
        return core(e).searchMatch(pattern, forward, from);
    }
    static std::optional<Index> searchMatchNth(VimEngine& e, const std::string& pattern, bool forward, Index from,
                                               Index count) {
        return core(e).searchMatchNth(pattern, forward, from, count);
    }
    static void startSearch(VimEngine& e, bool forward, std::optional<Cmd> pendingCmd = std::nullopt) {
        core(e).startSearch(forward, std::move(pendingCmd));
    }
    static void startCommandLine(VimEngine& e, const std::string& prefill) {
        core(e).startCommandLine(prefill);
    }
    // Returns a copy, pattern first and then whether it ran forward, so the result stays valid
    // after later searches. It is empty if there has been no search.
    static std::optional<std::pair<std::string, bool>> lastSearch(const VimEngine& e) {
        if (!core(e).lastSearch) return std::nullopt;
        return std::make_pair(core(e).lastSearch->pattern, core(e).lastSearch->forward);
    }
    static bool hasSearchPendingCmd(const VimEngine& e) { return core(e).searchPendingCmd.has_value(); }
    // The flag picks the scope: true is inner, false is around.
    static std::optional<ObjRange> objectRange(VimEngine& e, bool inner, Character ch, Index count) {
        return core(e).objectRange(inner ? ObjectScope::inner : ObjectScope::around, ch, count);
    }
};

} // namespace KsVim
