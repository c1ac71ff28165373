/*
 * Sets the raw permission signals on a simulated desktop and compares the answers that Permissions
 * derives from them. The table test goes through combinations of signals, with and without a
 * running engine. The other two change the signals between reads and measure how long a read takes
 * when the front application hangs. Each row or test makes its own simulation, and time is the
 * simulated clock's, so the limits are exact.
 */
#include "AgentScenario.hpp"

#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Services/Permissions.hpp"
#include "Platform/Sim/Fixtures.hpp"

using namespace Kestrova;
using Platform::milliseconds;
using Platform::seconds;
using Knobs = Platform::Sim::Permissions;

namespace {

// The four knobs are, in order, trusted, listen access, API refused and tap usable. The flags
// after them are the expected answers.
struct ProbeCase {
    const char* name;
    Knobs knobs;
    bool engineRunning;
    bool accessibility, inputMonitoring, allGranted, needsRestart;
    const char* diagnostics;
};

} // namespace

TEST(PermissionsProbe, EachMemberFromTheRawSignals) {
    constexpr bool T = true, F = false;
    // Accessibility needs trust and an API that does not refuse. Input monitoring needs listen
    // access plus a usable tap or a running engine. A restart is called for when a grant exists
    // but does not work: {T, T, F, F} without the engine needs one, with the engine it does not.
    // Missing listen access alone does not ask for a restart.
    const ProbeCase cases[] = {
        {"all granted", {T, T, F, T}, F, T, T, T, F,
         "axTrusted=true axBlocked=false listenPreflight=true tapWorks=true engineRunning=false"},
        {"not trusted: the probe still reports", {F, T, F, T}, F, F, T, F, F,
         "axTrusted=false axBlocked=true listenPreflight=true tapWorks=true engineRunning=false"},
        {"trusted but the API refuses", {T, T, T, T}, F, F, T, F, T,
         "axTrusted=true axBlocked=true listenPreflight=true tapWorks=true engineRunning=false"},
        {"listen access without a usable tap", {T, T, F, F}, F, T, F, F, T,
         "axTrusted=true axBlocked=false listenPreflight=true tapWorks=false engineRunning=false"},
        {"no listen access", {T, F, F, T}, F, T, F, F, F,
         "axTrusted=true axBlocked=false listenPreflight=false tapWorks=false engineRunning=false"},
        {"no listen access, API refused", {T, F, T, T}, F, F, F, F, T,
         "axTrusted=true axBlocked=true listenPreflight=false tapWorks=false engineRunning=false"},
        {"engine running stands for the tap", {T, T, F, F}, T, T, T, T, F,
         "axTrusted=true axBlocked=false listenPreflight=true tapWorks=false engineRunning=true"},
        {"engine running, API refused", {T, T, T, F}, T, F, T, F, T,
         "axTrusted=true axBlocked=true listenPreflight=true tapWorks=false engineRunning=true"},
        {"engine running, no listen access", {T, F, F, F}, T, T, F, F, F,
         "axTrusted=true axBlocked=false listenPreflight=false tapWorks=false engineRunning=true"},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        Platform::Sim::Simulation sim;
        // The engine starts under the simulation's default grants, before the row's signals take
        // its tap or listen access away.
        if (row.engineRunning) {
            Engine::shared().start();
            sim.runFor(milliseconds(1));
            ASSERT_TRUE(Engine::shared().running());
        }
        sim.desktop.setPermissions(row.knobs);
        EXPECT_EQ(Kestrova::Permissions::accessibility(), row.accessibility);
        EXPECT_EQ(Kestrova::Permissions::inputMonitoring(), row.inputMonitoring);
        EXPECT_EQ(Kestrova::Permissions::allGranted(), row.allGranted);
        EXPECT_EQ(Kestrova::Permissions::needsRestart(), row.needsRestart);
        EXPECT_EQ(Kestrova::Permissions::diagnostics(), row.diagnostics);
    }
}

TEST(PermissionsProbe, NothingIsCachedBetweenReads) {
    Platform::Sim::Simulation sim;
    EXPECT_TRUE(Kestrova::Permissions::allGranted());
    // The third knob makes the API refuse. The answer flips and flips back with no simulated time
    // passing, so each read must ask the system afresh.
    sim.desktop.setPermissions({true, true, true, true});
    EXPECT_FALSE(Kestrova::Permissions::allGranted());
    sim.desktop.setPermissions({true, true, false, true});
    EXPECT_TRUE(Kestrova::Permissions::allGranted());
}

TEST(PermissionsProbe, AHungFrontApplicationCostsAtMostTheTimeoutAndCountsAsNotBlocked) {
    Platform::Sim::Simulation sim;
    Platform::Sim::ApplicationKnobs hung;
    hung.hung = true;
    auto app = Platform::Sim::Fixtures::textEdit(sim.desktop, "", hung);
    sim.desktop.activate(app.pid);
    // Lets the activation take effect, so that the probe meets the hung application in front.
    sim.runFor(milliseconds(1));
    auto started = Platform::Clock::now();
    // A timeout says nothing about the permission, so it must not read as a refusal; otherwise one
    // hung program would make the grant look lost. The wait is 0.2 seconds, with a hundredth
    // allowed on top.
    EXPECT_FALSE(Kestrova::Permissions::accessibilityBlocked());
    auto took = Platform::Clock::now() - started;
    EXPECT_GE(took, seconds(0.2));
    EXPECT_LE(took, seconds(0.21));
    EXPECT_TRUE(Kestrova::Permissions::accessibility());
}
