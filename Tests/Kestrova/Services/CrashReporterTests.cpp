#include "AnalyticsScenario.hpp"

#include "Kestrova/Services/CrashReporter.hpp"
#include "Platform/MetricManager.hpp"
#include "Platform/Process.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Kestrova::Testing;
using Platform::milliseconds;
using Platform::seconds;

namespace {

// The crash reports queued by the service, as their properties.
std::vector<nlohmann::json> crashReports(StatisticsWorld& world) {
    world.analytics->flushAtExit();
    std::vector<nlohmann::json> found;
    auto file = queueFile();
    if (!file.is_array()) return found;
    for (auto& record : file)
        if (record["event"] == "crash_report") found.push_back(record["properties"]);
    return found;
}

} // namespace

using CrashReporterScenario = AnalyticsScenario;

TEST_F(CrashReporterScenario, ACrashedChildBecomesOneReportInTheNextRun) {
    server.setDefault({500, "keep"});
    auto folder = Platform::Files::join(SelfTest::supportDir(), "Diagnostics");
    std::filesystem::remove_all(folder);
    auto crashed = Platform::runProcess({KS_CRASH_HELPER, {folder}}, seconds(20));
    EXPECT_EQ(crashed.status, 128 + SIGSEGV);
    auto payload = Platform::collectCrashReports(folder);
    ASSERT_TRUE(payload);
    EXPECT_TRUE(Platform::Files::list(folder).empty()); // each report is read once

    StatisticsWorld world(server);
    world.sim.desktop.injectDiagnostics({*payload});
    world.analytics->start();
    world.sim.runFor(milliseconds(50));
    auto reports = crashReports(world);
    ASSERT_EQ(reports.size(), 1u);
    auto& report = reports[0];
    EXPECT_EQ(report["signal"], 11);
    EXPECT_EQ(report["exception_type"], -1);
    EXPECT_EQ(report["exception_code"], -1);
    EXPECT_EQ(report["termination_reason"], "");
    EXPECT_EQ(report["crash_app_version"], "1.2");
    auto stack = nlohmann::json::parse(report["call_stack"].get<std::string>(), nullptr, false);
    ASSERT_TRUE(stack.is_object());
    EXPECT_FALSE(stack["callStacks"][0]["callStackRootFrames"].empty());
}

TEST_F(CrashReporterScenario, EachDiagnosticIsOneEventInOrderAndNoneWhileStatisticsAreOff) {
    server.setDefault({500, "keep"});
    Platform::DiagnosticPayload payload{{{6, 1, 2, "Namespace SIGNAL, Code 6", "1.0", "{}"},
                                         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "1.1", "[]"}}};
    {
        StatisticsWorld world(server);
        world.analytics->start();
        world.sim.desktop.injectDiagnostics({payload});
        world.sim.runFor(milliseconds(50));
        auto reports = crashReports(world);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0]["signal"], 6);
        EXPECT_EQ(reports[0]["exception_type"], 1);
        EXPECT_EQ(reports[0]["termination_reason"], "Namespace SIGNAL, Code 6");
        EXPECT_EQ(reports[1]["signal"], -1);
        EXPECT_EQ(reports[1]["crash_app_version"], "1.1");
    }
    resetStatisticsFiles();
    StatisticsWorld off(server);
    Prefs::shared().set(Settings::analyticsEnabled, false);
    off.sim.desktop.injectDiagnostics({payload});
    off.analytics->start();
    off.sim.runFor(milliseconds(50));
    EXPECT_TRUE(crashReports(off).empty());
}

TEST_F(CrashReporterScenario, AReportThatIsNotUtf8IsSentWithItsBadBytesReplacedAndTheQueueGoesOn) {
    server.setDefault({500, "keep"});
    auto folder = Platform::Files::join(SelfTest::supportDir(), "Diagnostics");
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(Platform::Files::createDirectories(folder));
    ASSERT_TRUE(Platform::Files::writeAtomically(Platform::Files::join(folder, "crash-1.report"),
                                                 "version 1.4\xff\xfe\nsignal 11\nframe 1f\n"));
    auto elsewhere = Platform::Files::join(SelfTest::supportDir(), "elsewhere.report");
    ASSERT_TRUE(Platform::Files::writeAtomically(elsewhere, "version 9\nsignal 6\n"));
    std::filesystem::create_symlink(elsewhere, Platform::Files::join(folder, "crash-2.report"));
    auto payload = Platform::collectCrashReports(folder);
    ASSERT_TRUE(payload);
    EXPECT_TRUE(Platform::Files::list(folder).empty()); // the link went unread
    EXPECT_TRUE(Platform::Files::exists(elsewhere));
    // The system's own diagnostics are outside text as well.
    payload->crashDiagnostics.push_back({6, std::nullopt, std::nullopt, "reason \xc3", "2.0", "{}"});

    StatisticsWorld world(server);
    world.sim.desktop.injectDiagnostics({*payload});
    world.analytics->start();
    world.sim.runFor(milliseconds(50));
    auto reports = crashReports(world);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["crash_app_version"], "1.4\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(reports[1]["termination_reason"], "reason \xEF\xBF\xBD");
    // Later events are still written and sent.
    world.analytics->track("later");
    world.sim.runFor(milliseconds(50));
    world.analytics->flushAtExit();
    EXPECT_EQ(queueFile().back()["event"], "later");
    ASSERT_FALSE(server.requests().empty());
    auto body = nlohmann::json::parse(server.requests().back().body, nullptr, false);
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body["batch"].back()["event"], "later");
}

TEST(CrashReporter, CallStacksAreCutToSevenThousandCharactersNeverInsideOne) {
    auto repeat = [](std::string_view unit, size_t count) {
        std::string text;
        for (size_t index = 0; index < count; ++index)
            text += unit;
        return text;
    };
    struct Row {
        std::string text;
        std::string expected;
    } rows[] = {
        {repeat("a", 7500), repeat("a", 7000)},
        {repeat("\xC3\xA9", 7001), repeat("\xC3\xA9", 7000)},                 // é: two bytes each
        {repeat("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 7002), repeat("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 7000)}, // a thumb with its skin tone
        {repeat("x", 6999) + "\xE2\x82\xAC" + "tail", repeat("x", 6999) + "\xE2\x82\xAC"},
        {"short \xE2\x82\xAC", "short \xE2\x82\xAC"},
        {"bad \xC3 sequence", ""},
    };
    for (auto& row : rows)
        EXPECT_EQ(CrashReporter::prefixCharacters(row.text, 7000), row.expected) << row.text.size();
}
