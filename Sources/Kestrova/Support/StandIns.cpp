/*
 * Appends each recorded call to one shared list, with every access made under its lock.
 */
#include "Kestrova/Support/StandIns.hpp"

#include "Platform/Components.hpp"
#include "Platform/Lock.hpp"

#include <mutex>

namespace Kestrova::StandIns {

namespace {

struct Calls {
    Platform::Lock lock;
    std::vector<std::string> made;
};

} // namespace

void record(std::string call) {
    auto& calls = Platform::shared<Calls>();
    std::unique_lock held(calls.lock);
    calls.made.push_back(std::move(call));
}

std::vector<std::string> calls() {
    auto& calls = Platform::shared<Calls>();
    std::unique_lock held(calls.lock);
    // The copy is made before the lock is released, so the caller holds a snapshot that later
    // calls do not change.
    return calls.made;
}

void clear() {
    auto& calls = Platform::shared<Calls>();
    std::unique_lock held(calls.lock);
    calls.made.clear();
}

} // namespace Kestrova::StandIns
