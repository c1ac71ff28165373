#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace KsCorpus {

// A start position: 0-based line of the text split at "\n", 0-based column in characters.
struct Position {
    std::int64_t line = 0;
    std::int64_t col = 0;
    bool operator==(const Position&) const = default;
};

// How a case's keys reach Vim. In one :normal a failing command ends the keys and undo sees
// them as one change; typed, every command is its own undo step and the keys go on after a
// failure, as at the keyboard (the engine then runs on past failures too).
enum class Delivery { normalCommand, typed };

// One comparison unit: a text, a start position and a key sequence.
struct Case {
    std::string text;
    std::int64_t line = 0;
    std::int64_t col = 0;
    std::string keys;
    std::optional<std::vector<std::string>> tokens;
    Delivery delivery = Delivery::normalCommand;
    bool operator==(const Case&) const = default;
};

// A typed case with a text of its own and the result the real Vim gave for it: text, then the
// cursor's line and column.
struct RecordedCase {
    Case c;
    std::string text;
    std::int64_t line = 0;
    std::int64_t col = 0;
};

// The static corpus. Every table is built once, on first use, and never changes.
namespace Corpus {
const std::vector<std::string>& texts();
const std::vector<std::vector<Position>>& starts();
const std::vector<std::string>& motions();
const std::vector<std::string>& operators();
const std::vector<std::string>& proseTexts();
const std::vector<std::vector<Position>>& proseStarts();
const std::vector<std::string>& extended();
// Key sequence to the reason the engine's result differs from Vim's.
const std::map<std::string, std::string>& knownDifferences();
// Further sequences where the engine follows a rule of its own that Vim does not share, found by
// running the whole corpus in both; with the reason for each.
const std::map<std::string, std::string>& engineRuleDifferences();
// In either table: not compared.
bool isKnownDifference(const std::string& keys);

// texts followed by proseTexts, with the matching start lists.
const std::vector<std::string>& allTexts();
const std::vector<std::vector<Position>>& allStarts();
// motions, operators and extended, in that order.
const std::vector<std::string>& allSequences();
// Every (text, start, sequence) of the tables, text-major.
std::vector<Case> crossProduct();
// Rules found against Vim that need a text of their own: undo steps of ., what . remembers,
// registers, :s and text objects at their edges.
const std::vector<RecordedCase>& recordedCases();
// crossProduct followed by the recorded cases: what the agreement run compares.
std::vector<Case> allCases();
} // namespace Corpus

// The 19 bracketed key names of the notation ("Left", "C-Left", "Esc", ...).
const std::set<std::string>& vimTokens();

// The text that goes between the double quotes of a Vim script string so that Vim's own
// "\<Name>" expansion yields the keys of the sequence.
std::string vimEscape(std::string_view keys);

// vimEscape, with every control character left in it written as a "\x" escape, so the text can
// sit inside a script line or a command argument without ending it; Vim still reads the same keys.
std::string vimScriptKeys(std::string_view keys);

// The character offset of a (line, col) position; line must be at most the number of lines.
std::int64_t startOffset(std::string_view text, std::int64_t line, std::int64_t col);

} // namespace KsCorpus
