// :substitute and :global.
#include "KsVim/EngineCore.hpp"
#include "KsVim/VimRegex.hpp"

#include <algorithm>

namespace KsVim {

namespace {

bool isWhite(const Character& c) {
    return c.isSpaceOrTab() || c.is(U'\n') || c.is(U'\r');
}

std::string trimmed(const Text& t, Index from) {
    Index a = std::max<Index>(from, 0);
    Index b = t.count();
    while (a < b && isWhite(t.at(a)))
        ++a;
    while (b > a && isWhite(t.at(b - 1)))
        --b;
    return t.str(a, b);
}

// Characters up to an unescaped delimiter; `pos` ends after the delimiter (or at the end).
// An escaped delimiter stands for itself; every other escape is kept for later stages.
std::string take(const Text& t, Index& pos, const Character& delimiter, bool* closed = nullptr) {
    std::vector<Character> out;
    if (closed) *closed = false;
    while (pos < t.count()) {
        const Character& c = t.at(pos);
        if (c.is(U'\\') && pos + 1 < t.count()) {
            const Character& next = t.at(pos + 1);
            if (!next.identical(delimiter)) out.push_back(c);
            out.push_back(next);
            pos += 2;
            continue;
        }
        ++pos;
        if (c.identical(delimiter)) {
            if (closed) *closed = true;
            break;
        }
        out.push_back(c);
    }
    return joinCharacters(out);
}

// How many characters [from, to) of the text and `chars` share at the start, and then at the end.
std::pair<Index, Index> sharedEnds(const Text& text, Index from, Index to, const std::vector<Character>& chars) {
    const Index shorter = std::min(to - from, static_cast<Index>(chars.size()));
    Index head = 0;
    while (head < shorter && text.at(from + head).identical(chars[static_cast<std::size_t>(head)])) ++head;
    Index tail = 0;
    while (tail < shorter - head &&
           text.at(to - 1 - tail).identical(chars[chars.size() - 1 - static_cast<std::size_t>(tail)]))
        ++tail;
    return {head, tail};
}

// Plain text of ASCII letters, digits and the punctuation that means itself in a pattern: its
// matches are its occurrences, found without the matcher.
bool isPlainLiteral(std::string_view pattern) {
    if (pattern.empty()) return false;
    for (char c : pattern) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           std::string_view(" _-,:;'\"!@#%=<>").find(c) != std::string_view::npos;
        if (!plain) return false;
    }
    return true;
}

// A replacement without &, ~, backslashes or line breaks: its characters as they stand.
bool isPlainReplacement(const Text& replacement) {
    bool plain = true;
    replacement.forEachChunk(0, replacement.count(), [&](const Character* c, std::size_t k) {
        for (std::size_t i = 0; i < k && plain; ++i)
            plain = c[i].isSingle() && c[i].first() >= 0x20 && c[i].first() < 0x7f && !c[i].is(U'&') &&
                    !c[i].is(U'~') && !c[i].is(U'\\');
    });
    return plain;
}

std::vector<Character> fromUtf16(const std::u16string& units) {
    // Plain ASCII but for CR (which joins a following LF) is one character per unit.
    if (std::all_of(units.begin(), units.end(), [](char16_t u) { return u < 0x80 && u != u'\r'; }))
        return std::vector<Character>(units.begin(), units.end());
    std::u32string cps;
    cps.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cps.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            cps.push_back(0xFFFD);
        } else {
            cps.push_back(u);
        }
    }
    return splitCharacters(Unicode::encodeUtf8(cps));
}

// The new text of a line as it is built: the pieces between the breaks that a \r of the
// replacement asks for. Carriage returns that come from the line itself never break it.
struct LinePieces {
    std::vector<std::u16string> parts{std::u16string()};
    void append(const std::u16string& s, std::size_t from, std::size_t to) {
        parts.back().append(s, from, to - from);
    }
    void append(char16_t c) { parts.back().push_back(c); }
    void append(const Character& c) { c.appendUtf16(parts.back()); }
    void lineBreak() { parts.emplace_back(); }
};

