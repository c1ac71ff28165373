// The random differential test: seeded cases from the reference corpus, Vim's result for each
// from the real Vim, the same keys typed into a live field, and the field read back.

#include "Kestrova/LiveLab/LiveLab.hpp"

#include "Kestrova/LiveLab/LabEngine.hpp"
#include "Kestrova/LiveLab/LabField.hpp"
#include "Kestrova/LiveLab/LabSettings.hpp"
#include "Kestrova/LiveLab/Verdict.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "KsCorpus/Corpus.hpp"
#include "KsCorpus/Oracle.hpp"
#include "KsCorpus/Scratch.hpp"
#include "KsCorpus/Trace.hpp"
#include "Platform/Files.hpp"
#include "Platform/Utf.hpp"
#include "Platform/Workspace.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Kestrova {

namespace {

using KsVim::Mode;

constexpr std::uint32_t keyDelay = 30000; // microseconds between typed keys
// The largest count accepted, itself included; a larger or negative one is refused before anything
// is drawn or touched.
constexpr std::int64_t mostCases = 100000;
// Counted in case numbers, not in cases compared. A skipped case leaves the loop body early, so if
// the 25th is skipped the first progress file comes with the 50th at the soonest.
constexpr std::int64_t progressEvery = 25;
using LabField::Characters;
using LiveVerdict::Position;

std::int64_t startOffset(const KsCorpus::Case& c, const Characters& characters) {
    std::int64_t offset = 0, line = 0;
    for (std::int64_t i = 0; i < characters.count() && line < c.line; ++i) {
        ++offset;
        if (characters.list[i] == "\n") ++line;
    }
    offset += c.col;
    return characters.offsetOf(std::clamp<std::int64_t>(offset, 0, characters.count()));
}

// Absent when the engine has no view to show. That compares unequal to `Mode::insert`, so `run`
// then sends no closing Esc.
std::optional<Mode> engineMode() {
    auto view = LabField::engineView();
    if (!view) return std::nullopt;
    return view->mode;
}

// The seed alone feeds the generator, so a failure can be repeated with the seed and count from
// the report's first line. Each case takes its draws in the order text, start, keys; another order
// or an extra draw would change the cases an old seed stands for.
std::vector<KsCorpus::Case> drawCases(std::int64_t count, std::uint64_t seed) {
    auto& texts = KsCorpus::Corpus::allTexts();
    auto& starts = KsCorpus::Corpus::allStarts();
    // Sequences listed as known differences are left out here, once, so they cannot turn up as
    // failures later.
    std::vector<std::string> pool;
    for (auto& keys : KsCorpus::Corpus::allSequences())
        if (!KsCorpus::Corpus::isKnownDifference(keys)) pool.push_back(keys);
    KsCorpus::Rng rng{seed};
    std::vector<KsCorpus::Case> cases;
    cases.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        auto t = rng.below(texts.size());
        // The start comes from the list with the text's own index: the two tables run in parallel,
        // and a start of another text could lie outside this one.
        auto start = starts[t][rng.below(starts[t].size())];
        auto& keys = pool[rng.below(pool.size())];
        KsCorpus::Case c;
        c.text = texts[t];
        c.line = start.line;
        c.col = start.col;
        c.keys = keys;
        cases.push_back(std::move(c));
    }
    return cases;
}

} // namespace

std::string LiveLab::run(const std::string& key, std::int64_t count, std::uint64_t seed) {
    Report report;
    run(report, key, count, seed);
    return report;
}

