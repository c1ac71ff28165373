#pragma once
// The program's entry and its application delegate: the launch decides whether this process is
// an installer run from a disk image, a developer tool or the menu-bar agent; the agent brings up
// its services in a fixed order and keeps three main-thread timers (the permission poll, the
// relaunch watcher and the request watcher) for its whole life. The delegate also owns the ways
// the process ends.

#include "Platform/Application.hpp"
#include "Platform/Dispatch.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Kestrova {

// The command-line switches, compared as whole, case-sensitive arguments.
struct LaunchSwitches {
    bool testHost = false;
    std::optional<std::string> renderFolder; // `--render-ui` with an argument after it
    std::set<std::string> renderNames;
    bool feedbackPreview = false;
    bool settingsPreview = false;
    std::optional<std::string> settingsArgument; // the argument after `--settings-preview`
    bool onboardingPreview = false;

    // `arguments` without the program itself.
    static LaunchSwitches parse(const std::vector<std::string>& arguments);
    bool operator==(const LaunchSwitches&) const = default;
};

class AppDelegate final : public Platform::ApplicationDelegate, public std::enable_shared_from_this<AppDelegate> {
  public:
    // Plugs the services into the modes' seams for the world it is made in.
    AppDelegate();
    void applicationDidFinishLaunching() override;
    Platform::TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
    void handleQuit(const Platform::AppleEvent& event);

    // Set once by a normal launch; never cancelled.
    bool timersRunning() const { return poll_ && requestWatcher_ && relaunchWatcher_; }

  private:
    void launchAgent(const LaunchSwitches& switches);
    void scheduleTimers();

    std::unique_ptr<Platform::Timer> poll_;
    std::unique_ptr<Platform::Timer> requestWatcher_;
    std::unique_ptr<Platform::Timer> relaunchWatcher_;
};

// The menu-bar icon follows `showMenuBarIcon`, acting only when the setting differs from what
// was last asked of the status item.
void applyMenuBarIconRule();

// The onboarding or the permission guide, whichever the launch calls for.
void decideOnboarding(bool onboardingPreview);

// The process's main: the calling thread becomes the main thread and runs the main run loop.
[[noreturn]] void runApplication();

} // namespace Kestrova
