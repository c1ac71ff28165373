// Motions and the buffer scans they share with the text objects.
#include "KsVim/EngineCore.hpp"
#include "KsVim/KeyMap.hpp"

#include <algorithm>
#include <array>

namespace KsVim {

namespace {

bool isSkippable(const Text& t, Index i) { return t.isBlankAt(i) || t.isNewlineAt(i); }

// A newline that is the whole of its line.
bool isEmptyLineNewline(const Text& t, Index i) { return t.isNewlineAt(i) && (i == 0 || t.isNewlineAt(i - 1)); }

// Takes a line start. Unlike isEmptyLineNewline, this also holds for an empty last line, which has
// no newline of its own: there both the start and the end are the text's count.
bool lineIsEmpty(const Text& t, Index lineStart) { return t.lineEnd(lineStart) == lineStart; }

// The start of the line `n` lines below the one holding `p` (fewer at the end), and how many were moved.
std::pair<Index, Index> linesDown(const Text& t, Index p, Index n) {
    Index s = t.lineStart(p);
    Index moved = 0;
    while (moved < n) {
        const Index e = t.lineEnd(s);
        // A line end at count has no newline after it, so this is the last line. In "a\nb\nc" from
        // 0 with n = 5 the start goes 0, 2, 4 and the result is {4, 2}; callers that ignore the
        // second value take this as reaching the last line.
        if (e >= t.count()) break;
        s = e + 1;
        ++moved;
    }
    return {s, moved};
}

std::pair<Index, Index> linesUp(const Text& t, Index p, Index n) {
    Index s = t.lineStart(p);
    Index moved = 0;
    while (moved < n && s > 0) {
        // s - 1 is the newline that ends the line above, so its line start is that line's start;
        // the s > 0 test keeps the index valid on the first line.
        s = t.lineStart(s - 1);
        ++moved;
    }
    return {s, moved};
}

bool isSentenceEnd(const Character& c) { return c.is(U'.') || c.is(U'!') || c.is(U'?'); }
bool isSentenceCloser(const Character& c) { return c.is(U')') || c.is(U']') || c.is(U'"') || c.is(U'\''); }

// One pass over the text; `collapseEmptyRuns` keeps only the first empty line of each run.
std::vector<Index> scanSentenceStarts(const Text& t, bool collapseEmptyRuns) {
    std::vector<Index> out;
    // Positions come in ascending order, so comparing with the last one is enough to keep the list
    // free of duplicates. The sentence motions run binary searches on it and depend on that order.
    auto record = [&](Index i) {
        if (out.empty() || out.back() != i) out.push_back(i);
    };
    const Index n = t.count();
    bool atBoundary = true;
    bool seenNewline = false;
    for (Index i = 0; i < n; ++i) {
        const Character& c = t.at(i);
        if (c.isNewline()) {
            // An empty line is a sentence start itself, and the text after it starts another. For
            // "a\n\n\nb" the full list is 0, 2, 3, 4; with collapseEmptyRuns the second empty line
            // at 3 is left out.
            if (i == 0 || t.isNewlineAt(i - 1)) {
                const bool previousEmpty = i >= 1 && isEmptyLineNewline(t, i - 1);
                if (!(collapseEmptyRuns && previousEmpty)) record(i);
                atBoundary = true;
            }
            seenNewline = true;
            continue;
        }
        if (c.isSpaceOrTab()) continue;
        if (atBoundary) {
            // Blanks that open the very first line belong to the first sentence, so "  Hi" starts
            // at 0. Once a newline has passed, a sentence starts at its first non-blank instead.
            record(out.empty() && !seenNewline ? 0 : i);
            atBoundary = false;
        }
        // End punctuation counts only when a blank or newline follows it and its closers, so
        // "3.14" stays whole. In "Hi.) Yes" j goes from 3 to the blank at 4, i resumes there, and
        // the Y at 5 is recorded.
        if (isSentenceEnd(c)) {
            Index j = i + 1;
            while (j < n && isSentenceCloser(t.at(j))) ++j;
            if (j < n && isSkippable(t, j)) {
                atBoundary = true;
                i = j - 1;
            }
        }
    }
    // After a final newline there is still an empty last line, at position count, which the loop
    // can't visit.
    if (t.endsWithNewline()) record(n);
    return out;
}

bool isOpenBracket(const Character& c) { return c.is(U'(') || c.is(U'[') || c.is(U'{'); }
bool isCloseBracket(const Character& c) { return c.is(U')') || c.is(U']') || c.is(U'}'); }

// The argument must be one of the six brackets: the default branch answers for a closing brace,
// and would answer the same for anything else.
char32_t partnerOf(char32_t b) {
    switch (b) {
    case U'(': return U')';
    case U')': return U'(';
    case U'[': return U']';
    case U']': return U'[';
    case U'{': return U'}';
    default: return U'{';
    }
}

} // namespace

namespace {

MotionResult exclusive(Index pos) {
    return MotionResult{
        .pos = pos, .inclusive = false, .span = Span::charwise, .keepColumn = false, .column = std::nullopt};
}
// Inclusive means that an operator also takes the character at the far end of the range, which is
// the cursor's own character when the motion goes backward. rangeFromResult leaves that end out
// when it is a newline.
MotionResult inclusive(Index pos) {
    return MotionResult{
        .pos = pos, .inclusive = true, .span = Span::charwise, .keepColumn = false, .column = std::nullopt};
}
// Being linewise, the exact position matters only to a plain cursor move; an operator widens the
// range to whole lines on both sides.
MotionResult lineTargetAt(const Text& text, Index start) {
    return MotionResult{.pos = text.firstNonBlank(start),
                        .inclusive = false,
                        .span = Span::linewise,
                        .keepColumn = false,
                        .column = std::nullopt};
}
bool onLastLine(const Text& text, Index cursor) {
    return text.lineEnd(cursor) >= text.count();
}
bool isVisual(Mode mode) {
    return mode == Mode::visual || mode == Mode::visualLine;
}
WordKind wordKindOf(MotionId id) {
    switch (id) {
    case MotionId::bigWordForward:
    case MotionId::bigWordBackward:
    case MotionId::bigWordEndBackward:
    case MotionId::bigWordEndForward:
        return WordKind::big;
    default:
        return WordKind::small;
    }
}

} // namespace

// Both plain moves and operators come through here. An empty result means the motion failed:
// moveCursor then leaves the cursor where it is, while motionRange may still turn some failures
// into an empty range. Handlers can change engine state even when they fail, as find and
// wordUnderCursor do with the last search they store.
std::optional<MotionResult> EngineCore::evalMotion(const Motion& motion, std::optional<Index> count,
                                                   bool forOp) {
    // The count is passed on both as given and as n, which is at least 1. Handlers such as
    // lastLine need to tell a missing count from a count of 1; the others just repeat n times.
    const MotionContext m{motion, count, std::max<Index>(count.value_or(1), 1), forOp};
    return KeyMap::motion(motion.id).runMotion(*this, m);
}

std::optional<MotionResult> KeyHandlers::left(EngineCore& e, const MotionContext& m) {
    const Index lineStart = e.text.lineStart(e.cursor);
    if (e.cursor <= lineStart) return std::nullopt;
    // The saturating subtraction keeps a huge count from wrapping. With the line at 4, the cursor
    // at 6 and n = 5, the result is 4, so a large count stops at the line start instead of
    // failing.
    return exclusive(std::max(lineStart, satSub(e.cursor, m.n)));
}

std::optional<MotionResult> KeyHandlers::right(EngineCore& e, const MotionContext& m) {
    const Index lineStart = e.text.lineStart(e.cursor);
    const Index lineEnd = e.text.lineEnd(e.cursor);
    // A plain Normal-mode move must end on a character, but an exclusive range needs the line end
    // to cover the last one. On "abc" with the cursor at 2, the plain move is limited to 2 and
    // fails, while an operator gets 3 and covers the c.
    const Index limit =
        (m.forOperator || e.mode != Mode::normal) ? lineEnd : std::max(lineStart, lineEnd - 1);
    const Index pos = std::min(satAdd(e.cursor, m.n), limit);
    if (pos == e.cursor && !(m.forOperator && lineStart < lineEnd)) return std::nullopt;
    // A cursor already past the limit must not be pulled backward by a move to the right.
    return exclusive(std::max(pos, e.cursor));
}

// Fails only when there is no line below at all; a count that is too large goes to the last line.
// The column comes from curswant, not from the cursor, so it survives shorter lines on the way.
std::optional<MotionResult> KeyHandlers::down(EngineCore& e, const MotionContext& m) {
    if (onLastLine(e.text, e.cursor)) return std::nullopt;
    return e.columnTargetAt(linesDown(e.text, e.cursor, m.n).first);
}

std::optional<MotionResult> KeyHandlers::up(EngineCore& e, const MotionContext& m) {
    if (e.text.lineStart(e.cursor) == 0) return std::nullopt;
    return e.columnTargetAt(linesUp(e.text, e.cursor, m.n).first);
}

std::optional<MotionResult> KeyHandlers::nextLineStart(EngineCore& e, const MotionContext& m) {
    if (onLastLine(e.text, e.cursor)) return std::nullopt;
    return lineTargetAt(e.text, linesDown(e.text, e.cursor, m.n).first);
}

std::optional<MotionResult> KeyHandlers::previousLineStart(EngineCore& e, const MotionContext& m) {
    if (e.text.lineStart(e.cursor) == 0) return std::nullopt;
    return lineTargetAt(e.text, linesUp(e.text, e.cursor, m.n).first);
}

std::optional<MotionResult> KeyHandlers::lineFirstNonBlank(EngineCore& e, const MotionContext& m) {
    // The count includes the current line, so n lands n - 1 lines below. A count of 1 works on the
    // last line, but a larger one there has nowhere to go and fails.
    if (m.n >= 2 && onLastLine(e.text, e.cursor)) return std::nullopt;
    return lineTargetAt(e.text, linesDown(e.text, e.cursor, m.n - 1).first);
}

std::optional<MotionResult> KeyHandlers::lastLine(EngineCore& e, const MotionContext& m) {
    // The line holding position count is the last one, even when it is the empty line after a
    // final newline.
    if (!m.count) return lineTargetAt(e.text, e.text.lineStart(e.text.count()));
    return e.lineTarget(satSub(*m.count, 1), Span::linewise);
}

std::optional<MotionResult> KeyHandlers::firstLine(EngineCore& e, const MotionContext& m) {
    if (!m.count) return lineTargetAt(e.text, 0);
    return e.lineTarget(satSub(*m.count, 1), Span::linewise);
}

std::optional<MotionResult> KeyHandlers::screenLine(EngineCore& e, const MotionContext& m) {
    // Without a viewport the whole text is treated as the screen. With one, its bottom can lie
    // beyond the text and is cut to the last line.
    const Index lastLine = e.text.lineCount() - 1;
    Index top = 0;
    Index bottom = lastLine;
    if (e.viewport) {
        top = e.viewport->top;
        bottom = std::min(e.viewport->bottom, lastLine);
    }
    switch (m.motion.id) {
    case MotionId::screenTop:
        // The count is a distance from the edge, kept within the screen. With top 10 and bottom
        // 30, a count of 3 gives 12 here and 28 from the bottom, and a count of 50 stops at the
        // opposite edge. The middle line, 20, ignores the count.
        return e.lineTarget(std::min(satAdd(top, m.n - 1), bottom), Span::linewise);
    case MotionId::screenBottom:
        return e.lineTarget(std::max(satSub(bottom, m.n - 1), top), Span::linewise);
    default:
        return e.lineTarget(satAdd(top, bottom) / 2, Span::linewise);
    }
}

std::optional<MotionResult> KeyHandlers::lineStart(EngineCore& e, const MotionContext&) {
    return exclusive(e.text.lineStart(e.cursor));
}

std::optional<MotionResult> KeyHandlers::home(EngineCore& e, const MotionContext&) {
    // Sets the remembered column to 0 outright, where lineStart leaves moveCursor to measure it
    // from the new cursor.
    return MotionResult{.pos = e.text.lineStart(e.cursor),
                        .inclusive = false,
                        .span = Span::charwise,
                        .keepColumn = false,
                        .column = Index{0}};
}

std::optional<MotionResult> KeyHandlers::firstNonBlank(EngineCore& e, const MotionContext&) {
    return exclusive(e.text.firstNonBlank(e.cursor));
}

std::optional<MotionResult> KeyHandlers::lineEnd(EngineCore& e, const MotionContext& m) {
    if (m.n >= 2 && onLastLine(e.text, e.cursor)) return std::nullopt;
    const Index s = linesDown(e.text, e.cursor, m.n - 1).first;
    const Index end = e.text.lineEnd(s);
    if (m.motion.id == MotionId::lastNonBlank) {
        Index k = end;
        // Trailing blanks are dropped. A line with nothing else leaves k at s, and the exclusive
        // result then avoids covering a blank as if it were text.
        while (k > s && e.text.isBlankAt(k - 1))
            --k;
        if (k == s) return exclusive(s);
        return inclusive(k - 1);
    }
    // An empty line has no last character, so its start is used. Outside Normal mode the target is
    // the line end itself, after the last character.
    const Index pos = s == end ? s : e.mode == Mode::normal ? end - 1 : end;
    MotionResult r = inclusive(pos);
    // Makes later vertical moves follow the end of each line, however long it is.
    if (m.motion.id == MotionId::lineEnd) r.column = kEndOfLine;
    return r;
}

std::optional<MotionResult> KeyHandlers::column(EngineCore& e, const MotionContext& m) {
    const Index lineStart = e.text.lineStart(e.cursor);
    const Index lineEnd = e.text.lineEnd(e.cursor);
    // A count starts at 1 and columns at 0: a count of 5 means column 4, and no count means column
    // 0.
    const Index c = (m.count && *m.count > 1) ? *m.count - 1 : 0;
    const Index limit =
        (e.mode == Mode::normal && !m.forOperator) ? std::max(lineStart, lineEnd - 1) : lineEnd;
    MotionResult r = exclusive(std::min(e.text.indexForVcol(lineStart, c), limit));
    // Remembers the column asked for, not the one reached. With a count of 10 on a three-character
    // line, curswant is 9, and a later move to a longer line can still get there.
    r.column = c;
    return r;
}

std::optional<MotionResult> KeyHandlers::wordForward(EngineCore& e, const MotionContext& m) {
    const WordKind kind = wordKindOf(m.motion.id);
    const Text& text = e.text;
    const Index size = text.count();
    Index p = e.cursor;
    for (Index step = 1; step <= m.n; ++step) {
        // The start of this step is kept because the line-end rule below looks at where the last
        // step began, not at the original cursor; earlier steps may cross lines freely.
        const Index s = p;
        p = e.wordForward(p, kind);
        // An operator stops at the end of the line it started on.
        if (m.forOperator && step == m.n && (p >= size || text.lineEnd(s) < p)) {
            // In "foo bar\nbaz" from 4 the next word is at 8 but the line ends at 7, so the
            // operator covers "bar" and leaves the newline. On an empty line the range must take
            // in the newline, since stopping at s would leave it empty.
            p = text.isEmptyLine(s) ? std::min(s + 1, p) : std::min(text.lineEnd(s), p);
        }
        if (p >= size || p == s) break;
    }
    if (p < size) return exclusive(p);
    // Running out of words isn't a failure for an operator, which takes the rest of the text.
    // Visual mode may also go one past the last character; a plain move stops at the last position
    // and fails if already there.
    if (m.forOperator) return exclusive(size);
    if (isVisual(e.mode)) return e.cursor < size ? std::optional(exclusive(size)) : std::nullopt;
    if (e.cursor == text.lastPosition()) return std::nullopt;
    return exclusive(text.lastPosition());
}

std::optional<MotionResult> KeyHandlers::wordBackward(EngineCore& e, const MotionContext& m) {
    const WordKind kind = wordKindOf(m.motion.id);
    const bool wordEnd =
        m.motion.id == MotionId::wordEndBackward || m.motion.id == MotionId::bigWordEndBackward;
    Index p = e.cursor;
    for (Index step = 0; step < m.n; ++step) {
        const Index q = wordEnd ? e.wordEndBackward(p, kind) : e.wordBackward(p, kind);
        // A count larger than the number of words keeps what was reached. The motion fails only if
        // even the first step went nowhere.
        if (q == p) break;
        p = q;
    }
    if (p == e.cursor) return std::nullopt;
    return wordEnd ? inclusive(p) : exclusive(p);
}

std::optional<MotionResult> KeyHandlers::wordEndForward(EngineCore& e, const MotionContext& m) {
    const WordKind kind = wordKindOf(m.motion.id);
    const Index size = e.text.count();
    Index p = e.cursor;
    for (Index step = 0; step < m.n; ++step) {
        const Index q = e.wordEndForward(p, kind);
        if (q == p) break;
        p = q;
    }
    if (p != e.cursor) return inclusive(p);
    // The cursor can't advance from the last character, but an operator still has that one
    // character to work on, and Visual mode may step past it.
    if (e.cursor == size - 1 && m.forOperator) return inclusive(e.cursor);
    if (e.cursor == size - 1 && isVisual(e.mode)) return inclusive(size);
    return std::nullopt;
}

std::optional<MotionResult> KeyHandlers::find(EngineCore& e, const MotionContext& m) {
    if (!m.motion.arg) return std::nullopt;
    const MotionId id = m.motion.id;
    const bool forward = id == MotionId::findForward || id == MotionId::tillForward;
    const bool till = id == MotionId::tillForward || id == MotionId::tillBackward;
    const EngineCore::CharFind find{
        *m.motion.arg, forward ? EngineCore::Direction::forward : EngineCore::Direction::backward,
        till ? EngineCore::FindStop::besideCharacter : EngineCore::FindStop::onCharacter};
    // Stored before searching, so a find that fails on this line can still be repeated on another.
    e.lastFind = find;
    std::optional<Index> pos = e.findChar(find, m.n, EngineCore::FindRepeat::fresh);
    if (!pos) return std::nullopt;
    // Going forward, the character landed on is part of an operator's range; going backward, the
    // one under the cursor is left out.
    return find.direction == EngineCore::Direction::forward ? inclusive(*pos) : exclusive(*pos);
}

std::optional<MotionResult> KeyHandlers::repeatFind(EngineCore& e, const MotionContext& m) {
    if (!e.lastFind) return std::nullopt;
    // Works on a copy: reversing applies to this repeat alone, and lastFind keeps its original
    // direction for the next one.
    EngineCore::CharFind find = *e.lastFind;
    if (m.motion.id == MotionId::repeatFindReversed)
        find.direction = find.direction == EngineCore::Direction::forward ? EngineCore::Direction::backward
                                                                          : EngineCore::Direction::forward;
    std::optional<Index> pos = e.findChar(find, m.n, EngineCore::FindRepeat::repeating);
    if (!pos) return std::nullopt;
    return find.direction == EngineCore::Direction::forward ? inclusive(*pos) : exclusive(*pos);
}

std::optional<MotionResult> KeyHandlers::sentenceBackward(EngineCore& e, const MotionContext& m) {
    const Text& text = e.text;
    Index pos = e.cursor;
    // sentenceStarts lists every empty line, so a cursor inside a run of them first goes to the
    // top of the run. In "a.\n\n\nb" from 4, pos becomes 3 and the motion lands on 0; without this
    // it would stop at 3.
    if (text.isEmptyLine(pos))
        while (pos > 0 && isEmptyLineNewline(text, pos - 1))
            --pos;
    const std::vector<Index> starts = e.sentenceStarts();
    for (Index step = 1; step <= m.n; ++step) {
        // Finds the first start at or after pos, so the entry before it lies strictly before pos
        // and each step makes progress.
        auto it = std::lower_bound(starts.begin(), starts.end(), pos);
        if (it == starts.begin()) {
            // With no start before the cursor, an operator gets an empty range rather than an
            // error. A count that runs out on a later step fails in both cases.
            if (step == 1 && m.forOperator) return exclusive(e.cursor);
            return std::nullopt;
        }
        pos = *(it - 1);
    }
    if (pos == e.cursor && !m.forOperator) return std::nullopt;
    return exclusive(pos);
}

std::optional<MotionResult> KeyHandlers::sentenceForward(EngineCore& e, const MotionContext& m) {
    const Index size = e.text.count();
    Index pos = e.cursor;
    // Uses the collapsed list so that a run of empty lines is one stop, not one for each line.
    const std::vector<Index> starts = e.sentenceStartsForMotion();
    for (Index step = 1; step <= m.n; ++step) {
        auto it = std::upper_bound(starts.begin(), starts.end(), pos);
        if (it != starts.end()) {
            pos = *it;
            continue;
        }
        // Only the last step may fall back on the end of the text; a count with further steps left
        // fails as a whole.
        if (step != m.n) return std::nullopt;
        // Short of the last character, a plain move goes to it, while Visual mode and operators go
        // one past it. On the last character only an operator still has something to cover.
        if (pos < size - 1)
            pos = (isVisual(e.mode) || m.forOperator) ? size : std::max<Index>(size - 1, 0);
        else if (m.forOperator)
            pos = size;
        else
            return std::nullopt;
    }
    if (pos == e.cursor && !m.forOperator) return std::nullopt;
    return exclusive(pos);
}

std::optional<MotionResult> KeyHandlers::paragraphBackward(EngineCore& e, const MotionContext& m) {
    Index p = e.cursor;
    for (Index step = 0; step < m.n; ++step) {
        const Index q = e.paragraphBackward(p);
        if (q == p) break;
        p = q;
    }
    // Unlike most handlers here, this one never reports failure: at the top of the text it answers
    // with the cursor itself.
    return exclusive(p);
}

std::optional<MotionResult> KeyHandlers::paragraphForward(EngineCore& e, const MotionContext& m) {
    const Index size = e.text.count();
    Index p = e.cursor;
    for (Index step = 1; step <= m.n; ++step) {
        const auto [q, hitEnd] = e.paragraphForward(p);
        if (!hitEnd) {
            p = q;
            continue;
        }
        // hitEnd tells a real empty line from merely running out of text. As with sentences, the
        // end serves as a target for the last step only.
        if (step != m.n) return std::nullopt;
        if (m.forOperator) {
            if (e.cursor >= size) return std::nullopt;
            // Inclusive, so the last character is covered; if it is a newline, rangeFromResult
            // stops just before it.
            return inclusive(std::max<Index>(size - 1, 0));
        }
        if (e.cursor == e.text.lastPosition()) return std::nullopt;
        return exclusive(e.text.lastPosition());
    }
    return exclusive(p);
}

std::optional<MotionResult> KeyHandlers::matchingBracket(EngineCore& e, const MotionContext&) {
    std::optional<Index> pos = e.matchingBracket(e.cursor);
    if (!pos) return std::nullopt;
    return inclusive(*pos);
}

std::optional<MotionResult> KeyHandlers::unmatched(EngineCore& e, const MotionContext& m) {
    const MotionId id = m.motion.id;
    const Text& text = e.text;
    const Index size = text.count();
    const char32_t open =
        (id == MotionId::unmatchedParenBackward || id == MotionId::unmatchedParenForward) ? U'(' : U'{';
    const char32_t close = partnerOf(open);
    const bool backward = id == MotionId::unmatchedParenBackward || id == MotionId::unmatchedBraceBackward;
    std::optional<Index> found;
    Index pos = e.cursor;
    // Each step looks for the next enclosing bracket, starting beyond the last one found, so a
    // count of 2 moves out two levels. A bracket under the cursor isn't examined.
    for (Index step = 0; step < m.n; ++step) {
        std::optional<Index> match;
        // Counts nested pairs to be passed over. Going back from the c in "(a(b)c", the closing
        // bracket raises depth to 1, the inner opening one lowers it to 0, and the outer one at 0
        // is the match.
        Index depth = 0;
        if (backward) {
            for (Index k = std::min(pos, size) - 1; k >= 0; --k) {
                if (text.isAt(k, close)) {
                    ++depth;
                } else if (text.isAt(k, open)) {
                    if (depth == 0) {
                        match = k;
                        break;
                    }
                    --depth;
                }
            }
        } else {
            for (Index k = pos + 1; k < size; ++k) {
                if (text.isAt(k, open)) {
                    ++depth;
                } else if (text.isAt(k, close)) {
                    if (depth == 0) {
                        match = k;
                        break;
                    }
                    --depth;
                }
            }
        }
        // With fewer levels than the count, the outermost one found is used; the motion fails only
        // if there was none.
        if (!match) break;
        pos = *match;
        found = pos;
    }
    if (!found) return std::nullopt;
    return exclusive(*found);
}

std::optional<MotionResult> KeyHandlers::searchAgain(EngineCore& e, const MotionContext& m) {
    if (!e.lastSearch) return std::nullopt;
    // Directions are relative to the stored search, so searchNext after a backward search goes
    // backward. The stored direction isn't changed.
    const bool forward = m.motion.id == MotionId::searchNext ? e.lastSearch->forward : !e.lastSearch->forward;
    // Found in one pass: stepping match by match would cycle for a huge count.
    std::optional<Index> match = e.searchMatchNth(e.lastSearch->pattern, forward, e.cursor, m.n);
    if (!match) return std::nullopt;
    return exclusive(*match);
}

std::optional<MotionResult> KeyHandlers::wordUnderCursor(EngineCore& e, const MotionContext& m) {
    const Text& text = e.text;
    const Index lineStart = text.lineStart(e.cursor);
    const Index lineEnd = text.lineEnd(e.cursor);
    if (e.cursor >= lineEnd) return std::nullopt;
    Index i = e.cursor;
    // Passes over classes 0 and 2, so a word further along the line is preferred to what is under
    // the cursor. The scan doesn't leave the line.
    while (i < lineEnd && (text.cls(i, WordKind::small) == 0 || text.cls(i, WordKind::small) == 2))
        ++i;
    Index start = 0;
    Index end = 0;
    int wordClass = 0;
    if (i < lineEnd) {
        wordClass = text.cls(i, WordKind::small);
        start = i;
        // The cursor may be in the middle of the word, so the start is found by going back, but
        // not past the line start.
        while (start > lineStart && text.cls(start - 1, WordKind::small) == wordClass)
            --start;
        end = i;
        while (end + 1 < lineEnd && text.cls(end + 1, WordKind::small) == wordClass)
            ++end;
    } else {
        // No character of another class is left on the line, so the first run of non-blanks from
        // the cursor on is taken, such as "++". If only blanks remain, the motion fails and the
        // last search is kept.
        Index j = e.cursor;
        while (j < lineEnd && text.isBlankAt(j))
            ++j;
        if (j >= lineEnd) return std::nullopt;
        start = end = j;
        while (end + 1 < lineEnd && !text.isBlankAt(end + 1))
            ++end;
        wordClass = text.cls(start, WordKind::small);
    }
    std::string pattern = VimEngine::vimLiteral(text.str(start, end + 1));
    // The word-boundary atoms keep "foo" from matching inside "foobar". They are added after
    // vimLiteral has run, as it would escape their backslashes.
    if (wordClass == 1) pattern = "\\<" + pattern + "\\>";
    const bool forward = m.motion.id == MotionId::starSearch;
    // Stored even if the search below finds nothing, so searchAgain uses this pattern from now on.
    e.lastSearch = EngineCore::LastSearch{pattern, forward};
    // Searches from the word's start rather than the cursor; otherwise a backward search from
    // mid-word would find the word it came from.
    std::optional<Index> match = e.searchMatch(pattern, forward, start);
    if (!match) return std::nullopt;
    return exclusive(*match);
}

std::optional<MotionResult> KeyHandlers::stay(EngineCore& e, const MotionContext&) {
    return exclusive(e.cursor);
}

void EngineCore::moveCursor(const Motion& motion, std::optional<Index> count) {
    std::optional<MotionResult> result = evalMotion(motion, count, false);
    if (!result) {
        fail();
        const KeyFlag flags = KeyMap::motion(motion.id).flags;
        // A failed motion leaves the cursor alone, yet depending on its flags it can still reset
        // the remembered column or tie it to the line end.
        if (has(flags, KeyFlag::resetsColumnOnFailure))
            curswant = text.cursorVcol(cursor, mode != Mode::insert);
        if (has(flags, KeyFlag::toLineEnd)) curswant = kEndOfLine;
        return;
    }
    // The cursor is set before the column, which is measured from the new place. Only Normal mode
    // must rest on a character; other modes may stand at count.
    cursor = mode == Mode::normal ? text.normalClamp(result->pos) : std::clamp<Index>(result->pos, 0, text.count());
    // The order decides the remembered column: line-end motions first, then a column the handler
    // chose, then the measured one. Vertical moves set keepColumn, which leaves curswant untouched
    // across short lines.
    if (has(KeyMap::motion(motion.id).flags, KeyFlag::toLineEnd))
        curswant = kEndOfLine;
    else if (result->column)
        curswant = *result->column;
    else if (!result->keepColumn)
        curswant = text.cursorVcol(cursor, mode != Mode::insert);
}

// Expects a line start. The result asks for the column to be kept, so being cut short by this line
// doesn't lose the wanted one.
MotionResult EngineCore::columnTargetAt(Index s) const {
    const Index e = text.lineEnd(s);
    MotionResult r{
        .pos = s, .inclusive = false, .span = Span::linewise, .keepColumn = true, .column = std::nullopt};
    if (s == e) return r;
    Index candidate = mode == Mode::normal ? e - 1 : e;
    // With curswant at kEndOfLine the candidate stays at this line's end; otherwise the wanted
    // column is used as far as the line reaches.
    if (curswant != kEndOfLine) candidate = std::min(candidate, text.indexForVcol(s, curswant));
    r.pos = std::max(candidate, s);
    return r;
}

MotionResult EngineCore::columnTarget(Index line) const {
    return columnTargetAt(text.lineStartOfLine(line));
}

MotionResult EngineCore::lineTarget(Index line, Span span) const {
    // Past the last line, lineStartOfLine gives the count, whose line is the last one.
    const Index start = text.lineStart(text.lineStartOfLine(std::max<Index>(line, 0)));
    return MotionResult{.pos = text.firstNonBlank(start),
                        .inclusive = false,
                        .span = span,
                        .keepColumn = false,
                        .column = std::nullopt};
}

std::optional<Index> EngineCore::findChar(const CharFind& find, Index count, FindRepeat repeat) const {
    const Character& c = find.ch;
    const bool till = find.stop == FindStop::besideCharacter;
    const bool repeating = repeat == FindRepeat::repeating;
    const Index ls = text.lineStart(cursor);
    const Index le = text.lineEnd(cursor);
    Index found = 0;
    if (find.direction == Direction::forward) {
        Index k = cursor + 1;
        // After a till, the cursor sits right beside the previous target and would find it again.
        // In "abxcx" from 1, skipping the x at 2 leads to the one at 4 and the answer 3; without
        // the skip the answer would be 1, the cursor itself. The skipped character isn't counted.
        if (repeating && till && k < le && text.at(k) == c) ++k;
        for (; k < le; ++k) {
            if (text.at(k) == c && ++found == count) return till ? k - 1 : k;
        }
        // Fewer matches than the count is a failure, not a move to the last match. The search
        // never leaves the cursor's line.
        return std::nullopt;
    }
    Index k = std::min(cursor, le) - 1;
    if (repeating && till && k >= ls && text.at(k) == c) --k;
    for (; k >= ls; --k) {
        if (text.at(k) == c && ++found == count) return till ? k + 1 : k;
    }
    return std::nullopt;
}

Index EngineCore::wordForward(Index p, WordKind kind) const {
    const Index n = text.count();
    p = std::max<Index>(p, 0);
    if (p >= n) return n;
    // Steps off the newline first, since starting on an empty line would otherwise stop the skip
    // below at once and return the same position.
    if (text.isNewlineAt(p)) {
        ++p;
    } else {
        const int c = text.cls(p, kind);
        // Leaves the rest of the current run; on a blank there is no run to leave and only the
        // skipping below applies. In "ab  c" from 0, p goes to 2 and then to 4.
        if (c != 0) {
            while (p < n && !text.isNewlineAt(p) && text.cls(p, kind) == c)
                ++p;
            if (p >= n) return n;
        }
    }
    // An empty line counts as a word of its own.
    while (p < n && isSkippable(text, p) && !isEmptyLineNewline(text, p)) ++p;
    return p;
}

Index EngineCore::wordBackward(Index p, WordKind kind) const {
    p = std::min(p, text.count());
    if (p <= 1) return 0;
    // Steps back one before looking, so a cursor on a word's first character goes to the previous
    // word. In "foo bar" from 4, q passes the blank at 3 to reach 2, then goes back to 0.
    Index q = p - 1;
    while (q > 0 && isSkippable(text, q) && !isEmptyLineNewline(text, q)) --q;
    if (text.isNewlineAt(q)) return q;
    const int c = text.cls(q, kind);
    while (q > 0 && !text.isNewlineAt(q - 1) && text.cls(q - 1, kind) == c)
        --q;
    return q;
}

Index EngineCore::wordEndForward(Index p, WordKind kind) const {
    const Index n = text.count();
    // After a final newline the empty last line at n can be reached too. In an empty text this is
    // -1, so the test below returns p unchanged.
    const Index last = text.endsWithNewline() ? n : n - 1;
    if (p >= last) return p;
    // Starting one further on makes a cursor at a word's end go to the next end. Empty lines are
    // skipped here, though wordForward stops on them.
    Index q = std::max<Index>(p + 1, 0);
    while (q < n && isSkippable(text, q)) ++q;
    if (q >= n) return last;
    const int c = text.cls(q, kind);
    while (q + 1 < n && !text.isNewlineAt(q + 1) && text.cls(q + 1, kind) == c)
        ++q;
    return q;
}

Index EngineCore::wordEndBackward(Index p, WordKind kind) const {
    const Index n = text.count();
    Index q = std::min(p, n - 1);
    if (q <= 0) return 0;
    // From the empty last line, an empty line just above is the previous word end; the clamp
    // lands on its newline, which the scan below would otherwise step over.
    if (p >= n && isEmptyLineNewline(text, q)) return q;
    const int c = text.cls(q, kind);
    // Gets out of the current word first, or its own characters would be taken for the previous
    // word's end. In "foo bar" from 5, q goes to 4, r starts at the blank at 3, and the answer is
    // 2.
    if (c != 0) {
        while (q > 0 && !text.isNewlineAt(q - 1) && text.cls(q - 1, kind) == c)
            --q;
        if (q == 0) return 0;
    }
    Index r = q - 1;
    while (r > 0) {
        if (text.isBlankAt(r)) {
            --r;
        } else if (text.isNewlineAt(r)) {
            if (isEmptyLineNewline(text, r)) return r;
            --r;
        } else {
            return r;
        }
    }
    // With no earlier word end, the answer is the start of the text, whatever character is there.
    return 0;
}

std::pair<Index, bool> EngineCore::paragraphForward(Index p) const {
    const Index n = text.count();
    Index s = text.lineStart(p);
    while (s < n && text.isNewlineAt(s)) ++s;
    // The flag says that no empty line ended the paragraph. Empty lines at the start are passed
    // first, so a cursor in a gap goes to the gap after the next paragraph.
    if (s >= n) return {n, true};
    if (std::optional<Index> empty = text.emptyLineAfter(s + 1, n)) return {*empty, false};
    return {n, true};
}

Index EngineCore::paragraphBackward(Index p) const {
    // From an empty line, climbs to the text above the gap first, so that the nearest empty line
    // found next belongs to another gap. With none above, the answer is 0.
    Index s = text.lineStart(p);
    while (s > 0 && lineIsEmpty(text, s)) s = text.lineStart(s - 1);
    if (s == 0) return 0;
    return text.emptyLineBefore(0, s).value_or(0);
}

std::optional<Index> EngineCore::matchingBracket(Index from) const {
    const Index n = text.count();
    // The line end limits only the hunt for a first bracket at or after the position; its partner
    // may be on any line.
    const Index end = text.lineEnd(from);
    Index i = std::max<Index>(from, 0);
    while (i < end && !isOpenBracket(text.at(i)) && !isCloseBracket(text.at(i))) ++i;
    if (i >= end) return std::nullopt;
    const char32_t self = text.at(i).first();
    const char32_t partner = partnerOf(self);
    // Starts at 1 for the bracket itself. In "(a(b))" from 0, depth goes to 2 at 2, to 1 at 4 and
    // to 0 at 5, the match. Only the same kind counts, so in "([)]" the first bracket pairs with
    // the one at 2.
    Index depth = 1;
    if (isOpenBracket(text.at(i))) {
        for (Index k = i + 1; k < n; ++k) {
            if (text.isAt(k, self))
                ++depth;
            else if (text.isAt(k, partner) && --depth == 0)
                return k;
        }
    } else {
        for (Index k = i - 1; k >= 0; --k) {
            if (text.isAt(k, self))
                ++depth;
            else if (text.isAt(k, partner) && --depth == 0)
                return k;
        }
    }
    return std::nullopt;
}

std::vector<Index> EngineCore::sentenceStarts() const {
    // Keeps each empty line as its own start; sentenceBackward deals with runs of them itself.
    return scanSentenceStarts(text, false);
}
std::vector<Index> EngineCore::sentenceStartsForMotion() const {
    return scanSentenceStarts(text, true);
}

std::string VimEngine::vimLiteral(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (char c : word) {
        // Turns "a.b*" into "a\.b\*" so the word is searched as plain text. Working byte by byte
        // doesn't split UTF-8 characters, as the bytes of a longer one never equal these ASCII
        // characters.
        if (c == '\\' || c == '.' || c == '*' || c == '[' || c == ']' || c == '^' || c == '$' || c == '~' || c == '/')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace KsVim
