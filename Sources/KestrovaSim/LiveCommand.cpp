/*
 * Plays one live-lab request through the same files a user's request would use and turns the
 * outcome into an exit status. The request is parsed here only for its report name and the
 * plain-name check; the agent's watcher takes the file and runs the lab, while this side steps the
 * simulation and looks for signs of progress. The steps depend on their order: applications
 * installed, old report removed, request written, request gone, lab idle, report read and judged.
 */
#include "KestrovaSim/LiveCommand.hpp"

#include "Kestrova/LiveLab/LiveLab.hpp"
#include "Kestrova/LiveLab/Request.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Platform/Files.hpp"
#include "Platform/Sim/LiveApps.hpp"

#include <chrono>
#include <regex>
#include <sstream>

namespace Kestrova::Sim {

namespace Files = Platform::Files;

namespace {

// Simulated time. The real limit below is wall-clock time, for a simulation whose own clock
// advances too slowly to reach this one.
constexpr auto virtualLimit = Platform::seconds(10 * 3600);
constexpr auto realLimit = std::chrono::minutes(30);
constexpr auto takenLimit = Platform::seconds(5); // the watcher looks every second

} // namespace

LiveOutcome judge(const std::string& report) {
    // "result: 5 passed, 2 failed, ..." of the differential test, "result: 5 scenarios passed, 2 failed, ..."
    // of the traces.
    static const std::regex failures(R"(^result: \d+ (scenarios )?passed, ([1-9]\d*) failed)");
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // Only a line's start counts, and one such line decides. With none, even an empty report
        // passes; "result: 5 passed, 0 failed" passes too, while "10 failed" does not, since the
        // count must begin with 1 to 9.
        if (line.starts_with("FAIL") || line.starts_with("unknown ")) return LiveOutcome::failed;
        if (std::regex_search(line, failures)) return LiveOutcome::failed;
    }
    return LiveOutcome::passed;
}

LiveOutcome runLive(Platform::Sim::Simulation& sim, const std::string& request, std::ostream& out,
                    std::ostream& errors) {
    auto parsed = Kestrova::LiveRequest::parse(request);
    if (parsed.unsafeName) {
        errors << "kestrova-sim: the request names a target or file that is not a plain name\n";
        return LiveOutcome::notRun;
    }
    Platform::Sim::installLiveApps(sim.desktop);
    auto folder = Kestrova::SupportFolder::path();
    auto reportPath = Files::join(folder, parsed.reportName);
    // A report left by an earlier run would otherwise be printed as this one's.
    Files::remove(reportPath);
    auto requestPath = Files::join(folder, "live.request");
    if (!Files::writeAtomically(requestPath, request)) {
        errors << "kestrova-sim: cannot write " << requestPath << "\n";
        return LiveOutcome::notRun;
    }
    auto& lab = Kestrova::LiveLab::shared();
    // The request file's disappearance is the sign that it was taken.
    if (!sim.runUntil([&] { return !Files::exists(requestPath); }, takenLimit, Platform::milliseconds(100))) {
        errors << "kestrova-sim: the agent did not take the request\n";
        return LiveOutcome::notRun;
    }
    auto started = std::chrono::steady_clock::now();
    bool ended = sim.runUntil(
        [&] { return !lab.running.load() || std::chrono::steady_clock::now() - started > realLimit; },
        virtualLimit, Platform::milliseconds(100));
    // The wait also ends when real time runs out, so its success alone does not mean that the lab
    // is idle.
    if (!ended || lab.running.load()) {
        errors << "kestrova-sim: the live lab did not finish within 10 hours of simulated or 30 minutes of "
                  "real time\n";
        return LiveOutcome::notRun;
    }
    auto report = Files::read(reportPath);
    if (!report) {
        errors << "kestrova-sim: no report came (" << parsed.reportName << ")\n";
        return LiveOutcome::notRun;
    }
    out << *report;
    return judge(*report);
}

} // namespace Kestrova::Sim
