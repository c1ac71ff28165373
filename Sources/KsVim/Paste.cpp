// Paste, increment and repeat.
#include "KsVim/EngineCore.hpp"
#include "KsVim/KeyMap.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace KsVim {

// ---- Paste ----

void EngineCore::paste(PasteSide side, const std::optional<Character>& reg, Index count,
                       const std::optional<Register>& override) {
    // An override replaces the register lookup even when reg names a register.
    const std::optional<Register> r = override ? override : readRegister(reg);
    if (!r) {
        fail();
        return;
    }
    count = std::max<Index>(count, 1);
    // Linewise text gets its closing newline here, so repeated copies stay on separate lines and
    // an empty linewise register still pastes one empty line.
    const Text unit(r->linewise ? r->text + "\n" : r->text);
    if (unit.empty()) return;
    // A count that would grow the buffer past its limit fails before building anything.
    if (satAdd(text.count(), satMul(unit.count(), count)) > kMaxTextSize) {
        fail();
        return;
    }
    const std::vector<Character> unitChars = unit.chars(0, unit.count());
    std::vector<Character> repeated;
    repeated.reserve(static_cast<std::size_t>(unit.count() * count));
    for (Index i = 0; i < count; ++i) repeated.insert(repeated.end(), unitChars.begin(), unitChars.end());
    Text pasted(std::move(repeated));

    if (r->linewise) {
        Index p = 0;
        if (side == PasteSide::after) {
            const Index e = text.lineEnd(cursor);
            // e is the line's newline, or the end of the text on the last line; either way the
            // first pasted line will start at e + 1.
            p = e + 1;
            if (e < text.count()) {
                text.insertText(p, pasted);
            } else {
                // The last line has no newline of its own: one goes before the pasted lines.
                pasted.pop_back();
                // Moving the newline from back to front keeps the length and p right: "a\n" after
                // "xy" goes in at 2 as "\na", giving "xy\na" with the new line at p = 3.
                pasted.insertChar(0, Character(U'\n'));
                text.insertText(e, pasted);
            }
        } else {
            p = text.lineStart(cursor);
            text.insertText(p, pasted);
        }
        cursor = text.firstNonBlank(p);
    } else {
        Index p = cursor;
        // On an empty line the cursor is already at the line end, and stepping past it would paste
        // into the next line.
        if (side == PasteSide::after && cursor < text.lineEnd(cursor)) ++p;
        const bool multiline = std::any_of(pasted.begin(), pasted.end(), [](const Character& c) { return c.isNewline(); });
        text.insertText(p, pasted);
        // Text within one line leaves the cursor on its last character (3 characters at 4 end at
        // 6); text with a newline leaves it at the start of the paste.
        cursor = multiline ? text.normalClamp(p) : p + pasted.count() - 1;
    }
    updateCurswant();
}

// ---- Increment ----

namespace {

bool isRadixDigit(const Character& c, int radix) {
    if (!c.isSingle()) return false;
    const char32_t u = c.first();
    if (radix == 2) return u == U'0' || u == U'1';
    if (radix == 8) return u >= U'0' && u <= U'7';
    if (radix == 10) return u >= U'0' && u <= U'9';
    return (u >= U'0' && u <= U'9') || (u >= U'a' && u <= U'f') || (u >= U'A' && u <= U'F');
}

// Expects a character that isRadixDigit accepted; anything else gives a meaningless value.
int digitOf(char32_t u) {
    if (u >= U'0' && u <= U'9') return static_cast<int>(u - U'0');
    if (u >= U'a' && u <= U'f') return static_cast<int>(u - U'a') + 10;
    return static_cast<int>(u - U'A') + 10;
}

// The digits read as an unsigned 64-bit value; a value that does not fit counts as 0.
std::uint64_t readUnsigned(const Text& t, Index from, Index to, int radix) {
    std::uint64_t v = 0;
    const std::uint64_t base = static_cast<std::uint64_t>(radix);
    for (Index i = from; i < to; ++i) {
        const std::uint64_t d = static_cast<std::uint64_t>(digitOf(t.at(i).first()));
        // Tested before multiplying, since the product could already wrap. In base 16, sixteen f
        // digits still fit and a seventeenth gives 0.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / base) return 0;
        v = v * base + d;
    }
    return v;
}

std::string writeUnsigned(std::uint64_t v, int radix, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    // The loop body runs once even for 0, which is written as "0". Digits come out lowest first,
    // hence the insertion at the front.
    do {
        s.insert(s.begin(), digits[v % static_cast<std::uint64_t>(radix)]);
        v /= static_cast<std::uint64_t>(radix);
    } while (v != 0);
    return s;
}

// A half-open range that includes the two-character prefix.
struct Literal {
    Index start = 0;
    Index end = 0;
    int radix = 16;
};

// A 0x or 0b literal on the line [ls, le) that contains x.
std::optional<Literal> literalContaining(const Text& t, Index ls, Index le, Index x) {
    Index i = ls;
    while (i < le) {
        // The prefix needs at least one digit after it, so a bare 0x is not a literal.
        if (t.isAt(i, U'0') && i + 2 < le) {
            const Character& p = t.at(i + 1);
            const int radix = (p.is(U'x') || p.is(U'X')) ? 16 : (p.is(U'b') || p.is(U'B')) ? 2 : 0;
            if (radix != 0 && isRadixDigit(t.at(i + 2), radix)) {
                Index e = i + 3;
                while (e < le && isRadixDigit(t.at(e), radix)) ++e;
                if (i <= x && x < e) return Literal{i, e, radix};
                // Resuming after the literal keeps its digits from being read as another prefix:
                // 0x0b1 is one hexadecimal literal, not a binary one inside it.
                i = e;
                continue;
            }
        }
        ++i;
    }
    return std::nullopt;
}

} // namespace

