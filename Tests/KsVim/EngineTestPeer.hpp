#pragma once

// The one definition of the engine's test friend: every test that needs internals includes
// this header (a second definition elsewhere would break the one-definition rule).
#include "KsVim/VimEngine.hpp"

namespace KsVim {

struct EngineTestPeer {
    static void writeRegister(VimEngine& e, std::optional<Character> name, const std::string& text, bool linewise,
                              RegisterWrite kind) {
        e.writeRegister(name, text, linewise, kind);
    }
    static std::optional<Register> readRegister(const VimEngine& e, std::optional<Character> name) {
        return e.readRegister(name);
    }
    static const std::optional<std::string>& lastClipboardWrite(const VimEngine& e) { return e.lastClipboardWrite; }
    static void snapshot(VimEngine& e) { e.snapshot(); }
    static void dropSnapshot(VimEngine& e) { e.dropSnapshot(); }
    static void undo(VimEngine& e) { e.undo(); }
    static void redo(VimEngine& e) { e.redo(); }
    static std::size_t undoDepth(const VimEngine& e) { return e.undoStack.size(); }
    static std::size_t redoDepth(const VimEngine& e) { return e.redoStack.size(); }
    // Bytes the histories alone keep alive: chunks shared with the buffer are not counted.
    static std::size_t undoMemory(const VimEngine& e) {
        std::unordered_set<const void*> seen;
        e.text.heapBytes(seen);
        return e.undoStack.memoryBytes(seen) + e.redoStack.memoryBytes(seen);
    }
    // The kind by its command letter: "R" is Replace mode, anything else a plain insert.
    static void beginInsert(VimEngine& e, const std::string& kind, Index count) {
        e.mode = Mode::insert;
        e.insertLog.clear();
        e.insertCount = count < 1 ? 1 : count;
        e.insertKind = kind == "R" ? VimEngine::InsertKind::replace : VimEngine::InsertKind::insert;
        if (kind == "R") e.replacedStack.clear();
    }
    static const std::optional<Index>& lastInsertPos(const VimEngine& e) { return e.lastInsertPos; }
    static Index curswant(const VimEngine& e) { return e.curswant; }
    static void setPending(VimEngine& e, std::vector<Key> keys) { e.pending = std::move(keys); }
    // Paste, increment, repeat, search and text objects.
    enum class Side { after, before };
    static void paste(VimEngine& e, Side side, std::optional<Character> reg, Index count,
                      std::optional<Register> override = std::nullopt) {
        e.paste(side == Side::after ? VimEngine::PasteSide::after : VimEngine::PasteSide::before, reg, count, override);
    }
    static void incrementNumber(VimEngine& e, Index delta) { e.incrementNumber(delta); }
    static void repeatLast(VimEngine& e, std::optional<Index> count) { e.repeatLast(count); }
    static void setLastCmd(VimEngine& e, std::optional<Cmd> cmd, std::vector<Key> insertKeys = {}) {
        e.lastCmd = std::move(cmd);
        e.lastInsertKeys = std::move(insertKeys);
    }
    static const std::optional<Cmd>& lastCmd(const VimEngine& e) { return e.lastCmd; }
    static std::optional<Index> searchMatch(VimEngine& e, const std::string& pattern, bool forward, Index from) {
        return e.searchMatch(pattern, forward, from);
    }
    static std::optional<Index> searchMatchNth(VimEngine& e, const std::string& pattern, bool forward, Index from,
                                               Index count) {
        return e.searchMatchNth(pattern, forward, from, count);
    }
    static void startSearch(VimEngine& e, bool forward, std::optional<Cmd> pendingCmd = std::nullopt) {
        e.startSearch(forward, std::move(pendingCmd));
    }
    static void startCommandLine(VimEngine& e, const std::string& prefill) { e.startCommandLine(prefill); }
    static std::optional<std::pair<std::string, bool>> lastSearch(const VimEngine& e) {
        if (!e.lastSearch) return std::nullopt;
        return std::make_pair(e.lastSearch->pattern, e.lastSearch->forward);
    }
    static bool hasSearchPendingCmd(const VimEngine& e) { return e.searchPendingCmd.has_value(); }
    static std::optional<ObjRange> objectRange(VimEngine& e, bool inner, Character ch, Index count) {
        return e.objectRange(inner ? ObjectScope::inner : ObjectScope::around, ch, count);
    }
};

} // namespace KsVim
