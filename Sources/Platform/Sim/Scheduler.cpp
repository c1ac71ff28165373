/*
 * Passes a single turn among the program's threads, recorded in `running_`, while `mutex_` guards
 * the queue, the clock and each thread's state. A thread that blocks records why, calls
 * `switchAway` to choose a successor, then `waitTurn` to sleep until it is chosen again;
 * `wakeLocked` and `releaseDue` put parked threads back in `runnable_`. With an empty queue,
 * `switchAway` leaves the turn free for outside work, follows real time for an external wait, or
 * jumps the virtual clock to the next deadline. `resumeIfIdle` restarts the chain from a real
 * thread or the clock thread once the turn is free.
 */
#include "Platform/Sim/Scheduler.hpp"

#include "Platform/Thread.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace Platform::Sim {

struct Scheduler::SimThread {
    // A thread sits in `runnable_` exactly while it is Runnable. Only Parked threads are examined
    // for a key or deadline, so both may stay stale after a wake-up.
    enum class State { Runnable, Running, Parked, Outside, Done };
    std::string name;
    State state = State::Runnable;
    std::condition_variable turn;
    const void* key = nullptr;
    std::optional<Clock::time_point> deadline;
    unsigned long long parkSequence = 0;
    bool timedOut = false;
};

struct Scheduler::Worker {
    std::thread os;
    std::condition_variable assigned;
    std::function<void()> body;
    SimThread* thread = nullptr;
    bool quit = false;
};

namespace {
thread_local void* currentSimThread = nullptr;
// Virtual time starts well away from zero and wall time at a fixed instant, so runs repeat exactly.
constexpr auto virtualStart = std::chrono::hours(1);
constexpr auto wallStart = std::chrono::seconds(1767225600); // 2026-01-01T00:00:00Z
} // namespace

Scheduler::Scheduler(detail::World::Home home) : world_(std::make_unique<detail::World>(home)) {
    start_ = now_ = wallSetAt_ = Clock::time_point(virtualStart);
    wallAt_ = WallClock::time_point(wallStart);
    auto main = std::make_unique<SimThread>();
    main->name = "main";
    main->state = SimThread::State::Running;
    main_ = running_ = main.get();
    threads_.push_back(std::move(main));
    previous_ = detail::currentExecutor();
    detail::setCurrentExecutor(this);
    currentSimThread = main_;
    world_->mainThread = main_;
    setCurrentThreadName("main");
}

Scheduler::~Scheduler() {
    {
        std::unique_lock held(mutex_);
        shuttingDown_ = true;
        // The main thread's own entry stays, hence 1. Main keeps the turn during the wait below,
        // so a thread back from outside is only queued.
        while (threads_.size() > 1) {
            // Outside work is bounded by its own real-time limits; wait for it to come back.
            outsideChanged_.wait(held, [&] { return outside_ == 0; });
            for (auto& thread : threads_) {
                if (thread.get() == main_ || thread->state != SimThread::State::Parked) continue;
                thread->state = SimThread::State::Runnable;
                thread->timedOut = true;
                runnable_.push_back(thread.get());
            }
            // Main queues behind the threads just released, so each gets a turn to unwind before
            // main counts again; the loop repeats because an unwinding thread may yield several
            // times.
            main_->state = SimThread::State::Runnable;
            runnable_.push_back(main_);
            switchAway(held);
            waitTurn(held, main_);
        }
    }
    {
        std::unique_lock held(mutex_);
        clockQuit_ = true;
        clockChanged_.notify_all();
    }
    // Joined without the lock, which `clockLoop` must reacquire before it can see `clockQuit_`.
    if (clock_.joinable()) clock_.join();
    // The timer service may still hold work referring to threads of this world: drop it first.
    world_->end();
    world_.reset();
    {
        std::unique_lock held(mutex_);
        for (auto& worker : workers_) {
            worker->quit = true;
            worker->assigned.notify_one();
        }
    }
    for (auto& worker : workers_)
        if (worker->os.joinable()) worker->os.join();
    detail::setCurrentExecutor(previous_);
    currentSimThread = nullptr;
}

