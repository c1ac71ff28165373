#pragma once
// Simulation: one scenario on the simulated machine. Creating it adopts the calling (test)
// thread as the program's main thread under a fresh deterministic scheduler with a world of its
// own (main run loop and queues, timers, notification centres, services, shared components),
// builds an empty desktop with this program published as the application "Kestrova", and points
// the world's platform interfaces at it. The test drives time by running the main run loop
// (`runFor`, `runUntil`). Destroying it ends every simulated thread and then its world, so
// nothing of one scenario runs on into the next; scenarios may follow each other in one process
// in any order.

#include "Platform/Sim/Desktop.hpp"
#include "Platform/Sim/HardwareKeyboard.hpp"
#include "Platform/Sim/Scheduler.hpp"

#include <functional>

namespace Platform::Sim {

class Simulation {
  public:
    // `Home::process`: for a scenario that relaunches the program, whose runs share the process's
    // home as a machine's do; the scenario clears that home itself.
    using Home = detail::World::Home;
    explicit Simulation(Home home = Home::own);
    ~Simulation();

    // Runs the main run loop for this much virtual time.
    void runFor(Duration duration);
    // Runs the main run loop until `done` holds (checked every `step`), at most `timeout`.
    bool runUntil(const std::function<bool()>& done, Duration timeout = seconds(5),
                  Duration step = milliseconds(1));
    // Runs until the event stream is empty and the applications had time to apply what they got.
    void settle(Duration grace = milliseconds(50));
    // The program is being quit: its will-terminate notice goes out on the main thread.
    void quit();
    // The wall clock reads `time` now and runs on with virtual time (a scenario's own date).
    void setWallClock(WallClock::time_point time) { scheduler.setWallClock(time); }

    Scheduler scheduler; // first: the desktop and the keyboard belong to its world
    Desktop desktop;
    HardwareKeyboard keyboard{desktop};
    int ownPid = 0;
};

} // namespace Platform::Sim
