#pragma once
// World: the services that belong to one run of threads — the real program, or one simulation.
// Platform-internal; product code never includes it.

#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"

#include <map>
#include <memory>
#include <utility>

namespace Platform::detail {

// Holds delayed work and fires it on a thread of its own world, waiting on the world's clock.
class TimerService {
  public:
    std::shared_ptr<Cancellable> schedule(Clock::time_point due, std::function<void()> fire);
    ~TimerService();

  private:
    struct Entry;
    void runThread();

    Lock lock_;
    Condition changed_;
    std::multimap<std::pair<Clock::time_point, unsigned long long>, std::shared_ptr<Entry>> due_;
    unsigned long long sequence_ = 0;
    bool threadStarted_ = false;
    bool shuttingDown_ = false;
};

class World {
  public:
    TimerService timers;
};

World& currentWorld();

} // namespace Platform::detail
