#pragma once
// Application: the program's application object — its delegate, termination, the quit Apple
// event, reopening, activation, modal alerts, exit hooks and the POSIX signals that end it.
//
// `terminate()` asks the delegate whether to terminate; when it answers Now, the will-terminate
// notice goes out (the delegate first, then the shared notification centre) and the process
// exits with status 0, which runs the exit hooks. The real program exits for real, once the main
// loop's current item has returned; a simulation records the exit, runs the hooks and stops the
// main run loop.

#include "Platform/Events.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

struct AppleEvent {
    std::optional<int> senderPid; // the 'spid' attribute
};

enum class TerminateReply { Now, Cancel };

// An installed local key-down monitor, as `Application::addLocalKeyDownMonitor` hands it out.
struct LocalMonitorToken {
    std::uint64_t id = 0;
    bool operator==(const LocalMonitorToken&) const = default;
};
// Sees a key-down and answers the event to pass on, or none to swallow it.
using LocalKeyDownHandler = std::function<std::optional<Event>(const Event&)>;

class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() = 0;
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::Now; }
    virtual void applicationWillTerminate() {}
    virtual bool applicationShouldHandleReopen(bool /*hasVisibleWindows*/) { return true; }
};

struct Alert {
    std::string messageText;
    std::string informativeText;
};

class Application {
  public:
    virtual ~Application() = default;

    // Main thread: keeps the delegate and runs its launch; the real program then runs the main
    // run loop for good (`run`).
    void launch(std::shared_ptr<ApplicationDelegate> delegate);
    [[noreturn]] void run(std::shared_ptr<ApplicationDelegate> delegate);
    std::shared_ptr<ApplicationDelegate> delegate() const;

    // Main thread.
    void terminate();
    // Main thread: the delegate is asked to reopen (a Dock or Finder reopen).
    bool reopen(bool hasVisibleWindows);

    // Replaces the application's own handling of the quit Apple event.
    virtual void setQuitEventHandler(std::function<void(const AppleEvent&)> handler) = 0;
    virtual void activateIgnoringOtherApps() = 0;
    // Plays the named system sound ("Tink") and returns at once; an unknown name plays nothing.
    virtual void playSound(const std::string& name) = 0;
    // Blocks until the user dismisses the alert.
    virtual void runModalAlert(const Alert& alert) = 0;
    // `atexit`: runs on an ordinary exit, never on the signal path.
    virtual void addExitHook(void (*hook)()) = 0;
    virtual void ignoreSignal(int signal) = 0;
    // From now on each of these signals appends "<ISO-8601 UTC time> <prefix><number>\n" with
    // one write(2) to the file at `appendPath` (opened now) and ends the process at once with
    // status 128 + number, without exit hooks. Only async-signal-safe calls run in the handler.
    virtual void terminateOnSignals(const std::vector<int>& signalNumbers, const std::string& appendPath,
                                    const std::string& prefix) = 0;
    // Main thread. Every key-down that reaches one of the program's windows passes the handlers
    // in the order added, before the key window; none when the system refuses the monitor.
    std::optional<LocalMonitorToken> addLocalKeyDownMonitor(LocalKeyDownHandler handler);
    // A token already removed is let be.
    void removeLocalMonitor(LocalMonitorToken token);
    int localMonitorCount() const;
    // Ends the process with this status at once (exit hooks run; no delegate is asked).
    void exit(int status) { exitProcess(status); }

  protected:
    // Whether the system installs a local monitor now.
    virtual bool grantsLocalMonitor() { return true; }
    // The number of local monitors installed, after each change.
    virtual void localMonitorsChanged(int /*count*/) {}
    // Ends the process (or, simulated, records that it ended).
    virtual void exitProcess(int status) = 0;
    // Runs the main run loop until the process ends (`run`, after the launch).
    virtual void runMainLoop();

  private:
    std::shared_ptr<ApplicationDelegate> delegate_;
    bool terminating_ = false;
};

Application& application();

// A local key-down monitor as a recorder holds it: installed at most once, until `remove`.
class HeldLocalMonitor {
  public:
    // Does nothing while installed; false when the program refused the monitor (main thread).
    bool install(LocalKeyDownHandler handler) {
        if (!token_) token_ = application().addLocalKeyDownMonitor(std::move(handler));
        return token_.has_value();
    }
    void remove() {
        if (token_) application().removeLocalMonitor(*token_);
        token_.reset();
    }
    bool installed() const { return token_.has_value(); }

  private:
    std::optional<LocalMonitorToken> token_;
};
void installApplication(std::shared_ptr<Application> implementation);

// The calling thread's call stack, innermost first, as symbol texts.
std::vector<std::string> callStackSymbols();

} // namespace Platform
