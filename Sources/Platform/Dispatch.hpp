#pragma once
// Dispatch: queues, delayed work and repeating timers.
//
// - `Queue::main()` runs work on the main thread's run loop.
// - `Queue::serial(label)` runs its work one item at a time, in order, on a worker thread of its
//   own while it has work (like a serial dispatch queue; the worker is not a fixed thread).
// - `Queue::global()` runs each item on a fresh worker; items may run concurrently.
// `sync` waits until the work has run (calling it from the queue's own work deadlocks, as on the
// real system, and is reported as a fault). `asyncAfter` adds work once a delay has passed; the
// returned token can cancel it. `Timer` fires on a queue first after `first`, then every
// `interval`, never piling up firings the queue has not run yet; destroying it cancels it.

#include "Platform/Time.hpp"

#include <functional>
#include <memory>
#include <string>

namespace Platform {

class RunLoop;

class Cancellable {
  public:
    virtual ~Cancellable() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};

class Queue : public std::enable_shared_from_this<Queue> {
  public:
    static std::shared_ptr<Queue> main();
    static std::shared_ptr<Queue> global();
    static std::shared_ptr<Queue> serial(std::string label);
    // A queue whose work runs on the given run loop (the main queue is one).
    static std::shared_ptr<Queue> onRunLoop(std::shared_ptr<RunLoop> loop, std::string label);

    virtual ~Queue() = default;
    virtual void async(std::function<void()> work) = 0;
    virtual void sync(const std::function<void()>& work) = 0;
    virtual bool isCurrent() const = 0;
    const std::string& label() const { return label_; }

    std::shared_ptr<Cancellable> asyncAfter(Duration delay, std::function<void()> work);

  protected:
    explicit Queue(std::string label) : label_(std::move(label)) {}

  private:
    std::string label_;
};

class Timer {
  public:
    static std::unique_ptr<Timer> repeating(std::shared_ptr<Queue> queue, Duration first, Duration interval,
                                            std::function<void()> handler);
    ~Timer();
    void cancel();
    // How many timers of the calling world are armed (made and not yet cancelled or destroyed).
    static long live();

    struct State;
    explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {} // made by `repeating`

  private:
    std::shared_ptr<State> state_;
};

} // namespace Platform
