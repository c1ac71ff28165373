/*
 * Follows usage events from the call that records them, through a queue kept in memory and in a
 * file, to batches posted to a scripted server. Each test sets the server's replies, builds a
 * StatisticsWorld on it, moves simulated time on and compares requests, queue file, preferences
 * and debug info. An accepted batch leaves the queue, while a 500 reply leaves it in place, so
 * many tests answer 500 just to read the events back from the file. Preferences and files outlive
 * a world, so building a second one plays a relaunch.
 */
#include "AnalyticsScenario.hpp"

#include "Platform/ProcessInfo.hpp"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Kestrova::Testing;
using Platform::milliseconds;
using Platform::seconds;
using Platform::Sim::ScriptedReply;
using Strings = std::vector<std::string>;

namespace {

Strings names(const nlohmann::json& batch) {
    return eventNames(batch);
}

// Batch lengths in sending order, so that one comparison shows how the queue was split.
std::vector<size_t> sizes(const std::vector<nlohmann::json>& batches) {
    std::vector<size_t> found;
    for (auto& batch : batches)
        found.push_back(batch.size());
    return found;
}

} // namespace

TEST_F(AnalyticsScenario, FirstLaunchSendsBothLaunchEventsWithTheBasePropertiesAndASecondOnlyOne) {
    {
        // The block ends this world before the next is built, so the second start finds the
        // preferences and files of a finished run.
        StatisticsWorld world(server);
        world.analytics->start();
        ASSERT_TRUE(world.sim.runUntil([&] { return !world.server.requests().empty(); }));
        // The request is visible before its reply has been handled; the extra time lets the
        // accepted events leave the queue and the file go.
        world.sim.runFor(milliseconds(100));
        auto request = nlohmann::json::parse(server.requests()[0].body);
        EXPECT_EQ(names(request["batch"]), (Strings{"app_first_launch", "app_launched"}));
        EXPECT_EQ(request["api_key"], kTestApiKey);
        EXPECT_EQ(request["sent_at"], "2026-01-01T00:00:00Z");
        auto& launched = request["batch"][1];
        EXPECT_EQ(launched["timestamp"], "2026-01-01T00:00:00Z");
        // Only the length is compared: 36 characters, that of a UUID written with hyphens.
        EXPECT_EQ(launched["distinct_id"].get<std::string>().size(), 36u);
        // The whole object is compared, so an added property fails this test just as a missing one
        // does.
        EXPECT_EQ(launched["properties"],
                  (nlohmann::json{{"app_version", "unknown"}, {"app_build", "unknown"}, {"os_version", "14.5.0"},
                                  {"arch", "arm64"}, {"$lib", "kestrova-app"}, {"$process_person_profile", false},
                                  {"$geoip_disable", true}, {"$ip", "0.0.0.0"}, {"onboarding_done", false}}));
        EXPECT_EQ(server.requests()[0].headers.find("Content-Type")->second, "application/json");
        EXPECT_FALSE(Platform::Files::exists(queuePath())); // accepted: nothing left to keep
    }
    // Without this the wait below would be satisfied at once by the first run's request.
    server.clearRequests();
    StatisticsWorld again(server);
    again.analytics->start();
    ASSERT_TRUE(again.sim.runUntil([&] { return !server.requests().empty(); }));
    EXPECT_EQ(names(again.batches()[0]), Strings{"app_launched"});
    // The key has to be in the request body, as checked above, but must not turn up in the log. A
    // failing line is printed.
    for (auto& line : logLines())
        EXPECT_EQ(line.find(kTestApiKey), std::string::npos) << line;
}

