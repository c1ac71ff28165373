/*
 * Builds a scenario's desktop, publishes the program on it, and advances virtual time through the
 * main run loop, on which the waiting methods are built.
 */
#include "Platform/Sim/Simulation.hpp"

#include "Platform/NotificationCenter.hpp"
#include "Platform/RunLoop.hpp"

namespace Platform::Sim {

Simulation::Simulation(Home home) : scheduler(home) {
    desktop.install();
    ownPid = desktop.launch(
        {"com.kestrova.Kestrova", "Kestrova", std::nullopt, ActivationPolicy::Accessory, {}, {}, 0, {}, {}, {}});
    desktop.setOwnPid(ownPid);
}

Simulation::~Simulation() = default;

void Simulation::runFor(Duration duration) {
    RunLoop::main()->runFor(duration);
}

bool Simulation::runUntil(const std::function<bool()>& done, Duration timeout, Duration step) {
    auto deadline = Clock::now() + timeout;
    // The condition is tested before the deadline, so one that already holds succeeds without
    // running any time. The last step may overrun: a 5 ms timeout with 3 ms steps gives up at 6
    // ms.
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        runFor(step);
    }
    return true;
}

void Simulation::settle(Duration grace) {
    // The result is dropped, so the grace period runs even if events are still pending after 60
    // seconds.
    runUntil([&] { return desktop.pendingEvents() == 0; }, seconds(60));
    runFor(grace);
}

} // namespace Platform::Sim

namespace Platform::Sim {

void Simulation::quit() {
    Queue::main()->async([] { NotificationCenter::shared().post(Notifications::applicationWillTerminate); });
}

} // namespace Platform::Sim
