// A child that installs the crash catcher in the folder it is given, as a launch does, and then
// ends as the mode says, so that a test can read what the next run finds:
//   crash (the default)  faults
//   exit                 ends normally, like a run that never sends statistics
//   send                 adds a subscriber, like a run that sends them, prints one line per crash
//                        it receives ("crash <signal> <version>"), and ends normally

#include "Platform/Lock.hpp"
#include "Platform/MetricManager.hpp"
#include "Platform/World.hpp"

#include <cstdio>
#include <string>

namespace {

struct Printer final : Platform::MetricSubscriber {
    void didReceive(const std::vector<Platform::DiagnosticPayload>& payloads) override {
        for (auto& payload : payloads)
            for (auto& crash : payload.crashDiagnostics)
                std::printf("crash %lld %s\n", crash.signal.value_or(-1), crash.applicationVersion.c_str());
        std::fflush(stdout);
    }
};

// A real fault, which an undefined-behaviour check would otherwise report and end on before the
// hardware sees it. The address is read back, so an optimiser cannot prove the store away.
[[gnu::noinline, gnu::no_sanitize_undefined]] void fault() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string mode = argc > 2 ? argv[2] : "crash";
    auto version = argc > 3 ? argv[3] : "1.2";
    Platform::metricManager().installCrashCatcher(argv[1], version);
    if (mode == "exit") return 0;
    if (mode == "send") {
        auto printer = std::make_shared<Printer>();
        Platform::metricManager().add(printer);
        // The delivery, if any, is work on a worker thread: done once no such work is left.
        return Platform::detail::waitForWorkers(Platform::Clock::now() + Platform::seconds(60)) ? 0 : 3;
    }
    fault();
    return 0;
}
