#pragma once

// The one definition of the engine's test friend: every test that needs internals includes
// this header (a second definition elsewhere would break the one-definition rule).
#include "KsVim/VimEngine.hpp"

namespace KsVim {

struct EngineTestPeer {
    static void writeRegister(VimEngine& e, std::optional<Character> name, const std::string& text, bool linewise,
                              bool yank) {
        e.writeRegister(name, text, linewise, yank);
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
    static std::size_t undoMemory(const VimEngine& e) { return e.undoStack.memoryBytes() + e.redoStack.memoryBytes(); }
    static void beginInsert(VimEngine& e, const std::string& kind, Index count) {
        e.mode = Mode::insert;
        e.insertLog.clear();
        e.insertCount = count < 1 ? 1 : count;
        e.insertKind = kind;
        if (kind == "R") e.replacedStack.clear();
    }
    static const std::optional<Index>& lastInsertPos(const VimEngine& e) { return e.lastInsertPos; }
    static Index curswant(const VimEngine& e) { return e.curswant; }
    static void setPending(VimEngine& e, std::vector<Key> keys) { e.pending = std::move(keys); }
};

} // namespace KsVim