void EngineCore::incrementNumber(Index delta) {
    const Index ls = text.lineStart(cursor);
    const Index le = text.lineEnd(cursor);
    if (ls == le) {
        fail();
        return;
    }
    Index j = std::min(le - 1, cursor);
    // Literals are tried first because the cursor may be on the x or on a letter digit, which the
    // decimal search would skip.
    std::optional<Literal> lit = literalContaining(text, ls, le, j);
    if (!lit) {
        if (text.at(j).isDigit()) {
            while (j > ls && text.at(j - 1).isDigit()) --j;
        } else {
            while (j < le && !text.at(j).isDigit()) ++j;
            if (j >= le) {
                fail();
                return;
            }
        }
        // The decimal search may have stopped on the 0 of a literal further along: from the a in
        // "a 0x1f", j reaches the 0 and the whole literal is used.
        lit = literalContaining(text, ls, le, j);
    }
    // Adding with unsigned 64-bit wrap-around; the conversion of a negative delta is modular.
    const std::uint64_t udelta = static_cast<std::uint64_t>(delta);

    if (lit) {
        const Index from = lit->start + 2;
        bool upper = false, lower = false;
        for (Index i = from; i < lit->end; ++i) {
            const char32_t u = text.at(i).first();
            upper = upper || (u >= U'A' && u <= U'F');
            lower = lower || (u >= U'a' && u <= U'f');
        }
        const std::uint64_t v = readUnsigned(text, from, lit->end, lit->radix) + udelta;
        // Upper case is kept only when the letters were all upper case: 0xA9 becomes 0xAA, while
        // 0x9 becomes 0xa.
        std::string digits = writeUnsigned(v, lit->radix, upper && !lower);
        const std::size_t width = static_cast<std::size_t>(lit->end - from);
        // Leading zeros keep the old width, so 0x00ff plus 1 is 0x0100; a longer result simply
        // grows, as 0xff to 0x100.
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        const Text written(digits);
        text.replaceRange(from, lit->end, written);
        cursor = from + written.count() - 1;
        updateCurswant();
        return;
    }

    Index g = j;
    while (g > ls && text.at(g - 1).isDigit()) --g;
    Index h = j;
    while (h < le && text.at(h).isDigit()) ++h;
    const Index length = h - g;

    // Octal needs a leading 0, a second digit and no 8 or 9: 007 plus 1 gives 010, but 08 is
    // decimal and gives 9.
    bool octal = length > 1 && text.isAt(g, U'0');
    for (Index i = g; octal && i < h; ++i) octal = isRadixDigit(text.at(i), 8);

    std::string written;
    Index replaceFrom = g;
    if (octal) {
        written = writeUnsigned(readUnsigned(text, g, h, 8) + udelta, 8, false);
        // A result of 0 already starts with 0, so 01 minus 1 goes straight to the padding and
        // becomes 00.
        if (written[0] != '0') written.insert(written.begin(), '0');
        if (written.size() < static_cast<std::size_t>(length))
            written.insert(0, static_cast<std::size_t>(length) - written.size(), '0');
    } else {
        Index value = 0;
        for (Index i = g; i < h; ++i) {
            if (__builtin_mul_overflow(value, Index{10}, &value) ||
                __builtin_add_overflow(value, static_cast<Index>(text.at(i).first() - U'0'), &value)) {
                fail();
                return;
            }
        }
        // A minus directly before the digits belongs to a decimal number and is replaced with it:
        // -1 plus 1 leaves 0. The octal branch leaves such a sign alone.
        if (g > ls && text.isAt(g - 1, U'-')) {
            value = -value;
            replaceFrom = g - 1;
        }
        Index sum = 0;
        // Past the signed 64-bit range there is no number to write: the command fails.
        if (__builtin_add_overflow(value, delta, &sum)) {
            fail();
            return;
        }
        written = std::to_string(sum);
    }
    const Text digits(written);
    text.replaceRange(replaceFrom, h, digits);
    cursor = replaceFrom + digits.count() - 1;
    updateCurswant();
}

