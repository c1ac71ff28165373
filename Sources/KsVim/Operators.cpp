// Running Normal-mode commands, operators and the line edits they share.
#include "KsVim/EngineCore.hpp"
#include "KsVim/KeyMap.hpp"

#include <algorithm>

namespace KsVim {

namespace {

bool isPromptTarget(const Cmd::Target& t) {
    return t.kind == Cmd::Target::Kind::simple && (t.name == "/" || t.name == "?");
}

bool onlyBlanksBetween(const Text& text, Index from, Index to) {
    for (Index k = from; k < to; ++k)
        if (!text.isBlankAt(k)) return false;
    return true;
}

// A case mapping is written only when it is one character: a longer form ("SS" for "ß") would
// change the text's length, and a part of it would lose a letter that the reverse mapping
// cannot bring back.
Character caseMapped(const std::u32string& cps, const Character& original) {
    if (cps.empty()) return original;
    if (cps.size() == 1) return Character(cps[0]);
    std::vector<Character> parts = splitCharacters(Unicode::encodeUtf8(cps));
    return parts.size() == 1 ? std::move(parts.front()) : original;
}

Character rot13(const Character& c) {
    if (!c.isSingle()) return c;
    char32_t u = c.first();
    if (u >= U'a' && u <= U'z') return Character(U'a' + (u - U'a' + 13) % 26);
    if (u >= U'A' && u <= U'Z') return Character(U'A' + (u - U'A' + 13) % 26);
    return c;
}

} // namespace

void EngineCore::runNormal(const Cmd& cmd) {
    const bool hasOp = cmd.op.has_value();
    const bool changing =
        hasOp ? *cmd.op != Operator::yank
              : cmd.target.kind == Cmd::Target::Kind::simple && KeyMap::isChangingSimple(cmd.target.name);
    if (changing) {
        snapshot();
        currentCmd = cmd;
    } else {
        currentCmd.reset();
    }
    joinTookEffect.reset();
    silentNoOp = false;

    if (hasOp) {
        runOperator(*cmd.op, cmd);
        if (isPromptTarget(cmd.target)) {
            // The prompt takes its own snapshot once the search supplies the range.
            if (changing) dropSnapshot();
            currentCmd.reset();
            return;
        }
    } else if (cmd.target.kind == Cmd::Target::Kind::simple) {
        simple(cmd.target.name, cmd.target.arg, cmd);
    } else if (cmd.target.kind == Cmd::Target::Kind::motion) {
        moveCursor(cmd.target.motion, cmd.effectiveCount());
    }

    if (changing && mode != Mode::insert) {
        if (textUnchangedSinceSnapshot()) dropSnapshot();
        if (!replaying && !lastCommandFailed && !silentNoOp) {
            lastCmd = cmd;
            if (joinTookEffect) {
                lastCmd->count1 = *joinTookEffect;
                lastCmd->count2.reset();
            }
            lastInsertKeys.clear();
            lastVisualChange.reset();
        }
    }
    // A command that opened Insert mode stays current until the insert ends.
    if (mode != Mode::insert) currentCmd.reset();
}

void EngineCore::runOperator(Operator op, const Cmd& cmd) {
    const Cmd::Target& target = cmd.target;
    if (isPromptTarget(target)) {
        startSearch(target.name == "/", cmd);
        return;
    }
    const std::optional<Index> count = cmd.effectiveCount();
    const Index n = std::max<Index>(count.value_or(1), 1);
    std::optional<ObjRange> range;
    switch (target.kind) {
    case Cmd::Target::Kind::object:
        range = objectRange(target.scope, target.objectChar, n);
        break;
    case Cmd::Target::Kind::doubled: {
        const Index start = text.lineStart(cursor);
        Index end = text.lineEnd(cursor);
        if (n > 1 && end >= text.count()) break; // a count above 1 on the last line
        for (Index k = 1; k < n && end < text.count(); ++k) end = text.lineEnd(end + 1);
        range = ObjRange::lines(start, end);
        break;
    }
    case Cmd::Target::Kind::motion:
        range = motionRange(op, target.motion, count);
        break;
    default:
        return;
    }
    if (!range) {
        fail();
        if (target.kind == Cmd::Target::Kind::object) curswant = text.cursorVcol(cursor, mode != Mode::insert);
        return;
    }
    applyOperator(op, *range, cmd.reg, n, false);
    if (op == Operator::yank && target.kind == Cmd::Target::Kind::object) {
        cursor = text.normalClamp(range->start);
        updateCurswant();
    }
}

std::optional<ObjRange> EngineCore::motionRange(Operator op, const Motion& motion,
                                                std::optional<Index> count) {
    const MotionId id = motion.id;
    const bool wordMotion = id == MotionId::wordForward || id == MotionId::bigWordForward;
    const WordKind kind = id == MotionId::bigWordForward ? WordKind::big : WordKind::small;
    if (op == Operator::change && wordMotion && cursor < text.count() && text.cls(cursor, kind) != 0) {
        // cw changes to the end of the word, like ce, without stepping to the next word.
        const int c = text.cls(cursor, kind);
        Index p = cursor;
        while (p + 1 < text.count() && !text.isNewlineAt(p + 1) && text.cls(p + 1, kind) == c)
            ++p;
        const Index n = std::max<Index>(count.value_or(1), 1);
        for (Index k = 1; k < n; ++k) {
            Index q = wordEndForward(p, kind);
            if (q == p) break;
            p = q;
        }
        return ObjRange::chars(cursor, p + 1);
    }
    if (std::optional<MotionResult> result = evalMotion(motion, count, true)) return rangeFromResult(*result);
    if (id == MotionId::left || id == MotionId::right || id == MotionId::space)
        return ObjRange::chars(cursor, cursor);
    const bool wordEnd = id == MotionId::wordEndForward || id == MotionId::bigWordEndForward;
    if (op == Operator::change && (wordMotion || wordEnd) && text.isEmptyLine(cursor))
        return ObjRange::chars(cursor, cursor);
    return std::nullopt;
}

std::optional<ObjRange> EngineCore::rangeFromResult(const MotionResult& result) const {
    const Index lo = std::min(result.pos, cursor);
    const Index hi = std::max(result.pos, cursor);
    if (result.span == Span::linewise) return ObjRange::lines(text.lineStart(lo), text.lineEnd(hi));
    if (result.inclusive) {
        if (hi < text.count() && !text.isNewlineAt(hi)) return ObjRange::chars(lo, hi + 1);
        return ObjRange::chars(lo, hi);
    }
    // An exclusive motion that ends at a line start stops before that line's newline, and
    // becomes linewise when it also started at or before the first non-blank.
    if (lo < hi && text.isNewlineAt(hi - 1)) {
        const Index ls = text.lineStart(lo);
        if (onlyBlanksBetween(text, ls, lo)) return ObjRange::lines(ls, hi - 1);
        return ObjRange::chars(lo, hi - 1);
    }
    return ObjRange::chars(lo, hi);
}

void EngineCore::applyOperator(Operator op, ObjRange range, const std::optional<Character>& reg, Index,
                               bool visual) {
    const Index count = text.count();
    const Index s = std::clamp<Index>(range.start, 0, count);
    const Index e = std::min(range.end, count);
    const Index hi = std::max(s, e);

    if (op == Operator::yank) {
        writeRegister(reg, text.str(s, hi), range.span, RegisterWrite::yank);
        if (range.span == Span::charwise) {
            cursor = text.normalClamp(s);
        } else if (text.lineStart(s) != text.lineStart(cursor)) {
            const Index ls = text.lineStart(s);
            const Index le = text.lineEnd(s);
            const Index lastChar = std::max(ls, le - 1);
            Index target = curswant == kEndOfLine ? lastChar : text.indexForVcol(ls, curswant);
            cursor = std::max(ls, std::min(target, lastChar));
        }
        mode = Mode::normal;
        updateCurswant();
        return;
    }
    if (op == Operator::del) {
        if (range.span == Span::linewise) {
            deleteLines(s, hi, reg);
        } else {
            bool asLines = false;
            if (!visual && s < e && text.lineEnd(s) < hi - 1) {
                Index k = hi;
                while (text.isBlankAt(k)) ++k;
                asLines = (k >= count || text.isNewlineAt(k)) && onlyBlanksBetween(text, text.lineStart(s), s);
            }
            if (asLines) {
                deleteLines(text.lineStart(s), text.lineEnd(hi - 1), reg);
            } else {
                writeRegister(reg, text.str(s, hi), Span::charwise, RegisterWrite::deletion);
                text.eraseRange(s, hi);
                cursor = text.normalClamp(s);
            }
        }
        mode = Mode::normal;
        curswant = text.cursorVcol(cursor, true);
        return;
    }
    if (op == Operator::change) {
        writeRegister(reg, text.str(s, hi), range.span, RegisterWrite::deletion);
        text.eraseRange(s, hi);
        cursor = s;
        beginInsert(InsertKind::change, 1);
        return;
    }
    if (op == Operator::shiftRight || op == Operator::shiftLeft) {
        const Index first = text.lineIndex(s);
        const Index last = hi > s ? text.lineIndex(hi - 1) : first;
        mode = Mode::normal;
        shiftLines(first, last, op == Operator::shiftRight, 1);
        return;
    }
    if (op == Operator::toggleCase || op == Operator::lowerCase || op == Operator::upperCase ||
        op == Operator::rot13) {
        transformCase(s, hi, op);
        cursor = range.span == Span::linewise ? text.firstNonBlank(s) : text.normalClamp(s);
        mode = Mode::normal;
        updateCurswant();
    }
}

void EngineCore::deleteLines(Index s, Index e, const std::optional<Character>& reg) {
    const Index count = text.count();
    s = std::clamp<Index>(s, 0, count);
    e = std::clamp<Index>(e, s, count);
    writeRegister(reg, text.str(s, e), Span::linewise, RegisterWrite::deletion);
    Index landing = s;
    if (e < count) {
        ++e; // the newline after the last line
    } else if (s > 0) {
        --s; // no line follows: the newline before the first line goes instead
        landing = s;
    }
    text.eraseRange(s, e);
    // The remembered line now starts at s, or the new last line holds s - 1.
    cursor = text.firstNonBlank(std::min(landing, text.count()));
    updateCurswant();
}

void EngineCore::shiftLines(Index from, Index to, bool right, Index times, const std::vector<char>* only) {
    const Index width = effectiveShiftWidth();
    const Index amount = satMul(width, std::max<Index>(times, 0));
    const Index first = std::max<Index>(from, 0);
    const Index startOfFirst = text.lineStartOfLine(first);
    const bool firstExists = first < text.lineCount();

    auto newWidthOf = [&](Index oldWidth) { return right ? satAdd(oldWidth, amount) : std::max<Index>(0, oldWidth - amount); };

    if (firstExists && to >= first) {
        // One pass over the lines' chunks: each indent is read as it passes and its new one
        // written into one shared store; a shift whose result would not fit changes nothing.
        const Index lastLine = std::min(to, text.lineCount() - 1);
        const Index end = text.lineEnd(text.lineStartOfLine(lastLine));
        std::vector<Text::Splice> edits;
        std::vector<Character> indents;
        Index grown = text.count();
        Index lineStart = startOfFirst;
        Index line = first; // the line being read
        bool inIndent = true;
        bool hasChars = false;
        Index width = 0;
        Index tabs = 0;
        Index spaces = 0;
        bool tabsFirst = true;                             // no tab after a space
        std::optional<std::pair<Index, Index>> lastIndent; // tabs and spaces of the last one stored
        auto finishIndent = [&](Index k) {
            if (!hasChars) return;
            if (only &&
                (static_cast<std::size_t>(line) >= only->size() || !(*only)[static_cast<std::size_t>(line)]))
                return;
            const Index w = newWidthOf(width);
            const Index t = useTabs ? w / 8 : 0;
            const Index sp = useTabs ? w % 8 : w;
            // An indent written as it was is no edit.
            if (tabsFirst && tabs == t && spaces == sp) return;
            grown = satAdd(grown, satSub(t + sp, k - lineStart));
            if (grown > kMaxTextSize) return;
            if (lastIndent != std::make_pair(t, sp)) {
                lastIndent = std::make_pair(t, sp);
                indents.insert(indents.end(), static_cast<std::size_t>(t), Character(U'\t'));
                indents.insert(indents.end(), static_cast<std::size_t>(sp), Character(U' '));
            }
            const auto length = static_cast<std::size_t>(t + sp);
            edits.push_back(Text::Splice{lineStart, k, indents.size() - length, length});
        };
        text.walkChunks(startOfFirst, end, Text::Direction::forward,
                        [&](const Character* c, std::size_t n, Index at) {
                            for (std::size_t i = 0; i < n; ++i) {
                                const Index here = at + static_cast<Index>(i);
                                if (c[i].isNewline()) {
                                    if (inIndent) finishIndent(here);
                                    lineStart = here + 1;
                                    ++line;
                                    inIndent = true;
                                    hasChars = false;
                                    width = tabs = spaces = 0;
                                    tabsFirst = true;
                                    continue;
                                }
                                hasChars = true;
                                if (!inIndent) continue;
                                if (c[i].is(U' ')) {
                                    width = satAdd(width, 1);
                                    ++spaces;
                                } else if (c[i].is(U'\t')) {
                                    width = width - width % 8 + 8;
                                    ++tabs;
                                    tabsFirst = tabsFirst && spaces == 0;
                                } else {
                                    finishIndent(here);
                                    inIndent = false;
                                }
                            }
                            return grown <= kMaxTextSize;
                        });
        if (inIndent && grown <= kMaxTextSize) finishIndent(end);
        if (grown > kMaxTextSize) {
            fail();
            return;
        }
        text.replaceMany(edits, indents);
    }
    cursor = text.firstNonBlank(firstExists ? startOfFirst : text.count());
    updateCurswant();
}

namespace {

// The joins of `count` lines from the line holding `pos`, worked out on the text as it is and
// appended to `edits` (each a stretch of " ", the space every join that adds one puts). `delta`
// is the joined text's length less the old one's over the edits before these, and grows by
// theirs. Answers where the last join is, in the joined text.
std::optional<Index> appendJoins(const Text& text, Index pos, Index count, bool spaces,
                                 std::vector<Text::Splice>& edits, Index& delta) {
    // The joined line so far is followed by its length and its last character.
    std::optional<Index> lastJoin;
    bool previousJoinedBlank = false;
    const Index firstStart = text.lineStart(pos);
    Index joinedLength = text.lineEnd(pos) - firstStart;
    bool lastIsBlank = joinedLength > 0 && text.isBlankAt(text.lineEnd(pos) - 1);
    for (Index k = 1; k < count; ++k) {
        const Index j = text.lineEnd(pos);
        if (j >= text.count()) break;
        Index next = j + 1;
        if (spaces)
            while (text.isBlankAt(next))
                ++next;
        const bool nextHasText = next < text.count() && !text.isNewlineAt(next);
        const bool addSpace = spaces && nextHasText && joinedLength > 0 && !text.isAt(next, U')') &&
                              (!lastIsBlank || previousJoinedBlank);
        previousJoinedBlank = !nextHasText;
        edits.push_back(Text::Splice{j, next, 0, addSpace ? std::size_t{1} : std::size_t{0}});
        lastJoin = j + delta;
        delta += (addSpace ? 1 : 0) - (next - j);
        if (nextHasText) {
            const Index end = text.lineEnd(next);
            joinedLength += (addSpace ? 1 : 0) + (end - next);
            lastIsBlank = text.isBlankAt(end - 1);
        }
        pos = next;
    }
    return lastJoin;
}

} // namespace

void EngineCore::joinLines(Index count, bool spaces) {
    // The joins are made in one pass (Text::replaceMany).
    std::vector<Text::Splice> edits;
    Index delta = 0;
    const std::optional<Index> lastJoin = appendJoins(text, cursor, count, spaces, edits, delta);
    text.replaceMany(edits, std::vector<Character>{Character(U' ')});
    if (lastJoin) cursor = text.normalClamp(*lastJoin);
    updateCurswant();
}

bool EngineCore::joinMarkedLines(const std::vector<char>& marked, bool spaces) {
    // Each marked line takes the line below it, whose mark goes with it; the marked lines left
    // are the same lines, with the same text, as when the joins are made one after the other.
    const auto lines = text.lineRanges();
    const std::size_t n = lines.size();
    std::vector<Text::Splice> edits;
    Index delta = 0;
    std::optional<Index> lastJoin;
    bool lastLineMarked = false;
    for (std::size_t li = 0; li < n && li < marked.size(); ++li) {
        if (!marked[li]) continue;
        if (li + 1 == n) {
            lastLineMarked = true; // nothing below it to join
            break;
        }
        lastJoin = appendJoins(text, lines[li].first, 2, spaces, edits, delta);
        ++li;
    }
    if (!lastJoin && !lastLineMarked) return false;
    if (lastJoin) {
        takeExBracket();
        text.replaceMany(edits, std::vector<Character>{Character(U' ')});
        cursor = text.firstNonBlank(text.normalClamp(*lastJoin));
    }
    if (lastLineMarked) {
        cursor = text.lineStartOfLine(text.lineCount() - 1);
        fail();
    }
    updateCurswant();
    return true;
}

void EngineCore::transformCase(Index from, Index to, Operator op) {
    const Index end = std::min(to, text.count());
    for (Index i = std::max<Index>(from, 0); i < end; ++i) {
        const Character& old = text.at(i);
        Character c = old;
        if (op == Operator::lowerCase) {
            c = caseMapped(Unicode::toLower(c), c);
        } else if (op == Operator::upperCase) {
            c = caseMapped(Unicode::toUpper(c), c);
        } else if (op == Operator::toggleCase) {
            if (Unicode::isUpper(c.first()))
                c = caseMapped(Unicode::toLower(c), c);
            else if (Unicode::isLower(c.first()))
                c = caseMapped(Unicode::toUpper(c), c);
        } else if (op == Operator::rot13) {
            c = rot13(c);
        }
        if (!c.identical(old)) text.setAt(i, c);
    }
}

} // namespace KsVim
