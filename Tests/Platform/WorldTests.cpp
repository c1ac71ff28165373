// One world per scenario: what one simulation starts ends with it, several run in one process
// in any order, and waits that involve the real world (a child process, a real thread) neither
// stall the scheduler nor let virtual time run past them.

#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Executor.hpp"
#include "Platform/Lock.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Process.hpp"
#include "Platform/RunLoop.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Thread.hpp"
#include "Platform/Workspace.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Platform;
using namespace Platform::Sim;

namespace {

// A long-lived component of the kind the product has: it arms a repeating timer when started.
struct Ticker {
    Lock lock;
    int ticks = 0;
    std::unique_ptr<Timer> timer;
    void start() {
        timer = Timer::repeating(Queue::main(), milliseconds(10), milliseconds(10), [this] {
            std::unique_lock held(lock);
            ++ticks;
        });
    }
    int count() {
        std::unique_lock held(lock);
        return ticks;
    }
};

std::atomic<int> tickerTicksSeen{0};

} // namespace

TEST(World, AComponentStartedInOneScenarioDoesNothingInTheNextUntilStartedThere) {
    Ticker* first = nullptr;
    {
        Simulation sim;
        first = &shared<Ticker>();
        first->start();
        sim.runFor(milliseconds(35));
        EXPECT_EQ(first->count(), 3);
        EXPECT_EQ(&shared<Ticker>(), first); // one per world
    }
    Simulation sim;
    auto& second = shared<Ticker>();
    EXPECT_EQ(second.count(), 0);
    EXPECT_FALSE(second.timer); // a fresh instance, not yet started
    sim.runFor(milliseconds(50));
    EXPECT_EQ(second.count(), 0);
    second.start();
    sim.runFor(milliseconds(25));
    EXPECT_EQ(second.count(), 2);
}

TEST(World, QueuedWorkObserversAndServicesStayInTheirScenario) {
    static const auto modeQueue = Queue::serial("kestrova.process-wide"); // outlives every scenario
    std::vector<std::string> ran;
    {
        Simulation sim;
        Fixtures::textEdit(sim.desktop);
        Queue::main()->async([&] { ran.push_back("main queued in the first"); });
        Queue::main()->asyncAfter(seconds(1), [&] { ran.push_back("delayed from the first"); });
        modeQueue->async([&] {
            sleepFor(seconds(1)); // still running when the scenario ends
            ran.push_back("serial from the first");
        });
        NotificationCenter::shared().addObserver("ping", [&](const Notification&) {
            ran.push_back("observer of the first");
        });
        EXPECT_TRUE(workspace().frontmostApplication());
    }
    Simulation sim;
    EXPECT_FALSE(workspace().frontmostApplication()); // the first desktop is gone with its world
    NotificationCenter::shared().post("ping");
    modeQueue->async([&] { ran.push_back("serial in the second"); });
    sim.runFor(seconds(2));
    EXPECT_EQ(ran, (std::vector<std::string>{"serial in the second"}));
}

TEST(World, TheMainThreadIsKnownByIdentityNotByName) {
    Simulation sim;
    EXPECT_TRUE(isMainThread());
    bool impostor = true;
    startThread("main", [&] { impostor = isMainThread(); });
    sim.runFor(milliseconds(1));
    EXPECT_FALSE(impostor);
}

TEST(World, ATimerMayOutliveItsWorld) {
    std::unique_ptr<Timer> timer;
    {
        Simulation sim;
        timer = Timer::repeating(Queue::main(), milliseconds(1), milliseconds(1), [] { ++tickerTicksSeen; });
        sim.runFor(milliseconds(3));
    }
    int seen = tickerTicksSeen;
    Simulation next;
    next.runFor(milliseconds(10));
    timer.reset(); // its world is gone: cancelling touches nothing of it
    EXPECT_EQ(tickerTicksSeen, seen);
}

TEST(World, WaitingForAChildLetsOthersRunAndStopsVirtualTime) {
    Simulation sim;
    auto start = Clock::now();
    std::vector<std::string> order;
    startThread("busy", [&] { order.push_back("busy ran"); });
    startThread("sleeper", [&] {
        sleepFor(milliseconds(50));
        order.push_back("sleeper woke");
    });
    auto child = Process::launch({"/bin/sleep", {"0.2"}});
    ASSERT_TRUE(child);
    EXPECT_EQ(child->waitFor(seconds(120)), 0); // bounded only against a hang
    // The child took real time; none of it passed in the simulation, and the wait was no turn held.
    EXPECT_EQ(Clock::now(), start);
    EXPECT_EQ(order, (std::vector<std::string>{"busy ran"}));
    sleepFor(milliseconds(60));
    EXPECT_EQ(order, (std::vector<std::string>{"busy ran", "sleeper woke"}));
}

TEST(World, LocksAndConditionsWorkBetweenRealAndSimulatedThreads) {
    Simulation sim;
    Lock lock;
    Condition changed;
    bool ready = false;
    bool woke = false;
    startThread("waiter", [&] {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return ready; });
        woke = true;
    });
    sim.runFor(milliseconds(1));

    // A real thread of the program, outside the simulation, takes the lock and signals.
    std::atomic<bool> holding{false};
    std::thread real([&] {
        std::unique_lock held(lock);
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ready = true;
        changed.notifyAll();
    });
    while (!holding)
        std::this_thread::yield();
    {
        std::unique_lock held(lock); // blocks for real until the real thread lets go
        EXPECT_TRUE(ready);
    }
    detail::blockOutside([&] { real.join(); });
    sim.runFor(milliseconds(1));
    EXPECT_TRUE(woke);
}

TEST(World, SeveralScenariosInOneProcessRunTheSameWayEveryTime) {
    auto scenario = [] {
        Simulation sim;
        auto app = Fixtures::textEdit(sim.desktop);
        sim.keyboard.type("abc");
        sim.settle(Duration::zero());
        return std::make_pair(sim.desktop.text(app.textArea)->value, sim.scheduler.elapsed());
    };
    auto first = scenario();
    EXPECT_EQ(first.first, u"abc");
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(scenario(), first);
}

TEST(World, AComponentEndingWithItsWorldStillReachesTheWorldsServices) {
    struct Watcher {
        size_t* screensSeen;
        ~Watcher() { *screensSeen = workspace().screens().size() + 100; }
    };
    size_t seen = 0;
    {
        Simulation sim;
        shared<Watcher>().screensSeen = &seen;
    }
    EXPECT_EQ(seen, 100u); // the desktop was gone already, the world's stand-in answered
}
