// The Visual-mode traces: Visual scenarios typed into a live field, and after every token the
// program's engine (mode, cursor, anchor), the selection the field shows and its text compared
// with the real Vim's Visual trace.

#include "Kestrova/LiveLab/VisualTrace.hpp"

#include "Kestrova/LiveLab/LabEngine.hpp"
#include "Kestrova/LiveLab/LiveLab.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "KsCorpus/Scratch.hpp"
#include "Platform/Files.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <chrono>

namespace Kestrova {

namespace VisualTrace {

using KsCorpus::VisualStep;

// Character indexes at which lines begin. The list is never empty, since even empty text has a
// line at 0, and callers rely on that when they take size minus one as the last line. "ab\ncd"
// gives {0, 3}; a final line feed adds a start equal to the character count.
std::vector<std::int64_t> lineStarts(const std::vector<std::string>& chars) {
    std::vector<std::int64_t> starts{0};
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (chars[i] == "\n") starts.push_back(static_cast<std::int64_t>(i) + 1);
    return starts;
}

LabField::Position lc(std::int64_t index, const std::vector<std::string>& chars) {
    LabField::Position at;
    auto end = std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(chars.size()));
    for (std::int64_t i = 0; i < end; ++i) {
        if (chars[static_cast<std::size_t>(i)] == "\n") {
            ++at.line;
            at.col = 0;
        } else {
            ++at.col;
        }
    }
    return at;
}

namespace {

// The start of a line, a line past the last one read as the last.
std::int64_t startOf(const std::vector<std::int64_t>& starts, std::int64_t line) {
    auto last = static_cast<std::int64_t>(starts.size()) - 1;
    return starts[static_cast<std::size_t>(std::clamp<std::int64_t>(line, 0, last))];
}

} // namespace

// Works out the range a host should show for Vim's step. The arithmetic is in character indexes;
// the two ends are converted with offsetOf at the very end, because Range holds the host's
// offsets.
Platform::Range expectedSelection(const VisualStep& step, const LabField::Characters& chars) {
    auto starts = lineStarts(chars.list);
    auto lines = static_cast<std::int64_t>(starts.size());
    auto count = chars.count();
    std::int64_t start = 0, end = 0;
    if (!step.linewise) {
        // Vim's Visual selection includes the character under the cursor, hence the added one, and
        // either end may come first. In "ab\ncd" anchor (0,1) and cursor (1,0) become 1 and 3, so
        // the selection runs from 1 to 4.
        auto a = std::min(startOf(starts, step.anchorLine) + step.anchorCol, count);
        auto q = std::min(startOf(starts, step.cursorLine) + step.cursorCol, count);
        start = std::min(a, q);
        end = std::min(count, std::max(a, q) + 1);
    } else {
        start = startOf(starts, std::min(step.anchorLine, step.cursorLine));
        auto last = std::max(step.anchorLine, step.cursorLine);
        auto e = last + 1 < lines ? startOf(starts, last + 1) - 1 : count;
        end = std::min(count, std::max(start, e - 1) + 1);
    }
    auto location = chars.offsetOf(start);
    return {location, chars.offsetOf(end) - location};
}

// Returns the first difference found, so the order decides which cause gets reported. The missing
// host range is tested first because the later checks dereference it, and an engine without a mode
// fails the mode check.
Check firstMismatch(const VisualStep& step, Platform::Range expected, const Observed& observed,
                    const std::string& scenarioText) {
    if (!observed.host) return Check::hostRange;
    if (observed.host->location != expected.location) return Check::location;
    if (observed.mode != (step.linewise ? KsVim::Mode::visualLine : KsVim::Mode::visual)) return Check::mode;
    if (observed.cursor.line != step.cursorLine || observed.anchor.line != step.anchorLine)
        return Check::lines;
    // In a linewise selection the columns say nothing.
    if (!step.linewise && (observed.cursor.col != step.cursorCol || observed.anchor.col != step.anchorCol))
        return Check::columns;
    if (observed.host->length != expected.length) return Check::length;
    if (observed.hostText != scenarioText) return Check::text;
    return Check::matches;
}

// Describes step k with the tokens typed up to and including it, then Vim's view above the
// program's. The engine's values are packed into a VisualStep so that both lines come from the
// same description() and can be compared by eye.
std::string failureBlock(const KsCorpus::Scenario& s, std::size_t k, const VisualStep& step,
                         Platform::Range expected, const Observed& observed) {
    auto number = [](std::int64_t value) { return std::to_string(value); };
    VisualStep engineStep{observed.cursor.line, observed.cursor.col, observed.anchor.line,
                          observed.anchor.col, observed.mode == KsVim::Mode::visualLine};
    std::string tokens;
    for (std::size_t i = 0; i <= k && i < s.tokens.size(); ++i)
        tokens += (i ? " " : "") + s.tokens[i];
    auto token = k < s.tokens.size() ? s.tokens[k] : std::string();
    return "FAIL [" + s.name + "] start=(" + number(s.line) + "," + number(s.col) +
           ") text=" + LabField::firstCharacters(LabField::shown(s.text), 100) + "\n   tokens: " + tokens +
           "\n   token " + token + " (step " + number(static_cast<std::int64_t>(k)) +
           ")\n   vim : " + step.description() + "  selection " + number(expected.location) + "," +
           number(expected.length) + "\n   app : engine mode=" +
           (observed.mode ? std::string(KsVim::rawValue(*observed.mode)) : std::string("?")) + " " +
           engineStep.description() + "  host selection " +
           (observed.host ? number(observed.host->location) + "," + number(observed.host->length)
                          : std::string("nil")) +
           (observed.hostText != s.text
                ? "  TEXT CHANGED: " + LabField::firstCharacters(LabField::shown(observed.hostText), 80)
                : std::string()) +
           "\n";
}

// Must run before the Vim traces are made: trace steps are looked up by token index, so dropping
// tokens afterwards would shift the two against each other. With typed set, scenarios whose text
// typeable rejects are left out entirely.
std::vector<KsCorpus::Scenario> liveList(std::vector<KsCorpus::Scenario> list, bool typed) {
    for (auto& s : list)
        std::erase_if(s.tokens, [](const std::string& token) { return token == "(" || token == ")"; });
    if (typed) std::erase_if(list, [](const KsCorpus::Scenario& s) { return !typeable(s.text); });
    return list;
}

} // namespace VisualTrace

