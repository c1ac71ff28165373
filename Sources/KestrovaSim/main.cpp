// kestrova-sim: the agent on a simulated machine. It makes a desktop with one screen, the U.S.
// layout and both grants, takes the built bundle as the program's own, serves its test host, and
// launches the agent as the program's delegate does (onboarding done, so every key reaches the
// modes), in a home folder of its own that it removes afterwards.
//
//   kestrova-sim --self-test   asks for the self-test as a request file does and prints its report;
//                              exit 0 when all 29 checks pass, 1 otherwise, 2 when it cannot run.
//   kestrova-sim --live <request>  runs one live-lab request line with the lab's applications
//                              installed and prints its report; exit 1 when it tells of a failure,
//                              2 when the request cannot run or no report came.
//
// Virtual and real seconds go to standard error.

#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Kestrova/Shell/App.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "KestrovaSim/LiveCommand.hpp"
#include "KestrovaSim/ServedTestHost.hpp"
#include "Platform/Application.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Files.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr auto kVirtualLimit = std::chrono::minutes(10);
constexpr auto kRealLimit = std::chrono::seconds(120);
constexpr size_t kChecks = 29; // 23 scenarios and 6 mode checks

int usage(const char* why) {
    std::fprintf(stderr, "kestrova-sim: %s\nusage: kestrova-sim --self-test | --live <request>\n", why);
    return 2;
}

// The caller's HOME is left alone: the run has a folder of its own, gone when it ends.
struct OwnHome {
    std::string path;
    std::string previous;
    bool had = false;
    OwnHome() {
        if (const char* home = std::getenv("HOME")) {
            previous = home;
            had = true;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-sim-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
        if (!path.empty()) ::setenv("HOME", path.c_str(), 1);
    }
    ~OwnHome() {
        if (had)
            ::setenv("HOME", previous.c_str(), 1);
        else
            ::unsetenv("HOME");
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

struct Verdict {
    size_t passed = 0;
    bool failed = false;
};
Verdict judge(const std::string& report) {
    Verdict verdict;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("PASS")) ++verdict.passed;
        if (line.starts_with("FAIL") || line.starts_with("ABORTED")) verdict.failed = true;
    }
    return verdict;
}

int selfTest() {
    OwnHome home;
    if (home.path.empty()) return usage("cannot make a home folder for the run");
    auto bundle = Platform::Bundle::read(KESTROVA_APP_BUNDLE);
    if (!bundle || !bundle->executablePath)
        return usage("the built bundle " KESTROVA_APP_BUNDLE " cannot be read");
    auto realStart = std::chrono::steady_clock::now();
    std::optional<std::string> report;
    double virtualSeconds = 0;
    {
        Platform::Sim::Simulation sim;
        sim.desktop.setBundle(*bundle);
        sim.desktop.setProcessInfo({{*bundle->executablePath}, {}, 1, "14.5"});
        Kestrova::Sim::serveTestHost(sim.desktop);
        Kestrova::Prefs::shared().set(Kestrova::Settings::onboardingDone, true);
        auto delegate = std::make_shared<Kestrova::AppDelegate>();
        Platform::application().launch(delegate);
        auto log = Platform::Files::join(Kestrova::SelfTest::supportDir(), "selftest.log");
        Platform::Files::createDirectories(Kestrova::SelfTest::supportDir());
        Platform::Files::writeAtomically(
            Platform::Files::join(Kestrova::SelfTest::supportDir(), "selftest.request"), "");
        auto virtualStart = Platform::Clock::now();
        sim.runUntil(
            [&] {
                return Platform::Files::exists(log) ||
                       std::chrono::steady_clock::now() - realStart > kRealLimit;
            },
            kVirtualLimit, Platform::milliseconds(100));
        virtualSeconds = std::chrono::duration<double>(Platform::Clock::now() - virtualStart).count();
        report = Platform::Files::read(log);
        sim.quit();
        sim.runFor(Platform::milliseconds(100));
    }
    double realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    std::fprintf(stderr, "kestrova-sim: %.1f s virtual, %.1f s real\n", virtualSeconds, realSeconds);
    if (!report) {
        std::fprintf(stderr, "kestrova-sim: no selftest.log within the limits\n");
        return 1;
    }
    std::cout << *report << std::flush;
    auto verdict = judge(*report);
    return verdict.passed == kChecks && !verdict.failed ? 0 : 1;
}

int live(const std::string& request) {
    OwnHome home;
    if (home.path.empty()) return usage("cannot make a home folder for the run");
    auto bundle = Platform::Bundle::read(KESTROVA_APP_BUNDLE);
    if (!bundle || !bundle->executablePath)
        return usage("the built bundle " KESTROVA_APP_BUNDLE " cannot be read");
    auto realStart = std::chrono::steady_clock::now();
    Kestrova::Sim::LiveOutcome outcome;
    double virtualSeconds = 0;
    {
        Platform::Sim::Simulation sim;
        sim.desktop.setBundle(*bundle);
        sim.desktop.setProcessInfo({{*bundle->executablePath}, {}, 1, "14.5"});
        Kestrova::Sim::serveTestHost(sim.desktop);
        Kestrova::Prefs::shared().set(Kestrova::Settings::onboardingDone, true);
        auto delegate = std::make_shared<Kestrova::AppDelegate>();
        Platform::application().launch(delegate);
        auto virtualStart = Platform::Clock::now();
        outcome = Kestrova::Sim::runLive(sim, request, std::cout, std::cerr);
        std::cout << std::flush;
        virtualSeconds = std::chrono::duration<double>(Platform::Clock::now() - virtualStart).count();
        sim.quit();
        sim.runFor(Platform::milliseconds(100));
    }
    double realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    std::fprintf(stderr, "kestrova-sim: %.1f s virtual, %.1f s real\n", virtualSeconds, realSeconds);
    return static_cast<int>(outcome);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--live") return live(argv[2]);
    if (argc != 2) return usage(argc < 2 ? "no option given" : "one option only");
    std::string option = argv[1];
    if (option == "--self-test") return selfTest();
    return usage(("unknown option " + option).c_str());
}