// What replaces one match: & and \0 the whole match, \1 to \9 a group, \r a line break,
// \n a NUL, \t a tab; any other escaped character stands for itself.
void expandReplacement(const Text& replacement, const CompiledPattern::Match& match,
                       const std::u16string& line, LinePieces& out) {
    auto appendSpan = [&](const CompiledPattern::Span& span) {
        out.append(line, static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.end));
    };
    for (Index i = 0; i < replacement.count(); ++i) {
        const Character& c = replacement.at(i);
        if (c.is(U'&')) {
            appendSpan(match.whole);
            continue;
        }
        if (!c.is(U'\\')) {
            out.append(c);
            continue;
        }
        if (i + 1 >= replacement.count()) {
            out.append(c);
            break;
        }
        const Character& n = replacement.at(++i);
        if (std::optional<int> digit = Unicode::digitValue(n.first())) {
            if (*digit == 0) {
                appendSpan(match.whole);
            } else if (static_cast<std::size_t>(*digit) <= match.groups.size()) {
                if (const auto& group = match.groups[static_cast<std::size_t>(*digit - 1)])
                    appendSpan(*group);
            }
        } else if (n.is(U'r')) {
            out.lineBreak();
        } else if (n.is(U'n')) {
            out.append(u'\0');
        } else if (n.is(U't')) {
            out.append(u'\t');
        } else {
            out.append(n);
        }
    }
}

// :s of plain text by plain text over the whole lines [start, end), read once chunk by chunk:
// each match becomes an edit that puts the replacement's characters in its place. Absent when a
// character of several code points is met: the general way then decides every line.
struct LiteralEdits {
    std::vector<Index> matches; // where each match starts, in the text as it was
    Index delta = 0;            // the new text's length less the old one's
    Index lastChangedStart = 0; // where the last changed line starts, in the new text
};

// The first of c[i, k) that is `head`, not ASCII or (when lines count) a line break, k when
// there is none: the characters a literal search must look at. Four at a time, most of them
// passed over without a branch.
template <bool kLines>
std::size_t nextNotable(const Character* c, std::size_t i, std::size_t k, char32_t head) {
    auto notable = [head](const Character& ch) {
        return !ch.isAscii() | ch.is(head) | (kLines && ch.isNewline());
    };
    for (; i + 4 <= k; i += 4)
        if (notable(c[i]) | notable(c[i + 1]) | notable(c[i + 2]) | notable(c[i + 3])) break;
    while (i < k && !notable(c[i]))
        ++i;
    return i;
}

template <bool kLines>
std::optional<LiteralEdits> findLiteral(const Text& text, Index start, Index end, std::string_view pattern,
                                        std::size_t replacementLength) {
    LiteralEdits out;
    const auto L = static_cast<Index>(pattern.size());
    const auto R = static_cast<Index>(replacementLength);
    auto patternAt = [&](Index k) {
        return static_cast<char32_t>(static_cast<unsigned char>(pattern[static_cast<std::size_t>(k)]));
    };
    const char32_t head = patternAt(0);
    Index lineStart = start;
    Index matchedLine = -1; // where the line of the last match starts (when lines count)
    Index open = start;     // where the next match may begin: matches do not overlap
    bool single = true;
    text.walkChunks(start, end, Text::Direction::forward, [&](const Character* c, std::size_t k, Index s) {
        for (std::size_t i = 0; (i = nextNotable<kLines>(c, i, k, head)) < k; ++i) {
            const Character& ch = c[i];
            if (ch.is(head)) {
                const Index at = s + static_cast<Index>(i);
                if (at < open || (kLines && matchedLine == lineStart) || at + L > end) continue;
                bool match = true;
                // The pattern holds no line break, so a match never reaches past the line; one
                // that runs on into the next chunk is read from there.
                if (i + static_cast<std::size_t>(L) <= k) {
                    for (Index j = 1; j < L && match; ++j)
                        match = c[i + static_cast<std::size_t>(j)].is(patternAt(j));
                } else {
                    for (Index j = 1; j < L && match; ++j)
                        match = text.at(at + j).is(patternAt(j));
                }
                if (!match) continue;
                if (kLines && matchedLine != lineStart) {
                    matchedLine = lineStart;
                    out.lastChangedStart = lineStart + out.delta;
                }
                out.matches.push_back(at);
                out.delta += R - L;
                open = at + L;
            } else if (ch.isNewline()) {
                lineStart = s + static_cast<Index>(i) + 1;
            } else if (!ch.isSingle()) {
                single = false;
                return false;
            }
        }
        return true;
    });
    if (!single) return std::nullopt;
    if (!kLines && !out.matches.empty()) {
        // Every match of every line: the last changed line is the last match's, moved by the
        // matches of the lines before it.
        const Index last = text.lineStart(out.matches.back());
        const auto before =
            std::lower_bound(out.matches.begin(), out.matches.end(), last) - out.matches.begin();
        out.lastChangedStart = last + static_cast<Index>(before) * (R - L);
    }
    return out;
}