namespace {

using KsCorpus::Scenario;
using KsCorpus::VisualStep;
using LabField::Characters;
namespace Files = Platform::Files;

constexpr std::uint32_t typeDelay = 30000; // microseconds
constexpr std::int64_t progressEvery = 5;

std::string number(std::int64_t value) {
    return std::to_string(value);
}

// The first three count scenarios and matched counts steps. A scenario adds at most one to failed,
// since the stepwise run stops at its first mismatch and the fast run compares once.
struct Counters {
    std::int64_t passed = 0, failed = 0, skipped = 0, matched = 0;
};

// Compares the engine, the host's selection and its text with Vim's step k; a mismatch adds its
// failure block.
bool compareStep(Platform::Element field, const Scenario& s, std::size_t k, const VisualStep& v,
                 const Characters& chars, bool delivered, Counters& counts, std::string& failures) {
    auto expected = VisualTrace::expectedSelection(v, chars);
    VisualTrace::Observed observed;
    // Without an engine view the mode stays empty, which firstMismatch never accepts. The indexes
    // are resolved against the engine's own text, not the scenario's, as the two can differ.
    if (auto view = LabField::engineView()) {
        auto engineChars = Unicode::characters(view->text);
        observed.mode = view->mode;
        observed.cursor = VisualTrace::lc(view->cursor, engineChars);
        observed.anchor = VisualTrace::lc(view->anchor, engineChars);
    }
    // Undelivered keys leave host unset, so the step fails as hostRange whatever the field shows,
    // and the notFrontmost text tells the reader why.
    if (delivered) {
        observed.host = AX::range(field, "AXSelectedTextRange");
        observed.hostText = TextBridge::currentValue(field).value_or("<unreadable>");
    } else {
        observed.hostText = LabField::notFrontmost;
    }
    if (VisualTrace::firstMismatch(v, expected, observed, s.text) == VisualTrace::Check::matches) {
        ++counts.matched;
        return true;
    }
    ++counts.failed;
    failures += VisualTrace::failureBlock(s, k, v, expected, observed);
    return false;
}

} // namespace

