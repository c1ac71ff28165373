// The single Normal-mode commands.
#include "KsVim/EngineCore.hpp"
#include "KsVim/KeyMap.hpp"

#include <algorithm>
#include <array>

namespace KsVim {

// Carries out single Normal-mode commands on the engine's shared text and cursor. A command name
// is looked up in KeyMap and its entry gets the combined count; the other methods do the joining,
// pasting, replacing, case changes and line moves. A refused command calls fail(), and methods
// that set the cursor themselves refresh the wanted column afterwards.
void EngineCore::simple(const std::string& name, const std::optional<Character>& arg, const Cmd& cmd) {
    // A name without an entry (a Control key with no command of its own) does nothing.
    const KeyEntry* entry = KeyMap::simple(name);
    if (!entry) return;
    const bool hasCount = cmd.count1 || cmd.count2;
    const Index n = std::max<Index>(satMul(cmd.count1.value_or(1), cmd.count2.value_or(1)), 1);
    entry->runSimple(*this, arg, cmd, n, hasCount);
}

Index EngineCore::pageCount(bool half) const {
    if (!viewport) return half ? 10 : 20;
    // Both viewport lines count: top 0 and bottom 23 give a height of 24, so 12 lines for half a
    // page and 22 for a full one. The result never drops below 1.
    const Index h = satAdd(satSub(viewport->bottom, viewport->top), 1);
    if (h <= 0) return 1;
    if (half) return h == 1 ? 1 : h / 2;
    return std::max<Index>(h, 3) - 2;
}

void EngineCore::joinCommand(Index lines, bool spaces) {
    // Walk down from the cursor's line at most lines - 1 line breaks.
    Index available = 0;
    Index end = text.lineEnd(cursor);
    while (available < lines - 1 && end < text.count()) {
        ++available;
        end = text.lineEnd(end + 1);
    }
    if (available == lines - 1) {
        joinLines(lines, spaces);
        return;
    }
    // Only a join of up to two lines fails when lines run out. A larger count takes what is there:
    // 5 with two lines below joins 3.
    if (lines <= 2) {
        fail();
        return;
    }
    // The count that took effect is what . repeats.
    joinTookEffect = available + 1;
    if (available == 0) {
        cursor = text.lineStart(cursor);
        updateCurswant();
        return;
    }
    joinLines(available + 1, spaces);
}

void EngineCore::pasteLeavingCursorAfter(PasteSide side, const Cmd& cmd, Index n) {
    const std::optional<Register> reg = readRegister(cmd.reg);
    if (!reg) {
        fail();
        return;
    }
    const Index before = text.count();
    paste(side, cmd.reg, n, std::nullopt);
    if (lastCommandFailed) return;
    if (reg->linewise) {
        // Line breaks separate the register's lines, hence the extra 1: "a\nb" pasted 3 times is 6
        // lines to step over. The walk stops early on the buffer's last line.
        const Index pieces = satAdd(static_cast<Index>(std::count(reg->text.begin(), reg->text.end(), '\n')), 1);
        const Index m = satMul(pieces, n);
        Index p = text.lineStart(cursor);
        for (Index k = 0; k < m; ++k) {
            const Index e = text.lineEnd(p);
            if (e >= text.count()) break;
            p = e + 1;
        }
        cursor = p;
    } else if (reg->text.find('\n') != std::string::npos) {
        cursor = text.normalClamp(satAdd(cursor, text.count() - before));
    } else {
        cursor = text.normalClamp(satAdd(cursor, 1));
    }
    updateCurswant();
}

void EngineCore::beginInsert(InsertKind kind, Index count) {
    mode = Mode::insert;
    insertLog.clear();
    insertCount = std::max<Index>(count, 1);
    insertKind = kind;
}

void EngineCore::replaceChars(const std::optional<Character>& ch, Index count) {
    if (!ch) return;
    const Index end = text.lineEnd(cursor);
    // All or nothing: with two characters left on the line, a count of 3 changes none of them.
    if (cursor >= end || satAdd(cursor, count) > end) {
        fail();
        return;
    }
    for (Index k = cursor; k < cursor + count; ++k) text.setAt(k, *ch);
    cursor += count - 1;
    updateCurswant();
}

void EngineCore::toggleCase(Index count) {
    // On an empty line there is nothing to toggle: no failure, but nothing for . either.
    if (cursor >= text.count() || cursor == text.lineEnd(cursor)) {
        silentNoOp = true;
        return;
    }
    const Index lineEnd = text.lineEnd(cursor);
    const Index end = std::min(lineEnd, satAdd(cursor, count));
    transformCase(cursor, end, Operator::toggleCase);
    cursor = text.normalClamp(end);
    updateCurswant();
}

void EngineCore::moveLines(bool down, Index lines) {
    // Walks line by line from the cursor instead of counting lines from the top.
    Index p = text.lineStart(cursor);
    for (Index k = 0; k < lines; ++k) {
        if (down) {
            const Index e = text.lineEnd(p);
            if (e >= text.count()) break;
            p = e + 1;
        } else {
            // Running into either end of the buffer stops the walk without failing.
            if (p == 0) break;
            p = text.lineStart(p - 1);
        }
    }
    cursor = text.firstNonBlank(p);
    updateCurswant();
}

} // namespace KsVim