// With `everyMatch` every match of a line is replaced, else only its first: only then do the
// lines need telling apart as the text passes.
std::optional<LiteralEdits> substituteLiteral(const Text& text, Index start, Index end,
                                              std::string_view pattern, std::size_t replacementLength,
                                              bool everyMatch) {
    return everyMatch ? findLiteral<false>(text, start, end, pattern, replacementLength)
                      : findLiteral<true>(text, start, end, pattern, replacementLength);
}

} // namespace

void EngineCore::substitute(const std::string& arg, Index from, Index to) {
    const Text a(arg);
    if (a.empty()) {
        fail();
        return;
    }
    const Character delimiter = a.at(0);
    const char32_t d = delimiter.first();
    if (Unicode::isLetter(d) || Unicode::isAlphabetic(d) || Unicode::hasNumericType(d) ||
        delimiter.is(U' ')) {
        fail();
        return;
    }
    Index pos = 1;
    std::string pattern = take(a, pos, delimiter);
    const Text replacement(take(a, pos, delimiter));
    const std::string flags = trimmed(a, pos);
    const bool everyMatch = flags.find('g') != std::string::npos;
    const bool ignoreCase = flags.find('i') != std::string::npos;

    if (pattern.empty() && lastSearch) pattern = lastSearch->pattern;
    if (pattern.empty()) {
        fail();
        return;
    }
    const CompiledPattern* compiled = compilePattern(pattern, ignoreCase);
    if (!compiled) {
        fail();
        return;
    }
    lastSearch = LastSearch{pattern, true};

    const Index n = text.lineCount();
    from = std::max<Index>(from, 0);
    to = std::min<Index>(to, n - 1);

    // Every line's result is worked out before the text changes: a line that cannot be finished
    // leaves the text as it was. The edits, each what differs in one line, are then made in one
    // pass (Text::replaceMany).
    std::vector<Text::Replacement> edits; // in the text as it was
    // Plain text replaced by plain text on a line of single code points: found and replaced on
    // the characters themselves, without a copy in UTF-16 or the matcher.
    const bool literal = !ignoreCase && isPlainLiteral(pattern) && isPlainReplacement(replacement);
    const std::vector<Character> replacementChars =
        literal ? replacement.chars(0, replacement.count()) : std::vector<Character>();
    if (literal) {
        const Index start = text.lineStartOfLine(from);
        const Index end = text.lineEnd(text.lineStartOfLine(to));
        if (std::optional<LiteralEdits> done =
                substituteLiteral(text, start, end, pattern, replacementChars.size(), everyMatch)) {
            // Plain text has no line breaks: no marks move, and the text grows or shrinks evenly.
            if (done->matches.empty() || satAdd(text.count(), done->delta) > kMaxTextSize) {
                fail();
                return;
            }
            text.replaceMany(done->matches, static_cast<Index>(pattern.size()), replacementChars);
            cursor = text.firstNonBlank(done->lastChangedStart);
            return;
        }
    }
    std::vector<Character> lineChars;
    Index delta = 0; // the new text's length less the old one's, over the lines done so far
    bool changed = false;
    Index lastProducedStart = 0;
    std::vector<std::pair<Index, Index>> splits; // (line after which lines were added, how many)
    Index added = 0;
    Utf16Text line;
    Index p = text.lineStartOfLine(from);
    for (Index li = from; li <= to && p <= text.count(); ++li) {
        const Index e = text.lineEnd(p);
        const Index next = e + 1; // where the following line starts
        if (literal) {
            lineChars.clear();
            bool single = true;
            text.forEachChunk(p, e, [&](const Character* c, std::size_t k) {
                for (std::size_t i = 0; i < k; ++i)
                    single = single && c[i].isSingle();
                lineChars.insert(lineChars.end(), c, c + k);
            });
            if (single) {
                const std::size_t L = pattern.size();
                std::vector<Character> produced;
                std::size_t copied = 0;
                bool any = false;
                for (std::size_t i = 0; i + L <= lineChars.size();) {
                    bool match = true;
                    for (std::size_t k = 0; k < L && match; ++k)
                        match = lineChars[i + k].first() ==
                                static_cast<char32_t>(static_cast<unsigned char>(pattern[k]));
                    if (!match) {
                        ++i;
                        continue;
                    }
                    if (!any) produced.reserve(lineChars.size() + replacementChars.size());
                    any = true;
                    produced.insert(produced.end(), lineChars.begin() + static_cast<std::ptrdiff_t>(copied),
                                    lineChars.begin() + static_cast<std::ptrdiff_t>(i));
                    produced.insert(produced.end(), replacementChars.begin(), replacementChars.end());
                    i += L;
                    copied = i;
                    if (!everyMatch) break;
                }
                if (!any) {
                    p = next;
                    continue;
                }
                produced.insert(produced.end(), lineChars.begin() + static_cast<std::ptrdiff_t>(copied),
                                lineChars.end());
                const auto length = static_cast<Index>(produced.size());
                if (satAdd(satAdd(text.count(), delta) - (e - p), length) > kMaxTextSize) {
                    fail();
                    return;
                }
                const auto [head, tail] = sharedEnds(text, p, e, produced);
                if (head + tail < std::max(e - p, length))
                    edits.push_back(Text::Replacement{
                        p + head, e - tail,
                        std::vector<Character>(produced.begin() + head, produced.end() - tail)});
                lastProducedStart = p + delta;
                delta += length - (e - p);
                changed = true;
                p = next;
                continue;
            }
        }
        line.assign(text, static_cast<std::size_t>(p), static_cast<std::size_t>(e));
        const CompiledPattern::Result found =
            line.valid ? compiled->findAll(line.units, !everyMatch) : CompiledPattern::Result{};
        if (found.timedOut || !line.valid) {
            // No trustworthy answer for this line: change nothing rather than half the range.
            fail();
            return;
        }
        if (found.matches.empty()) {
            p = next;
            continue;
        }
        LinePieces pieces;
        std::size_t previousEnd = 0;
        bool afterMatch = false;
        for (const CompiledPattern::Match& m : found.matches) {
            const auto start = static_cast<std::size_t>(m.whole.start);
            // An empty match right where the previous match ended is that match's tail, not a
            // match of its own: "a*" replaces "aaa" once.
            if (afterMatch && m.whole.start == m.whole.end && start == previousEnd) continue;
            // Once a line has had a match, the search stops on reaching the line's end: an empty
            // match there is not made ("x*" gives "-a-b-c" on "abc", "$" still "abc-").
            if (&m != &found.matches.front() && m.whole.start == m.whole.end && start == line.units.size())
                continue;
            afterMatch = m.whole.end > m.whole.start;
            if (start > previousEnd) pieces.append(line.units, previousEnd, start);
            expandReplacement(replacement, m, line.units, pieces);
            previousEnd = std::max(previousEnd, static_cast<std::size_t>(m.whole.end));
        }
        pieces.append(line.units, previousEnd, line.units.size());

        std::vector<Character> produced;
        Index newlines = 0;
        Index lastLineAt = 0; // where the last produced line starts, within `produced`
        for (std::size_t k = 0; k < pieces.parts.size(); ++k) {
            if (k > 0) produced.push_back(Character(U'\n'));
            std::vector<Character> piece = fromUtf16(pieces.parts[k]);
            produced.insert(produced.end(), std::make_move_iterator(piece.begin()), std::make_move_iterator(piece.end()));
            if (satAdd(satAdd(text.count(), delta) - (e - p), static_cast<Index>(produced.size())) >
                kMaxTextSize) {
                fail();
                return;
            }
        }
        for (std::size_t k = 0; k < produced.size(); ++k) {
            if (!produced[k].isNewline()) continue;
            ++newlines;
            lastLineAt = static_cast<Index>(k) + 1;
        }
        const auto length = static_cast<Index>(produced.size());
        // Only what differs is replaced: a short edit seldom reaches into a second chunk, which
        // would make the tree be cut and joined around it.
        const auto [head, tail] = sharedEnds(text, p, e, produced);
        if (head + tail < std::max(e - p, length))
            edits.push_back(
                Text::Replacement{p + head, e - tail,
                                  std::vector<Character>(std::make_move_iterator(produced.begin() + head),
                                                         std::make_move_iterator(produced.end() - tail))});
        if (newlines > 0) {
            splits.emplace_back(li + added, newlines);
            added += newlines;
        }
        lastProducedStart = p + delta + lastLineAt;
        delta += length - (e - p);
        changed = true;
        p = next;
    }
    if (!changed) {
        fail();
        return;
    }
    text.replaceMany(std::move(edits));
    for (const auto& [at, count] : splits)
        marksInsert(at + 1, std::vector<char>(static_cast<std::size_t>(count), 0));
    cursor = text.firstNonBlank(lastProducedStart);
}