TEST_F(AnalyticsScenario, StatisticsOffQueuesNothingRemovesTheFileAndAnswersFlushAtOnce) {
    // Each row turns statistics off by another route: environment, preference, command line or
    // bundle identifier. It is applied after the world is built and before start, and the same
    // checks follow.
    struct Row {
        const char* why;
        std::function<void(Platform::Sim::Simulation&)> arrange;
    } rows[] = {
        {"KESTROVA_NO_ANALYTICS empty",
         [](auto& sim) { sim.desktop.setProcessInfo({{"Kestrova"}, {{"KESTROVA_NO_ANALYTICS", ""}}, 400, "14.5"}); }},
        {"analyticsEnabled off", [](auto&) { Prefs::shared().set(Settings::analyticsEnabled, false); }},
        {"a developer tool", [](auto& sim) { sim.desktop.setProcessInfo({{"Kestrova", "--render-ui"}, {}, 400, "14.5"}); }},
        {"another bundle", [](auto& sim) {
             // A copy of the current bundle with only its identifier changed, so nothing else can
             // be the reason for the refusal.
             auto bundle = Platform::Bundle::main();
             bundle.bundleIdentifier = "com.kestrova.Kestrova.dev";
             sim.desktop.setBundle(bundle);
         }},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.why);
        resetStatisticsFiles();
        server.clearRequests();
        // A leftover queue from an earlier run, so that the final check proves removal and not
        // just that nothing was written.
        Platform::Files::writeAtomically(queuePath(), R"([{"event":"old"}])");
        StatisticsWorld world(server);
        row.arrange(world.sim);
        world.analytics->start();
        world.analytics->track("ignored");
        world.analytics->use(Analytics::Feature::click);
        bool called = false;
        auto asked = Platform::Clock::now();
        world.analytics->flushNow([&] { called = true; });
        ASSERT_TRUE(world.sim.runUntil([&] { return called; }));
        // The callback must still come, since a caller may be waiting on it, and soon enough that
        // no upload can have been tried.
        EXPECT_LT(Platform::Clock::now() - asked, milliseconds(10));
        // Long enough for a periodic upload: the rejected batch in a later test goes out again
        // within 70 seconds.
        world.sim.runFor(seconds(70));
        EXPECT_FALSE(Platform::Files::exists(queuePath()));
        EXPECT_TRUE(server.requests().empty());
        EXPECT_FALSE(world.debugInfo().sending);
        EXPECT_EQ(world.debugInfo().pending, 0);
        // The calls to track and use must leave no trace either, so no count for the day is
        // stored.
        EXPECT_FALSE(Prefs::shared().stored(Settings::analyticsToday));
    }
}

TEST_F(AnalyticsScenario, TheFiftiethEventStartsAnUploadUnlessOneIsInFlight) {
    // A server that never answers keeps the first upload in flight for the rest of the test.
    server.setDefault(ScriptedReply::silence());
    StatisticsWorld world(server);
    Prefs::shared().set(Settings::analyticsFirstLaunchSent, true);
    world.trackNumbered(0, 49);
    world.sim.runFor(milliseconds(50));
    EXPECT_TRUE(server.requests().empty());
    // The range excludes its end: the first call queued e0 to e48, which is 49 events, and this
    // one adds e49 as the fiftieth.
    world.trackNumbered(49, 50);
    ASSERT_TRUE(world.sim.runUntil([&] { return server.requests().size() == 1; }, seconds(2)));
    world.trackNumbered(50, 100); // the 100th would start one, but one is out
    world.sim.runFor(milliseconds(200));
    EXPECT_EQ(server.requests().size(), 1u);
    // The batch was fixed when the upload started; the fifty events queued since are not in it.
    EXPECT_EQ(world.batches()[0].size(), 50u);
}

TEST_F(AnalyticsScenario, TheFiveHundredAndFirstEventDropsTheOldest) {
    server.setDefault({500, "no"});
    StatisticsWorld world(server);
    // e0 to e500 are 501 events, one more than the queue holds, so e0 goes and e1 becomes the
    // oldest.
    world.trackNumbered(0, 501);
    world.sim.runFor(seconds(6)); // the coalesced write
    auto file = queueFile();
    ASSERT_TRUE(file.is_array());
    EXPECT_EQ(file.size(), 500u);
    EXPECT_EQ(file.front()["event"], "e1");
    EXPECT_EQ(file.back()["event"], "e500");
}

