#pragma once
// Scheduler: deterministic execution of the program's threads on virtual time.
//
// Creating a Scheduler adopts the calling thread as the program's "main" thread. Every thread the
// platform starts from then on is a real std::thread that runs only while it holds the scheduler's
// baton: exactly one runs at a time, and it keeps running until it parks at a blocking point (sleep,
// a contended lock, a condition wait, a synchronous dispatch, simulated latency) or ends. The next
// thread is the oldest runnable one; when none is runnable, virtual time jumps to the earliest
// wake-up. So a scenario runs the same way every time, and waits cost no real time.
//
// A thread waiting on the outside world (a child process, a socket: `runOutside`) gives up its
// turn meanwhile; while one is out, virtual time stands still rather than jump past it, and its
// return enters the schedule like any wake-up. A real thread's unlock or notification wakes
// simulated waiters the same way.
//
// An external wait (a transfer in flight, `beginExternalWait`) is different: its thread stays
// parked and may be woken from a foreign thread at any moment. While one is open and no thread
// can run, virtual time follows real time: it reaches the next deadline only once as much real
// time has passed, and a wake-up from outside sets it to the real time elapsed, never past it.
//
// When every thread waits for an event nobody can cause, the scheduler reports the deadlock with
// each thread's state and aborts. Destroying the Scheduler (on the main thread) ends the remaining
// threads by unwinding them from their blocking point with `Cancelled`, and joins them.
//
// The scheduler makes a world of its own (main run loop and queues, timers, notification centres,
// installed services, shared components); it ends, after the threads, with the scheduler. OS
// threads are pooled: one that has ended its simulated thread takes the next.

#include "Platform/Executor.hpp"
#include "Platform/World.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Platform::Sim {

// Thrown out of a blocking point of a thread whose scheduler is ending; product code lets it pass.
struct Cancelled {};

class Scheduler final : public detail::Executor {
  public:
    // A world with an empty home folder of its own, unless told to use the process's.
    explicit Scheduler(detail::World::Home home = detail::World::Home::own);
    ~Scheduler() override;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    Clock::time_point now() override;
    WallClock::time_point wallNow() override;
    bool park(const void* key, std::optional<Clock::time_point> deadline) override;
    void wake(const void* key) override;
    void spawn(std::string name, std::function<void()> body) override;
    detail::World& world() override { return *world_; }
    const void* currentThread() override;
    void runOutside(const std::function<void()>& work) override;
    void beginExternalWait() override;
    void endExternalWait() override;

    // Virtual time passed since the scheduler was made.
    Duration elapsed();
    // The wall clock reads `time` now and runs on with virtual time from there; any instant,
    // before 1970 included.
    void setWallClock(WallClock::time_point time);
    // Names of the threads that have not ended, in creation order.
    std::vector<std::string> liveThreads();
    // How many threads were started in all.
    int threadsStarted();

  private:
    struct SimThread;
    struct Worker;
    void switchAway(std::unique_lock<std::mutex>& held);
    void waitTurn(std::unique_lock<std::mutex>& held, SimThread* self);
    void wakeLocked(const void* key);
    void resumeIfIdle();
    void handOver(); // the oldest runnable thread runs next
    [[noreturn]] void reportDeadlock();
    void workerLoop(Worker* worker);
    // Real-time following while only external waits can bring work.
    void followRealTime();
    void catchUpWithRealTime();
    std::optional<Clock::time_point> earliestDeadline();
    void releaseDue();
    void clockLoop();

    std::mutex mutex_;
    std::vector<std::unique_ptr<SimThread>> threads_; // live threads, main first
    std::vector<std::unique_ptr<Worker>> workers_;    // OS threads, reused once their thread ends
    std::vector<Worker*> idle_;
    int started_ = 0;
    std::vector<SimThread*> runnable_;
    SimThread* running_ = nullptr;
    SimThread* main_ = nullptr;
    Clock::time_point start_;
    WallClock::time_point wallAt_; // what the wall clock read at `wallSetAt_`
    Clock::time_point wallSetAt_;
    Clock::time_point now_;
    unsigned long long parkSequence_ = 0;
    bool shuttingDown_ = false;
    int outside_ = 0; // threads away on outside work
    std::condition_variable outsideChanged_;
    int external_ = 0; // open external waits
    bool following_ = false; // idle, with time following real time
    unsigned long long followEpoch_ = 0;
    std::chrono::steady_clock::time_point followRealStart_;
    Clock::time_point followVirtualStart_;
    std::condition_variable clockChanged_;
    std::thread clock_; // started with the first external wait
    bool clockQuit_ = false;
    detail::Executor* previous_ = nullptr;
    std::unique_ptr<detail::World> world_;
};

} // namespace Platform::Sim
