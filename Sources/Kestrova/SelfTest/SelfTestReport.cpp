/*
 * Turns a run's results into the text report, in the order the run went: a header with the
 * permission flags, the scenario verdicts, their tally, then the Click and Scroll mode checks. A
 * run that stopped partway gets the lines up to that point, one closing line with the reason, and
 * nothing after it. Verdicts are worked out here from the raw texts, locations and offsets, so the
 * same results give the same report.
 */
#include "Kestrova/SelfTest/SelfTestReport.hpp"

#include "Kestrova/Support/Log.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace Kestrova::SelfTestReport {

namespace {

struct EarlyStopLine {
    EarlyStop stop;
    const char* line;
};
// EarlyStop::none has no row, so a run that reached its scenarios matches nothing and the report
// goes on.
constexpr EarlyStopLine kEarlyStops[] = {
    {EarlyStop::notTrusted, "FAIL: Accessibility permission is not granted to Kestrova."},
    {EarlyStop::tapNotRunning, "FAIL: event tap is not running."},
    {EarlyStop::hostNotStarted, "FAIL: could not start the test host process."},
};

// Canonical decomposition, so that a precomposed é and an e with a combining accent compare equal.
// If ICU fails, the text comes back as it was and the comparison is byte for byte.
std::string decomposed(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return text;
    auto normal = nfd->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) return text;
    std::string out;
    normal.toUTF8String(out);
    return out;
}

// Inside the report's quotes only a line feed is escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

const char* verdict(bool passed) {
    return passed ? "PASS" : "FAIL";
}

} // namespace

// The location is compared as it stands, without allowing for normalization: equal-looking text
// with the caret one UTF-16 unit off still fails.
bool passes(const Outcome& outcome) {
    return !outcome.interrupted && outcome.gotLoc == outcome.expectLoc &&
           decomposed(outcome.gotText) == decomposed(outcome.expectText);
}

std::string build(const Results& results) {
    std::string report;
    auto line = [&](const std::string& text) { report += text + "\n"; };
    auto flag = [](bool value) { return value ? "true" : "false"; };
    line("Kestrova self-test " + Log::timestamp(results.at));
    line(std::string("trusted=") + flag(results.trusted) +
         " inputMonitoring=" + flag(results.inputMonitoring) + " tapRunning=" + flag(results.tapRunning));
    for (auto& early : kEarlyStops)
        if (early.stop == results.stop) {
            line(early.line);
            return report;
        }
    size_t passed = 0;
    for (auto& outcome : results.scenarios) {
        bool pass = passes(outcome);
        passed += pass ? 1 : 0;
        line(std::string(verdict(pass)) + " " + outcome.name);
        if (pass) continue;
        line("   expected: " + quoted(outcome.expectText) + " @" + std::to_string(outcome.expectLoc));
        line("   actual:   " + quoted(outcome.gotText) + " @" + std::to_string(outcome.gotLoc));
    }
    if (results.closedDuringScenarios) {
        line("");
        line("ABORTED: the test window was closed (" + std::to_string(passed) + " passed so far).");
        return report;
    }
    line("");
    // The total is the number of scenarios there are, not the number of outcomes recorded.
    line(std::to_string(passed) + "/" + std::to_string(results.scenarioCount) + " passed (text)");
    if (!results.modes) {
        line("ABORTED: the test window was closed.");
        return report;
    }
    auto& modes = *results.modes;
    line("");
    std::string labels;
    for (auto& [label, title] : modes.labels)
        labels += (labels.empty() ? "" : ", ") + label + "=" + title;
    line("click mode labels: " + labels);
    // The reply must match whole: one press counted, and Beta the last button pressed. "2 Beta" or
    // "1 Alpha" fails.
    if (modes.betaReply)
        line(std::string(verdict(*modes.betaReply == "1 Beta")) +
             " click mode presses the labelled button (got '" + *modes.betaReply + "')");
    else
        line("FAIL click mode did not label the Beta button");
    // Offsets that were not filled in stay at -1 and fail their checks, since -1 < -1 is false and
    // -1 is not 0. Readings of 0, 40, 0 for a, b, c pass both j and k.
    auto number = [](long long value) { return std::to_string(value); };
    line(std::string(verdict(modes.a < modes.b)) + " scroll mode j scrolls down (offset " + number(modes.a) +
         " -> " + number(modes.b) + ")");
    line(std::string(verdict(modes.c < modes.b)) + " scroll mode k scrolls up (offset " + number(modes.b) +
         " -> " + number(modes.c) + ")");
    line(std::string(verdict(modes.b < modes.d)) + " scroll mode G goes to the bottom (offset " +
         number(modes.d) + ")");
    line(std::string(verdict(modes.e == 0)) + " scroll mode gg goes to the top (offset " + number(modes.e) +
         ")");
    line(std::string(verdict(modes.scrollLeft)) + " Esc leaves scroll mode");
    return report;
}

} // namespace Kestrova::SelfTestReport
