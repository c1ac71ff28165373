#pragma once
// NotificationCenter: in-process notifications by name.
//
// `post` delivers synchronously, on the posting thread, to every observer registered without a
// queue; observers registered with a queue get the notification asynchronously on that queue (the
// main queue for workspace notifications). `shared()` is the default centre (defaults-changed,
// the application's will-terminate); `workspace()` carries the workspace's notices (activation,
// launch, termination of applications); `distributed()` stands for the system-wide centre that
// carries notices such as the input-source change. Each world (the program, or one simulated
// scenario) has its own three centres. Observers stay
// until removed by their token; the delivery list is copied before calling, so an observer may
// post, add or remove observers itself.

#include "Platform/Dispatch.hpp"
#include "Platform/JsonBox.hpp"
#include "Platform/Lock.hpp"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

struct Notification {
    std::string name;
    JsonBox userInfo; // null when the poster gave none
    // The sender, when the notice names one (a window for its key changes); only for comparing.
    const void* object = nullptr;
};

using ObserverToken = unsigned long long;

class NotificationCenter {
  public:
    static NotificationCenter& shared();
    static NotificationCenter& workspace();
    static NotificationCenter& distributed();

    // An empty name observes every notification.
    ObserverToken addObserver(std::string name, std::function<void(const Notification&)> callback,
                              std::shared_ptr<Queue> queue = nullptr);
    void removeObserver(ObserverToken token);
    void post(const std::string& name);
    void post(const std::string& name, const nlohmann::json& userInfo, const void* object = nullptr);

  private:
    struct Observer {
        ObserverToken token;
        std::string name;
        std::shared_ptr<std::function<void(const Notification&)>> callback;
        std::shared_ptr<Queue> queue;
    };
    Lock lock_;
    std::vector<Observer> observers_;
    ObserverToken next_ = 1;
};

// Names the program observes, as the system spells them.
namespace Notifications {
inline constexpr const char* defaultsChanged = "NSUserDefaultsDidChangeNotification";
inline constexpr const char* applicationActivated = "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* applicationLaunched = "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* applicationTerminated = "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* applicationWillTerminate = "NSApplicationWillTerminateNotification";
inline constexpr const char* screenParametersChanged = "NSApplicationDidChangeScreenParametersNotification";
inline constexpr const char* activeSpaceChanged = "NSWorkspaceActiveSpaceDidChangeNotification";
inline constexpr const char* inputSourceChanged = "kTISNotifySelectedKeyboardInputSourceChanged";
// Posted on the default centre by a window that became key; its object is the window.
inline constexpr const char* windowDidBecomeKey = "NSWindowDidBecomeKeyNotification";
} // namespace Notifications

} // namespace Platform