namespace {

// Calls f(line, lineStart, lineEnd, codePoints, single) for each line of the whole lines
// [start, end), the first of them line `firstLine`, read once chunk by chunk. With `collect`,
// `codePoints` holds the line's characters when they are all single code points (`single`) and
// the line's flag in `only` is set (every line's without `only`); it is empty otherwise.
template <typename F>
void eachLine(const Text& text, Index firstLine, Index start, Index end, bool collect,
              const std::vector<char>* only, F&& f) {
    std::vector<char32_t> line;
    Index li = firstLine;
    Index lineStart = start;
    bool single = true;
    auto wanted = [&] {
        return collect && (!only || (static_cast<std::size_t>(li) < only->size() &&
                                     (*only)[static_cast<std::size_t>(li)]));
    };
    bool keep = wanted();
    text.walkChunks(start, end, Text::Direction::forward, [&](const Character* c, std::size_t k, Index at) {
        for (std::size_t i = 0; i < k; ++i) {
            if (c[i].isNewline()) {
                f(li, lineStart, at + static_cast<Index>(i), line, single);
                line.clear();
                single = true;
                ++li;
                lineStart = at + static_cast<Index>(i) + 1;
                keep = wanted();
                continue;
            }
            if (!keep || !single) continue;
            if (!c[i].isSingle()) {
                single = false;
                line.clear();
                continue;
            }
            line.push_back(c[i].first());
        }
        return true;
    });
    f(li, lineStart, std::max(lineStart, std::min(end, text.count())), line, single);
}

// Where plain ASCII text occurs in a line of single code points, as the matcher finds it: the
// leftmost occurrence, and with `all` each one after the end of the one before.
void literalMatches(const std::vector<char32_t>& line, std::string_view pattern, bool all,
                    std::vector<std::size_t>& out) {
    out.clear();
    const std::size_t L = pattern.size();
    for (std::size_t i = 0; i + L <= line.size();) {
        std::size_t k = 0;
        while (k < L && line[i + k] == static_cast<char32_t>(static_cast<unsigned char>(pattern[k])))
            ++k;
        if (k < L) {
            ++i;
            continue;
        }
        out.push_back(i);
        if (!all) return;
        i += L;
    }
}

// The patterns :global is mostly given, whose matching lines are known without the matcher.
enum class LinePattern {
    general,
    everyLine, // ^ and $: an empty match on every line
    anyChar,   // .: every line with a character
    literal,   // plain text (on lines of single code points)
};

LinePattern linePatternOf(const std::string& pattern) {
    if (pattern == "^" || pattern == "$") return LinePattern::everyLine;
    if (pattern == ".") return LinePattern::anyChar;
    if (isPlainLiteral(pattern)) return LinePattern::literal;
    return LinePattern::general;
}

} // namespace