TEST_F(AnalyticsScenario, WaitingEventsGoOutAsFullBatchesAndTheFileGoesWithTheLast) {
    // With the first launch marked as sent, start adds one event and not two: 119 waiting plus
    // app_launched make 120, sent as 50, 50 and 20.
    Prefs::shared().set(Settings::analyticsFirstLaunchSent, true);
    auto waiting = nlohmann::json::array();
    for (int index = 0; index < 119; ++index)
        waiting.push_back({{"event", "offline" + std::to_string(index)}});
    // The file has to exist before start, which reads it and puts the new launch event behind the
    // waiting ones.
    Platform::Files::writeAtomically(queuePath(), waiting.dump());
    StatisticsWorld world(server);
    world.analytics->start();
    ASSERT_TRUE(world.sim.runUntil([&] { return server.requests().size() == 3; }));
    world.sim.runFor(milliseconds(100));
    EXPECT_EQ(sizes(world.batches()), (std::vector<size_t>{50, 50, 20}));
    EXPECT_EQ(world.batches()[2].back()["event"], "app_launched");
    EXPECT_FALSE(Platform::Files::exists(queuePath()));
}

TEST_F(AnalyticsScenario, ARejectedBatchStaysAndGoesOutAgainOnTheNextTick) {
    // Only the first request is scripted to fail; the one after it gets the server's default
    // reply, which accepts.
    server.script({{500, "down"}});
    StatisticsWorld world(server);
    world.analytics->start();
    ASSERT_TRUE(world.sim.runUntil([&] { return server.requests().size() == 1; }));
    auto failed = Platform::Clock::now();
    world.sim.runFor(seconds(10));
    // Both launch events are still on disk ten seconds after the refusal, so quitting now would
    // not lose them.
    EXPECT_EQ(queueFile().size(), 2u);
    ASSERT_TRUE(world.sim.runUntil([&] { return server.requests().size() == 2; }, seconds(60)));
    // The retry waits for the regular tick. An immediate second try would arrive well before 49
    // seconds.
    EXPECT_GE(Platform::Clock::now() - failed, seconds(49));
    // The records are resent unchanged, timestamps included, not built afresh for the second try.
    EXPECT_EQ(world.batches()[0], world.batches()[1]);
    world.sim.runFor(milliseconds(100));
    EXPECT_FALSE(Platform::Files::exists(queuePath()));
}

TEST_F(AnalyticsScenario, FlushAtExitGivesUpAfterOneAndAHalfSecondsAndKeepsTheFile) {
    server.setDefault(ScriptedReply::silence());
    StatisticsWorld world(server);
    // Three events are far below the fifty that start an upload, so the single request counted at
    // the end comes from flushAtExit.
    world.trackNumbered(0, 3);
    world.sim.runFor(milliseconds(10));
    auto before = Platform::Clock::now();
    // This call blocks until it gives up. The bounds below allow 1.5 to 1.7 seconds, so a silent
    // server delays quitting only briefly.
    world.analytics->flushAtExit();
    auto waited = Platform::Clock::now() - before;
    EXPECT_GE(waited, seconds(1.5));
    EXPECT_LT(waited, seconds(1.7));
    EXPECT_EQ(eventNames(queueFile()), (Strings{"e0", "e1", "e2"}));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AnalyticsScenario, OverflowDuringAnUploadLosesNothingUnsent) {
    // Accepted, but 300 ms late, which leaves time to overflow the queue while the first batch is
    // out.
    server.script({{200, "{}", milliseconds(300)}});
    StatisticsWorld world(server);
    world.trackNumbered(0, 50); // e0 to e49 go out
    ASSERT_TRUE(world.sim.runUntil([&] { return server.requests().size() == 1; }, seconds(2)));
    // 470 more make 520, and the queue keeps the newest 500, e20 to e519. Of the batch in flight
    // only e20 to e49 are still queued, so its acceptance may remove 30 records. Removing 50 would
    // also take e50 to e69, which were never sent.
    world.trackNumbered(50, 520); // the window drops e0 to e19 of the batch in flight
    // 520 events in batches of fifty make ten full ones and a last one of twenty, eleven requests
    // in all.
    ASSERT_TRUE(world.sim.runUntil([&] { return server.requests().size() >= 11; }, seconds(10)));
    world.sim.runFor(milliseconds(200));
    Strings received;
    for (auto& batch : world.batches())
        for (auto& name : eventNames(batch))
            received.push_back(name);
    Strings expected;
    for (int index = 0; index < 520; ++index)
        expected.push_back("e" + std::to_string(index));
    // Comparing the whole list in order also rules out an event that is sent twice.
    EXPECT_EQ(received, expected); // e50 onwards went out although the window had moved
    EXPECT_EQ(world.debugInfo().pending, 0);
}

