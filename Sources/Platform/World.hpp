#pragma once
// World: everything that belongs to one run of threads — the real program, or one simulated
// scenario: the main thread's identity, its run loop and queue, the global queue, delayed work,
// the notification centres, the installed services and the program's shared components. A
// simulation makes a world of its own, and nothing in it outlives it; the real program's world
// lives as long as the process. Platform-internal; product code never includes it.
//
// What a world owns; nothing of it outlives the world, so a scenario starts from none of it:
//
//   what                                    kept in                          made
//   main thread, its run loop, main queue   World                            with the world
//   global queue, delayed work (timers)     World, TimerService              with the world
//   the notification centres                World                            with the world
//   home folder (settings, support, logs)   World::home                      a scenario's own, empty
//   system services, main bundle, process   Services                         stand-ins, or installed
//     info, time zone                                                        by a simulation
//   settings domains (Defaults)             component, Defaults.cpp          on first use
//   the product's components: settings      components (`Platform::shared`)  on first use
//     (Prefs), log path, support folder,
//     the text bridge's last-equal pair,
//     engine, controller, modes, indicator,
//     services, windows' controllers
//
// Process-wide on purpose, as they are the process's and no world's: what a signal handler may
// touch, one-time library set-up (libcurl, libsodium), the platform reporter, the file helpers'
// rules (they ask the calling thread's world), thread names and the real threads' run loops, the
// log's serial queue, and constant tables and caches of immutable data.

#include "Platform/Bundle.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/ProcessInfo.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <memory>
#include <typeindex>
#include <utility>

namespace Platform {
class RunLoop;
class Accessibility;
class EventSystem;
class InputSources;
class Pasteboard;
class Workspace;
class ProcessLauncher;
class FileManager;
class Application;
class CodeSigning;
class MetricManager;
class LoginItems;
class OpenPanel;
class StandardStreams;
} // namespace Platform

namespace Platform::detail {

// Holds delayed work and fires it on a thread of its own world, waiting on the world's clock.
class TimerService : public std::enable_shared_from_this<TimerService> {
  public:
    std::shared_ptr<Cancellable> schedule(Clock::time_point due, std::function<void()> fire);
    // Drops everything still due; the world calls it as it ends.
    void shutDown();
    // The repeating timers armed in this world.
    std::atomic<long> liveTimers{0};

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

// The installed system services; each starts as the stand-in a machine without a desktop has
// (Services.cpp), and a simulation installs its own for its world only.
struct Services {
    Lock lock;
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<EventSystem> events;
    std::shared_ptr<InputSources> inputSources;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<ProcessLauncher> launcher; // absent: every program is a real one
    std::shared_ptr<FileManager> fileManager;
    std::shared_ptr<Application> application;
    std::shared_ptr<CodeSigning> codeSigning;
    std::shared_ptr<MetricManager> metricManager;
    std::shared_ptr<LoginItems> loginItems;
    std::shared_ptr<OpenPanel> openPanel;
    std::shared_ptr<StandardStreams> standardStreams; // absent: descriptors 0 and 1
    std::optional<Bundle> bundle;           // absent: read from the executable's bundle on use
    std::optional<ProcessInfo> processInfo; // absent: the real process's own
    std::optional<std::string> timeZone;    // absent: the machine's own
};
std::unique_ptr<Services> makeServices();
std::shared_ptr<FileManager> makeFileManager();
std::shared_ptr<Application> makeApplication();
std::shared_ptr<CodeSigning> makeCodeSigning();
std::shared_ptr<MetricManager> makeMetricManager();

class Components; // the program's shared components (World.cpp)

std::shared_ptr<Queue> makeGlobalQueue(); // Dispatch.cpp
// Waits until no queue work handed to a worker thread is left, or the deadline passes (false).
bool waitForWorkers(Clock::time_point deadline); // Dispatch.cpp

class World {
  public:
    // `Home::process`: the real program's world, or a scenario's that relaunches the program on
    // the process's home; `Home::own`: a scenario's, with an empty home folder of its own.
    enum class Home { process, own };
    explicit World(Home home = Home::process);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Ends the components and drops delayed work while the world is still the current one, so
    // that a component's destructor can still reach the world's services. Destruction calls it too.
    void end();

    // Never reused within a process, unlike an address: work tagged with it cannot be taken for
    // another world's.
    const std::uint64_t id;
    // The world's home folder, made empty for a scenario and removed with it; empty: the
    // process's own (HOME).
    const std::string home;

    // The thread whose run loop serves the main queue (a key from `currentThreadKey`).
    const void* mainThread = nullptr;
    bool isMainThread() const;

    const std::shared_ptr<RunLoop> mainLoop;
    const std::shared_ptr<Queue> mainQueue;
    const std::shared_ptr<Queue> globalQueue;
    const std::shared_ptr<TimerService> timers;

    NotificationCenter sharedCenter;
    NotificationCenter workspaceCenter;
    NotificationCenter distributedCenter;

    const std::unique_ptr<Services> services;
    // Last, so that components end first: they may still use everything above as they go.
    const std::unique_ptr<Components> components;
};

// The calling thread's world: its simulation's, or the real program's.
World& currentWorld();

// Identifies the calling thread for as long as it lives (a simulated thread by its scheduler's
// record, a real thread by a per-thread address).
const void* currentThreadKey();

} // namespace Platform::detail
