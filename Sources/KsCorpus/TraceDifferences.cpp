#include "KsCorpus/TraceDifferences.hpp"

#include "KsVim/TextBuffer.hpp"

namespace KsCorpus {

namespace {

std::int64_t lastLineIndex(const std::string& text) { return KsVim::Text(text).lineCount() - 1; }

bool onLastCharacter(const std::string& text, std::int64_t line, std::int64_t col) {
    const KsVim::Text t(text);
    const std::int64_t last = t.lineCount() - 1;
    if (line != last) return false;
    const std::int64_t start = t.lineStartOfLine(last);
    return col == t.count() - start - 1;
}

} // namespace

std::optional<std::string> knownNormalStepDifference(const Scenario& s, std::size_t step, const TraceStep& before) {
    if (step >= s.tokens.size()) return std::nullopt;
    const std::string& token = s.tokens[step];
    if (token == "{" && before.lines.size() == 1)
        return "{ on the first line goes to the line start; Vim, in a buffer of one line, goes to its end";
    return std::nullopt;
}

std::optional<std::string> knownVisualStepDifference(const Scenario& s, std::size_t step, const VisualStep& before) {
    if (step >= s.tokens.size()) return std::nullopt;
    const std::string& token = s.tokens[step];
    if (token == "{" && lastLineIndex(s.text) == 0)
        return "{ on the first line goes to the line start; Vim, in a buffer of one line, goes to its end";
    if (token == ")" && !before.linewise && onLastCharacter(s.text, before.cursorLine, before.cursorCol))
        return ") from the last character fails; Vim's Visual mode moves one past it";
    return std::nullopt;
}

} // namespace KsCorpus