TEST_F(AnalyticsScenario, AQueueFileIsTrimmedToTheNewestOrKeptBesideWhenCorrupt) {
    server.setDefault({500, "no"});
    // A file is judged as a whole: text that does not parse, a value that is not a list, or a list
    // with one bad record is set aside, and only the two launch events are queued. A valid but
    // overlong list is trimmed: 600 old records plus the two launch events come down to 500.
    struct Row {
        std::string content;
        size_t pending; // after start, with both launch events
        bool corrupt;
    } rows[] = {
        {nlohmann::json(std::vector<nlohmann::json>(600, {{"event", "old"}})).dump(), 500, false},
        {R"({"event":"not a list"})", 2, true},
        {R"([{"event":"a"}, 3])", 2, true},
        {"[", 2, true},
        // One record nested a hundred thousand deep (200 KB): copying or writing it would recurse.
        {R"([{"event":"deep","properties":)" + std::string(100000, '[') + std::string(100000, ']') + "}]", 2,
         true},
        {"[" + std::string(100000, '{') + "]", 2, true},
    };
    for (auto& row : rows) {
        // The trace is shortened because some rows are hundreds of kilobytes long.
        SCOPED_TRACE(row.content.substr(0, 30));
        resetStatisticsFiles();
        Platform::Files::writeAtomically(queuePath(), row.content);
        StatisticsWorld world(server);
        world.analytics->start();
        world.sim.runFor(milliseconds(50));
        EXPECT_EQ(world.debugInfo().pending, static_cast<int>(row.pending));
        // An absent file reads as an empty string, which is what the valid row expects; a corrupt
        // one must be kept byte for byte.
        EXPECT_EQ(Platform::Files::read(queuePath() + ".corrupt").value_or(""), row.corrupt ? row.content : "");
        world.sim.runFor(seconds(6)); // the next write replaces the file with what is queued
        EXPECT_EQ(queueFile().size(), row.pending);
    }
}

TEST_F(AnalyticsScenario, AQueueFileThatIsALinkIsRemovedUnreadAndNothingIsSentFromIt) {
    server.setDefault({200, "ok"});
    resetStatisticsFiles();
    auto elsewhere = Platform::Files::join(Platform::Files::home(), "private-events.json");
    // The target holds a perfectly valid queue, so if the link were followed its event would be
    // sent and the last check would fail.
    ASSERT_TRUE(Platform::Files::writeAtomically(elsewhere, R"([{"event":"private"}])"));
    // The folder must exist before a link can be made in it.
    Platform::Files::createDirectories(Platform::Files::parent(queuePath()));
    std::filesystem::create_symlink(elsewhere, queuePath());
    StatisticsWorld world(server);
    world.analytics->start();
    ASSERT_TRUE(world.sim.runUntil([&] { return !server.requests().empty(); }));
    EXPECT_FALSE(Platform::Files::isLink(queuePath()));
    // Only the link goes. Its target must be neither deleted nor overwritten through the link.
    EXPECT_EQ(Platform::Files::read(elsewhere), R"([{"event":"private"}])");
    EXPECT_EQ(logged("analytics-queue.json is a link: removed, not read"), 1u);
    EXPECT_EQ(names(world.batches()[0]), (Strings{"app_first_launch", "app_launched"}));
}

