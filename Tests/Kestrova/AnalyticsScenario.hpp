#pragma once
// A statistics scenario: a fresh simulation whose service sends to a loopback test server, with
// the settings, the log and the queue file starting empty.

#include "LogLines.hpp"

#include "Kestrova/Services/Analytics.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Platform/Files.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Sim/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Kestrova::Testing {

inline constexpr const char* kTestApiKey = "phc_TestKey0123456789abcdefghijklmnopqrstuvwxyzAB";

inline std::string queuePath() {
    return Platform::Files::join(SelfTest::supportDir(), "analytics-queue.json");
}

inline void resetStatisticsFiles() {
    Platform::Files::remove(Log::url());
    Platform::Files::remove(Platform::Defaults::standard().filePath());
    Platform::Files::remove(queuePath());
    Platform::Files::remove(queuePath() + ".corrupt");
}

// The names of the events in a JSON array of records.
inline std::vector<std::string> eventNames(const nlohmann::json& records) {
    std::vector<std::string> names;
    for (auto& record : records)
        names.push_back(record.value("event", ""));
    return names;
}

inline nlohmann::json queueFile() {
    auto text = Platform::Files::read(queuePath());
    if (!text) return nullptr;
    return nlohmann::json::parse(*text, nullptr, false);
}

struct StatisticsWorld {
    Platform::Sim::TestHttpServer& server;
    Platform::Sim::Simulation sim;
    std::shared_ptr<Analytics> analytics;

    // On the process's home: a statistics scenario relaunches the program, prepares the queue file
    // before a launch and reads it after one, as on one machine.
    explicit StatisticsWorld(Platform::Sim::TestHttpServer& server)
        : server(server), sim(Platform::Sim::Simulation::Home::process) {
        analytics = std::make_shared<Analytics>(Analytics::Configuration{
            server.url("/batch/"), kTestApiKey, "com.kestrova.Kestrova", "kestrova-app", queuePath()});
    }
    // The batches the server received, in order.
    std::vector<nlohmann::json> batches() const {
        std::vector<nlohmann::json> found;
        for (auto& request : server.requests())
            found.push_back(nlohmann::json::parse(request.body, nullptr, false).value("batch", nlohmann::json::array()));
        return found;
    }
    Analytics::DebugInfo debugInfo() {
        std::optional<Analytics::DebugInfo> info;
        analytics->debugInfo([&](Analytics::DebugInfo given) { info = given; });
        sim.runUntil([&] { return info.has_value(); });
        return info.value_or(Analytics::DebugInfo{});
    }
    // Every queued event in order, read through the Debug pane's view of the queue's names.
    void trackNumbered(int from, int to) {
        for (int index = from; index < to; ++index)
            analytics->track("e" + std::to_string(index));
    }
};

// The process's home stands for the machine's: cleared as a scenario starts and ends.
struct AnalyticsScenario : testing::Test {
    Platform::Sim::TestHttpServer server;
    AnalyticsScenario() { resetStatisticsFiles(); }
    ~AnalyticsScenario() override { resetStatisticsFiles(); }
};

} // namespace Kestrova::Testing
