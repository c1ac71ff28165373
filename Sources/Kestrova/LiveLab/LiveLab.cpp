// The live lab's front door: a request is taken on the main thread, run on one background worker
// and its report written to the support folder.

#include "Kestrova/LiveLab/LiveLab.hpp"

#include "Kestrova/LiveLab/Request.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Files.hpp"
#include "Platform/Workspace.hpp"

#include <exception>

namespace Kestrova {

namespace {

// Merges the lambdas into one callable, so that std::visit picks the one matching the command's
// type. With no catch-all among them, a command type that no lambda accepts fails to compile.
template <class... Cases> struct Overloaded : Cases... { using Cases::operator()...; };
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

// Clears the flag however the worker's body ends.
struct Finished {
    std::atomic<bool>& running;
    ~Finished() { running = false; }
};

// Most cases assign the report only once their experiment returns, so one that throws leaves it
// empty. The last case hands its report down by reference, and what was written before a throw
// survives.
void perform(LiveLab& lab, LiveLab::Report& report, const LiveRequest::Command& command) {
    using namespace LiveRequest;
    std::visit(Overloaded{
                   [&](const ClickTest&) { report = lab.clickTest(); },
                   [&](const LeaveField& c) { report = lab.leaveFieldTest(c.key); },
                   [&](const EscCompare&) { report = lab.escCompareTest(); },
                   [&](const FinderEsc&) { report = lab.finderEscTest(); },
                   [&](const Island&) { report = lab.islandTest(); },
                   [&](const LiveProbe& c) { report = lab.probeRun(c.parts); },
                   [&](const VisualTrace& c) {
                       report = lab.visualTraceRun(c.key, c.count, c.seed, c.steps, c.gap, c.typed, c.fast,
                                                   c.fastGap);
                   },
                   [&](const Experiment& c) { report = lab.experiment(c.key, c.name); },
                   [&](const Trace& c) {
                       report = lab.traceRun(c.key, c.count, c.seed, c.steps, c.mode, c.fast, c.gap, c.typed,
                                             c.external);
                   },
                   [&](const Probe&) { report = lab.probe(); },
                   [&](const Differential& c) { lab.run(report, c.key, c.count, c.seed); },
               },
               command);
}

// Refuses an unsafe name first, then a busy keyboard; either refusal is only logged and leaves no
// report file.
void dispatch(LiveLab& lab, const std::string& line) {
    auto request = LiveRequest::parse(line);
    if (request.unsafeName) {
        // The words would name a file or a log line; they are not repeated here either.
        Log::write(
            "live: request not run: a target or name in it is not 1 to 64 letters, digits, '.', '_' or "
            "'-' (not starting with '.')");
        return;
    }
    // One run posts keys at a time: the self-test's and the lab's would land in each other's fields.
    auto posting = KeyPoster::Job::tryAcquire();
    // Lives until the function returns, so the claim also spans the writing of the report.
    if (!posting) {
        Log::write("live: request not run: another run is posting keys");
        return;
    }
    LiveLab::Report report;
    try {
        perform(lab, report, request.command);
    } catch (const std::exception&) {
        // Appended, not assigned, to keep whatever the experiment had already reported; the file
        // is then written as usual.
        report += "FAIL: internal error\n";
    }
    Platform::Files::writeAtomically(Platform::Files::join(SupportFolder::path(), request.reportName),
                                     report);
    // Logged after the write, so anyone watching the log for this line does not look for the
    // report too early.
    if (request.finishLine) Log::write(*request.finishLine);
}

} // namespace

LiveLab& LiveLab::shared() {
    return Platform::shared<LiveLab>();
}

void LiveLab::runAsync(const std::string& request) {
    // Tests and sets the flag in one step: of two requests arriving together, just one sees false
    // and goes on.
    if (running.exchange(true)) return;
    // The worker outlives this call, so it holds its own copy of the request and a shared pointer
    // that keeps the lab alive.
    Platform::Queue::global()->async([lab = Platform::sharedPointer<LiveLab>(), request] {
        // Declared before the dispatch, so the flag clears only after the report is written or the
        // request refused. Left set, it would make runAsync drop every later request.
        Finished finished{lab->running};
        dispatch(*lab, request);
    });
}

std::string LiveLab::probe() {
    std::string report = "probe\n";
    for (auto& app : Platform::workspace().runningApplications()) {
        // Applications with another activation policy, such as background agents, are left out. An
        // unnamed one with pid 412 gives a line starting "? pid=412: ", followed by its described
        // tree.
        if (app.activationPolicy != Platform::ActivationPolicy::Regular) continue;
        report += app.localizedName.value_or("?") + " pid=" + std::to_string(app.pid) + ": " +
                  describeTree(app.pid) + "\n";
    }
    return report;
}

} // namespace Kestrova