TEST_F(AnalyticsScenario, AQueueFileThatCannotBeWrittenKeepsTheEventsAndSaysSoOnceAMinute) {
    server.setDefault({500, "no"});
    resetStatisticsFiles();
    StatisticsWorld world(server);
    // The folder is made unwritable, not the file, and before start, so that the first write
    // already fails.
    world.sim.desktop.setFileFailures(
        Platform::Sim::FileFailures::unwritable({Platform::Files::parent(queuePath())}));
    world.analytics->start();
    for (int index = 0; index < 3; ++index) {
        world.analytics->track("e" + std::to_string(index));
        // Six seconds let the delayed write come due after each event, so there are several
        // failures within one minute but only one log line.
        world.sim.runFor(seconds(6));
    }
    // Two launch events and e0 to e2: a failed write takes nothing out of memory.
    EXPECT_EQ(world.debugInfo().pending, 5);
    EXPECT_FALSE(Platform::Files::exists(queuePath()));
    EXPECT_EQ(logged("could not write " + queuePath() + ": Permission denied"), 1u);
    // Once the minute has passed, the next failure is logged again, which brings the count to two.
    world.sim.runFor(seconds(60));
    world.analytics->track("later");
    world.sim.runFor(seconds(6));
    EXPECT_EQ(logged("could not write " + queuePath() + ": Permission denied"), 2u);
    world.sim.desktop.setFileFailures({});
    world.analytics->track("written");
    world.sim.runFor(seconds(6));
    // The first write that succeeds carries everything held back: the five from before, "later"
    // and "written".
    EXPECT_EQ(queueFile().size(), 7u);
}

TEST_F(AnalyticsScenario, UseCountsDaysInTheUsersTimeZoneAndSummarisesTheLastOne) {
    server.setDefault({500, "keep"});
    StatisticsWorld world(server);
    // The clock starts at midnight UTC on 1 January. Five hours behind, New York still has 31
    // December, so a day taken from UTC would be wrong from the first use.
    world.sim.desktop.setTimeZone("America/New_York"); // 2025-12-31 19:00 at the start
    for (int use = 0; use < 3; ++use)
        world.analytics->use(Analytics::Feature::click);
    world.sim.runFor(seconds(1));
    EXPECT_EQ(*Prefs::shared().stored(Settings::analyticsToday),
              (nlohmann::json{{"date", "2025-12-31"}, {"counts", {{"click", 3}}}}));
    // With the second already run this is 00:00:01 local time on 1 January. The UTC date has not
    // changed, so only local time can bring about the summary.
    world.sim.runFor(std::chrono::hours(5)); // past local midnight
    world.analytics->use(Analytics::Feature::edit);
    world.sim.runFor(seconds(1));
    auto info = world.debugInfo();
    ASSERT_GE(info.recent.size(), 3u);
    // The recent list has the newest first, so it is read backwards here: the first click, then
    // the summary of the day that ended, then the first edit. The summary comes before the new
    // day's own event.
    EXPECT_EQ((Strings{info.recent[2], info.recent[1], info.recent[0]}),
              (Strings{"feature_first_use", "daily_summary", "feature_first_use"}));
    // Writes the queue to the file without waiting for the delayed write; the 500 reply keeps the
    // records there.
    world.analytics->flushAtExit();
    auto file = queueFile();
    nlohmann::json summary;
    for (auto& record : file)
        if (record["event"] == "daily_summary") summary = record["properties"];
    EXPECT_EQ(summary["day"], "2025-12-31");
    EXPECT_EQ(summary["click_count"], 3);
    // Features that were not used are reported as zero, not left out.
    for (auto* other : {"edit_count", "clickAction_count", "scroll_count", "safari_count"})
        EXPECT_EQ(summary[other], 0) << other;
    // The summary describes the day that ended, the first active one. The edit event belongs to
    // the new day and so already counts two.
    EXPECT_EQ(summary["active_day_index"], 1);
    EXPECT_EQ(summary["days_since_first_use"], 0);
    EXPECT_EQ(file.back()["properties"]["feature"], "edit");
    EXPECT_EQ(file.back()["properties"]["active_days_so_far"], 2);
}

