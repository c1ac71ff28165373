/*
 * Checks that threads under the scheduler wait in virtual time, so that a scenario costs little
 * real time and always runs in the same order. Each test builds its Scheduler before it starts
 * threads or reads the clock. The main thread then sleeps past the work of the others, which lets
 * them run, and reads what they recorded.
 */
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"
#include "Platform/RunLoop.hpp"
#include "Platform/Sim/Scheduler.hpp"
#include "Platform/Thread.hpp"
#include "Timing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Platform;
using Platform::Sim::Scheduler;

namespace {

// The lock covers threads adding lines. Tests read the lines without it, after sleeping until the
// writers are done.
struct Trace {
    Lock lock;
    std::vector<std::string> lines;
    void add(std::string line) {
        std::unique_lock held(lock);
        lines.push_back(std::move(line));
    }
};

} // namespace

TEST(Scheduler, SleepJumpsVirtualTimeAndOrdersWakeUps) {
    Scheduler scheduler;
    Trace trace;
    auto start = Clock::now();
    for (int delay : {30, 10, 20, 10}) {
        // The delay is copied because the loop variable is gone when the thread runs. The trace
        // and start can be references, as the main thread sleeps past the longest delay.
        startThread("sleeper", [&, delay] {
            sleepFor(milliseconds(delay));
            trace.add(std::to_string(delay) + "@" + std::to_string(millisSince(start)));
        });
    }
    sleepFor(seconds(1.2));
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"10@10", "10@10", "20@20", "30@30"}));
    EXPECT_EQ(millisSince(start), 1200);
}

TEST(Scheduler, ContendedLockParksTheWaiter) {
    Scheduler scheduler;
    Trace trace;
    Lock shared;
    startThread("holder", [&] {
        std::unique_lock held(shared);
        trace.add("holder in");
        sleepFor(milliseconds(50));
        trace.add("holder out");
    });
    startThread("waiter", [&] {
        std::unique_lock held(shared);
        trace.add("waiter in");
    });
    sleepFor(milliseconds(100));
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"holder in", "holder out", "waiter in"}));
}

TEST(Scheduler, ConditionWaitTimesOutOnVirtualTime) {
    Scheduler scheduler;
    Lock lock;
    Condition condition;
    auto start = Clock::now();
    std::unique_lock held(lock);
    // Nobody signals the condition, so false means the deadline passed, at exactly 2000 ms.
    EXPECT_FALSE(condition.waitUntil(held, start + seconds(2)));
    EXPECT_EQ(millisSince(start), 2000);
}

TEST(Scheduler, SameScenarioSameInterleavingEveryRun) {
    auto run = [] {
        Scheduler scheduler;
        Trace trace;
        auto queue = Queue::serial("kestrova.test");
        for (int worker = 0; worker < 3; ++worker) {
            startThread("worker", [&, worker] {
                for (int step = 0; step < 3; ++step) {
                    trace.add("w" + std::to_string(worker) + "s" + std::to_string(step));
                    queue->sync([&] { trace.add("q" + std::to_string(worker)); });
                    // Workers sleep 1, 2 and 3 ms a step, so their wake-ups sometimes coincide and
                    // sometimes do not; at 2 ms, for instance, workers 0 and 1 are both due.
                    sleepFor(milliseconds(1 + worker));
                }
            });
        }
        sleepFor(seconds(1));
        return trace.lines;
    };
    auto first = run();
    // Three workers, three steps, two lines a step.
    EXPECT_EQ(first.size(), 18u);
    for (int again = 0; again < 5; ++again)
        EXPECT_EQ(run(), first);
}

TEST(Scheduler, EndingMidWaitUnwindsThreadsAndReleasesLocks) {
    static Lock survivor; // outlives the scenario, as a product singleton's lock would
    {
        Scheduler scheduler;
        startThread("stuck", [&] {
            std::unique_lock held(survivor);
            sleepFor(std::chrono::hours(24));
        });
        // Lets the thread start and take the lock before the scheduler ends.
        sleepFor(milliseconds(1));
    }
    Scheduler next;
    // Would block here if the stuck thread had not been unwound and its lock released.
    std::unique_lock held(survivor);
    SUCCEED();
}

TEST(Scheduler, TheWallClockTakesAnyDateAndRunsOnWithVirtualTime) {
    Scheduler scheduler;
    using std::chrono::sys_days, std::chrono::year;
    // The dates go backwards as well as forwards, and one lies before 1970, where the time since
    // the epoch is negative.
    for (auto date :
         {sys_days(year(1999) / 6 / 1), sys_days(year(1969) / 12 / 31), sys_days(year(2031) / 1 / 1)}) {
        scheduler.setWallClock(date);
        EXPECT_EQ(WallClock::now(), date);
        sleepFor(Platform::seconds(1.5));
        EXPECT_EQ(WallClock::now(), date + std::chrono::milliseconds(1500));
    }
}
