/*
 * Checks queues, timers, run loops and locks both on simulated time and on real threads. A test
 * that builds a Scheduler first runs on a virtual clock, so it can compare exact milliseconds; the
 * others have none and assert only counts, lower bounds and generous deadlines. Work on the main
 * queue waits until the test itself drives RunLoop::main(), while serial queues and started
 * threads advance when the test sleeps or waits.
 */
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"
#include "Platform/RunLoop.hpp"
#include "Platform/Sim/Scheduler.hpp"
#include "Platform/Thread.hpp"
#include "Timing.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace Platform;
using Platform::Sim::Scheduler;

namespace {

} // namespace

TEST(SimDispatch, SerialQueueRunsInOrderAndSyncWaits) {
    Scheduler scheduler;
    auto queue = Queue::serial("kestrova.test");
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        queue->async([&, i] {
            sleepFor(milliseconds(3));
            order.push_back(i);
        });
    // The sleeps leave items queued when sync is called, so 99 comes last only if sync waits for
    // its turn.
    queue->sync([&] { order.push_back(99); });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 99}));
    bool inside = false;
    queue->sync([&] { inside = queue->isCurrent(); });
    EXPECT_TRUE(inside);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(SimDispatch, DelayedWorkRunsAtItsVirtualTimeAndCanBeCancelled) {
    Scheduler scheduler;
    auto start = Clock::now();
    std::vector<std::string> fired;
    auto main = Queue::main();
    // Queued before the 100 ms item on purpose: the order must follow the due times and not the
    // calls.
    main->asyncAfter(milliseconds(300),
                     [&] { fired.push_back("300@" + std::to_string(millisSince(start))); });
    main->asyncAfter(milliseconds(100),
                     [&] { fired.push_back("100@" + std::to_string(millisSince(start))); });
    auto cancelled = main->asyncAfter(milliseconds(200), [&] { fired.push_back("200"); });
    cancelled->cancel();
    RunLoop::main()->runFor(seconds(1));
    EXPECT_EQ(fired, (std::vector<std::string>{"100@100", "300@300"}));
    EXPECT_EQ(millisSince(start), 1000);
}

TEST(SimDispatch, RepeatingTimerFiresOnScheduleUntilCancelled) {
    Scheduler scheduler;
    auto start = Clock::now();
    auto queue = Queue::serial("kestrova.focuswatch");
    Lock lock;
    std::vector<long long> ticks;
    auto timer = Timer::repeating(queue, Duration::zero(), seconds(0.12), [&] {
        std::unique_lock held(lock);
        ticks.push_back(millisSince(start));
    });
    sleepFor(milliseconds(500));
    timer->cancel();
    // A timer still alive would add ticks from 600 to 1440 during this second.
    sleepFor(seconds(1));
    std::unique_lock held(lock);
    EXPECT_EQ(ticks, (std::vector<long long>{0, 120, 240, 360, 480}));
}

TEST(SimDispatch, SlowTimerHandlerDoesNotPileUpFirings) {
    Scheduler scheduler;
    auto queue = Queue::serial("kestrova.slow");
    std::atomic<int> runs{0};
    auto timer = Timer::repeating(queue, Duration::zero(), milliseconds(10), [&] {
        ++runs;
        sleepFor(milliseconds(35)); // overruns three intervals
    });
    // Back-to-back runs of 35 ms can start at 0, 35, 70, 105, 140 and 175, hence at most six;
    // waiting for the next 10 ms tick gives 0, 40, 80, 120 and 160, hence at least five.
    sleepFor(milliseconds(200));
    timer.reset();
    // Had firings piled up, the backlog would go on running here and break the upper bound.
    sleepFor(milliseconds(200));
    // One firing waits while the handler runs; the others are dropped, as a dispatch timer does.
    EXPECT_GE(runs.load(), 5);
    EXPECT_LE(runs.load(), 6);
}

TEST(SimDispatch, MainQueueWorkRunsOnlyWhileTheMainLoopRuns) {
    Scheduler scheduler;
    bool ran = false;
    bool onMain = false;
    startThread("worker", [&] {
        Queue::main()->async([&] {
            ran = true;
            onMain = isMainThread();
        });
    });
    // Sleeping lets the worker post its block but does not turn the main loop, so the block stays
    // queued.
    sleepFor(milliseconds(10));
    EXPECT_FALSE(ran);
    RunLoop::main()->runFor(milliseconds(1));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(onMain);
}

TEST(SimDispatch, WorkerSyncOntoMainIsServedByTheMainLoop) {
    Scheduler scheduler;
    std::string seen;
    startThread("worker", [&] {
        Queue::main()->sync([&] { seen = currentThreadName(); });
        // Reached only once main has run the block, so seen is set before run returns.
        RunLoop::main()->stop();
    });
    RunLoop::main()->run();
    EXPECT_EQ(seen, "main");
}