// Draws the cases first, then for each one asks the real Vim, writes the text into the field,
// types the keys and compares what the field holds. A check that fails before the loop ends the
// run with its reason as the report's last line.
void LiveLab::run(Report& report, const std::string& key, std::int64_t count, std::uint64_t seed) {
    Log::write("live: run " + key);
    report = "Kestrova live differential test: " + key + "  count=" + std::to_string(count) +
             " seed=" + std::to_string(seed) + "\n";
    // The cases are drawn before any runs: a count past this would exhaust memory first.
    if (count < 0 || count > mostCases) {
        report += "FAIL: count out of range\n";
        return;
    }
    if (!Platform::accessibility().isProcessTrusted() || !LabEngine::running()) {
        report += "FAIL: app not trusted or tap not running\n";
        return;
    }
    auto table = targets();
    auto found = table.find(key);
    if (found == table.end()) {
        report += "unknown target " + key + "\n";
        return;
    }
    const auto& target = found->second;
    auto input = focusInput(target);
    if (!input) {
        report += "FAIL: could not find a text input in " + target.name + "\n";
        return;
    }
    auto field = input->element;
    auto pid = input->pid;
    report += "input found in " + target.name + " (pid " + std::to_string(pid) +
              "), role=" + AX::string(field, "AXRole").value_or("?") + "\n";
    // A copy of the report so far. Each progress file is built anew from it, while `report` itself
    // gets the results only after the last case.
    const auto header = report;

    auto cases = drawCases(count, seed);
    // A private folder of our own: one of a name known beforehand could be made first by anyone.
    KsCorpus::ScratchDir scratch;
    LabSettings::Held clipboard(LabSettings::unnamedClipboard, false);
    // The field's text is read here, before the first case overwrites it. Arming waits until a
    // case is about to write, so a run whose cases are all skipped leaves the guard unarmed.
    LabField::Restore restore{field, TextBridge::currentValue(field).value_or("")};

    auto frontmost = LabField::frontmostGuard(pid);
    auto* vim = LabEngine::vim();
    std::int64_t passed = 0, failed = 0, vimErrors = 0, midway = 0;
    std::string failures;
    for (std::int64_t i = 0; i < count; ++i) {
        const auto& c = cases[static_cast<std::size_t>(i)];
        if (KsCorpus::vimWouldAbort(c)) {
            ++midway;
            continue;
        }
        // Without a usable scratch folder Vim is not started, and the case counts as a Vim error
        // instead of a failure of the field.
        auto expected = scratch.valid() ? KsCorpus::runVim(c, scratch.path()) : std::nullopt;
        if (!expected) {
            ++vimErrors;
            continue;
        }
        if (!frontmost()) {
            Platform::workspace().activate(pid);
            Platform::sleepFor(Platform::seconds(0.3));
        }
        Characters caseText(c.text);
        auto offset = startOffset(c, caseText);
        restore.armed = true;
        Platform::accessibility().setAttribute(field, "AXValue", c.text);
        AX::setRange(field, offset, 0, c.text);
        if (vim) vim->resetForTesting();
        Platform::sleepFor(Platform::seconds(0.25));
        // Every key goes only to the target: with another application in front, "dd" or "cw"
        // would edit the user's text there.
        bool typed = KeyPoster::type("<Esc>", keyDelay, frontmost);
        Platform::sleepFor(Platform::seconds(0.12));
        if (typed) {
            // The caret is put back a second time because an Esc that ends insert mode moves it
            // one to the left in Vim. The resync comes after the pause and before the keys, so the
            // engine starts from this place.
            AX::setRange(field, offset, 0, std::nullopt);
            Platform::sleepFor(Platform::seconds(0.35));
            if (vim) vim->resyncForTesting();
            typed = KeyPoster::type(c.keys, keyDelay, frontmost);
            Platform::sleepFor(Platform::seconds(0.3));
        }
        // Keys such as "ix" end in insert mode; this Esc closes it before text, caret and mode are
        // read. If it cannot be delivered the case counts as not typed.
        if (typed && engineMode() == Mode::insert) {
            typed = KeyPoster::type("<Esc>", keyDelay, frontmost);
            Platform::sleepFor(Platform::seconds(0.2));
        }

        // What the failure block shows when keys were held back. `typed` is false then, so
        // `sameText` is false too, whatever the field holds.
        std::string liveText = LabField::notFrontmost;
        Position live;
        if (typed) {
            liveText = AX::string(field, "AXValue").value_or("<unreadable>");
            if (auto selection = AX::range(field, "AXSelectedTextRange")) {
                Characters read(liveText);
                // The field answers with an offset of its own units; `indexOf` brings it back to a
                // character index, the reverse of what `startOffset` did, before line and column
                // are counted.
                auto at = LabField::positionOf(read, read.indexOf(selection->location));
                live = {at.line, at.col};
            }
        }
        auto mode = engineMode();
        Position vimAt{expected->line, expected->col};
        // Xcode's source view ends in a line break nobody typed, as the step traces allow for.
        bool sameText =
            typed && (liveText == expected->text || (key == "xcode" && liveText == expected->text + "\n"));
        if (LiveVerdict::passes(sameText, mode, c.keys, live, vimAt)) {
            ++passed;
        } else {
            ++failed;
            failures += LiveVerdict::block({i,
                                            c.keys,
                                            {c.line, c.col},
                                            c.text,
                                            expected->text,
                                            vimAt,
                                            target.name,
                                            liveText,
                                            live,
                                            mode});
        }
        if ((i + 1) % progressEvery == 0) {
            auto progress = header + "progress " + std::to_string(i + 1) + "/" + std::to_string(count) +
                            " pass=" + std::to_string(passed) + " fail=" + std::to_string(failed) + "\n" +
                            failures;
            // The whole file is replaced each time, so it holds one complete interim report and
            // not a series of them.
            Platform::Files::writeAtomically(
                Platform::Files::join(SupportFolder::path(), "live-" + key + ".log"), progress);
        }
    }
    // Every case adds to exactly one of the four counters, so they sum to `count`. The failure
    // blocks follow the totals.
    report += "\nresult: " + std::to_string(passed) + " passed, " + std::to_string(failed) + " failed, " +
              std::to_string(vimErrors) + " skipped (vim error), " + std::to_string(midway) +
              " skipped (command fails midway)\n\n" + failures;
}

} // namespace Kestrova
