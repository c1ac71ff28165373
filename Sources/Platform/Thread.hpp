#pragma once
// Thread: named threads of the program.
//
// Every thread the product runs is created here, so that the simulation can run it as one of its
// cooperative threads. A thread runs detached; its body should hold its owner weakly.

#include <functional>
#include <string>

namespace Platform {

enum class ThreadPriority { Default, UserInteractive };

void startThread(std::string name, std::function<void()> body,
                 ThreadPriority priority = ThreadPriority::Default);

// The program's entry point calls this first: the calling thread becomes the main thread, whose
// run loop (`RunLoop::main()`) serves the main queue. (A simulation adopts its own main thread.)
void adoptMainThread();

// The name given at creation ("main" for the main thread, empty for foreign threads).
const std::string& currentThreadName();
void setCurrentThreadName(std::string name);
// Whether the calling thread is its world's main thread (by identity, not by name).
bool isMainThread();

} // namespace Platform
