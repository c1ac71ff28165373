#include "Platform/Dispatch.hpp"

#include "Platform/Executor.hpp"
#include "Platform/Lock.hpp"
#include "Platform/RunLoop.hpp"
#include "Platform/Thread.hpp"
#include "Platform/World.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>
#include <vector>

namespace Platform {

namespace {

// The queues whose work the calling thread is running, innermost first, linked through the
// items' own frames. The thread's only state is a plain pointer, which nothing destroys: code
// that runs after the thread's thread-local objects have gone (an exit hook that logs) can still
// ask which queue it is on.
struct QueueScope {
    explicit QueueScope(const Queue* queue);
    ~QueueScope();
    QueueScope(const QueueScope&) = delete;
    QueueScope& operator=(const QueueScope&) = delete;
    const Queue* queue;
    QueueScope* outer;
};

thread_local QueueScope* innermostScope = nullptr;

QueueScope::QueueScope(const Queue* queue) : queue(queue), outer(innermostScope) {
    innermostScope = this;
}
QueueScope::~QueueScope() {
    innermostScope = outer;
}

bool isRunningQueue(const Queue* queue) {
    for (auto* scope = innermostScope; scope; scope = scope->outer)
        if (scope->queue == queue) return true;
    return false;
}

// Work handed to a worker thread and not yet finished, over every world. Plain data, so that a
// worker finishing during the process's exit touches nothing already destroyed.
std::atomic<int> workersBusy{0};

struct Busy {
    Busy() { ++workersBusy; }
    ~Busy() { --workersBusy; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

[[noreturn]] void deadlock(const std::string& label) {
    std::fprintf(stderr, "Platform: sync onto queue \"%s\" from its own work would deadlock\n",
                 label.c_str());
    std::abort();
}

void waitFor(const std::function<void(std::function<void()>)>& enqueue, const std::function<void()>& work) {
    // Shared with the queued item, which may outlive this frame: a waiter unwound by the end of
    // its simulation leaves the item behind, and the item must then not touch what the waiter's
    // frame held (`work` and everything it refers to).
    struct Call {
        Lock lock;
        Condition finished;
        bool done = false;
        bool abandoned = false;
    };
    auto call = std::make_shared<Call>();
    enqueue([call, &work] {
        {
            std::unique_lock held(call->lock);
            if (call->abandoned) return;
        }
        work();
        std::unique_lock held(call->lock);
        call->done = true;
        call->finished.notifyAll();
    });
    struct Leave {
        Call& call;
        ~Leave() {
            std::unique_lock held(call.lock);
            call.abandoned = true;
        }
    } leave{*call};
    std::unique_lock held(call->lock);
    call->finished.wait(held, [&] { return call->done; });
}

// Work is tagged with the world (the real program, or one simulation) it was queued from, and
// each world drains its own work in order: a test moving from real threads to a simulation never
// has simulated work run by a real thread, or the other way round.
class SerialQueue final : public Queue {
  public:
    explicit SerialQueue(std::string label) : Queue(std::move(label)) {}

    void async(std::function<void()> work) override {
        auto world = detail::currentWorld().id;
        std::unique_lock held(lock_);
        work_.push_back({std::move(work), world});
        if (!drainers_.insert(world).second) return;
        held.unlock();
        auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
        auto busy = std::make_shared<Busy>(); // from now until the drain has ended
        startThread(label(), [self, busy] { self->drain(); });
    }

    void sync(const std::function<void()>& work) override {
        if (isRunningQueue(this)) deadlock(label());
        waitFor([this](std::function<void()> item) { async(std::move(item)); }, work);
    }

    bool isCurrent() const override { return isRunningQueue(this); }

  private:
    struct Item {
        std::function<void()> work;
        std::uint64_t world;
    };

    void drain() {
        QueueScope scope(this);
        auto world = detail::currentWorld().id;
        std::unique_lock held(lock_);
        // A drain cut short (a simulation ending) drops its world's work, which nobody will run,
        // and leaves the queue usable for the next world.
        struct Reset {
            SerialQueue& queue;
            std::unique_lock<Lock>& held;
            std::uint64_t world;
            ~Reset() {
                if (!held.owns_lock()) held.lock();
                if (std::uncaught_exceptions() > 0)
                    std::erase_if(queue.work_, [&](const Item& item) { return item.world == world; });
                queue.drainers_.erase(world);
            }
        } reset{*this, held, world};
        for (;;) {
            auto next = std::find_if(work_.begin(), work_.end(),
                                     [&](const Item& item) { return item.world == world; });
            if (next == work_.end()) return;
            auto work = std::move(next->work);
            work_.erase(next);
            held.unlock();
            work();
            work = nullptr; // its captures end here, on the queue, not with the next item
            held.lock();
        }
    }

    Lock lock_;
    std::deque<Item> work_;
    std::set<std::uint64_t> drainers_;
};

class GlobalQueue final : public Queue {
  public:
    GlobalQueue() : Queue("global") {}
    void async(std::function<void()> work) override {
        auto self = shared_from_this();
        auto busy = std::make_shared<Busy>();
        startThread(label(), [self, busy, work = std::move(work)] {
            QueueScope scope(self.get());
            work();
        });
    }
    void sync(const std::function<void()>& work) override {
        QueueScope scope(this);
        work();
    }
    bool isCurrent() const override { return isRunningQueue(this); }
};

class RunLoopQueue final : public Queue {
  public:
    RunLoopQueue(std::shared_ptr<RunLoop> loop, std::string label)
        : Queue(std::move(label)), loop_(std::move(loop)) {}

    void async(std::function<void()> work) override {
        auto self = shared_from_this();
        loop_->perform([self, work = std::move(work)] {
            QueueScope scope(self.get());
            work();
        });
    }
    void sync(const std::function<void()>& work) override {
        if (isCurrent()) deadlock(label());
        waitFor([this](std::function<void()> item) { async(std::move(item)); }, work);
    }
    bool isCurrent() const override { return RunLoop::current() == loop_; }

  private:
    std::shared_ptr<RunLoop> loop_;
};

} // namespace

std::shared_ptr<Queue> Queue::main() {
    return detail::currentWorld().mainQueue;
}

std::shared_ptr<Queue> Queue::global() {
    return detail::currentWorld().globalQueue;
}

bool detail::waitForWorkers(Clock::time_point deadline) {
    while (workersBusy.load() > 0) {
        if (Clock::now() >= deadline) return false;
        sleepFor(milliseconds(5));
    }
    return true;
}

std::shared_ptr<Queue> detail::makeGlobalQueue() {
    return std::make_shared<GlobalQueue>();
}

std::shared_ptr<Queue> Queue::serial(std::string label) {
    return std::make_shared<SerialQueue>(std::move(label));
}

std::shared_ptr<Queue> Queue::onRunLoop(std::shared_ptr<RunLoop> loop, std::string label) {
    return std::make_shared<RunLoopQueue>(std::move(loop), std::move(label));
}

std::shared_ptr<Cancellable> Queue::asyncAfter(Duration delay, std::function<void()> work) {
    auto self = shared_from_this();
    return detail::currentWorld().timers->schedule(Clock::now() + delay,
                                                   [self, work = std::move(work)] { self->async(work); });
}

// Timer ---------------------------------------------------------------------------------------------

struct Timer::State : std::enable_shared_from_this<Timer::State> {
    Lock lock;
    std::shared_ptr<Queue> queue;
    Duration interval{};
    std::function<void()> handler;
    std::weak_ptr<detail::TimerService> timers; // the world's; gone with it