Clock::time_point Scheduler::now() {
    std::unique_lock held(mutex_);
    return now_;
}

WallClock::time_point Scheduler::wallNow() {
    std::unique_lock held(mutex_);
    // If the wall clock was set to T at virtual 3600 s, then at 3605 s it reads T plus 5 s.
    auto sinceSet = std::chrono::duration_cast<WallClock::time_point::duration>(now_ - wallSetAt_);
    return wallAt_ + sinceSet;
}

void Scheduler::setWallClock(WallClock::time_point time) {
    std::unique_lock held(mutex_);
    wallAt_ = time;
    wallSetAt_ = now_;
}

Duration Scheduler::elapsed() {
    std::unique_lock held(mutex_);
    return now_ - start_;
}

bool Scheduler::park(const void* key, std::optional<Clock::time_point> deadline) {
    std::unique_lock held(mutex_);
    auto* self = static_cast<SimThread*>(currentSimThread);
    // An exception leaving a destructor while another one unwinds the stack terminates the
    // program, so a thread blocking there must get a plain return instead of `Cancelled`.
    bool unwinding = std::uncaught_exceptions() > 0;
    if (shuttingDown_ && self != main_) {
        if (!unwinding) throw Cancelled{};
        // Unwinding threads only yield, so that whoever holds what they wait for can let go.
        self->state = SimThread::State::Runnable;
        runnable_.push_back(self);
        switchAway(held);
        waitTurn(held, self);
        return false;
    }
    self->state = SimThread::State::Parked;
    self->key = key;
    self->deadline = deadline;
    self->parkSequence = parkSequence_++;
    self->timedOut = false;
    switchAway(held);
    waitTurn(held, self);
    // Shutdown may have begun while this thread was parked, so the test is repeated after the
    // wait.
    if (shuttingDown_ && self != main_ && !unwinding) throw Cancelled{};
    return !self->timedOut;
}

void Scheduler::wake(const void* key) {
    // Without this, a null key would match every thread parked with no key.
    if (!key) return;
    std::unique_lock held(mutex_);
    // Waking comes before the catch-up in `resumeIfIdle`: a woken thread's own deadline then no
    // longer caps the clock or marks it as timed out.
    wakeLocked(key);
    resumeIfIdle(); // woken from a real thread while nobody held the turn
}

const void* Scheduler::currentThread() {
    return currentSimThread;
}

void Scheduler::runOutside(const std::function<void()>& work) {
    auto* self = static_cast<SimThread*>(currentSimThread);
    {
        std::unique_lock held(mutex_);
        self->state = SimThread::State::Outside;
        ++outside_;
        switchAway(held);
    }
    // A destructor takes the turn back even when `work` throws, so the exception travels on only
    // once this thread is scheduled again.
    struct Return {
        Scheduler& scheduler;
        SimThread* self;
        ~Return() {
            std::unique_lock held(scheduler.mutex_);
            --scheduler.outside_;
            self->state = SimThread::State::Runnable;
            scheduler.runnable_.push_back(self);
            scheduler.outsideChanged_.notify_all();
            // If the turn is free, the front of the queue gets it; when that is this thread,
            // `waitTurn` returns at once.
            scheduler.resumeIfIdle();
            scheduler.waitTurn(held, self);
        }
    } back{*this, self};
    work();
}

void Scheduler::resumeIfIdle() {
    if (running_) return;
    catchUpWithRealTime();
    if (runnable_.empty()) return;
    handOver();
}

void Scheduler::beginExternalWait() {
    std::unique_lock held(mutex_);
    ++external_;
    if (!clock_.joinable()) clock_ = std::thread([this] { clockLoop(); });
}

void Scheduler::endExternalWait() {
    std::unique_lock held(mutex_);
    --external_;
}

std::optional<Clock::time_point> Scheduler::earliestDeadline() {
    std::optional<Clock::time_point> earliest;
    for (auto& thread : threads_)
        if (thread->state == SimThread::State::Parked && thread->deadline && (!earliest || *thread->deadline < *earliest))
            earliest = thread->deadline;
    return earliest;
}

