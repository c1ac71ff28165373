#pragma once
// A simulated scenario for the application shell: the log, the settings and the support folder
// start empty, the program's arguments and bundle are the scenario's, and the launch runs the
// real delegate.

#include "LogLines.hpp"

#include "Kestrova/Shell/App.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Kestrova/Support/StandIns.hpp"
#include "Platform/Files.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrova::Testing {

inline long countLogged(const std::string& prefix) {
    auto lines = logLines();
    return std::count_if(lines.begin(), lines.end(), [&](auto& line) { return line.starts_with(prefix); });
}

// The recorded stand-in calls that begin with one of the prefixes.
inline std::vector<std::string> callsTo(std::initializer_list<std::string> prefixes) {
    std::vector<std::string> found;
    for (auto& call : StandIns::calls())
        for (auto& prefix : prefixes)
            if (call.starts_with(prefix)) {
                found.push_back(call);
                break;
            }
    return found;
}

inline void resetShellFiles() {
    Platform::Files::remove(Log::url());
    for (auto* name : {"selftest.request", "ui.request", "live.request", "analytics-queue.json"})
        Platform::Files::remove(Platform::Files::join(SelfTest::supportDir(), name));
    Platform::Files::createDirectories(SelfTest::supportDir());
}

struct AgentScenario : testing::Test {
    Platform::Sim::Simulation sim;
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();

    AgentScenario() { resetShellFiles(); }
    ~AgentScenario() override { resetShellFiles(); }

    void setArguments(std::vector<std::string> arguments, int parentPid = 400) {
        arguments.insert(arguments.begin(), "/Applications/Kestrova.app/Contents/MacOS/Kestrova");
        sim.desktop.setProcessInfo({std::move(arguments), {}, parentPid, "14.5"});
    }
    void launch(std::vector<std::string> arguments = {}) {
        setArguments(std::move(arguments));
        Platform::application().launch(delegate);
    }
    std::optional<int> exitStatus() { return sim.desktop.application().exitStatus; }
};

} // namespace Kestrova::Testing
