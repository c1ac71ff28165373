#include "Platform/World.hpp"

#include "Platform/Components.hpp"
#include "Platform/Executor.hpp"
#include "Platform/Files.hpp"
#include "Platform/RunLoop.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace Platform::detail {

class Components {
  public:
    std::shared_ptr<void> find(std::type_index type) {
        std::unique_lock held(lock_);
        for (auto& [key, instance] : made_)
            if (key == type) return instance;
        return nullptr;
    }
    // The first instance made wins; a later one made concurrently is dropped.
    std::shared_ptr<void> add(std::type_index type, std::shared_ptr<void> instance) {
        std::unique_lock held(lock_);
        for (auto& [key, existing] : made_)
            if (key == type) return existing;
        made_.emplace_back(type, instance);
        return instance;
    }
    // Newest first: a component may use those that were there before it.
    void clear() {
        for (;;) {
            std::shared_ptr<void> last;
            {
                std::unique_lock held(lock_);
                if (made_.empty()) return;
                last = std::move(made_.back().second);
                made_.pop_back();
            }
            last.reset(); // its destructor may reach for other components
        }
    }

  private:
    Lock lock_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> made_;
};

namespace {
std::atomic<std::uint64_t> nextWorldId{1};
thread_local char realThreadMarker;

// Inside the process's home, so that what a world leaves behind goes with the process's too.
std::string freshHome() {
    auto pattern = Files::join(Files::processHome(), ".world-XXXXXX");
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace

World::World(Home home)
    : id(nextWorldId++), home(home == Home::own ? freshHome() : std::string()), mainLoop(std::make_shared<RunLoop>()),
      mainQueue(Queue::onRunLoop(mainLoop, "main")),
      globalQueue(makeGlobalQueue()), timers(std::make_shared<TimerService>()), services(makeServices()),
      components(std::make_unique<Components>()) {}

World::~World() {
    end();
    std::error_code ignored;
    if (!home.empty()) std::filesystem::remove_all(home, ignored);
}

void World::end() {
    components->clear();
    timers->shutDown();
    // What is still queued for the main thread would never run, and each item holds the main
    // queue, which holds the loop: dropped here, or the world never goes.
    mainLoop->discardPending();
}

bool World::isMainThread() const {
    return mainThread && mainThread == currentThreadKey();
}

const void* currentThreadKey() {
    if (auto* executor = currentExecutor()) return executor->currentThread();
    return &realThreadMarker;
}

World& currentWorld() {
    if (auto* executor = currentExecutor()) return executor->world();
    // Never destroyed: its detached threads may outlive static destruction.
    static auto* real = std::make_unique<World>().release();
    return *real;
}

std::shared_ptr<void> component(std::type_index type, const std::function<std::shared_ptr<void>()>& make) {
    auto& components = *currentWorld().components;
    if (auto found = components.find(type)) return found;
    // Made without the registry's lock: a constructor may ask for the components it uses.
    return components.add(type, make());
}

std::shared_ptr<void> existingComponent(std::type_index type) {
    return currentWorld().components->find(type);
}

void blockOutside(const std::function<void()>& work) {
    if (auto* executor = currentExecutor()) {
        executor->runOutside(work);
        return;
    }
    work();
}

ExternalWait::ExternalWait() : executor_(currentExecutor()) {
    if (executor_) executor_->beginExternalWait();
}

ExternalWait::~ExternalWait() {
    if (executor_) executor_->endExternalWait();
}

} // namespace Platform::detail