// Releases in deadline order, then in parking order, whatever the order in `threads_`; a deadline
// equal to `now_` counts as due.
void Scheduler::releaseDue() {
    std::vector<SimThread*> due;
    for (auto& thread : threads_)
        if (thread->state == SimThread::State::Parked && thread->deadline && *thread->deadline <= now_)
            due.push_back(thread.get());
    std::sort(due.begin(), due.end(), [](auto* a, auto* b) {
        return std::tie(*a->deadline, a->parkSequence) < std::tie(*b->deadline, b->parkSequence);
    });
    for (auto* thread : due) {
        thread->state = SimThread::State::Runnable;
        thread->timedOut = true;
        runnable_.push_back(thread);
    }
}

void Scheduler::followRealTime() {
    running_ = nullptr;
    following_ = true;
    // Lets `clockLoop` tell this idle period from an earlier one whose target it may still be
    // waiting for.
    ++followEpoch_;
    followRealStart_ = std::chrono::steady_clock::now();
    followVirtualStart_ = now_;
    clockChanged_.notify_all();
}

// Virtual time moves on by the real time spent idle, up to the next deadline and never past it.
void Scheduler::catchUpWithRealTime() {
    if (!following_) return;
    following_ = false;
    auto real = std::chrono::steady_clock::now() - followRealStart_;
    auto target = followVirtualStart_ + std::chrono::duration_cast<Duration>(real);
    // Following from virtual 3600 s with 4 s of real time gone gives 3604 s; a deadline at 3603 s
    // holds the clock there, and its thread is released.
    if (auto earliest = earliestDeadline()) target = std::min(target, *earliest);
    now_ = std::max(now_, target);
    releaseDue();
}

void Scheduler::clockLoop() {
    std::unique_lock held(mutex_);
    while (!clockQuit_) {
        auto earliest = following_ ? earliestDeadline() : std::nullopt;
        if (!earliest) {
            clockChanged_.wait(held);
            continue;
        }
        auto epoch = followEpoch_;
        // The same distance in real time: a deadline 2 s after the virtual start falls due 2 s
        // after the real start.
        auto due = followRealStart_ + (*earliest - followVirtualStart_);
        clockChanged_.wait_until(held, due);
        // The lock was free during the wait, so the turn may have been handed over or a new idle
        // period begun; either of these, or an early wake-up, means working out the target afresh.
        if (clockQuit_ || !following_ || epoch != followEpoch_ || std::chrono::steady_clock::now() < due) continue;
        resumeIfIdle();
    }
}

// Releases every thread parked on the key, longest-parked first, but only queues them; handing
// over a free turn is left to the caller.
void Scheduler::wakeLocked(const void* key) {
    std::vector<SimThread*> woken;
    for (auto& thread : threads_)
        if (thread->state == SimThread::State::Parked && thread->key == key) woken.push_back(thread.get());
    std::sort(woken.begin(), woken.end(), [](auto* a, auto* b) { return a->parkSequence < b->parkSequence; });
    for (auto* thread : woken) {
        thread->state = SimThread::State::Runnable;
        thread->timedOut = false;
        runnable_.push_back(thread);
    }
}

void Scheduler::spawn(std::string name, std::function<void()> body) {
    std::unique_lock held(mutex_);
    auto thread = std::make_unique<SimThread>();
    auto* self = thread.get();
    self->name = std::move(name);
    runnable_.push_back(self);
    threads_.push_back(std::move(thread));
    ++started_;
    Worker* worker = nullptr;
    if (!idle_.empty()) {
        worker = idle_.back();
        idle_.pop_back();
    } else {
        workers_.push_back(std::make_unique<Worker>());
        worker = workers_.back().get();
        worker->os = std::thread([this, worker] { workerLoop(worker); });
    }
    // A fresh worker must take `mutex_` before it looks, and its wait tests `thread`, so neither
    // filling these in after starting it nor notifying before it waits loses anything.
    worker->body = std::move(body);
    worker->thread = self;
    worker->assigned.notify_one();
}