// :s of plain text by plain text on each marked line, the lines read and changed in one pass:
// the same text, cursor, register of the last pattern and failure as when it runs on one marked
// line after the other. False, with nothing done, for any other :s, on a line of characters of
// several code points, or when the text would not fit: then it runs line by line.
bool EngineCore::substituteMarkedLines(const std::string& arg, const std::vector<char>& marked) {
    const Text a(arg);
    if (a.empty()) return false;
    const Character delimiter = a.at(0);
    const char32_t d = delimiter.first();
    if (Unicode::isLetter(d) || Unicode::isAlphabetic(d) || Unicode::hasNumericType(d) || delimiter.is(U' '))
        return false;
    Index pos = 1;
    std::string pattern = take(a, pos, delimiter);
    const Text replacement(take(a, pos, delimiter));
    const std::string flags = trimmed(a, pos);
    const bool everyMatch = flags.find('g') != std::string::npos;
    if (flags.find('i') != std::string::npos) return false;
    if (pattern.empty() && lastSearch) pattern = lastSearch->pattern;
    if (!isPlainLiteral(pattern) || !isPlainReplacement(replacement)) return false;
    const auto first = std::find(marked.begin(), marked.end(), 1);
    if (first == marked.end()) return false;
    const auto firstLine = static_cast<Index>(first - marked.begin());
    const auto lastLine = static_cast<Index>(
        marked.size() - 1 - (std::find(marked.rbegin(), marked.rend(), 1) - marked.rbegin()));
    if (lastLine >= text.lineCount()) return false;

    const std::vector<Character> replacementChars = replacement.chars(0, replacement.count());
    const auto L = static_cast<Index>(pattern.size());
    const auto R = static_cast<Index>(replacementChars.size());
    std::vector<Text::Splice> edits;
    std::vector<std::size_t> matches;
    Index delta = 0;
    bool single = true;
    bool anyMissed = false; // a marked line without a match: its :s fails
    eachLine(text, firstLine, text.lineStartOfLine(firstLine), text.lineEnd(text.lineStartOfLine(lastLine)),
             true, &marked,
             [&](Index li, Index lineStart, Index, const std::vector<char32_t>& chars, bool lineSingle) {
                 if (!single || !marked[static_cast<std::size_t>(li)]) return;
                 if (!lineSingle) {
                     single = false;
                     return;
                 }
                 literalMatches(chars, pattern, everyMatch, matches);
                 if (matches.empty()) {
                     anyMissed = true;
                     return;
                 }
                 for (std::size_t m : matches) {
                     const Index at = lineStart + static_cast<Index>(m);
                     edits.push_back(Text::Splice{at, at + L, 0, static_cast<std::size_t>(R)});
                 }
                 delta += static_cast<Index>(matches.size()) * (R - L);
             });
    // A text that grows past the limit fills up line by line part of the way.
    if (!single || satAdd(text.count(), delta) > kMaxTextSize) return false;
    lastSearch = LastSearch{pattern, true};
    takeExBracket();
    if (!edits.empty()) text.replaceMany(edits, replacementChars);
    // The cursor ends on the last marked line, at its first non-blank once any :s replaced something.
    cursor = text.lineStartOfLine(lastLine);
    if (!edits.empty()) cursor = text.firstNonBlank(cursor);
    if (anyMissed) fail();
    return true;
}

