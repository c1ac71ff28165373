/*
 * Recognises single trace steps on which the engine and Vim are known to part, and returns the
 * reason as text, or nothing when the step is not a listed case. Each decision rests on the token
 * and the state before it, not on the results. The Normal check looks at the lines in that state,
 * which edits may have changed. A Visual step carries no lines, so its checks use the scenario's
 * starting text and hold only while the tokens leave it unchanged.
 */
#include "KsCorpus/TraceDifferences.hpp"

#include "KsVim/TextBuffer.hpp"

namespace KsCorpus {

namespace {

std::int64_t lastLineIndex(const std::string& text) { return KsVim::Text(text).lineCount() - 1; }

// In "ab\ncde" the last line starts at 3 and the count is 6, so column 2 matches. An empty last
// line gives -1, which no column equals.
bool onLastCharacter(const std::string& text, std::int64_t line, std::int64_t col) {
    const KsVim::Text t(text);
    const std::int64_t last = t.lineCount() - 1;
    if (line != last) return false;
    const std::int64_t start = t.lineStartOfLine(last);
    return col == t.count() - start - 1;
}

// Visual mode may rest one past a line's last character (after $).
bool pastLineEnd(const std::string& text, std::int64_t line, std::int64_t col) {
    const KsVim::Text t(text);
    const std::int64_t start = t.lineStartOfLine(line);
    // For the line "abc" column 3 matches and 2 does not. The test for col > 0 keeps out an empty
    // line, where column 0 equals the length.
    return col > 0 && col == t.lineEnd(start) - start;
}

bool onTab(const std::string& text, std::int64_t line, std::int64_t col) {
    const KsVim::Text t(text);
    return t.isAt(t.lineStartOfLine(line) + col, U'\t');
}

// j or k with an optional count.
bool isVerticalMove(const std::string& token) {
    // "j" and "12k" pass; "gj" and an empty token do not.
    if (token.empty() || (token.back() != 'j' && token.back() != 'k')) return false;
    for (std::size_t i = 0; i + 1 < token.size(); ++i)
        if (token[i] < '0' || token[i] > '9') return false;
    return true;
}

} // namespace

std::optional<std::string> knownNormalStepDifference(const Scenario& s, std::size_t step, const TraceStep& before) {
    if (step >= s.tokens.size()) return std::nullopt;
    const std::string& token = s.tokens[step];
    // Uses the buffer as earlier tokens left it, so a text edited down to one line counts too.
    if (token == "{" && before.lines.size() == 1)
        return "{ on the first line goes to the line start; Vim, in a buffer of one line, goes to its end";
    return std::nullopt;
}

std::optional<std::string> knownVisualStepDifference(const Scenario& s, std::size_t step, const VisualStep& before) {
    if (step >= s.tokens.size()) return std::nullopt;
    const std::string& token = s.tokens[step];
    if (token == "{" && lastLineIndex(s.text) == 0)
        return "{ on the first line goes to the line start; Vim, in a buffer of one line, goes to its end";
    // Limited to characterwise selections, unlike the check for a position past the line end
    // below.
    if (token == ")" && !before.linewise && onLastCharacter(s.text, before.cursorLine, before.cursorCol))
        return ") from the last character fails; Vim's Visual mode moves one past it";
    if ((token == ")" || token == "%") && pastLineEnd(s.text, before.cursorLine, before.cursorCol))
        return "from one past a line's end, ) and % start at that position; Vim steps back onto the last "
               "character or treats the line end as white space";
    // Equality counts: with the anchor at 1:2, a cursor at 1:2 qualifies and one at 1:3 does not.
    const bool atOrBeforeAnchor = before.cursorLine < before.anchorLine ||
                                  (before.cursorLine == before.anchorLine && before.cursorCol <= before.anchorCol);
    if (isVerticalMove(token) && atOrBeforeAnchor && onTab(s.text, before.cursorLine, before.cursorCol))
        return "on a tab the remembered column is the tab's last column; Vim's Visual mode uses its first when "
               "the cursor is at or before the anchor";
    return std::nullopt;
}

} // namespace KsCorpus