void Scheduler::workerLoop(Worker* worker) {
    detail::setCurrentExecutor(this);
    std::unique_lock held(mutex_);
    for (;;) {
        worker->assigned.wait(held, [&] { return worker->thread || worker->quit; });
        if (!worker->thread) return;
        auto* self = worker->thread;
        auto body = std::move(worker->body);
        currentSimThread = self;
        waitTurn(held, self);
        // The body must run unlocked, since its calls into the scheduler take `mutex_` themselves.
        held.unlock();
        try {
            body();
            body = nullptr; // captures die while this thread still holds the baton
        } catch (const Cancelled&) {
            body = nullptr;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "Platform::Sim: thread \"%s\" ended by exception: %s\n", self->name.c_str(),
                         error.what());
            std::abort();
        }
        detail::resetThreadState();
        held.lock();
        currentSimThread = nullptr;
        // Frees `self`; `running_` still holds that address until `switchAway` below replaces it,
        // so the lock must stay held in between.
        std::erase_if(threads_, [&](auto& thread) { return thread.get() == self; });
        worker->thread = nullptr;
        idle_.push_back(worker);
        switchAway(held);
    }
}

// Requires `mutex_` held and the caller's own state already settled, since the choice may fall on
// the caller itself.
void Scheduler::switchAway(std::unique_lock<std::mutex>&) {
    if (runnable_.empty() && outside_ > 0) {
        // Nobody runs until outside work returns or a real thread wakes someone.
        running_ = nullptr;
        return;
    }
    if (runnable_.empty() && external_ > 0 && !shuttingDown_) {
        // A transfer may finish at any moment: the next deadline comes in real time.
        followRealTime();
        return;
    }
    if (runnable_.empty()) {
        SimThread* earliest = nullptr;
        for (auto& thread : threads_) {
            if (thread->state != SimThread::State::Parked || !thread->deadline) continue;
            if (!earliest || *thread->deadline < *earliest->deadline ||
                (*thread->deadline == *earliest->deadline && thread->parkSequence < earliest->parkSequence))
                earliest = thread.get();
        }
        if (!earliest) reportDeadlock();
        // With deadlines at 3605 s and 3610 s and the clock at 3600 s, it jumps to 3605 s and only
        // the first thread is released. `max` keeps time from running backwards when a deadline
        // already lies in the past.
        now_ = std::max(now_, *earliest->deadline);
        releaseDue();
    }
    handOver();
}

// Needs a non-empty `runnable_`. The chosen thread can proceed only when the caller lets go of the
// lock.
void Scheduler::handOver() {
    following_ = false;
    auto* next = runnable_.front();
    runnable_.erase(runnable_.begin());
    next->state = SimThread::State::Running;
    running_ = next;
    next->turn.notify_one();
}

void Scheduler::waitTurn(std::unique_lock<std::mutex>& held, SimThread* self) {
    // Testing `running_` covers a turn granted before the wait began as well as stray wake-ups.
    self->turn.wait(held, [&] { return running_ == self; });
}

void Scheduler::reportDeadlock() {
    std::fprintf(stderr, "Platform::Sim: deadlock, every thread waits and none has a deadline:\n");
    for (auto& thread : threads_) {
        const char* state = thread->state == SimThread::State::Done      ? "done"
                            : thread->state == SimThread::State::Parked  ? "parked"
                            : thread->state == SimThread::State::Outside ? "outside"
                                                                         : "runnable";
        std::fprintf(stderr, "  %s: %s\n", thread->name.c_str(), state);
    }
    std::abort();
}

std::vector<std::string> Scheduler::liveThreads() {
    std::unique_lock held(mutex_);
    std::vector<std::string> names;
    for (auto& thread : threads_)
        names.push_back(thread->name);
    return names;
}

int Scheduler::threadsStarted() {
    std::unique_lock held(mutex_);
    return started_;
}

} // namespace Platform::Sim
