#pragma once
// The self-test's report, made from its results alone (no clock, no host, no desktop), so every
// shape of it can be checked line by line.

#include "Platform/Time.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kestrova::SelfTestReport {

// A run that stopped before its scenarios, and why.
enum class EarlyStop { none, notTrusted, tapNotRunning, hostNotStarted };

struct Outcome {
    std::string name;
    std::string expectText;
    long long expectLoc = 0;
    std::string gotText;
    long long gotLoc = -1;
    // The guard stopped its keys (the host lost the front or the focus): a failure whatever the host says.
    bool interrupted = false;
};

struct ModeChecks {
    std::vector<std::pair<std::string, std::string>> labels; // label, element title, in hint order
    // The reply to CLICKS after typing Beta's label; absent when no label belonged to Beta.
    std::optional<std::string> betaReply;
    long long a = -1, b = -1, c = -1, d = -1, e = -1; // offsets before and after each scroll check
    bool scrollLeft = false;                          // Esc left Scroll mode
};

struct Results {
    Platform::WallClock::time_point at;
    bool trusted = false, inputMonitoring = false, tapRunning = false;
    EarlyStop stop = EarlyStop::none;
    std::vector<Outcome> scenarios;     // those that ran, in order
    size_t scenarioCount = 0;           // how many there are
    bool closedDuringScenarios = false; // the host ended before the next scenario
    std::optional<ModeChecks> modes;    // absent: the host ended after the scenarios
};

// Canonically equivalent texts (compared in NFD) at the same location.
bool passes(const Outcome& outcome);
std::string build(const Results& results);

} // namespace Kestrova::SelfTestReport
