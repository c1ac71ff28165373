/*
 * Passes failed writes to the reporter, remembering per path and cause when each was last said, in
 * a component of the calling thread's world.
 */
#include "Platform/WriteFailures.hpp"

#include "Platform/Components.hpp"
#include "Platform/Lock.hpp"
#include "Platform/Report.hpp"
#include "Platform/Time.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace Platform {

namespace {

constexpr auto kQuietFor = std::chrono::minutes(1);

struct WriteFailureNotices {
    Lock lock;
    std::map<std::pair<std::string, std::string>, Clock::time_point> lastSaid;
};

} // namespace

void reportWriteFailure(const std::string& path, const std::string& cause) {
    auto& notices = shared<WriteFailureNotices>();
    {
        std::unique_lock held(notices.lock);
        auto now = Clock::now();
        auto [entry, first] = notices.lastSaid.try_emplace({path, cause}, now);
        // A first failure passes despite its time being `now`; a repeat after 59 seconds is
        // dropped without renewing the time, one after 60 is said.
        if (!first && now - entry->second < kQuietFor) return;
        entry->second = now;
    }
    report("could not write " + path + ": " + cause);
}

} // namespace Platform
