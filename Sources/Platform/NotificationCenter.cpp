/*
 * Registering, removing and posting share one list under one lock. Posting scans it front to back,
 * so observers are reached in the order they were added, and callbacks run only after the lock is
 * released.
 */
#include "Platform/NotificationCenter.hpp"

#include "Platform/World.hpp"

#include <nlohmann/json.hpp>

namespace Platform {

NotificationCenter& NotificationCenter::shared() {
    return detail::currentWorld().sharedCenter;
}

NotificationCenter& NotificationCenter::workspace() {
    return detail::currentWorld().workspaceCenter;
}

NotificationCenter& NotificationCenter::distributed() {
    return detail::currentWorld().distributedCenter;
}

ObserverToken NotificationCenter::addObserver(std::string name,
                                              std::function<void(const Notification&)> callback,
                                              std::shared_ptr<Queue> queue) {
    std::unique_lock held(lock_);
    auto token = next_++;
    // The callback sits behind a shared pointer, so the copies that `post` takes share one
    // function object with its captured state, and removal does not destroy it under a pending
    // delivery.
    observers_.push_back({token, std::move(name),
                          std::make_shared<std::function<void(const Notification&)>>(std::move(callback)),
                          std::move(queue)});
    return token;
}

void NotificationCenter::removeObserver(ObserverToken token) {
    std::unique_lock held(lock_);
    std::erase_if(observers_, [&](const Observer& observer) { return observer.token == token; });
}

void NotificationCenter::post(const std::string& name) {
    post(name, nullptr);
}

void NotificationCenter::post(const std::string& name, const nlohmann::json& userInfo, const void* object) {
    std::vector<Observer> targets;
    {
        std::unique_lock held(lock_);
        for (auto& observer : observers_)
            if (observer.name.empty() || observer.name == name) targets.push_back(observer);
    }
    // An observer removed after the copy above is still called for this notification.
    Notification notification{name, userInfo, object};
    for (auto& observer : targets) {
        if (observer.queue) {
            // The block carries its own copy of the notification, since the local one may be gone
            // when the queue runs it.
            observer.queue->async(
                [callback = observer.callback, notification] { (*callback)(notification); });
            continue;
        }
        (*observer.callback)(notification);
    }
}

} // namespace Platform
