#pragma once
// RunLoop: the work loop of one thread (the main thread, the tap thread).
//
// Work performed on a run loop runs on the thread that calls `run`, in the order it was added; work
// with a due time runs once the clock reaches it. `RunLoop::main()` is the main thread's loop (one per
// world) and stands behind the main queue. `RunLoop::current()` gives the calling thread's own loop (created on
// first use), which sources such as the event tap attach to.

#include "Platform/Lock.hpp"
#include "Platform/Time.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

class RunLoop : public std::enable_shared_from_this<RunLoop> {
  public:
    static std::shared_ptr<RunLoop> main();
    static std::shared_ptr<RunLoop> current();

    void perform(std::function<void()> work);

    // Runs until `stop()`; `runUntil` also returns once the clock reaches the deadline.
    void run();
    void runUntil(Clock::time_point deadline);
    void runFor(Duration duration) { runUntil(Clock::now() + duration); }
    void stop();
    bool isRunning() const;

    // Called on the loop's thread after each work item and before the loop waits, so that a
    // toolkit with events of its own (windows, repaints) is served by this loop instead of
    // running one of its own. One hook per loop; an empty function removes it.
    void setPumpHook(std::function<void()> pump);

    // Drops the work not yet run, for a loop whose world has ended: nothing will run it, and the
    // work keeps alive what it holds (its queue among them, which holds this loop).
    void discardPending();

  private:
    void runLoop(std::optional<Clock::time_point> deadline);

    mutable Lock lock_;
    Condition changed_;
    std::deque<std::function<void()>> work_;
    std::shared_ptr<const std::function<void()>> pump_;
    bool stopRequested_ = false;
    int running_ = 0;
};

} // namespace Platform