    Clock::time_point next;
    std::shared_ptr<Cancellable> scheduled;
    bool cancelled = false;
    bool pending = false;

    void arm() {
        auto service = timers.lock();
        if (!service) return;
        std::weak_ptr<State> weak = shared_from_this();
        scheduled = service->schedule(next, [weak] {
            if (auto state = weak.lock()) state->fire();
        });
    }

    void fire() {
        std::unique_lock held(lock);
        if (cancelled) return;
        if (!pending) {
            pending = true;
            auto self = shared_from_this();
            queue->async([self] {
                {
                    std::unique_lock inner(self->lock);
                    self->pending = false;
                    if (self->cancelled) return;
                }
                self->handler();
            });
        }
        next += interval;
        arm();
    }
};

std::unique_ptr<Timer> Timer::repeating(std::shared_ptr<Queue> queue, Duration first, Duration interval,
                                        std::function<void()> handler) {
    auto state = std::make_shared<State>();
    state->queue = std::move(queue);
    state->interval = interval > Duration::zero() ? interval : Duration(1);
    state->handler = std::move(handler);
    state->timers = detail::currentWorld().timers;
    state->next = Clock::now() + first;
    ++detail::currentWorld().timers->liveTimers;
    {
        std::unique_lock held(state->lock);
        state->arm();
    }
    return std::make_unique<Timer>(state);
}

Timer::~Timer() {
    cancel();
}

void Timer::cancel() {
    if (!state_) return;
    std::unique_lock held(state_->lock);
    if (state_->cancelled) return;
    state_->cancelled = true;
    if (state_->scheduled) state_->scheduled->cancel();
    if (auto timers = state_->timers.lock()) --timers->liveTimers;
}

long Timer::live() {
    return detail::currentWorld().timers->liveTimers.load();
}

// TimerService ----------------------------------------------------------------------------------------

namespace detail {

struct TimerService::Entry final : Cancellable {
    explicit Entry(std::function<void()> fire) : fire(std::move(fire)) {}
    void cancel() override { cancelled = true; }
    bool isCancelled() const override { return cancelled; }
    std::function<void()> fire;
    std::atomic<bool> cancelled{false};
};

std::shared_ptr<Cancellable> TimerService::schedule(Clock::time_point due, std::function<void()> fire) {
    auto entry = std::make_shared<Entry>(std::move(fire));
    std::unique_lock held(lock_);
    if (shuttingDown_) {
        entry->cancel(); // its world has ended: nothing of it fires any more
        return entry;
    }
    due_.emplace(std::make_pair(due, sequence_++), entry);
    changed_.notifyAll();
    if (!threadStarted_) {
        threadStarted_ = true;
        held.unlock();
        auto self = shared_from_this();
        startThread("platform.timers", [self] { self->runThread(); });
    }
    return entry;
}

void TimerService::shutDown() {
    std::multimap<std::pair<Clock::time_point, unsigned long long>, std::shared_ptr<Entry>> dropped;
    std::unique_lock held(lock_);
    shuttingDown_ = true;
    dropped.swap(due_);
    changed_.notifyAll();
    held.unlock(); // the work's captures end without the lock
}

void TimerService::runThread() {
    std::unique_lock held(lock_);
    while (!shuttingDown_) {
        if (due_.empty()) {
            changed_.wait(held);
            continue;
        }
        auto first = due_.begin();
        if (Clock::now() < first->first.first) {
            changed_.waitUntil(held, first->first.first);
            continue;
        }
        auto entry = first->second;
        due_.erase(first);
        if (entry->cancelled) continue;
        held.unlock();
        entry->fire();
        held.lock();
    }
}

} // namespace detail

} // namespace Platform
