// The single Normal-mode commands.
#include "KsVim/VimEngine.hpp"

#include <algorithm>
#include <array>

namespace KsVim {

namespace {

// The simple commands that may change the text: snapshotted before, recorded for "." after.
constexpr std::array<std::string_view, 25> kChangingSimple = {
    "x", "X", "s", "S", "D", "C", "p", "P", "gp", "gP", "r", "J", "gJ",
    "o", "O", "a", "A", "i", "I", "R", "~", "gi", "gI", "ctrl-a", "ctrl-x",
};

Cmd operatorCmd(const Cmd& cmd, const std::string& op, Cmd::Target target) {
    Cmd out;
    out.reg = cmd.reg;
    out.count1 = cmd.count1;
    out.op = op;
    out.target = std::move(target);
    return out;
}

Cmd::Target motionTarget(const char* name) { return Cmd::Target::ofMotion(Motion{name, std::nullopt}); }

} // namespace

bool VimEngine::isChangingSimple(std::string_view name) {
    return std::find(kChangingSimple.begin(), kChangingSimple.end(), name) != kChangingSimple.end();
}

void VimEngine::simple(const std::string& name, const std::optional<Character>& arg, const Cmd& cmd) {
    const bool hasCount = cmd.count1 || cmd.count2;
    const Index n = std::max<Index>(satMul(cmd.count1.value_or(1), cmd.count2.value_or(1)), 1);

    using Arg = const std::optional<Character>&;
    using Handler = void (*)(VimEngine&, Arg arg, const Cmd& cmd, Index n, bool hasCount);
    struct Entry {
        std::string_view name;
        Handler run;
    };
    static constexpr Entry kTable[] = {
        {"x", [](VimEngine& e, Arg, const Cmd& c, Index, bool) { e.runOperator("d", operatorCmd(c, "d", motionTarget("l"))); }},
        {"X", [](VimEngine& e, Arg, const Cmd& c, Index, bool) { e.runOperator("d", operatorCmd(c, "d", motionTarget("h"))); }},
        {"s", [](VimEngine& e, Arg, const Cmd& c, Index, bool) {
             if (e.text.isEmptyLine(e.cursor)) {
                 e.beginInsert(InsertKind::substitute, 1);
                 return;
             }
             e.runOperator("c", operatorCmd(c, "c", motionTarget("l")));
         }},
        {"S", [](VimEngine& e, Arg, const Cmd& c, Index, bool) { e.runOperator("c", operatorCmd(c, "c", Cmd::Target::doubledTarget())); }},
        {"D", [](VimEngine& e, Arg, const Cmd& c, Index, bool) { e.runOperator("d", operatorCmd(c, "d", motionTarget("$"))); }},
        {"C", [](VimEngine& e, Arg, const Cmd& c, Index, bool) { e.runOperator("c", operatorCmd(c, "c", motionTarget("$"))); }},
        {"Y", [](VimEngine& e, Arg, const Cmd& c, Index, bool) { e.runOperator("y", operatorCmd(c, "y", Cmd::Target::doubledTarget())); }},
        {"p", [](VimEngine& e, Arg, const Cmd& c, Index n, bool) { e.paste(PasteSide::after, c.reg, n, std::nullopt); }},
        {"P", [](VimEngine& e, Arg, const Cmd& c, Index n, bool) { e.paste(PasteSide::before, c.reg, n, std::nullopt); }},
        {"gp", [](VimEngine& e, Arg, const Cmd& c, Index n, bool) { e.pasteLeavingCursorAfter(PasteSide::after, c, n); }},
        {"gP", [](VimEngine& e, Arg, const Cmd& c, Index n, bool) { e.pasteLeavingCursorAfter(PasteSide::before, c, n); }},
        {"r", [](VimEngine& e, Arg a, const Cmd&, Index n, bool) { e.replaceChars(a, n); }},
        {"J", [](VimEngine& e, Arg, const Cmd&, Index n, bool has) { e.joinCommand(has ? std::max<Index>(n, 2) : 2, true); }},
        {"gJ", [](VimEngine& e, Arg, const Cmd&, Index n, bool has) { e.joinCommand(has ? std::max<Index>(n, 2) : 2, false); }},
        {"i", [](VimEngine& e, Arg, const Cmd&, Index n, bool) { e.beginInsert(InsertKind::insert, n); }},
        {"a", [](VimEngine& e, Arg, const Cmd&, Index n, bool) {
             if (e.cursor < e.text.lineEnd(e.cursor)) ++e.cursor;
             e.beginInsert(InsertKind::append, n);
         }},
        {"A", [](VimEngine& e, Arg, const Cmd&, Index n, bool) {
             e.cursor = e.text.lineEnd(e.cursor);
             e.beginInsert(InsertKind::appendAtLineEnd, n);
         }},
        {"I", [](VimEngine& e, Arg, const Cmd&, Index n, bool) {
             Index k = e.text.lineStart(e.cursor);
             while (e.text.isBlankAt(k)) ++k;
             e.cursor = k;
             e.beginInsert(InsertKind::insertAtLineStart, n);
         }},
        {"gI", [](VimEngine& e, Arg, const Cmd&, Index n, bool) {
             e.cursor = e.text.lineStart(e.cursor);
             e.beginInsert(InsertKind::insertAtLineStart, n);
         }},
        {"gi", [](VimEngine& e, Arg, const Cmd&, Index n, bool) {
             if (e.lastInsertPos) e.cursor = std::clamp<Index>(*e.lastInsertPos, 0, e.text.count());
             e.beginInsert(InsertKind::insert, n);
         }},
        {"o", [](VimEngine& e, Arg, const Cmd&, Index n, bool) {
             if (e.text.count() >= kMaxTextSize) return e.fail();
             const Index end = e.text.lineEnd(e.cursor);
             e.text.insertChar(end, Character(U'\n'));
             e.cursor = end + 1;
             e.beginInsert(InsertKind::openBelow, n);
         }},
        {"O", [](VimEngine& e, Arg, const Cmd&, Index n, bool) {
             if (e.text.count() >= kMaxTextSize) return e.fail();
             const Index start = e.text.lineStart(e.cursor);
             e.text.insertChar(start, Character(U'\n'));
             e.cursor = start;
             e.beginInsert(InsertKind::openAbove, n);
         }},
        {"R", [](VimEngine& e, Arg, const Cmd&, Index n, bool) {
             e.replacedStack.clear();
             e.beginInsert(InsertKind::replace, n);
         }},
        // Each step stops once its history runs out, so a huge count returns at once.
        {"u", [](VimEngine& e, Arg, const Cmd&, Index n, bool) {
             for (Index k = 0; k < n && !e.undoStack.empty(); ++k) e.undo();
         }},
        {"ctrl-r", [](VimEngine& e, Arg, const Cmd&, Index n, bool) {
             for (Index k = 0; k < n && !e.redoStack.empty(); ++k) e.redo();
         }},
        {".", [](VimEngine& e, Arg, const Cmd& c, Index, bool) { e.repeatLast(c.effectiveCount()); }},
        {"~", [](VimEngine& e, Arg, const Cmd&, Index n, bool) { e.toggleCase(n); }},
        {"ctrl-a", [](VimEngine& e, Arg, const Cmd&, Index n, bool) { e.incrementNumber(n); }},
        {"ctrl-x", [](VimEngine& e, Arg, const Cmd&, Index n, bool) { e.incrementNumber(-n); }},
        {"v", [](VimEngine& e, Arg, const Cmd&, Index, bool) {
             e.mode = Mode::visual;
             e.anchor = e.cursor;
         }},
        {"V", [](VimEngine& e, Arg, const Cmd&, Index, bool) {
             e.mode = Mode::visualLine;
             e.anchor = e.cursor;
         }},
        {"gv", [](VimEngine& e, Arg, const Cmd&, Index, bool) {
             if (!e.lastVisual) return;
             e.mode = e.lastVisual->mode;
             e.anchor = std::clamp<Index>(e.lastVisual->anchor, 0, e.text.count());
             e.cursor = std::clamp<Index>(e.lastVisual->cursor, 0, std::max<Index>(e.text.count() - 1, 0));
         }},
        {"/", [](VimEngine& e, Arg, const Cmd&, Index, bool) { e.startSearch(true, std::nullopt); }},
        {"?", [](VimEngine& e, Arg, const Cmd&, Index, bool) { e.startSearch(false, std::nullopt); }},
        {":", [](VimEngine& e, Arg, const Cmd&, Index n, bool has) {
             e.startCommandLine(has ? ".,.+" + std::to_string(n - 1) : std::string());
         }},
        {"gt", [](VimEngine& e, Arg, const Cmd&, Index n, bool) {
             if (e.hostCommand) e.hostCommand("gt", n);
         }},
        {"gT", [](VimEngine& e, Arg, const Cmd&, Index n, bool) {
             if (e.hostCommand) e.hostCommand("gT", n);
         }},
        {"ZZ", [](VimEngine& e, Arg, const Cmd&, Index, bool) {
             if (e.hostCommand) e.hostCommand("wq", 1);
         }},
        {"ZQ", [](VimEngine& e, Arg, const Cmd&, Index, bool) {
             if (e.hostCommand) e.hostCommand("q", 1);
         }},
        {"ctrl-d", [](VimEngine& e, Arg, const Cmd&, Index, bool) { e.moveLines(true, e.pageCount(true)); }},
        {"ctrl-u", [](VimEngine& e, Arg, const Cmd&, Index, bool) { e.moveLines(false, e.pageCount(true)); }},
        {"ctrl-f", [](VimEngine& e, Arg, const Cmd&, Index, bool) { e.moveLines(true, e.pageCount(false)); }},
        {"ctrl-b", [](VimEngine& e, Arg, const Cmd&, Index, bool) { e.moveLines(false, e.pageCount(false)); }},
    };

    for (const Entry& entry : kTable) {
        if (entry.name == name) {
            entry.run(*this, arg, cmd, n, hasCount);
            return;
        }
    }
}

Index VimEngine::pageCount(bool half) const {
    if (!viewport) return half ? 10 : 20;
    const Index h = satAdd(satSub(viewport->bottom, viewport->top), 1);
    if (h <= 0) return 1;
    if (half) return h == 1 ? 1 : h / 2;
    return std::max<Index>(h, 3) - 2;
}

void VimEngine::joinCommand(Index lines, bool spaces) {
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

void VimEngine::pasteLeavingCursorAfter(PasteSide side, const Cmd& cmd, Index n) {
    const std::optional<Register> reg = readRegister(cmd.reg);
    if (!reg) {
        fail();
        return;
    }
    const Index before = text.count();
    paste(side, cmd.reg, n, std::nullopt);
    if (lastCommandFailed) return;
    if (reg->linewise) {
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

void VimEngine::beginInsert(InsertKind kind, Index count) {
    mode = Mode::insert;
    insertLog.clear();
    insertCount = std::max<Index>(count, 1);
    insertKind = kind;
}

void VimEngine::replaceChars(const std::optional<Character>& ch, Index count) {
    if (!ch) return;
    const Index end = text.lineEnd(cursor);
    if (cursor >= end || satAdd(cursor, count) > end) {
        fail();
        return;
    }
    for (Index k = cursor; k < cursor + count; ++k) text.setAt(k, *ch);
    cursor += count - 1;
    updateCurswant();
}

void VimEngine::toggleCase(Index count) {
    // On an empty line there is nothing to toggle: no failure, but nothing for . either.
    if (cursor >= text.count() || cursor == text.lineEnd(cursor)) {
        silentNoOp = true;
        return;
    }
    const Index lineEnd = text.lineEnd(cursor);
    const Index end = std::min(lineEnd, satAdd(cursor, count));
    transformCase(cursor, end, "g~");
    cursor = text.normalClamp(end);
    updateCurswant();
}

void VimEngine::moveLines(bool down, Index lines) {
    // Walks line by line from the cursor instead of counting lines from the top.
    Index p = text.lineStart(cursor);
    for (Index k = 0; k < lines; ++k) {
        if (down) {
            const Index e = text.lineEnd(p);
            if (e >= text.count()) break;
            p = e + 1;
        } else {
            if (p == 0) break;
            p = text.lineStart(p - 1);
        }
    }
    cursor = text.firstNonBlank(p);
    updateCurswant();
}

} // namespace KsVim