// Runs the scenarios one after another in the target's text input: trace in Vim, fill the field,
// settle the engine, type the tokens, compare. The early returns hand back the report so far with
// a reason. gap and fastGap are in microseconds.
std::string LiveLab::visualTraceRun(const std::string& key, std::int64_t count, std::uint64_t seed,
                                    std::int64_t steps, std::uint32_t gap, bool typed, bool fast,
                                    std::uint32_t fastGap) {
    auto arguments =
        key + " count=" + number(count) + " seed=" + std::to_string(seed) + " steps=" + number(steps);
    Log::write("live visual trace: " + arguments);
    std::string report = "Kestrova live visual trace: " + arguments + "\n";
    // Every scenario is built before any runs: past these the list alone would exhaust memory.
    if (count < 0 || count > mostTraceScenarios || steps < 0 || steps > mostTraceSteps)
        return report + "FAIL: count out of range\n";
    if (!Platform::accessibility().isProcessTrusted() || !LabEngine::running())
        return report + "FAIL: app not trusted or tap not running\n";
    auto table = targets();
    auto found = table.find(key);
    if (found == table.end()) return report + "unknown target " + key + "\n";
    const auto& target = found->second;
    auto input = focusInput(target);
    if (!input) return report + "FAIL: could not find a text input in " + target.name + "\n";
    auto field = input->element;
    auto pid = input->pid;
    report += "input found in " + target.name + " (pid " + std::to_string(pid) +
              "), role=" + AX::string(field, "AXRole").value_or("?") + "\n";
    // The field's value has to be read here, before the first fill overwrites it.
    LabField::Restore restore{field, AX::string(field, "AXValue").value_or("")};

    // These scenarios run in addition to the generated ones, so count = 0 still leaves work to do
    // and total can exceed count.
    std::vector<Scenario> list = KsCorpus::TraceCorpus::visualHand();
    auto generated = KsCorpus::TraceCorpus::visual(count, steps, seed);
    list.insert(list.end(), generated.begin(), generated.end());
    list = VisualTrace::liveList(std::move(list), typed);

    // A private folder of our own: one of a name known beforehand could be made first by anyone,
    // with Vim's traces planted in it.
    KsCorpus::ScratchDir scratch;
    auto guard = LabField::frontmostGuard(pid);
    Counters counts;
    std::string failures;
    const auto total = static_cast<std::int64_t>(list.size());

    for (std::int64_t position = 1; position <= total; ++position) {
        const auto& s = list[static_cast<std::size_t>(position - 1)];
        // A scenario without a Vim trace is skipped, neither passed nor failed, and the field is
        // left untouched. With no valid scratch folder that holds for the whole list.
        auto trace = scratch.valid() ? KsCorpus::runVimVisualTrace(s, scratch.path()) : std::nullopt;
        if (!trace) {
            ++counts.skipped;
            continue;
        }
        if (!LabField::isFrontmost(pid)) {
            Platform::workspace().activate(pid);
            Platform::sleepFor(Platform::seconds(0.3));
        }
        Characters chars(s.text);
        auto starts = VisualTrace::lineStarts(chars.list);
        auto lastLine = static_cast<std::int64_t>(starts.size()) - 1;
        auto caret = starts[static_cast<std::size_t>(std::clamp<std::int64_t>(s.line, 0, lastLine))] + s.col;
        auto c = std::min(caret, chars.count());

        // Armed just before the first write, so a run that skips every scenario never arms it.
        restore.armed = true;
        fill(field, s.text, typed);
        Platform::sleepFor(Platform::seconds(0.25));
        AX::setRange(field, chars.offsetOf(c), 0, s.text);
        LabField::resetEngine();
        Platform::sleepFor(Platform::seconds(0.25));
        // Escape ends whatever mode the previous keys left behind, but it may also move the caret.
        // The caret is therefore set a second time, and resyncEngine follows that so the engine
        // starts from the final position. The pauses between let the field and the engine catch
        // up.
        bool delivered = KeyPoster::type("<Esc>", typeDelay, guard);
        Platform::sleepFor(Platform::seconds(0.15));
        AX::setRange(field, chars.offsetOf(c), 0, s.text);
        Platform::sleepFor(Platform::seconds(0.3));
        LabField::resyncEngine();

        bool allMatched = true;
        if (fast) {
            for (auto& token : s.tokens) {
                // Once a post fails, delivered stays false and the remaining tokens are not typed.
                delivered = delivered && KeyPoster::type(token, fastGap, guard);
                Platform::sleepFor(std::chrono::microseconds(fastGap));
            }
            Platform::sleepFor(Platform::seconds(0.1));
            LabField::waitForIdle();
            Platform::sleepFor(Platform::seconds(0.4));
            // Intermediate states are not observed at this speed, so the last step alone is
            // compared. A scenario with no tokens compares nothing and counts as passed.
            if (!s.tokens.empty()) {
                auto last = s.tokens.size() - 1;
                allMatched = compareStep(field, s, last, (*trace)[last], chars, delivered, counts, failures);
            }
        } else {
            // Stops at the first mismatch, because later steps would start from a state Vim was
            // never in. The trace must hold a step for each token, as k indexes both.
            for (std::size_t k = 0; k < s.tokens.size() && allMatched; ++k) {
                // No key goes anywhere once the target lost the front: the step fails instead.
                delivered = delivered && KeyPoster::type(s.tokens[k], typeDelay, guard);
                Platform::sleepFor(Platform::seconds(0.05));
                LabField::waitForIdle();
                Platform::sleepFor(std::chrono::microseconds(gap));
                allMatched = compareStep(field, s, k, (*trace)[k], chars, delivered, counts, failures);
            }
        }
        if (allMatched) ++counts.passed;
        // Leaves Visual mode before the next scenario refills the field, after a mismatch as well.
        KeyPoster::type("<Esc>", typeDelay, guard);
        // Rewrites the whole log with the counts and failures so far, which keeps partial results
        // if the run is cut short. A skipped scenario never gets here, so a skip at position 5
        // means no write until 10.
        if (position % progressEvery == 0)
            Files::writeAtomically(Files::join(SupportFolder::path(), "live-vtrace-" + key + ".log"),
                                   report + "progress " + number(position) + "/" + number(total) +
                                       " passed=" + number(counts.passed) +
                                       " failed=" + number(counts.failed) +
                                       " steps=" + number(counts.matched) + "\n" + failures);
    }
    return report + "\nresult: " + number(counts.passed) + " scenarios passed, " + number(counts.failed) +
           " failed, " + number(counts.skipped) + " skipped; " + number(counts.matched) +
           " steps matched\n\n" + failures;
}

} // namespace Kestrova
