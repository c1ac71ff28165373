#include "Platform/Thread.hpp"

#include "Platform/Executor.hpp"
#include "Platform/World.hpp"

#include <functional>
#include <memory>
#include <pthread.h>
#include <system_error>

namespace Platform {

namespace {
thread_local std::string threadName;

void* runThreadBody(void* argument) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}
} // namespace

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
    // Created detached, so that no moment exists in which a thread that has ended is still
    // waiting to be joined (a signal that ends the process right then would find one).
    auto start = std::make_unique<std::function<void()>>([name, entry = std::move(entry)] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        entry();
    });
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int failed = pthread_create(&thread, &attributes, &runThreadBody, start.get());
    pthread_attr_destroy(&attributes);
    if (failed) throw std::system_error(failed, std::generic_category(), "cannot start thread " + name);
    start.release(); // the thread's own now
}

} // namespace Platform
