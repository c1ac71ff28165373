/*
 * Follows a crash from the dying process to a queued event. A helper program installs the catcher
 * and ends by a signal, its report file is read by a later run or by collectCrashReports, and the
 * resulting payload is injected into the simulated desktop, from where it becomes crash_report
 * events. The crash needs a real child process because it ends the one it happens in; other tests
 * write files or payloads by hand. The folder of reports is shared, so each test that uses it
 * empties it first. A file's name carries its writer's process id, which tells a finished report
 * from one whose writer still runs.
 */
#include "AnalyticsScenario.hpp"

#include "Kestrova/Services/CrashReporter.hpp"
#include "Platform/MetricManager.hpp"
#include "Platform/Process.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Kestrova::Testing;
using Platform::milliseconds;
using Platform::seconds;

namespace {

// The crash reports queued by the service, as their properties.
std::vector<nlohmann::json> crashReports(StatisticsWorld& world) {
    // Events may still be only in memory, so they are flushed to the file that is read next. This
    // relies on a server that answers 500, since accepted records would be gone from it.
    world.analytics->flushAtExit();
    std::vector<nlohmann::json> found;
    auto file = queueFile();
    // Without a queue file there is no list to walk, and the result is empty.
    if (!file.is_array()) return found;
    for (auto& record : file)
        if (record["event"] == "crash_report") found.push_back(record["properties"]);
    return found;
}

// A fault's end as the runtime reports it: the default action's status 128 + SIGSEGV, or, under
// a sanitizer that takes the fault itself, a failure status with its report naming the signal.
bool endedBySegv(const Platform::ProcessResult& result) {
    if (result.status == 128 + SIGSEGV) return true;
    // A run without a status, such as one that never finished, satisfies neither test and counts
    // as not crashed.
    return result.status && *result.status != 0 && result.errorOutput.find("SEGV") != std::string::npos;
}

// One run of the crash helper: a launch that installs the catcher in `folder`, then ends as
// `mode` says. Its standard output: what a subscriber of that run received.
Platform::ProcessResult helperRun(const std::string& folder, const std::string& mode,
                                  const std::string& version = "1.2") {
    // The mode also decides which end is right: "crash" must die by the signal, any other mode
    // must return 0. A wrong end is reported here, and the caller still gets the result.
    auto result = Platform::runProcess({KS_CRASH_HELPER, {folder, mode, version}}, seconds(60));
    if (mode == "crash")
        EXPECT_TRUE(endedBySegv(result)) << result.status.value_or(-1) << " " << result.errorOutput;
    else
        EXPECT_EQ(result.status, 0) << result.errorOutput;
    return result;
}

} // namespace

TEST(CrashReports, RunsThatNeverSendLeaveOneFileAndARunThatSendsGetsEachCrashOnce) {
    auto folder = Platform::Files::join(SelfTest::supportDir(), "Diagnostics");
    std::filesystem::remove_all(folder);
    // None of these runs sends, so reports could pile up. Each run must clear what earlier ones
    // left, whether they crashed or not.
    for (auto* mode : {"crash", "crash", "crash", "exit", "exit", "exit"}) {
        helperRun(folder, mode);
        EXPECT_EQ(Platform::Files::list(folder).size(), 1u) << mode; // the run's own, nothing older
    }
    // A version of its own tells this crash from the three before it, which ran as 1.2; the next
    // run must print only this one.
    helperRun(folder, "crash", "2.0");
    EXPECT_EQ(helperRun(folder, "send").output, "crash 11 2.0\n");
    // The run before took the report, so a second sender has nothing to deliver.
    EXPECT_EQ(helperRun(folder, "send").output, "");
    EXPECT_EQ(Platform::Files::list(folder).size(), 1u);
}