TEST(SimDispatch, ThreadRunLoopServesPerformedWork) {
    Scheduler scheduler;
    std::shared_ptr<RunLoop> tapLoop;
    std::vector<std::string> seen;
    startThread("kestrova.tap", [&] {
        tapLoop = RunLoop::current();
        tapLoop->run();
        seen.push_back("stopped");
    });
    sleepFor(milliseconds(1));
    ASSERT_TRUE(tapLoop);
    tapLoop->perform([&] { seen.push_back(currentThreadName()); });
    sleepFor(milliseconds(1));
    tapLoop->stop();
    sleepFor(milliseconds(1));
    EXPECT_EQ(seen, (std::vector<std::string>{"kestrova.tap", "stopped"}));
}

// Real threads: the production path of the same primitives.

TEST(RealDispatch, SerialQueueSerialisesConcurrentWriters) {
    auto queue = Queue::serial("kestrova.real");
    int counter = 0; // touched only on the queue
    std::atomic<int> finished{0};
    Lock lock;
    Condition done;
    for (int thread = 0; thread < 8; ++thread) {
        startThread("writer", [&] {
            for (int i = 0; i < 200; ++i)
                queue->sync([&] { ++counter; });
            // Counting and notifying under the lock keeps the waiter from missing the wake-up
            // between its test and its sleep.
            std::unique_lock held(lock);
            ++finished;
            done.notifyAll();
        });
    }
    std::unique_lock held(lock);
    ASSERT_TRUE(done.waitUntil(held, Clock::now() + seconds(20), [&] { return finished == 8; }));
    // An empty block queued behind the rest orders the read below after the last increment, as
    // counter is a plain int.
    queue->sync([] {});
    EXPECT_EQ(counter, 1600);
}

TEST(RealDispatch, LockExcludesRealThreads) {
    Lock lock;
    long long total = 0;
    std::atomic<int> finished{0};
    for (int thread = 0; thread < 4; ++thread)
        startThread("adder", [&] {
            for (int i = 0; i < 10000; ++i) {
                // Taken anew for every addition so the threads contend; a lost update would leave
                // total below 4 x 10000.
                std::unique_lock held(lock);
                ++total;
            }
            ++finished;
        });
    auto deadline = Clock::now() + seconds(20);
    while (finished < 4 && Clock::now() < deadline)
        sleepFor(milliseconds(1));
    std::unique_lock held(lock);
    EXPECT_EQ(total, 40000);
}

TEST(RealDispatch, TimerAndDelayedWorkFireOnRealTime) {
    auto queue = Queue::serial("kestrova.realtimer");
    std::atomic<int> ticks{0};
    std::atomic<bool> delayed{false};
    auto start = Clock::now();
    auto timer = Timer::repeating(queue, Duration::zero(), milliseconds(5), [&] { ++ticks; });
    queue->asyncAfter(milliseconds(20), [&] { delayed = true; });
    while ((!delayed || ticks < 3) && Clock::now() - start < seconds(10))
        sleepFor(milliseconds(1));
    timer->cancel();
    EXPECT_TRUE(delayed);
    EXPECT_GE(ticks.load(), 3);
    // start was taken before the delay was requested, so the delayed block cannot have run sooner
    // than this.
    EXPECT_GE(Clock::now() - start, milliseconds(20));
}

TEST(SimDispatch, ThePumpHookRunsAfterEachWorkItemAndBeforeTheLoopWaits) {
    Scheduler scheduler;
    std::vector<std::string> seen;
    auto loop = RunLoop::main();
    loop->setPumpHook([&] { seen.push_back("pump"); });
    Queue::main()->async([&] { seen.push_back("first"); });
    Queue::main()->async([&] { seen.push_back("second"); });
    Queue::main()->asyncAfter(milliseconds(10), [&] { seen.push_back("later"); });
    loop->runFor(milliseconds(20));
    // One pump follows each item; the loop does not pump again before it waits for the 10 ms item.
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "pump", "second", "pump", "later", "pump"}));

    // Work the hook adds runs in the same turn of the loop; without a hook the loop just waits.
    seen.clear();
    bool added = false;
    loop->setPumpHook([&] {
        seen.push_back("pump");
        // Adds work once only; adding it on each call would keep feeding the loop.
        if (!std::exchange(added, true)) Queue::main()->async([&] { seen.push_back("from the pump"); });
    });
    loop->runFor(milliseconds(5));
    EXPECT_EQ(seen, (std::vector<std::string>{"pump", "from the pump", "pump"}));
    // The hook refers to locals of this test, and the main loop may outlive them.
    loop->setPumpHook(nullptr);
    seen.clear();
    loop->runFor(milliseconds(5));
    EXPECT_TRUE(seen.empty());
}