TEST_F(AnalyticsScenario, FeatureRowsForActiveDaysAndFirstUses) {
    server.setDefault({500, "keep"});
    // Each row gives the active days already stored and the uses made now, then what must be
    // queued and stored. A click action alone makes neither an active day nor a first use.
    // Scrolling after two stored days makes today the third, and its second use adds no further
    // event.
    struct Row {
        const char* why;
        Strings activeDays;
        std::vector<Analytics::Feature> uses;
        Strings queued;           // names, oldest first
        size_t activeDaysAfter;
        nlohmann::json firstUse;  // the last "feature_first_use" properties, or null
    } rows[] = {
        {"a click action alone", {}, {Analytics::Feature::clickAction}, {}, 0, nullptr},
        {"scroll on the third active day", {"2025-12-29", "2025-12-30"},
         {Analytics::Feature::scroll, Analytics::Feature::scroll}, {"feature_first_use"}, 3,
         {{"feature", "scroll"}, {"active_days_so_far", 3}}},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.why);
        resetStatisticsFiles();
        StatisticsWorld world(server);
        // With no earlier days the preference is left unset, as on a new installation.
        if (!row.activeDays.empty()) Prefs::shared().set(Settings::analyticsActiveDays, row.activeDays);
        for (auto feature : row.uses)
            world.analytics->use(feature);
        world.analytics->flushAtExit();
        auto file = queueFile();
        // When nothing was queued there may be no file at all, which counts as an empty list.
        EXPECT_EQ(file.is_array() ? eventNames(file) : Strings{}, row.queued);
        EXPECT_EQ(Prefs::shared()[Settings::analyticsActiveDays].value_or(Strings{}).size(),
                  row.activeDaysAfter);
        nlohmann::json firstUse;
        if (file.is_array() && !file.empty()) firstUse = {{"feature", file.back()["properties"]["feature"]},
                                                         {"active_days_so_far", file.back()["properties"]["active_days_so_far"]}};
        // For a row without events this stays a JSON null and equals the row's nullptr.
        EXPECT_EQ(firstUse, row.firstUse);
    }
    // A day of click actions only: counted, but its summary has no active-day index.
    resetStatisticsFiles();
    StatisticsWorld world(server);
    // The stored day is earlier than the simulated start, so the next use closes it and queues its
    // summary.
    Prefs::shared().set(Settings::analyticsToday, {{"date", "2025-12-30"}, {"counts", {{"clickAction", 2}}}});
    world.analytics->use(Analytics::Feature::clickAction);
    world.analytics->flushAtExit();
    auto summary = queueFile().at(0)["properties"];
    EXPECT_EQ(summary["clickAction_count"], 2);
    EXPECT_FALSE(summary.contains("active_day_index"));
    EXPECT_FALSE(summary.contains("days_since_first_use"));
}

TEST_F(AnalyticsScenario, PermissionStatesAreReportedOnChangeOnlyAlsoAcrossARelaunch) {
    server.setDefault({500, "keep"});
    {
        StatisticsWorld world(server);
        // The same state reported five times must give one event; only the change after the loop
        // gives the second.
        for (int second = 0; second < 5; ++second) {
            world.analytics->permissions(true, false);
            world.sim.runFor(seconds(1));
        }
        world.analytics->permissions(true, true);
        world.analytics->flushAtExit();
        EXPECT_EQ(eventNames(queueFile()), (Strings{"permission_state", "permission_state"}));
        EXPECT_EQ(queueFile()[0]["properties"]["accessibility"], true);
        EXPECT_EQ(queueFile()[0]["properties"]["input_monitoring"], false);
    }
    // The old events are removed so that the count below shows only what the relaunch adds.
    // Nothing may be added, since the last reported state outlives the queue.
    Platform::Files::remove(queuePath());
    StatisticsWorld relaunched(server);
    relaunched.analytics->permissions(true, true);
    relaunched.sim.runFor(milliseconds(10));
    EXPECT_EQ(relaunched.debugInfo().pending, 0);
}

TEST_F(AnalyticsScenario, DebugInfoListsTheNewestEightNamesNewestFirst) {
    server.setDefault({500, "keep"});
    StatisticsWorld world(server);
    world.trackNumbered(0, 3);
    auto three = world.debugInfo();
    EXPECT_TRUE(three.sending);
    EXPECT_EQ(three.pending, 3);
    EXPECT_EQ(three.recent, (Strings{"e2", "e1", "e0"}));
    // The pending count goes on to twenty while the list of names stops at eight, e19 down to e12.
    world.trackNumbered(3, 20);
    auto twenty = world.debugInfo();
    EXPECT_EQ(twenty.pending, 20);
    EXPECT_EQ(twenty.recent, (Strings{"e19", "e18", "e17", "e16", "e15", "e14", "e13", "e12"}));
}