TEST(CrashReports, APileOfReportsGivesTheNewestAndLeavesOnlyRunningWritersFiles) {
    namespace fs = std::filesystem;
    auto folder = Platform::Files::join(SelfTest::supportDir(), "Diagnostics");
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Writers long gone (pids above any the system hands out), each an hour older than the next.
    auto now = fs::file_time_type::clock::now();
    // Three more than are kept, so that the limit has something to drop.
    int total = static_cast<int>(Platform::kCrashReportsKept) + 3;
    for (int index = 0; index < total; ++index) {
        // Older files get the higher numbers, so order by name is the reverse of order by age.
        // Choosing the newest by name would keep the wrong reports.
        auto path = fs::path(folder) / ("crash-" + std::to_string(900000000 + total - index) + ".report");
        std::ofstream(path) << "version v" << index << "\nsignal 11\nframe 1f\n";
        // Index 0 is the oldest, as many hours back as there are files; the last one is an hour
        // old.
        fs::last_write_time(path, now - std::chrono::hours(total - index));
    }
    // A running writer's file (this very process's) is its catcher's, not a report yet.
    auto live = fs::path(folder) / ("crash-" + std::to_string(::getpid()) + ".report");
    std::ofstream(live) << "version live\n";

    std::string expected;
    // Starts at index 3: v0 to v2 are the oldest and are dropped, and the rest arrive oldest
    // first.
    for (int index = total - static_cast<int>(Platform::kCrashReportsKept); index < total; ++index)
        expected += "crash 11 v" + std::to_string(index) + "\n";
    EXPECT_EQ(helperRun(folder, "send").output, expected);
    EXPECT_TRUE(fs::exists(live));
    EXPECT_EQ(Platform::Files::list(folder).size(), 2u); // the live one and the sender's own
}

using CrashReporterScenario = AnalyticsScenario;

TEST_F(CrashReporterScenario, ACrashedChildBecomesOneReportInTheNextRun) {
    server.setDefault({500, "keep"});
    auto folder = Platform::Files::join(SelfTest::supportDir(), "Diagnostics");
    std::filesystem::remove_all(folder);
    auto crashed = Platform::runProcess({KS_CRASH_HELPER, {folder}}, seconds(60));
    EXPECT_TRUE(endedBySegv(crashed)) << crashed.status.value_or(-1) << " " << crashed.errorOutput;
    auto payload = Platform::collectCrashReports(folder);
    ASSERT_TRUE(payload);
    EXPECT_TRUE(Platform::Files::list(folder).empty()); // each report is read once

    StatisticsWorld world(server);
    // Injected before start, as a report from an earlier run would be waiting; the next test
    // injects after start, and both must arrive.
    world.sim.desktop.injectDiagnostics({*payload});
    world.analytics->start();
    world.sim.runFor(milliseconds(50));
    auto reports = crashReports(world);
    ASSERT_EQ(reports.size(), 1u);
    auto& report = reports[0];
    EXPECT_EQ(report["signal"], 11);
    // The report file gives a signal but no exception, and missing numbers are sent as -1, missing
    // text as an empty string.
    EXPECT_EQ(report["exception_type"], -1);
    EXPECT_EQ(report["exception_code"], -1);
    EXPECT_EQ(report["termination_reason"], "");
    EXPECT_EQ(report["crash_app_version"], "1.2");
    // Parsing with exceptions off turns bad text into a value that is not an object, so the next
    // line fails the test instead of an exception ending it.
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
    // Otherwise the two reports of the first world would still be in the file and be counted for
    // the second.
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
    // Numbered past any process id, so no writer of theirs can still be running.
    ASSERT_TRUE(Platform::Files::writeAtomically(Platform::Files::join(folder, "crash-999999991.report"),
                                                 "version 1.4\xff\xfe\nsignal 11\nframe 1f\n"));
    auto elsewhere = Platform::Files::join(SelfTest::supportDir(), "elsewhere.report");
    // A well-formed report outside the folder. If the link to it were followed, a third crash with
    // signal 6 would appear among the reports.
    ASSERT_TRUE(Platform::Files::writeAtomically(elsewhere, "version 9\nsignal 6\n"));
    std::filesystem::create_symlink(elsewhere, Platform::Files::join(folder, "crash-999999992.report"));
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
    // The bytes FF and FE can never occur in UTF-8, and each becomes one replacement character,
    // three bytes long. The JSON library by default throws when it writes invalid UTF-8, so one
    // such string left in the queue would keep the events around it from being saved or sent.
    EXPECT_EQ(reports[0]["crash_app_version"], "1.4\xEF\xBF\xBD\xEF\xBF\xBD");
    // C3 opens a two-byte character that never ends; the lone byte gives a single replacement.
    EXPECT_EQ(reports[1]["termination_reason"], "reason \xEF\xBF\xBD");
    // Later events are still written and sent.
    world.analytics->track("later");
    world.sim.runFor(milliseconds(50));
    // Starts another upload attempt, so the last request holds the whole queue, with the new event
    // behind the crash reports.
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
    // The limit counts characters as a reader sees them, not bytes or code points. 7001 é are
    // 14002 bytes and are cut to 14000; a thumb with its skin tone is two code points in eight
    // bytes but counts once. After 6999 x the euro sign is the 7000th character and stays whole,
    // while "tail" goes. Text that is not valid UTF-8 gives an empty string.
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