void EngineCore::global(const std::string& arg, bool invert, Index from, Index to) {
    const Text a(arg);
    if (a.empty()) {
        fail();
        return;
    }
    const Character delimiter = a.at(0);
    Index pos = 1;
    bool closed = false;
    std::string pattern = take(a, pos, delimiter, &closed);
    const std::string rest = closed ? trimmed(a, pos) : std::string();
    const std::string command = rest.empty() ? std::string(1, 'p') : rest;
    if (pattern.empty() && lastSearch) pattern = lastSearch->pattern;
    // An empty pattern would select every line: without an earlier search that is an error.
    if (pattern.empty()) {
        fail();
        return;
    }
    const CompiledPattern* compiled = compilePattern(pattern);
    if (!compiled) {
        fail();
        return;
    }

    const Index n = text.lineCount();
    GlobalMarks marks;
    marks.marked.assign(static_cast<std::size_t>(n), 0);
    Utf16Text line;
    // Whether the line [s, e) holds a match, by the matcher; absent when it cannot say.
    auto matcherFinds = [&](Index s, Index e) -> std::optional<bool> {
        line.assign(text, static_cast<std::size_t>(s), static_cast<std::size_t>(e));
        const CompiledPattern::Result found =
            line.valid ? compiled->findAll(line.units, true) : CompiledPattern::Result{};
        if (found.timedOut || !line.valid) return std::nullopt;
        return !found.matches.empty();
    };
    const Index firstLine = std::max<Index>(from, 0);
    const Index lastLine = std::min(to, n - 1);
    if (firstLine <= lastLine) {
        const LinePattern kind = linePatternOf(pattern);
        bool unsure = false;
        std::vector<std::size_t> found;
        eachLine(text, firstLine, text.lineStartOfLine(firstLine),
                 text.lineEnd(text.lineStartOfLine(lastLine)), kind == LinePattern::literal, nullptr,
                 [&](Index li, Index s, Index e, const std::vector<char32_t>& chars, bool single) {
                     if (unsure) return;
                     std::optional<bool> has;
                     switch (kind) {
                     case LinePattern::everyLine:
                         has = true;
                         break;
                     case LinePattern::anyChar:
                         has = e > s;
                         break;
                     case LinePattern::literal:
                         if (single) {
                             literalMatches(chars, pattern, false, found);
                             has = !found.empty();
                         } else {
                             has = matcherFinds(s, e);
                         }
                         break;
                     case LinePattern::general:
                         has = matcherFinds(s, e);
                         break;
                     }
                     if (!has) {
                         unsure = true;
                         return;
                     }
                     if (*has != invert) marks.marked[static_cast<std::size_t>(li)] = 1;
                 });
        if (unsure) {
            fail();
            return;
        }
    }

    if ((command == "d" || command == "delete") && globalMarks.empty()) {
        deleteMarkedLines(marks.marked);
        return;
    }
    if ((command == "t." || command == "co." || command == "copy .") && globalMarks.empty() &&
        copyMarkedLinesBelow(marks.marked))
        return;
    // A range counts from the cursor, which each marked line moves, and may reach the lines of
    // other marks: only a command without one is read once, and run on all the lines at once.
    const std::optional<ExCall> call = callWithoutRange(command);
    if (call && globalMarks.empty() && runOnMarkedLines(*call, marks.marked)) return;

    // Each mark names a line, not a line number: commands that delete, split, move or copy
    // lines carry the marks along, and the next command runs on the next marked line.
    const std::size_t level = globalMarks.size();
    globalMarks.push_back(std::move(marks));
    while (true) {
        GlobalMarks& set = globalMarks[level];
        std::size_t next = set.lowest;
        while (next < set.marked.size() && !set.marked[next])
            ++next;
        if (next >= set.marked.size()) {
            set.lowest = next;
            break;
        }
        set.marked[next] = 0;
        set.lowest = next + 1;
        cursor = text.lineStartOfLine(static_cast<Index>(next));
        if (call) {
            const Index line = text.lineIndex(cursor);
            runCall(*call, false, line, line);
        } else {
            run(command);
        }
    }
    // Where the last command left it; at the first non-blank once a :s replaced something, whether
    // on that line or before.
    const bool substituted = globalMarks[level].substituted;
    globalMarks.pop_back();
    if (substituted) cursor = text.firstNonBlank(cursor);
}

