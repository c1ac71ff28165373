// The engine against the real Vim: every corpus case and the step traces. Registered as the
// KsCorpusAgreement test (CMake option KSCORPUS_AGREEMENT).

#include "KsCorpus/Agreement.hpp"
#include "KsCorpus/Trace.hpp"
#include "KsCorpus/TraceDifferences.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <thread>

using namespace KsCorpus;
using KsCorpusTest::VimTest;

namespace {

// Limits how many failures are printed, not how many are counted.
constexpr std::size_t kShown = 40;

// Runs body once for each index below n and returns when all threads have joined, which keeps the
// captured references valid. Calls overlap and come in no fixed order, so body must not write to
// shared data without protection. hardware_concurrency may report 0, hence the minimum of one
// thread.
void parallelFor(std::size_t n, const std::function<void(std::size_t)>& body) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // fetch_add returns the old value, so no two threads get the same index; with n at 0
            // each thread leaves at once.
            for (std::size_t i; (i = next.fetch_add(1)) < n;)
                body(i);
        });
    for (std::thread& t : pool)
        t.join();
}

// Always yields at least one line: "" gives one empty line, and "a\n" gives "a" and an empty one.
std::vector<std::string> splitText(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

std::string describeStep(const TraceStep& s) {
    std::string out = std::to_string(s.line) + ":" + std::to_string(s.col) + " \"";
    // The return symbol goes between lines only, so ab and cd print as ab⏎cd.
    for (std::size_t i = 0; i < s.lines.size(); ++i)
        out += (i ? "\u23CE" : "") + printable(s.lines[i]);
    return out + "\"";
}

std::string describeScenario(const Scenario& s) {
    std::string out = s.name + " at " + std::to_string(s.line) + ":" + std::to_string(s.col) + " on \"" +
                      printable(s.text) + "\" tokens";
    for (const std::string& t : s.tokens)
        out += " \"" + printable(t) + "\"";
    return out;
}

// Empty when the traces agree; otherwise the scenario and its first differing step.
std::string compareNormal(const Scenario& s, const std::filesystem::path& dir) {
    const std::optional<std::vector<TraceStep>> vim = runVimTrace(s, dir);
    // A missing Vim result counts as a failure, so a broken run cannot pass as agreement.
    if (!vim) return describeScenario(s) + "\n  vim: (no result)\n";
    const std::vector<TraceStep> engine = runEngineTrace(s);
    for (std::size_t i = 0; i < vim->size(); ++i) {
        if ((*vim)[i] == engine[i]) continue;
        // The state before the differing step: the scenario's start for step 0, otherwise the
        // engine's previous step, which matched Vim's.
        const TraceStep before = i == 0 ? TraceStep{s.line, s.col, splitText(s.text)} : engine[i - 1];
        // A known difference ends the whole comparison, as the two traces have parted and later
        // steps would differ because of it.
        if (knownNormalStepDifference(s, i, before)) return {};
        return describeScenario(s) + "\n  step " + std::to_string(i) + " \"" + printable(s.tokens[i]) +
               "\"\n    vim:    " + describeStep((*vim)[i]) + "\n    engine: " + describeStep(engine[i]) +
               "\n";
    }
    return {};
}

std::string compareVisual(const Scenario& s, const std::filesystem::path& dir) {
    const std::optional<std::vector<VisualStep>> vim = runVimVisualTrace(s, dir);
    if (!vim) return describeScenario(s) + "\n  vim: (no result)\n";
    const std::vector<VisualStep> engine = runEngineVisualTrace(s);
    for (std::size_t i = 0; i < vim->size(); ++i) {
        if ((*vim)[i].same(engine[i])) continue;
        // At step 0 both ends of the selection sit on the scenario's start position.
        const VisualStep before = i == 0 ? VisualStep{s.line, s.col, s.line, s.col, false} : engine[i - 1];
        if (knownVisualStepDifference(s, i, before)) return {};
        return describeScenario(s) + "\n  step " + std::to_string(i) + " \"" + printable(s.tokens[i]) +
               "\"\n    vim:    " + (*vim)[i].description() + "\n    engine: " + engine[i].description() +
               "\n";
    }
    return {};
}

void expectAllAgree(const std::vector<Scenario>& scenarios, bool visual, const std::filesystem::path& dir) {
    // One slot per scenario, so threads write without a lock and the report keeps scenario order.
    std::vector<std::string> failures(scenarios.size());
    parallelFor(scenarios.size(), [&](std::size_t i) {
        failures[i] = visual ? compareVisual(scenarios[i], dir) : compareNormal(scenarios[i], dir);
    });
    std::size_t count = 0;
    std::ostringstream report;
    for (const std::string& f : failures) {
        if (f.empty()) continue;
        // With 50 failures, count reaches 50 while the report holds the first 40.
        if (++count <= kShown) report << f;
    }
    EXPECT_EQ(count, 0u) << count << " of " << scenarios.size() << " traces differ\n" << report.str();
}

} // namespace

class AgreementCorpus : public VimTest {};

TEST_F(AgreementCorpus, EveryCaseOutsideKnownDifferencesAgrees) {
    const AgreementSummary summary = compareCases(Corpus::allCases(), dir());
    std::ostringstream report;
    for (std::size_t i = 0; i < summary.disagreements.size() && i < kShown; ++i)
        report << describe(summary.disagreements[i]);
    EXPECT_TRUE(summary.disagreements.empty()) << summary.line() << "\n" << report.str();
    // Every case must land in exactly one group, so a case dropped from the summary fails here.
    EXPECT_EQ(summary.agreed + summary.knownDifferences + summary.disagreements.size(), summary.cases);
}

class AgreementTraces : public VimTest {};

TEST_F(AgreementTraces, HandWritten) {
    expectAllAgree(TraceCorpus::handWritten(), false, dir());
}

TEST_F(AgreementTraces, VisualHand) {
    expectAllAgree(TraceCorpus::visualHand(), true, dir());
}

TEST_F(AgreementTraces, GeneratedSeeds) {
    // Seven seeds with three generators give 21 sets. A failed expectation does not stop the test,
    // so the remaining sets still run.
    for (std::uint64_t seed : {0ULL, 1ULL, 2ULL, 3ULL, 4ULL, 5ULL, 6ULL}) {
        expectAllAgree(TraceCorpus::random(40, 12, seed), false, dir());
        expectAllAgree(TraceCorpus::movementOnly(40, 12, seed), false, dir());
        expectAllAgree(TraceCorpus::visual(40, 10, seed), true, dir());
    }
}
