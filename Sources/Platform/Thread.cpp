#include "Platform/Thread.hpp"

#include "Platform/Executor.hpp"
#include "Platform/World.hpp"

#include <pthread.h>
#include <thread>

namespace Platform {

namespace {
thread_local std::string threadName;
}

const std::string& currentThreadName() {
    return threadName;
}
void setCurrentThreadName(std::string name) {
    threadName = std::move(name);
}
bool isMainThread() {
    return detail::currentWorld().isMainThread();
}

void adoptMainThread() {
    detail::currentWorld().mainThread = detail::currentThreadKey();
    setCurrentThreadName("main");
}

void startThread(std::string name, std::function<void()> body, ThreadPriority) {
    auto entry = [name, body = std::move(body)] {
        setCurrentThreadName(name);
        body();
    };
    if (auto* executor = detail::currentExecutor()) {
        executor->spawn(name, std::move(entry));
        return;
    }
    std::thread thread([name, entry = std::move(entry)] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        entry();
    });
    thread.detach();
}

} // namespace Platform