// :g/pattern/t. in one pass: each marked line gets its copy below it, as the copies one after
// the other leave it, the cursor on the last copy. False (nothing done) when the copies would not
// all fit: line by line the text then fills up part of the way, as it would.
bool EngineCore::copyMarkedLinesBelow(const std::vector<char>& marked) {
    const auto lines = text.lineRanges();
    Index grown = text.count();
    std::size_t last = lines.size();
    for (std::size_t li = 0; li < lines.size() && li < marked.size(); ++li) {
        if (!marked[li]) continue;
        grown = satAdd(grown, lines[li].second - lines[li].first + 1);
        last = li;
    }
    if (last == lines.size()) return true; // no line marked: nothing to copy
    if (grown > kMaxTextSize) return false;
    takeExBracket();
    // Every copy, with the line break before it, is a stretch of one store.
    std::vector<Character> copies;
    copies.reserve(static_cast<std::size_t>(grown - text.count()));
    std::vector<Text::Splice> edits;
    Index lastCopyStart = 0;
    for (std::size_t li = 0; li <= last; ++li) {
        if (!marked[li]) continue;
        const auto [s, e] = lines[li];
        const std::size_t at = copies.size();
        copies.push_back(Character(U'\n'));
        text.forEachChunk(s, e,
                          [&](const Character* c, std::size_t k) { copies.insert(copies.end(), c, c + k); });
        lastCopyStart = e + static_cast<Index>(at) + 1;
        edits.push_back(Text::Splice{e, e, at, copies.size() - at});
    }
    text.replaceMany(edits, copies);
    cursor = text.firstNonBlank(lastCopyStart);
    return true;
}