// ---- Repeat ----

void EngineCore::repeatLast(std::optional<Index> count) {
    if (!lastCmd) {
        if (lastVisualChange) {
            // A copy, so the replay does not depend on lastVisualChange staying unchanged while it
            // runs.
            const VisualChange change = *lastVisualChange;
            repeatVisualChange(change);
            return;
        }
        fail();
        return;
    }
    const Cmd recorded = *lastCmd;
    Cmd c = recorded;
    if (count) {
        // The new count replaces both old ones: 2d3w repeated with 4 runs as 4dw.
        c.count1 = *count;
        c.count2.reset();
    }
    // Saved before the replay, which feeds these keys to handleInsert, and put back at the end so
    // the next repeat inserts the same text.
    const std::vector<Key> kept = lastInsertKeys;
    replaying = true;
    // Cleared so that the values read after the run describe this replay.
    joinTookEffect.reset();
    silentNoOp = false;

    const bool changing =
        c.op ? *c.op != Operator::yank
             : c.target.kind == Cmd::Target::Kind::simple && KeyMap::isChangingSimple(c.target.name);
    // Must precede the command, since the test for dropping the step compares the text with this
    // snapshot.
    if (changing) snapshot();

    // The operator is tested first because its target can itself be a motion or a simple command.
    if (c.op) {
        runOperator(*c.op, c);
    } else if (c.target.kind == Cmd::Target::Kind::simple) {
        simple(c.target.name, c.target.arg, c);
    } else if (c.target.kind == Cmd::Target::Kind::motion) {
        moveCursor(c.target.motion, c.effectiveCount());
    }

    if (mode == Mode::insert) {
        insertLog.clear();
        for (const Key& k : kept) handleInsert(k);
        finishInsert();
    }
    // A replay that failed (a J on the last line) leaves no undo step, so the next u undoes the
    // change before it; one that ran but changed nothing keeps its step, as Vim does.
    const bool didNothing = lastCommandFailed || silentNoOp;
    if (changing && didNothing && textUnchangedSinceSnapshot()) dropSnapshot();

    // A failed repeat keeps the count it had; a J that ran out of lines records the count that
    // took effect.
    if (didNothing) {
        lastCmd = recorded;
    } else {
        lastCmd = count ? c : recorded;
        if (joinTookEffect) {
            lastCmd->count1 = *joinTookEffect;
            lastCmd->count2.reset();
        }
    }
    lastInsertKeys = kept;
    replaying = false;
}

// Rebuilds a selection of the recorded size from the cursor, then runs the recorded action on it.
void EngineCore::repeatVisualChange(const VisualChange& change) {
    snapshot();
    anchor = cursor;
    const Index r = text.lineIndex(cursor);
    // The recorded line count includes the first line: 3 lines from index 5 end at 7, or at the
    // last line if the text is shorter.
    const Index z = std::min(text.lineCount() - 1, satAdd(r, std::max<Index>(change.lines, 1) - 1));
    const Index cols = std::max<Index>(change.cols, 1);
    if (change.span == Span::linewise) {
        mode = Mode::visualLine;
        cursor = text.lineStartOfLine(z);
    } else {
        mode = Mode::visual;
        if (change.lines <= 1) {
            // Within one line cols is a width: 5 from 10 ends at 14, clipped to the last
            // character. The max keeps the cursor at the anchor on an empty line.
            cursor = std::min(satAdd(anchor, cols - 1), std::max(anchor, text.lineEnd(anchor) - 1));
        } else {
            const Index zs = text.lineStartOfLine(z);
            const Index len = text.lineEnd(zs) - zs;
            // Across lines cols is a position counted from the start of the last line, not a width
            // from the anchor.
            cursor = len == 0 ? zs : zs + std::min(len - 1, cols - 1);
        }
    }
    replaying = true;
    runVisualSimple(change.action, change.arg, change.cmd);
    replaying = false;
    // An action that ends in Insert mode stays there; otherwise the temporary Visual mode is left.
    if (mode != Mode::insert) mode = Mode::normal;
    // A failed replay leaves no undo step of its own (the command's own snapshot, if it kept
    // one, holds that same text); one that ran keeps it even when nothing changed.
    if (lastCommandFailed && textUnchangedSinceSnapshot()) dropSnapshot();
    updateCurswant();
}

} // namespace KsVim
