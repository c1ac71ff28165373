// The ex command line: ranges, the command table and the line commands.
#include "KsVim/EngineCore.hpp"

#include <algorithm>
#include <limits>

namespace KsVim {

namespace {

// The rest of a command line being parsed, one character at a time.
struct LineReader {
    Text chars;
    Index pos = 0;

    bool atEnd() const { return pos >= chars.count(); }
    bool startsWith(char32_t c) const { return chars.isAt(pos, c); }
    bool take(char32_t c) {
        if (!startsWith(c)) return false;
        ++pos;
        return true;
    }
    bool digitHere() const { return pos < chars.count() && chars.at(pos).isDigit(); }
    // A run of decimal digits; saturates instead of overflowing.
    std::optional<Index> number() {
        if (!digitHere()) return std::nullopt;
        Index v = 0;
        while (digitHere()) {
            v = satAdd(satMul(v, 10), static_cast<Index>(chars.at(pos).first() - U'0'));
            ++pos;
        }
        return v;
    }
    void skipBlanks() {
        while (chars.isBlankAt(pos))
            ++pos;
    }
    std::string rest() const { return chars.str(pos, chars.count()); }
};

bool isWhite(const Character& c) {
    return c.isSpaceOrTab() || c.is(U'\n') || c.is(U'\r') || c.is(U'\f') || c.is(U'\v');
}

Text trimmed(const Text& t) {
    Index a = 0;
    Index b = t.count();
    while (a < b && isWhite(t.at(a)))
        ++a;
    while (b > a && isWhite(t.at(b - 1)))
        --b;
    return t.slice(a, b);
}

std::string trimmed(const std::string& s) {
    // White space is plain ASCII: with none at either end there is nothing to split and trim.
    // (A :global runs its command on every line, and this is read each time.)
    constexpr std::string_view kWhiteBytes = " \t\n\r\f\v";
    if (s.empty() || (kWhiteBytes.find(s.front()) == std::string_view::npos &&
                      kWhiteBytes.find(s.back()) == std::string_view::npos))
        return s;
    return trimmed(Text(s)).str();
}

enum class ExCommand {
    substitute,
    global,
    del,
    yank,
    shift,
    join,
    normal,
    move,
    copy,
    host,
    accepted,
    undo,
    redo
};

struct ExEntry {
    std::string_view name;
    ExCommand command;
    std::string_view host = {}; // the host command's name
};

// Names are matched exactly: there are no abbreviations beyond the ones listed.
constexpr ExEntry kExCommands[] = {
    {"s", ExCommand::substitute},
    {"substitute", ExCommand::substitute},
    {"g", ExCommand::global},
    {"global", ExCommand::global},
    {"v", ExCommand::global},
    {"vglobal", ExCommand::global},
    {"d", ExCommand::del},
    {"delete", ExCommand::del},
    {"y", ExCommand::yank},
    {"yank", ExCommand::yank},
    {">", ExCommand::shift},
    {"<", ExCommand::shift},
    {"j", ExCommand::join},
    {"join", ExCommand::join},
    {"normal", ExCommand::normal},
    {"norm", ExCommand::normal},
    {"m", ExCommand::move},
    {"move", ExCommand::move},
    {"t", ExCommand::copy},
    {"co", ExCommand::copy},
    {"copy", ExCommand::copy},
    {"w", ExCommand::host, "w"},
    {"write", ExCommand::host, "w"},
    {"up", ExCommand::host, "w"},
    {"update", ExCommand::host, "w"},
    {"q", ExCommand::host, "q"},
    {"quit", ExCommand::host, "q"},
    {"clo", ExCommand::host, "q"},
    {"close", ExCommand::host, "q"},
    {"wq", ExCommand::host, "wq"},
    {"x", ExCommand::host, "wq"},
    {"xit", ExCommand::host, "wq"},
    {"exit", ExCommand::host, "wq"},
    {"qa", ExCommand::host, "qa"},
    {"qall", ExCommand::host, "qa"},
    {"quita", ExCommand::host, "qa"},
    {"quitall", ExCommand::host, "qa"},
    {"wqa", ExCommand::host, "wqa"},
    {"xa", ExCommand::host, "wqa"},
    {"tabn", ExCommand::host, "gt"},
    {"tabnext", ExCommand::host, "gt"},
    {"tabp", ExCommand::host, "gT"},
    {"tabprevious", ExCommand::host, "gT"},
    {"tabN", ExCommand::host, "gT"},
    {"tabNext", ExCommand::host, "gT"},
    {"noh", ExCommand::accepted},
    {"nohlsearch", ExCommand::accepted},
    {"set", ExCommand::accepted},
    {"se", ExCommand::accepted},
    {"e", ExCommand::accepted},
    {"edit", ExCommand::accepted},
    {"sil", ExCommand::accepted},
    {"silent", ExCommand::accepted},
    {"redraw", ExCommand::accepted},
    {"p", ExCommand::accepted},
    {"print", ExCommand::accepted},
    {"nu", ExCommand::accepted},
    {"number", ExCommand::accepted},
    {"u", ExCommand::undo},
    {"undo", ExCommand::undo},
    {"red", ExCommand::redo},
    {"redo", ExCommand::redo},
};

const ExEntry* lookupEx(const std::string& name) {
    for (const ExEntry& entry : kExCommands)
        if (entry.name == name) return &entry;
    return nullptr;
}

// A command line read to its first address or name: surrounding white space and leading colons
// go.
LineReader readerOf(const std::string& rawLine) {
    LineReader in;
    Text t(trimmed(rawLine));
    Index k = 0;
    while (t.isAt(k, U':'))
        ++k;
    in.chars = k == 0 ? std::move(t) : trimmed(t.slice(k, t.count()));
    return in;
}

// The command's name (a run of letters, or one other character), its bang and its argument.
EngineCore::ExCall readName(LineReader& in) {
    EngineCore::ExCall out;
    if (Unicode::isLetter(in.chars.at(in.pos).first())) {
        const Index start = in.pos;
        while (!in.atEnd() && Unicode::isLetter(in.chars.at(in.pos).first()))
            ++in.pos;
        out.name = in.chars.str(start, in.pos);
    } else {
        out.name = in.chars.at(in.pos).utf8();
        ++in.pos;
    }
    out.bang = in.take(U'!');
    out.arg = in.rest();
    out.argTrimmed = trimmed(out.arg);
    return out;
}

// How many times :> or :< shifts: once, and once more for each further sign.
Index shiftTimes(const std::string& arg, char32_t sign) {
    const Text a(arg);
    Index times = 1;
    while (a.isAt(times - 1, sign))
        ++times;
    return times;
}

} // namespace

void EngineCore::takeExBracket() {
    if (exDepth == 0 || exBracket.taken) return;
    // Nothing has changed the text yet on this line; only the cursor may have moved (:global
    // visits its lines first), so the step records the cursor of the line's start.
    const Index here = cursor;
    const int depth = exDepth;
    cursor = exBracket.cursor;
    exDepth = 0; // the change before this line is now kept for good, as for any new change
    snapshot();
    exDepth = depth;
    cursor = here;
    exBracket.taken = true;
    exBracket.depth = undoStack.size();
}

void EngineCore::executeEx(const std::string& line) {
    // A line typed through the keys of :normal has its own bracket.
    const ExBracket outer = exBracket;
    exBracket = ExBracket{cursor, false, 0};
    ++exDepth;
    run(line);
    --exDepth;
    if (exBracket.taken && undoStack.size() == exBracket.depth && textUnchangedSinceSnapshot())
        dropSnapshot();
    exBracket = outer;
    mode = Mode::normal;
    cursor = text.normalClamp(cursor);
    curswant = text.cursorVcol(cursor, true);
}

void EngineCore::run(const std::string& rawLine) {
    LineReader in = readerOf(rawLine);
    if (in.atEnd()) return;

    const Index lineCount = text.lineCount();
    const Index cur = text.lineIndex(cursor);

    auto address = [&]() -> std::optional<Index> {
        std::optional<Index> value;
        if (in.take(U'.')) {
            value = cur;
        } else if (in.take(U'$')) {
            value = lineCount - 1;
        } else if (in.take(U'\'')) {
            const bool first = in.startsWith(U'<');
            const bool last = in.startsWith(U'>');
            if (!in.atEnd()) ++in.pos;
            if ((!first && !last) || !lastVisual) return std::nullopt;
            const Index a = std::min(lastVisual->anchor, lastVisual->cursor);
            const Index b = std::max(lastVisual->anchor, lastVisual->cursor);
            value = text.lineIndex(first ? a : b);
        } else if (std::optional<Index> n = in.number()) {
            value = *n - 1;
        }
        while (in.startsWith(U'+') || in.startsWith(U'-')) {
            const bool plus = in.take(U'+');
            if (!plus) in.take(U'-');
            const Index amount = in.number().value_or(1);
            const Index base = value.value_or(cur);
            value = plus ? satAdd(base, amount) : satSub(base, amount);
        }
        return value;
    };

    bool hasRange = false;
    Index from = cur;
    Index to = cur;
    if (in.take(U'%')) {
        hasRange = true;
        from = 0;
        to = lineCount - 1;
    } else if (std::optional<Index> first = address()) {
        hasRange = true;
        from = to = *first;
        if (in.take(U',') || in.take(U';')) to = address().value_or(*first);
    } else if (in.take(U',')) {
        hasRange = true;
        from = cur;
        to = address().value_or(cur);
    }

    in.skipBlanks();
    if (in.atEnd()) {
        if (hasRange)
            cursor = text.firstNonBlank(text.lineStartOfLine(std::clamp<Index>(to, 0, lineCount - 1)));
        return;
    }
    if (hasRange && (from < 0 || from >= lineCount || to < 0 || to >= lineCount)) {
        fail();
        return;
    }
    if (to < from) std::swap(from, to);

    runCall(readName(in), hasRange, from, to);
}

std::optional<EngineCore::ExCall> EngineCore::callWithoutRange(const std::string& rawLine) const {
    LineReader in = readerOf(rawLine);
    if (in.atEnd()) return std::nullopt;
    const Character& c = in.chars.at(in.pos);
    if (c.isDigit() || c.is(U'.') || c.is(U'$') || c.is(U'\'') || c.is(U'+') || c.is(U'-') || c.is(U'%') ||
        c.is(U','))
        return std::nullopt;
    return readName(in);
}

void EngineCore::runCall(const ExCall& call, bool hasRange, Index from, Index to) {
    const std::string& name = call.name;
    const bool bang = call.bang;
    const std::string& arg = call.arg;
    const std::string& argTrimmed = call.argTrimmed;
    const Index lineCount = text.lineCount();
    // Ex commands take their undo step lazily; those that edit lines keep the line marks of a
    // running :global in step with the lines.
    const bool following = !globalMarks.empty();

    const ExEntry* entry = lookupEx(name);
    if (!entry) {
        fail();
        return;
    }
    switch (entry->command) {
    case ExCommand::substitute: {
        takeExBracket();
        const bool failedBefore = lastCommandFailed;
        lastCommandFailed = false;
        substitute(arg, from, to);
        // A :s fails exactly when it replaces nothing.
        if (following && !lastCommandFailed) globalMarks.back().substituted = true;
        lastCommandFailed = lastCommandFailed || failedBefore;
        return;
    }
    case ExCommand::global: {
        const bool invert = bang || name[0] == 'v';
        if (hasRange)
            global(arg, invert, from, to);
        else
            global(arg, invert, 0, lineCount - 1);
        return;
    }
    case ExCommand::del:
        takeExBracket();
        deleteLinesEx(from, to);
        if (following) {
            marksErase(from, to - from + 1);
            marksFitLineCount();
        }
        return;
    case ExCommand::yank: {
        const Index s = text.lineStartOfLine(from);
        const Index e = text.lineEnd(text.lineStartOfLine(to));
        writeRegister(std::nullopt, text.str(s, e), Span::linewise, RegisterWrite::yank);
        return;
    }
    case ExCommand::shift: {
        takeExBracket();
        const char32_t sign = name == ">" ? U'>' : U'<';
        shiftLines(from, to, sign == U'>', shiftTimes(arg, sign));
        cursor = text.firstNonBlank(text.lineStartOfLine(to));
        return;
    }
    case ExCommand::join: {
        if (from == to && from == lineCount - 1) {
            fail();
            return;
        }
        takeExBracket();
        cursor = text.lineStartOfLine(from);
        const Index k = hasRange && from != to ? to - from + 1 : 2;
        joinLines(k, !bang);
        cursor = text.firstNonBlank(cursor);
        if (following) {
            marksErase(from + 1, lineCount - text.lineCount());
            marksFitLineCount();
        }
        return;
    }
    case ExCommand::normal: {
        // The keys take their own undo steps, as when typed.
        Index skip = 0;
        const Text a(arg);
        while (a.isAt(skip, U' '))
            ++skip;
        const std::string keys = a.str(skip, a.count());
        const Text before = following ? text : Text();
        // Ex lines among the keys update the marks themselves; the comparison below redoes that
        // from the marks as they were, so that no edit counts twice. Only ":" opens such a line.
        const bool keysRunEx = keys.find(':') != std::string::npos;
        const std::vector<GlobalMarks> marksBefore =
            following && keysRunEx ? globalMarks : std::vector<GlobalMarks>();
        for (Index line = from; line <= to; ++line) {
            cursor = text.lineStartOfLine(std::min(line, text.lineCount() - 1));
            mode = Mode::normal;
            pending.clear();
            const bool oldSimulate = simulateInsert;
            simulateInsert = true;
            if (!keys.empty()) feed(keys);
            if (mode != Mode::normal) handle(Key::esc());
            simulateInsert = oldSimulate;
        }
        if (following) {
            if (keysRunEx) globalMarks = marksBefore;
            marksFollow(before, from);
        }
        return;
    }
    case ExCommand::move:
    case ExCommand::copy:
        takeExBracket();
        moveOrCopyLines(from, to, argTrimmed, entry->command == ExCommand::move);
        return;
    case ExCommand::host:
        if (hostCommand) hostCommand(std::string(entry->host), 1);
        return;
    case ExCommand::accepted:
        return;
    case ExCommand::undo:
    case ExCommand::redo: {
        // No bracket was taken for this line, so these reach the real history.
        const Text before = following ? text : Text();
        if (entry->command == ExCommand::undo)
            undo();
        else
            redo();
        if (following) marksFollow(before, std::numeric_limits<Index>::max());
        return;
    }
    }
}

bool EngineCore::runOnMarkedLines(const ExCall& call, const std::vector<char>& marked) {
    const auto& [name, bang, arg, argTrimmed] = call;
    const ExEntry* entry = lookupEx(name);
    if (!entry) return false;
    switch (entry->command) {
    case ExCommand::shift: {
        // An indent depends on its own line alone, and no line comes or goes.
        const auto first = std::find(marked.begin(), marked.end(), 1);
        if (first == marked.end()) return false;
        const auto from = static_cast<Index>(first - marked.begin());
        const auto to = static_cast<Index>(marked.size() - 1 -
                                           (std::find(marked.rbegin(), marked.rend(), 1) - marked.rbegin()));
        if (to >= text.lineCount()) return false;
        const char32_t sign = name == ">" ? U'>' : U'<';
        const bool failedBefore = lastCommandFailed;
        lastCommandFailed = false;
        takeExBracket();
        shiftLines(from, to, sign == U'>', shiftTimes(arg, sign), &marked);
        const bool tooLarge = lastCommandFailed; // and nothing changed
        lastCommandFailed = failedBefore;
        // Line by line, a text too large for every shift fills up part of the way.
        if (tooLarge) return false;
        cursor = text.firstNonBlank(text.lineStartOfLine(to));
        return true;
    }
    case ExCommand::join:
        return joinMarkedLines(marked, !bang);
    case ExCommand::move:
        return (argTrimmed == "0" || argTrimmed == "$") && moveMarkedLines(marked, argTrimmed == "0");
    case ExCommand::copy:
        return argTrimmed == "." && copyMarkedLinesBelow(marked);
    case ExCommand::substitute:
        return substituteMarkedLines(arg, marked);
    default:
        return false;
    }
}

void EngineCore::deleteLinesEx(Index from, Index to) {
    const Index s = text.lineStartOfLine(from);
    const Index e = text.lineEnd(text.lineStartOfLine(to));
    deleteLines(s, e, std::nullopt);
}

void EngineCore::moveOrCopyLines(Index from, Index to, const std::string& destination, bool move) {
    const Text dest(destination);
    const Index n = text.lineCount();
    const Index cur = text.lineIndex(cursor);

    auto numberAt = [&](Index start) -> std::optional<Index> {
        if (start >= dest.count()) return std::nullopt;
        Index v = 0;
        for (Index k = start; k < dest.count(); ++k) {
            if (!dest.at(k).isDigit()) return std::nullopt;
            v = satAdd(satMul(v, 10), static_cast<Index>(dest.at(k).first() - U'0'));
        }
        return v;
    };
    std::optional<Index> c;
    if (destination == "0")
        c = -1;
    else if (destination == "$")
        c = n - 1;
    else if (destination == ".")
        c = cur;
    else if (dest.isAt(0, U'+')) {
        if (auto v = numberAt(1)) c = satAdd(cur, *v);
    } else if (dest.isAt(0, U'-')) {
        if (auto v = numberAt(1)) c = satSub(cur, *v);
    } else if (auto v = numberAt(0)) {
        c = *v - 1;
    }
    if (!c || *c < -1 || *c >= n || from < 0 || to >= n || from > to || (move && *c >= from && *c < to)) {
        fail();
        return;
    }
    const Index blockLength = to - from + 1;
    const Index blockStart = text.lineStartOfLine(from);
    const Index blockEnd = text.lineEnd(from == to ? blockStart : text.lineStartOfLine(to));
    const Index blockChars = blockEnd - blockStart + 1;
    if (!move && satAdd(text.count(), blockChars) > kMaxTextSize) {
        fail();
        return;
    }

    // Where the block lands among the lines that stay, as a line number of the result.
    Index insertion = *c + 1;
    if (move && *c >= to) insertion -= blockLength;
    // Lines are joined by newlines, with none after the last: the block takes its separator
    // from the side that has a neighbour.
    const Text block = text.slice(blockStart, blockEnd);
    // The block goes in with its separator in one edit: :g/./t. makes one edit a line. Answers
    // where the block starts.
    auto putBlock = [&](Index line, bool textAsBefore) -> Index {
        Text piece = block;
        if (line == 0) {
            piece.push_back(Character(U'\n'));
            text.insertText(0, piece);
            return 0;
        }
        piece.insertChar(0, Character(U'\n'));
        // A copy below its own last line goes where that line ends, which is known already.
        const Index at =
            textAsBefore && line - 1 == to ? blockEnd : text.lineEnd(text.lineStartOfLine(line - 1));
        text.insertText(at, piece);
        return at + 1;
    };
    std::optional<Index> placed;
    if (!move) {
        placed = putBlock(insertion, true);
    } else if (insertion != from) {
        if (to < n - 1)
            text.eraseRange(blockStart, blockEnd + 1);
        else
            text.eraseRange(blockStart - 1, blockEnd);
        placed = putBlock(insertion, false);
    }

    for (GlobalMarks& set : globalMarks) {
        set.marked.resize(static_cast<std::size_t>(n), 0);
        std::vector<char> flags(static_cast<std::size_t>(blockLength), 0);
        if (move) {
            std::copy(set.marked.begin() + from, set.marked.begin() + from + blockLength, flags.begin());
            set.erase(from, blockLength);
        }
        set.insert(insertion, flags);
    }
    const Index lastLine = placed ? *placed + block.lineStartOfLine(blockLength - 1)
                                  : text.lineStartOfLine(insertion + blockLength - 1);
    cursor = text.firstNonBlank(lastLine);
}

// ---- Marks of a running :global ----

void EngineCore::GlobalMarks::erase(Index line, Index count) {
    const auto size = static_cast<Index>(marked.size());
    if (count <= 0 || line < 0 || line >= size) return;
    const Index end = std::min(size, satAdd(line, count));
    marked.erase(marked.begin() + line, marked.begin() + end);
    if (static_cast<Index>(lowest) > line)
        lowest = static_cast<std::size_t>(std::max(line, static_cast<Index>(lowest) - (end - line)));
}

void EngineCore::GlobalMarks::insert(Index line, const std::vector<char>& flags) {
    if (flags.empty()) return;
    const Index at = std::clamp<Index>(line, 0, static_cast<Index>(marked.size()));
    marked.insert(marked.begin() + at, flags.begin(), flags.end());
    if (static_cast<Index>(lowest) >= at) {
        const bool anyMarked = std::find(flags.begin(), flags.end(), 1) != flags.end();
        lowest = anyMarked ? static_cast<std::size_t>(at) : lowest + flags.size();
    }
}

void EngineCore::marksErase(Index line, Index count) {
    for (GlobalMarks& set : globalMarks) set.erase(line, count);
}

void EngineCore::marksInsert(Index line, const std::vector<char>& flags) {
    for (GlobalMarks& set : globalMarks) set.insert(line, flags);
}

void EngineCore::marksFitLineCount() {
    const auto lines = static_cast<std::size_t>(text.lineCount());
    for (GlobalMarks& set : globalMarks) {
        set.marked.resize(lines, 0);
        set.lowest = std::min(set.lowest, lines);
    }
}

void EngineCore::marksFollow(const Text& before, Index firstLine) {
    const auto oldCount = static_cast<std::size_t>(before.lineCount());
    const auto newCount = static_cast<std::size_t>(text.lineCount());
    // Line a of the old text against line b of the new one, from the last line when counted
    // from the end.
    auto lineAt = [](const Text& t, std::size_t line) {
        const Index s = t.lineStartOfLine(static_cast<Index>(line));
        return std::pair<Index, Index>{s, t.lineEnd(s)};
    };
    auto same = [&](std::size_t a, std::size_t b) {
        const auto [os, oe] = lineAt(before, a);
        const auto [ns, ne] = lineAt(text, b);
        if (oe - os != ne - ns) return false;
        for (Index k = 0; k < oe - os; ++k)
            if (!before.at(os + k).identical(text.at(ns + k))) return false;
        return true;
    };
    // The texts share their chunks outside the edit, so where they part is found without a scan;
    // every line that ends before that point (or starts after it, from the end) is the same.
    const std::optional<Index> parting = before.firstDifference(text);
    const std::size_t limit = static_cast<std::size_t>(std::max<Index>(firstLine, 0));
    std::size_t prefix = parting ? static_cast<std::size_t>(before.lineIndex(*parting)) : oldCount;
    prefix = std::min({prefix, limit, oldCount, newCount});
    while (prefix < limit && prefix < oldCount && prefix < newCount && same(prefix, prefix))
        ++prefix;
    const Index tail = before.commonSuffix(text);
    // Each newline in the shared tail starts a line that lies wholly inside it.
    std::size_t suffix = static_cast<std::size_t>(before.lineCount() - 1 - before.lineIndex(before.count() - tail));
    suffix = std::min({suffix, oldCount - prefix, newCount - prefix});
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           same(oldCount - 1 - suffix, newCount - 1 - suffix))
        ++suffix;
    const std::size_t oldMiddle = oldCount - prefix - suffix;
    const std::size_t newMiddle = newCount - prefix - suffix;
    for (GlobalMarks& set : globalMarks) {
        if (set.marked.size() != oldCount) set.marked.resize(oldCount, 0);
        // Lines changed in place keep their marks; lines of a changed count lose them.
        if (oldMiddle != newMiddle) {
            set.marked.erase(set.marked.begin() + static_cast<std::ptrdiff_t>(prefix),
                             set.marked.begin() + static_cast<std::ptrdiff_t>(prefix + oldMiddle));
            set.marked.insert(set.marked.begin() + static_cast<std::ptrdiff_t>(prefix), newMiddle, 0);
        }
        // No mark can lie above the first line that changed.
        set.lowest = std::min(set.lowest, prefix);
    }
}

} // namespace KsVim
