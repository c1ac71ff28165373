/*
 * Checks how the program restarts itself and hands its state to the next launch. Resume::restart
 * stores the given dictionary with "permissions" set to true, has a shell open the bundle again
 * and then ends the process. Resume::take reads the dictionary in the new process and removes it,
 * so it serves one launch. The shell is replaced by a recorder, and simulated time shows the order
 * of events.
 */
#include "SettingsStore.hpp"
#include "AgentScenario.hpp"

#include "Kestrova/Services/Resume.hpp"

#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Kestrova::Testing;
using Platform::milliseconds;
using Platform::seconds;
using nlohmann::json;
using Strings = std::vector<std::string>;

namespace {

// The handler captures this fixture, so the recorded calls live as long as the desktop that makes
// them. The default outcome stands for a shell that succeeded.
struct ResumeScenario : AgentScenario {
    std::vector<Strings> shells;
    ResumeScenario() {
        sim.desktop.registerTool("/bin/sh", [this](const Platform::Sim::ToolInvocation& call) {
            shells.push_back(call.arguments);
            return Platform::Sim::ToolOutcome{};
        });
        Platform::application().launch(delegate); // onboarding not done: no timers needed here
    }
};

} // namespace

using ResumeRestart = ResumeScenario;

TEST(ResumeRestartEachLaunch, KeepsTheStatePlusPermissionsForTheNextLaunchOnly) {
    struct Case {
        json given, expected;
    };
    // The flag is forced to true even when the given state says false; the other keys pass through
    // unchanged.
    const Case cases[] = {
        {json::object(), {{"permissions", true}}},
        {{{"step", 4}, {"clickShortcut", "cmd+shift+space"}, {"hyperOn", false}},
         {{"step", 4}, {"clickShortcut", "cmd+shift+space"}, {"hyperOn", false}, {"permissions", true}}},
        {{{"permissions", false}, {"step", 2}}, {{"permissions", true}, {"step", 2}}},
    };
    // A process restarts once: each row is a launch of its own.
    struct Launch : ResumeScenario {
        void TestBody() override {}
    };
    for (auto& row : cases) {
        Launch launch;
        Resume::restart(row.given);
        EXPECT_EQ(Prefs::shared()[Settings::resumeAfterRestart], row.expected); // on disk before the end
        EXPECT_EQ(Resume::take(), row.expected);
        EXPECT_EQ(Resume::take(), std::nullopt);
    }
}

TEST_F(ResumeRestart, ASecondRestartOfTheSameProcessDoesNothing) {
    Resume::restart({{"step", 4}});
    Resume::restart({{"step", 5}});
    // The state of the first call stays: step is 4, and the 5 is not written over it.
    EXPECT_EQ(Prefs::shared()[Settings::resumeAfterRestart], (json{{"step", 4}, {"permissions", true}}));
    sim.runFor(seconds(1.5));
    EXPECT_EQ(shells.size(), 1u);
    EXPECT_EQ(countLogged("restarting to apply permissions"), 1);
}

TEST_F(ResumeRestart, StartsANewInstanceAndTerminatesAfterAFifthOfASecond) {
    // The path holds both kinds of quotes, which would break a script that had the path pasted
    // into it.
    sim.desktop.setBundle({"/Applications/O'Brien's \"tools\"/Kestrova.app", "com.kestrova.Kestrova", std::nullopt,
                           json::object()});
    // Removing the log first makes the order checked below that of this restart alone.
    Platform::Files::remove(Log::url());
    Resume::restart(json::object());
    // At 150 ms the shell has been started but the process still runs; the further 60 ms below
    // pass the 200 ms mark.
    sim.runFor(milliseconds(150));
    EXPECT_FALSE(exitStatus());
    ASSERT_EQ(shells.size(), 1u);
    // The path travels as an argument: "sh" fills $0, so the path becomes $1 and needs no
    // escaping. The one-second sleep outlasts the 200 ms this process still has.
    EXPECT_EQ(shells[0], (Strings{"-c", "sleep 1; exec /usr/bin/open -n \"$1\"", "sh",
                                  "/Applications/O'Brien's \"tools\"/Kestrova.app"}));
    sim.runFor(milliseconds(60));
    EXPECT_EQ(exitStatus(), 0);
    auto lines = logLines();
    auto restarting = std::find(lines.begin(), lines.end(), "restarting to apply permissions");
    auto should = std::find_if(lines.begin(), lines.end(),
                               [](auto& line) { return line.starts_with("applicationShouldTerminate called"); });
    auto will = std::find(lines.begin(), lines.end(), "applicationWillTerminate");
    // A line that was not found is end(), so the strict order together with the last check proves
    // that all three are present.
    EXPECT_LT(restarting, should);
    EXPECT_LT(should, will);
    EXPECT_NE(will, lines.end());
}

TEST_F(ResumeRestart, AShellThatFailsStillEndsTheProcess) {
    // This replaces the recorder from the fixture. The state is already stored by then, so it
    // survives the failed shell.
    sim.desktop.registerTool("/bin/sh", [](const Platform::Sim::ToolInvocation&) {
        return Platform::Sim::ToolOutcome{127, {}, "sh: 1: /usr/bin/open: not found\n"};
    });
    Resume::restart(json::object());
    sim.runFor(milliseconds(250));
    EXPECT_EQ(exitStatus(), 0);
    EXPECT_EQ(Resume::take(), (json{{"permissions", true}}));
}

TEST(ResumeTake, AbsentOrNotADictionaryChangesNothing) {
    resetShellFiles();
    Platform::Sim::Simulation sim;
    EXPECT_EQ(Resume::take(), std::nullopt);
    for (auto value : {json("step 4"), json(4), json::array({1, 2})}) {
        Kestrova::Testing::settingsStore().set("resumeAfterRestart", value);
        EXPECT_EQ(Resume::take(), std::nullopt);
        // Only a dictionary is consumed; a value of another type is ignored and stays stored as it
        // was.
        EXPECT_EQ(Prefs::shared().stored(Settings::resumeAfterRestart), value);
    }
    resetShellFiles();
}
