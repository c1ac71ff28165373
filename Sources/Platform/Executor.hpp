#pragma once
// Executor: the hook through which a deterministic scheduler takes over the blocking points.
//
// Every thread knows the executor it belongs to (thread-local). Threads of the real program have
// none and block for real; threads created under a simulation carry the simulation's executor, and
// each blocking primitive of the platform (locks, conditions, sleeping, thread creation, the clocks)
// asks it to park or wake instead. Product code never uses this header.

#include "Platform/Time.hpp"

#include <functional>
#include <optional>
#include <string>

namespace Platform::detail {

class World;

class Executor {
  public:
    virtual ~Executor() = default;
    virtual Clock::time_point now() = 0;
    virtual WallClock::time_point wallNow() = 0;
    // Parks the calling thread until `wake(key)` or the deadline; returns false on timeout.
    virtual bool park(const void* key, std::optional<Clock::time_point> deadline) = 0;
    virtual void wake(const void* key) = 0;
    virtual void spawn(std::string name, std::function<void()> body) = 0;
    virtual World& world() = 0;
    // A key for the calling thread, unique among the executor's live threads.
    virtual const void* currentThread() = 0;
    // Runs real, blocking work (waiting for a child process, a socket) without holding the
    // executor's turn: the others run meanwhile, and virtual time does not pass it by.
    virtual void runOutside(const std::function<void()>& work) = 0;
    // Brackets a wait for the outside world (a transfer in flight) that a thread spends parked
    // rather than outside: while one is open and no thread can run, time follows real time
    // instead of jumping to the next deadline, and the outside's wake-up may come at any moment.
    virtual void beginExternalWait() {}
    virtual void endExternalWait() {}
};

// Keeps an external wait open for as long as it lives (no-op on a real thread).
class ExternalWait {
  public:
    ExternalWait();
    ~ExternalWait();
    ExternalWait(const ExternalWait&) = delete;
    ExternalWait& operator=(const ExternalWait&) = delete;

  private:
    Executor* executor_;
};

// Runs work that blocks on the outside world (real time, real I/O): under a simulation, outside
// the scheduler's turn; on a real thread, directly. The work must not touch simulated state.
void blockOutside(const std::function<void()>& work);

Executor* currentExecutor();
void setCurrentExecutor(Executor* executor);

// Forgets the calling thread's per-thread platform state (its run loop, its name), so that a
// simulation can hand the same OS thread to the next simulated thread.
void resetThreadState();

} // namespace Platform::detail
