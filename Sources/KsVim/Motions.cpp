// Motions and the buffer scans they share with the text objects.
#include "KsVim/VimEngine.hpp"

#include <algorithm>
#include <array>

namespace KsVim {

namespace {

// Motions whose failure puts the remembered column back on the cursor.
constexpr std::array<std::string_view, 16> kResetsColumnOnFailure = {
    "w", "W", "b", "B", "e", "E", "ge", "gE", "{", "}", "(", ")", "*", "#", "n", "N",
};

bool resetsColumnOnFailure(std::string_view name) {
    return std::find(kResetsColumnOnFailure.begin(), kResetsColumnOnFailure.end(), name) !=
           kResetsColumnOnFailure.end();
}

bool isSkippable(const Text& t, Index i) { return t.isBlankAt(i) || t.isNewlineAt(i); }

// A newline that is the whole of its line.
bool isEmptyLineNewline(const Text& t, Index i) { return t.isNewlineAt(i) && (i == 0 || t.isNewlineAt(i - 1)); }

bool lineIsEmpty(const Text& t, Index lineStart) { return t.lineEnd(lineStart) == lineStart; }

// The start of the line `n` lines below the one holding `p` (fewer at the end), and how many were moved.
std::pair<Index, Index> linesDown(const Text& t, Index p, Index n) {
    Index s = t.lineStart(p);
    Index moved = 0;
    while (moved < n) {
        const Index e = t.lineEnd(s);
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
    auto record = [&](Index i) {
        if (out.empty() || out.back() != i) out.push_back(i);
    };
    const Index n = t.count();
    bool atBoundary = true;
    bool seenNewline = false;
    for (Index i = 0; i < n; ++i) {
        const Character& c = t.at(i);
        if (c.isNewline()) {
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
            record(out.empty() && !seenNewline ? 0 : i);
            atBoundary = false;
        }
        if (isSentenceEnd(c)) {
            Index j = i + 1;
            while (j < n && isSentenceCloser(t.at(j))) ++j;
            if (j < n && isSkippable(t, j)) {
                atBoundary = true;
                i = j - 1;
            }
        }
    }
    if (t.endsWithNewline()) record(n);
    return out;
}

bool isOpenBracket(const Character& c) { return c.is(U'(') || c.is(U'[') || c.is(U'{'); }
bool isCloseBracket(const Character& c) { return c.is(U')') || c.is(U']') || c.is(U'}'); }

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

std::optional<MotionResult> VimEngine::evalMotion(const Motion& motion, std::optional<Index> count, bool forOp) {
    const std::string& name = motion.name;
    const Index n = std::max<Index>(count.value_or(1), 1);
    const Index size = text.count();
    const bool normalMode = mode == Mode::normal;
    const bool visualMode = mode == Mode::visual || mode == Mode::visualLine;
    const Index lineStart = text.lineStart(cursor);
    const Index lineEnd = text.lineEnd(cursor);

    auto exclusive = [](Index pos) { return MotionResult{pos, false, false, false, std::nullopt}; };
    auto inclusive = [](Index pos) { return MotionResult{pos, true, false, false, std::nullopt}; };
    auto lineTargetAt = [&](Index start) { return MotionResult{text.firstNonBlank(start), false, true, false, std::nullopt}; };
    auto onLastLine = [&] { return lineEnd >= size; };

    if (name == "h") {
        if (cursor <= lineStart) return std::nullopt;
        return exclusive(std::max(lineStart, satSub(cursor, n)));
    }
    if (name == "l" || name == " ") {
        const Index limit = (forOp || !normalMode) ? lineEnd : std::max(lineStart, lineEnd - 1);
        const Index pos = std::min(satAdd(cursor, n), limit);
        if (pos == cursor && !(forOp && lineStart < lineEnd)) return std::nullopt;
        return exclusive(std::max(pos, cursor));
    }
    if (name == "j" || name == "gj") {
        if (onLastLine()) return std::nullopt;
        return columnTargetAt(linesDown(text, cursor, n).first);
    }
    if (name == "k" || name == "gk") {
        if (lineStart == 0) return std::nullopt;
        return columnTargetAt(linesUp(text, cursor, n).first);
    }
    if (name == "+") {
        if (onLastLine()) return std::nullopt;
        return lineTargetAt(linesDown(text, cursor, n).first);
    }
    if (name == "-") {
        if (lineStart == 0) return std::nullopt;
        return lineTargetAt(linesUp(text, cursor, n).first);
    }
    if (name == "_") {
        if (n >= 2 && onLastLine()) return std::nullopt;
        return lineTargetAt(linesDown(text, cursor, n - 1).first);
    }
    if (name == "G" || name == "gg") {
        if (!count) return name == "G" ? lineTargetAt(text.lineStart(size)) : lineTargetAt(0);
        return lineTarget(satSub(*count, 1), true);
    }
    if (name == "H" || name == "L" || name == "M") {
        const Index lastLine = text.lineCount() - 1;
        Index top = 0;
        Index bottom = lastLine;
        if (viewport) {
            top = viewport->top;
            bottom = std::min(viewport->bottom, lastLine);
        }
        if (name == "H") return lineTarget(std::min(satAdd(top, n - 1), bottom), true);
        if (name == "L") return lineTarget(std::max(satSub(bottom, n - 1), top), true);
        return lineTarget(satAdd(top, bottom) / 2, true);
    }
    if (name == "0" || name == "g0") return exclusive(lineStart);
    if (name == "Home") return MotionResult{lineStart, false, false, false, Index{0}};
    if (name == "^" || name == "g^") return exclusive(text.firstNonBlank(cursor));
    if (name == "$" || name == "g$" || name == "g_") {
        if (n >= 2 && onLastLine()) return std::nullopt;
        const Index s = linesDown(text, cursor, n - 1).first;
        const Index e = text.lineEnd(s);
        if (name == "g_") {
            Index k = e;
            while (k > s && text.isBlankAt(k - 1)) --k;
            if (k == s) return exclusive(s);
            return inclusive(k - 1);
        }
        const Index pos = s == e ? s : normalMode ? e - 1 : e;
        MotionResult r = inclusive(pos);
        if (name == "$") r.column = kEndOfLine;
        return r;
    }
    if (name == "|") {
        const Index c = (count && *count > 1) ? *count - 1 : 0;
        const Index limit = (normalMode && !forOp) ? std::max(lineStart, lineEnd - 1) : lineEnd;
        MotionResult r = exclusive(std::min(text.indexForVcol(lineStart, c), limit));
        r.column = c;
        return r;
    }
    if (name == "w" || name == "W") {
        const bool big = name == "W";
        Index p = cursor;
        for (Index step = 1; step <= n; ++step) {
            const Index s = p;
            p = wordForward(p, big);
            // An operator stops at the end of the line it started on.
            if (forOp && step == n && (p >= size || text.lineEnd(s) < p)) {
                p = text.isEmptyLine(s) ? std::min(s + 1, p) : std::min(text.lineEnd(s), p);
            }
            if (p >= size || p == s) break;
        }
        if (p < size) return exclusive(p);
        if (forOp) return exclusive(size);
        if (visualMode) return cursor < size ? std::optional(exclusive(size)) : std::nullopt;
        if (cursor == text.lastPosition()) return std::nullopt;
        return exclusive(text.lastPosition());
    }
    if (name == "b" || name == "B" || name == "ge" || name == "gE") {
        const bool big = name == "B" || name == "gE";
        const bool wordEnd = name == "ge" || name == "gE";
        Index p = cursor;
        for (Index step = 0; step < n; ++step) {
            const Index q = wordEnd ? wordEndBackward(p, big) : wordBackward(p, big);
            if (q == p) break;
            p = q;
        }
        if (p == cursor) return std::nullopt;
        return wordEnd ? inclusive(p) : exclusive(p);
    }
    if (name == "e" || name == "E") {
        const bool big = name == "E";
        Index p = cursor;
        for (Index step = 0; step < n; ++step) {
            const Index q = wordEndForward(p, big);
            if (q == p) break;
            p = q;
        }
        if (p != cursor) return inclusive(p);
        if (cursor == size - 1 && forOp) return inclusive(cursor);
        if (cursor == size - 1 && visualMode) return inclusive(size);
        return std::nullopt;
    }
    if (name == "f" || name == "t" || name == "F" || name == "T") {
        if (!motion.arg) return std::nullopt;
        const CharFind find{*motion.arg, name == "f" || name == "t" ? Direction::forward : Direction::backward,
                            name == "t" || name == "T" ? FindStop::besideCharacter : FindStop::onCharacter};
        lastFind = find;
        std::optional<Index> pos = findChar(find, n, FindRepeat::fresh);
        if (!pos) return std::nullopt;
        return find.direction == Direction::forward ? inclusive(*pos) : exclusive(*pos);
    }
    if (name == ";" || name == ",") {
        if (!lastFind) return std::nullopt;
        CharFind find = *lastFind;
        if (name == ",") find.direction = find.direction == Direction::forward ? Direction::backward : Direction::forward;
        std::optional<Index> pos = findChar(find, n, FindRepeat::repeating);
        if (!pos) return std::nullopt;
        return find.direction == Direction::forward ? inclusive(*pos) : exclusive(*pos);
    }
    if (name == "(") {
        Index pos = cursor;
        if (text.isEmptyLine(pos))
            while (pos > 0 && isEmptyLineNewline(text, pos - 1)) --pos;
        const std::vector<Index> starts = sentenceStarts();
        for (Index step = 1; step <= n; ++step) {
            auto it = std::lower_bound(starts.begin(), starts.end(), pos);
            if (it == starts.begin()) {
                if (step == 1 && forOp) return exclusive(cursor);
                return std::nullopt;
            }
            pos = *(it - 1);
        }
        if (pos == cursor && !forOp) return std::nullopt;
        return exclusive(pos);
    }
    if (name == ")") {
        Index pos = cursor;
        const std::vector<Index> starts = sentenceStartsForMotion();
        for (Index step = 1; step <= n; ++step) {
            auto it = std::upper_bound(starts.begin(), starts.end(), pos);
            if (it != starts.end()) {
                pos = *it;
                continue;
            }
            if (step != n) return std::nullopt;
            if (pos < size - 1)
                pos = (visualMode || forOp) ? size : std::max<Index>(size - 1, 0);
            else if (forOp)
                pos = size;
            else
                return std::nullopt;
        }
        if (pos == cursor && !forOp) return std::nullopt;
        return exclusive(pos);
    }
    if (name == "{") {
        Index p = cursor;
        for (Index step = 0; step < n; ++step) {
            const Index q = paragraphBackward(p);
            if (q == p) break;
            p = q;
        }
        return exclusive(p);
    }
    if (name == "}") {
        Index p = cursor;
        for (Index step = 1; step <= n; ++step) {
            const auto [q, hitEnd] = paragraphForward(p);
            if (!hitEnd) {
                p = q;
                continue;
            }
            if (step != n) return std::nullopt;
            if (forOp) {
                if (cursor >= size) return std::nullopt;
                return inclusive(std::max<Index>(size - 1, 0));
            }
            if (cursor == text.lastPosition()) return std::nullopt;
            return exclusive(text.lastPosition());
        }
        return exclusive(p);
    }
    if (name == "%") {
        std::optional<Index> pos = matchingBracket(cursor);
        if (!pos) return std::nullopt;
        return inclusive(*pos);
    }
    if (name == "[(" || name == "[{" || name == "])" || name == "]}") {
        const char32_t open = (name == "[(" || name == "])") ? U'(' : U'{';
        const char32_t close = partnerOf(open);
        const bool backward = name[0] == '[';
        std::optional<Index> found;
        Index pos = cursor;
        for (Index step = 0; step < n; ++step) {
            std::optional<Index> match;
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
            if (!match) break;
            pos = *match;
            found = pos;
        }
        if (!found) return std::nullopt;
        return exclusive(*found);
    }
    if (name == "n" || name == "N") {
        if (!lastSearch) return std::nullopt;
        const bool forward = name == "n" ? lastSearch->forward : !lastSearch->forward;
        // Found in one pass: stepping match by match would cycle for a huge count.
        std::optional<Index> match = searchMatchNth(lastSearch->pattern, forward, cursor, n);
        if (!match) return std::nullopt;
        return exclusive(*match);
    }
    if (name == "*" || name == "#") {
        if (cursor >= lineEnd) return std::nullopt;
        Index i = cursor;
        while (i < lineEnd && (text.cls(i, false) == 0 || text.cls(i, false) == 2)) ++i;
        Index start = 0;
        Index end = 0;
        int wordClass = 0;
        if (i < lineEnd) {
            wordClass = text.cls(i, false);
            start = i;
            while (start > lineStart && text.cls(start - 1, false) == wordClass) --start;
            end = i;
            while (end + 1 < lineEnd && text.cls(end + 1, false) == wordClass) ++end;
        } else {
            Index j = cursor;
            while (j < lineEnd && text.isBlankAt(j)) ++j;
            if (j >= lineEnd) return std::nullopt;
            start = end = j;
            while (end + 1 < lineEnd && !text.isBlankAt(end + 1)) ++end;
            wordClass = text.cls(start, false);
        }
        std::string pattern = vimLiteral(text.str(start, end + 1));
        if (wordClass == 1) pattern = "\\<" + pattern + "\\>";
        const bool forward = name == "*";
        lastSearch = LastSearch{pattern, forward};
        std::optional<Index> match = searchMatch(pattern, forward, start);
        if (!match) return std::nullopt;
        return exclusive(*match);
    }
    if (name == "gm") return exclusive(cursor);
    return std::nullopt;
}

void VimEngine::moveCursor(const Motion& motion, std::optional<Index> count) {
    std::optional<MotionResult> result = evalMotion(motion, count, false);
    if (!result) {
        fail();
        if (resetsColumnOnFailure(motion.name)) curswant = text.cursorVcol(cursor, mode != Mode::insert);
        if (motion.name == "$") curswant = kEndOfLine;
        return;
    }
    cursor = mode == Mode::normal ? text.normalClamp(result->pos) : std::clamp<Index>(result->pos, 0, text.count());
    if (motion.name == "$")
        curswant = kEndOfLine;
    else if (result->column)
        curswant = *result->column;
    else if (!result->keepColumn)
        curswant = text.cursorVcol(cursor, mode != Mode::insert);
}

MotionResult VimEngine::columnTargetAt(Index s) const {
    const Index e = text.lineEnd(s);
    MotionResult r{s, false, true, true, std::nullopt};
    if (s == e) return r;
    Index candidate = mode == Mode::normal ? e - 1 : e;
    if (curswant != kEndOfLine) candidate = std::min(candidate, text.indexForVcol(s, curswant));
    r.pos = std::max(candidate, s);
    return r;
}

MotionResult VimEngine::columnTarget(Index line) const { return columnTargetAt(text.lineStartOfLine(line)); }

MotionResult VimEngine::lineTarget(Index line, bool linewise) const {
    // Past the last line, lineStartOfLine gives the count, whose line is the last one.
    const Index start = text.lineStart(text.lineStartOfLine(std::max<Index>(line, 0)));
    return MotionResult{text.firstNonBlank(start), false, linewise, false, std::nullopt};
}

std::optional<Index> VimEngine::findChar(const CharFind& find, Index count, FindRepeat repeat) const {
    const Character& c = find.ch;
    const bool till = find.stop == FindStop::besideCharacter;
    const bool repeating = repeat == FindRepeat::repeating;
    const Index ls = text.lineStart(cursor);
    const Index le = text.lineEnd(cursor);
    Index found = 0;
    if (find.direction == Direction::forward) {
        Index k = cursor + 1;
        if (repeating && till && k < le && text.at(k) == c) ++k;
        for (; k < le; ++k) {
            if (text.at(k) == c && ++found == count) return till ? k - 1 : k;
        }
        return std::nullopt;
    }
    Index k = std::min(cursor, le) - 1;
    if (repeating && till && k >= ls && text.at(k) == c) --k;
    for (; k >= ls; --k) {
        if (text.at(k) == c && ++found == count) return till ? k + 1 : k;
    }
    return std::nullopt;
}

Index VimEngine::wordForward(Index p, bool big) const {
    const Index n = text.count();
    p = std::max<Index>(p, 0);
    if (p >= n) return n;
    if (text.isNewlineAt(p)) {
        ++p;
    } else {
        const int c = text.cls(p, big);
        if (c != 0) {
            while (p < n && !text.isNewlineAt(p) && text.cls(p, big) == c) ++p;
            if (p >= n) return n;
        }
    }
    // An empty line counts as a word of its own.
    while (p < n && isSkippable(text, p) && !isEmptyLineNewline(text, p)) ++p;
    return p;
}

Index VimEngine::wordBackward(Index p, bool big) const {
    p = std::min(p, text.count());
    if (p <= 1) return 0;
    Index q = p - 1;
    while (q > 0 && isSkippable(text, q) && !isEmptyLineNewline(text, q)) --q;
    if (text.isNewlineAt(q)) return q;
    const int c = text.cls(q, big);
    while (q > 0 && !text.isNewlineAt(q - 1) && text.cls(q - 1, big) == c) --q;
    return q;
}

Index VimEngine::wordEndForward(Index p, bool big) const {
    const Index n = text.count();
    const Index last = text.endsWithNewline() ? n : n - 1;
    if (p >= last) return p;
    Index q = std::max<Index>(p + 1, 0);
    while (q < n && isSkippable(text, q)) ++q;
    if (q >= n) return last;
    const int c = text.cls(q, big);
    while (q + 1 < n && !text.isNewlineAt(q + 1) && text.cls(q + 1, big) == c) ++q;
    return q;
}

Index VimEngine::wordEndBackward(Index p, bool big) const {
    const Index n = text.count();
    Index q = std::min(p, n - 1);
    if (q <= 0) return 0;
    // From the empty last line, an empty line just above is the previous word end; the clamp
    // lands on its newline, which the scan below would otherwise step over.
    if (p >= n && isEmptyLineNewline(text, q)) return q;
    const int c = text.cls(q, big);
    if (c != 0) {
        while (q > 0 && !text.isNewlineAt(q - 1) && text.cls(q - 1, big) == c) --q;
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
    return 0;
}

std::pair<Index, bool> VimEngine::paragraphForward(Index p) const {
    const Index n = text.count();
    Index s = text.lineStart(p);
    while (s < n && text.isNewlineAt(s)) ++s;
    if (s >= n) return {n, true};
    if (std::optional<Index> empty = text.emptyLineAfter(s + 1, n)) return {*empty, false};
    return {n, true};
}

Index VimEngine::paragraphBackward(Index p) const {
    Index s = text.lineStart(p);
    while (s > 0 && lineIsEmpty(text, s)) s = text.lineStart(s - 1);
    if (s == 0) return 0;
    return text.emptyLineBefore(0, s).value_or(0);
}

std::optional<Index> VimEngine::matchingBracket(Index from) const {
    const Index n = text.count();
    const Index end = text.lineEnd(from);
    Index i = std::max<Index>(from, 0);
    while (i < end && !isOpenBracket(text.at(i)) && !isCloseBracket(text.at(i))) ++i;
    if (i >= end) return std::nullopt;
    const char32_t self = text.at(i).first();
    const char32_t partner = partnerOf(self);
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

std::vector<Index> VimEngine::sentenceStarts() const { return scanSentenceStarts(text, false); }
std::vector<Index> VimEngine::sentenceStartsForMotion() const { return scanSentenceStarts(text, true); }

std::string VimEngine::vimLiteral(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (char c : word) {
        if (c == '\\' || c == '.' || c == '*' || c == '[' || c == ']' || c == '^' || c == '$' || c == '~' || c == '/')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace KsVim