// :g/pattern/m0 (toTop) and :g/pattern/m$ in one pass: each marked line in turn goes to the top,
// which leaves them there in the reverse order, or to the bottom, in their order; the other lines
// keep theirs. The cursor ends on the last line moved. Line by line, each move would shift the
// marks of every line.
bool EngineCore::moveMarkedLines(const std::vector<char>& marked, bool toTop) {
    const auto lines = text.lineRanges();
    std::vector<std::size_t> moved;
    for (std::size_t li = 0; li < lines.size() && li < marked.size(); ++li)
        if (marked[li]) moved.push_back(li);
    if (moved.empty()) return false;
    takeExBracket();
    if (toTop) std::reverse(moved.begin(), moved.end());
    std::vector<std::size_t> order;
    order.reserve(lines.size());
    if (toTop) order = moved;
    for (std::size_t li = 0; li < lines.size(); ++li)
        if (li >= marked.size() || !marked[li]) order.push_back(li);
    if (!toTop) order.insert(order.end(), moved.begin(), moved.end());
    bool reordered = false;
    for (std::size_t k = 0; k < order.size() && !reordered; ++k)
        reordered = order[k] != k;
    if (reordered) {
        // Nearly every line moves: the text is built afresh.
        std::vector<Character> out;
        out.reserve(text.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k > 0) out.push_back(Character(U'\n'));
            const auto [s, e] = lines[order[k]];
            text.forEachChunk(s, e,
                              [&](const Character* p, std::size_t n) { out.insert(out.end(), p, p + n); });
        }
        text = Text(std::move(out));
    }
    const Index line = toTop ? 0 : text.lineCount() - 1;
    cursor = text.firstNonBlank(text.lineStartOfLine(line));
    return true;
}

// :g/pattern/d in one pass over the buffer, with the result of deleting the marked lines one
// after the other: the register holds the last deleted line and the cursor stands where that
// deletion left it. Line by line, each deletion would move the whole rest of the buffer.
void EngineCore::deleteMarkedLines(const std::vector<char>& marked) {
    if (std::find(marked.begin(), marked.end(), 1) == marked.end()) return;
    takeExBracket();
    const auto lines = text.lineRanges();
    std::vector<Character> out;
    out.reserve(text.size());
    Index remaining = 0;
    Index landing = 0; // remaining lines before the last deleted one
    std::pair<Index, Index> lastDeleted{0, 0};
    for (std::size_t li = 0; li < lines.size(); ++li) {
        if (li < marked.size() && marked[li]) {
            lastDeleted = lines[li];
            landing = remaining;
            continue;
        }
        if (remaining > 0) out.push_back(Character(U'\n'));
        text.forEachChunk(lines[li].first, lines[li].second,
                          [&](const Character* p, std::size_t k) { out.insert(out.end(), p, p + k); });
        ++remaining;
    }
    const std::string deleted = text.str(lastDeleted.first, lastDeleted.second);
    text = Text(std::move(out));
    writeRegister(std::nullopt, deleted, Span::linewise, RegisterWrite::deletion);
    const Index line = landing < remaining ? landing : std::max<Index>(remaining - 1, 0);
    cursor = text.firstNonBlank(text.lineStartOfLine(line));
    updateCurswant();
}

} // namespace KsVim
