// Text objects: word, WORD, sentence, paragraph, quote and bracket, inner and around.
#include "KsVim/EngineCore.hpp"

#include <algorithm>

namespace KsVim {

namespace {

// The index after the run of one class on one line that contains p.
Index runEnd(const Text& t, Index p, WordKind kind) {
    // On a newline or at the text end the run is empty and p comes back unchanged, so a caller
    // that needs progress must test for both first.
    const Index n = t.count();
    if (p >= n || t.isNewlineAt(p)) return p;
    const int c = t.cls(p, kind);
    Index q = p + 1;
    while (q < n && !t.isNewlineAt(q) && t.cls(q, kind) == c)
        ++q;
    return q;
}

// There is no bound check, so stopping at the text end rests on isBlankAt answering false there. A
// newline is not a blank, so this never leaves the line.
Index skipBlanks(const Text& t, Index p) {
    while (t.isBlankAt(p)) ++p;
    return p;
}

// A line of only spaces and tabs, or an empty one, given by its start.
bool blankLine(const Text& t, Index start) {
    const Index e = t.lineEnd(start);
    for (Index i = start; i < e; ++i)
        if (!t.isBlankAt(i)) return false;
    return true;
}

std::optional<Index> nextLineStart(const Text& t, Index start) {
    const Index e = t.lineEnd(start);
    // A line that ends at the text end has no newline and so no successor. A text ending in a
    // newline still has an empty last line, whose start equals count().
    if (e >= t.count()) return std::nullopt;
    return e + 1;
}

// Needs start > 0: start - 1 is the newline that ends the previous line.
Index previousLineStart(const Text& t, Index start) { return t.lineStart(start - 1); }

// Moves back from p over spaces, tabs and newlines, not below floor.
Index backOverWhite(const Text& t, Index p, Index floor) {
    while (p > floor && (t.isBlankAt(p - 1) || t.isNewlineAt(p - 1))) --p;
    return p;
}

// The range is complete lines without their final newline.
bool wholeLine(const Text& t, Index s, Index e) {
    // e - 1 is the last character covered. If that is a newline, its lineEnd is e - 1 and not e,
    // so a range that takes in the final newline fails.
    return t.lineStart(s) == s && s < e && e == t.lineEnd(e - 1);
}

} // namespace

std::optional<ObjRange> EngineCore::objectRange(ObjectScope scope, const Character& ch, Index count) {
    count = std::max<Index>(count, 1);
    if (!ch.isSingle()) return std::nullopt;
    switch (ch.first()) {
    case U'w':
        return wordObject(cursor, scope, WordKind::small, count);
    case U'W':
        return wordObject(cursor, scope, WordKind::big, count);
    case U'p':
        return paragraphObject(cursor, scope, count);
    case U's':
        return sentenceObject(cursor, scope, count);
    case U'"':
    case U'\'':
    case U'`':
        // The count is not passed on: quotes do not nest here, so 2i" selects the same as i".
        return quoteObject(cursor, ch, scope);
    case U'(':
    case U')':
    case U'b':
        return bracketObject(cursor, U'(', U')', scope, count);
    case U'[':
    case U']':
        return bracketObject(cursor, U'[', U']', scope, count);
    case U'{':
    case U'}':
    case U'B':
        return bracketObject(cursor, U'{', U'}', scope, count);
    case U'<':
    case U'>':
        return bracketObject(cursor, U'<', U'>', scope, count);
    default:
        return std::nullopt;
    }
}

std::optional<ObjRange> EngineCore::wordObject(Index a, ObjectScope scope, WordKind kind, Index count) const {
    const Index n = text.count();
    if (a < 0 || a > n) return std::nullopt;

    if (a < n && !text.isNewlineAt(a)) {
        const int c = text.cls(a, kind);
        Index s = a;
        while (s > 0 && !text.isNewlineAt(s - 1) && text.cls(s - 1, kind) == c)
            --s;
        Index e = runEnd(text, a, kind);
        // Guards each further runEnd, which would stand still on a newline; counts therefore stop
        // at the line's end without failing.
        auto more = [&]() { return e < n && !text.isNewlineAt(e); };

        if (scope == ObjectScope::inner) {
            // Runs of blanks count as well as words: on "foo bar" from the first word, count 2
            // gives [0, 4) and count 3 gives [0, 7).
            for (Index k = 1; k < count && more(); ++k)
                e = runEnd(text, e, kind);
            return ObjRange::chars(s, e);
        }
        if (c != 0) {
            Index start = s;
            if (text.isBlankAt(e)) {
                e = skipBlanks(text, e);
            } else {
                // No blanks after the word: the blanks before it go instead, unless they are
                // the line's indent.
                const Index ls = text.lineStart(s);
                while (start > ls && text.isBlankAt(start - 1)) --start;
                // In "a foo" the walk stops at 1, after the line start, giving [1, 5) for the
                // second word. In "  foo" it reaches the line start, so the indent stays and the
                // range is [2, 5).
                if (start == ls) start = s;
            }
            for (Index k = 1; k < count && more(); ++k)
                e = skipBlanks(text, runEnd(text, e, kind));
            return ObjRange::chars(start, e);
        }
        // On blanks: the blanks and the word after them, across lines of blanks.
        if (e >= n) return std::nullopt;
        if (text.isNewlineAt(e)) {
            // Steps past newlines until a word or an empty line. A line holding only blanks is
            // crossed, but an empty line ends the object just before its own newline: "a  \n  b"
            // from index 1 gives [1, 7), while "a \n\nb" gives [1, 3).
            ++e;
            while (true) {
                if (e >= n) return std::nullopt;
                if (text.isNewlineAt(e)) break;
                e = skipBlanks(text, e);
                if (e >= n) return std::nullopt;
                if (!text.isNewlineAt(e)) {
                    e = runEnd(text, e, kind);
                    break;
                }
                ++e;
            }
        } else {
            e = runEnd(text, e, kind);
        }
        for (Index k = 1; k < count && more(); ++k) {
            e = skipBlanks(text, e);
            if (more()) e = runEnd(text, e, kind);
        }
        return ObjRange::chars(s, e);
    }

    // At the text end or on a newline: only an empty line has a word object.
    if (text.lineStart(a) != a) return std::nullopt;
    if (scope == ObjectScope::inner) return ObjRange::chars(a, a);
    // Around an empty line the newline at a goes too, with either the empty line after it or the
    // next line's indent and first word: "\n  foo" from 0 gives [0, 6). At the text end the
    // minimum with n leaves an empty range.
    Index j = a + 1;
    if (j >= n) return ObjRange::chars(a, std::min(a + 1, n));
    if (text.isNewlineAt(j)) return ObjRange::chars(a, std::min(a + 2, n));
    j = skipBlanks(text, j);
    if (j < n && !text.isNewlineAt(j)) j = runEnd(text, j, kind);
    return ObjRange::chars(a, std::min(j, n));
}

std::optional<ObjRange> EngineCore::paragraphObject(Index a, ObjectScope scope, Index count) const {
    a = std::clamp<Index>(a, 0, text.count());
    Index first = text.lineStart(a);
    Index last = first;
    // Lines are grouped into runs that are all blank or all not blank; b is the kind of the run
    // the cursor is in, and first and last hold the starts of its outer lines.
    const bool b = blankLine(text, first);
    while (first > 0 && blankLine(text, previousLineStart(text, first)) == b) first = previousLineStart(text, first);
    // Moves last to the end of the run of lines that follows it.
    auto nextRun = [&]() {
        std::optional<Index> next = nextLineStart(text, last);
        if (!next) return false;
        const bool nb = blankLine(text, *next);
        last = *next;
        while ((next = nextLineStart(text, last)) && blankLine(text, *next) == nb) last = *next;
        return true;
    };
    // last must reach the end of the cursor's own run before nextRun is called, because nextRun
    // takes the kind of its run from the line right after last.
    while (true) {
        std::optional<Index> next = nextLineStart(text, last);
        if (!next || blankLine(text, *next) != b) break;
        last = *next;
    }
    // nextRun is called for its effect on last as well as its answer. Only when nothing follows a
    // run of text are the blank lines before it taken instead.
    if (scope == ObjectScope::around && !nextRun() && !b) {
        while (first > 0 && blankLine(text, previousLineStart(text, first))) first = previousLineStart(text, first);
    }
    // The condition does the work. With "a\nb\n\nc", ip from the first line gives [0, 3), and 2ip
    // adds the empty line for [0, 4).
    for (Index k = 1; k < count && nextRun(); ++k) {
    }
    return ObjRange::lines(first, text.lineEnd(last));
}

std::optional<ObjRange> EngineCore::sentenceObject(Index a, ObjectScope scope, Index count) const {
    const Index n = text.count();
    if (n == 0) return std::nullopt;
    const std::vector<Index> starts = sentenceStarts();
    // Relies on starts being in ascending order. The entry before the first start greater than a
    // is the sentence holding a: with starts 0 and 7, a = 3 picks 0 and a = 7 picks 7.
    auto it = std::upper_bound(starts.begin(), starts.end(), a);
    if (it == starts.begin()) return std::nullopt;
    std::size_t idx = static_cast<std::size_t>(it - starts.begin()) - 1;
    const Index s = starts[idx];
    auto nextOf = [&](std::size_t i) { return i + 1 < starts.size() ? starts[i + 1] : n; };
    const Index next = nextOf(idx);
    // Splits the stretch up to the next start: [s, e) is the sentence itself and [e, next) the
    // white space after it.
    Index e = backOverWhite(text, next, s);

    // Empty lines are settled before the white space test below, which could otherwise select the
    // newlines themselves.
    if (text.isEmptyLine(a) && count == 1) return ObjRange::lines(a, a);
    if (text.isEmptyLine(s)) return ObjRange::chars(s, s);

    // The cursor is in the white space after the sentence. Around adds the following sentence
    // without its own trailing white space, or runs to the text end when none follows.
    if (a >= e) {
        if (scope == ObjectScope::inner) return ObjRange::chars(e, next);
        if (idx + 1 >= starts.size()) return ObjRange::chars(e, n);
        return ObjRange::chars(e, backOverWhite(text, nextOf(idx + 1), next));
    }
    // White space between counted sentences is included, that after the last is not. A count
    // larger than the sentences left stops at the last one.
    for (Index k = 1; k < count && idx + 1 < starts.size(); ++k) {
        ++idx;
        e = backOverWhite(text, nextOf(idx), starts[idx]);
    }
    if (scope == ObjectScope::inner)
        return ObjRange::of(s, e, wholeLine(text, s, e) ? Span::linewise : Span::charwise);
    if (text.isBlankAt(e)) {
        const Index m = skipBlanks(text, e);
        return ObjRange::of(s, m, wholeLine(text, s, m) ? Span::linewise : Span::charwise);
    }
    if (wholeLine(text, s, e)) return ObjRange::lines(s, e);
    // With no blanks behind, those before go instead: if "Hi. Yo." has starts 0 and 4, the second
    // sentence gives [3, 7).
    Index start = s;
    while (start > 0 && text.isBlankAt(start - 1)) --start;
    return ObjRange::chars(start, e);
}

std::optional<ObjRange> EngineCore::quoteObject(Index a, const Character& quote, ObjectScope scope) const {
    a = std::clamp<Index>(a, 0, text.count());
    const Index ls = text.lineStart(a);
    const Index le = text.lineEnd(a);
    std::vector<Index> quotes;
    for (Index i = ls; i < le;) {
        // A backslash hides the character after it, so an escaped quote does not upset the
        // pairing. The step of two may pass le, which also ends the loop.
        if (text.at(i).is(U'\\')) {
            i += 2;
            continue;
        }
        if (text.at(i) == quote) quotes.push_back(i);
        ++i;
    }
    // Quotes pair up from the line start, and the first pair closing at or after the cursor wins,
    // even if it opens later. In x "a" "b" the cursor at 5, between the pairs, selects the second,
    // inner [7, 8). A last quote without a partner is ignored.
    for (std::size_t k = 0; k + 1 < quotes.size(); k += 2) {
        const Index open = quotes[k];
        const Index close = quotes[k + 1];
        if (close < a) continue;
        if (scope == ObjectScope::inner) return ObjRange::chars(open + 1, close);
        if (close + 1 < le && text.isBlankAt(close + 1))
            return ObjRange::chars(open, std::min(skipBlanks(text, close + 1), le));
        Index start = open;
        while (start > ls && text.isBlankAt(start - 1)) --start;
        return ObjRange::chars(start, close + 1);
    }
    return std::nullopt;
}

std::optional<ObjRange> EngineCore::bracketObject(Index a, char32_t open, char32_t close, ObjectScope scope,
                                                  Index count) const {
    const Index n = text.count();
    if (a < 0 || a >= n) return std::nullopt;
    // The unmatched opening bracket before p, skipping nested pairs.
    auto enclosing = [&](Index p) -> std::optional<Index> {
        Index depth = 0;
        // The scan starts before p, so a cursor on a closing bracket finds its own partner without
        // that bracket adding to the depth.
        for (Index i = p - 1; i >= 0; --i) {
            if (text.isAt(i, close)) {
                ++depth;
            } else if (text.isAt(i, open)) {
                if (depth == 0) return i;
                --depth;
            }
        }
        return std::nullopt;
    };
    std::optional<Index> o = text.isAt(a, open) ? std::optional<Index>(a) : enclosing(a);
    if (!o) {
        // Outside any pair, the next opening bracket is used, even on a later line.
        for (Index i = a; i < n; ++i) {
            if (text.isAt(i, open)) {
                o = i;
                break;
            }
        }
        if (!o) return std::nullopt;
    }
    // Each further count moves one pair outward; too few enclosing pairs means no object at all.
    for (Index k = 1; k < count; ++k) {
        o = enclosing(*o);
        if (!o) return std::nullopt;
    }
    std::optional<Index> partner;
    // Depth starts at 1 for the bracket at *o. In "(a(b)c)" from 0 it rises to 2 at index 2, falls
    // back at 4, and the partner is 6.
    Index depth = 1;
    for (Index i = *o + 1; i < n; ++i) {
        if (text.isAt(i, open)) {
            ++depth;
        } else if (text.isAt(i, close)) {
            if (depth == 1) {
                partner = i;
                break;
            }
            --depth;
        }
    }
    if (!partner) return std::nullopt;
    const Index p = *partner;
    if (scope == ObjectScope::around) return ObjRange::chars(*o, p + 1);

    Index begin = *o + 1;
    if (text.isNewlineAt(begin)) ++begin;
    const Index pls = text.lineStart(p);
    bool onlyBlanksBefore = true;
    // When both brackets share a line, the opening one is itself a non-blank, so this gives false
    // and the text up to p is taken as it stands.
    for (Index i = pls; i < p && onlyBlanksBefore; ++i) onlyBlanksBefore = text.isBlankAt(i);
    if (!onlyBlanksBefore) return ObjRange::chars(begin, std::max(begin, p));
    // u is the newline before the closing bracket's line, so that line's indent is left out. "{\n
    // x\n}" gives [2, 5) linewise; "{ x\n}" gives [1, 3) charwise, as it starts mid-line. For
    // "{\n}" begin is 2 and u is 1, so the range below is empty.
    const Index u = pls - 1;
    if (begin < u)
        return ObjRange::of(begin, u, text.lineStart(begin) == begin ? Span::linewise : Span::charwise);
    return ObjRange::chars(begin, std::max(begin, p));
}

} // namespace KsVim
