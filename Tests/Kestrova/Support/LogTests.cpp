/*
 * Checks what Log::write leaves on disk: a file made by the first write, one UTC-stamped entry
 * appended per call, and a link in its place removed. The tests that compare exact stamps create a
 * Scheduler, whose virtual clock starts at 2026-01-01T00:00:00Z; the others match the stamp by its
 * form.
 */
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Platform/Files.hpp"
#include "Platform/Lock.hpp"
#include "Platform/Sim/Scheduler.hpp"
#include "Platform/Thread.hpp"
#include "LogLines.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace Kestrova;
namespace Files = Platform::Files;

namespace {


class LogTest : public testing::Test {
  protected:
    void SetUp() override { Files::remove(Log::url()); }
    // A missing log reads as empty text.
    std::string contents() { return Files::read(Log::url()).value_or(""); }
};

} // namespace

TEST_F(LogTest, LivesUnderHomeAndIsCreatedThenAppended) {
    EXPECT_EQ(Log::url(), Files::home() + "/Library/Logs/Kestrova/kestrova.log");
    EXPECT_TRUE(Files::isDirectory(Files::home() + "/Library/Logs/Kestrova"));
    // Asking for the path makes the folder but not the file.
    EXPECT_FALSE(Files::exists(Log::url()));
    Log::write("Kestrova launched, trusted=false");
    Log::write("event tap running");
    auto written = textLines(contents());
    ASSERT_EQ(written.size(), 2u);
    std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ (.*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(written[0], match, form)) << written[0];
    EXPECT_EQ(match[1], "Kestrova launched, trusted=false");
    ASSERT_TRUE(std::regex_match(written[1], match, form));
    EXPECT_EQ(match[1], "event tap running");
}

TEST_F(LogTest, MessagesAreWrittenAsGivenWithVirtualTimestamps) {
    Platform::Sim::Scheduler scheduler;
    // A line break in a message is kept, and the text after it gets no stamp of its own.
    Log::write("first\nsecond");
    // The stamp drops the fraction: 65.9 seconds later reads 00:01:05, not 00:01:06.
    Platform::sleepFor(Platform::seconds(65.9));
    Log::write("");
    Log::write("héllo ✦");
    EXPECT_EQ(contents(), "2026-01-01T00:00:00Z first\nsecond\n"
                          "2026-01-01T00:01:05Z \n"
                          "2026-01-01T00:01:05Z héllo ✦\n");
}

TEST_F(LogTest, ALinkWhereTheLogShouldBeIsRemovedNeverAppendedThrough) {
    Platform::Sim::Scheduler scheduler;
    auto elsewhere = Files::join(Files::home(), "elsewhere.txt");
    ASSERT_TRUE(Files::writeAtomically(elsewhere, "theirs\n"));
    ASSERT_EQ(::symlink(elsewhere.c_str(), Log::url().c_str()), 0);
    Log::write("first");
    Log::write("second");
    EXPECT_FALSE(Files::isLink(Log::url()));
    EXPECT_EQ(Files::read(elsewhere), "theirs\n");
    // The note about the link comes ahead of the message that met it. The second write finds an
    // ordinary file and adds no note.
    EXPECT_EQ(contents(), "2026-01-01T00:00:00Z kestrova.log was a link: removed\n"
                          "2026-01-01T00:00:00Z first\n"
                          "2026-01-01T00:00:00Z second\n");
    Files::remove(elsewhere);
}

TEST_F(LogTest, ConcurrentWritersNeverTearLines) {
    constexpr int threads = 8, perThread = 100;
    std::atomic<int> finished{0};
    for (int thread = 0; thread < threads; ++thread)
        Platform::startThread("logger", [thread, &finished] {
            for (int i = 0; i < perThread; ++i)
                Log::write("thread " + std::to_string(thread) + " line " + std::to_string(i) +
                           std::string(200, 'x'));
            // Counted after the thread's last write, so a full count means that the 800 entries
            // have been handed over.
            ++finished;
        });
    auto deadline = Platform::Clock::now() + Platform::seconds(30);
    while (finished < threads && Platform::Clock::now() < deadline)
        Platform::sleepFor(Platform::milliseconds(2));
    ASSERT_EQ(finished, threads);
    auto written = textLines(contents());
    ASSERT_EQ(written.size(), size_t(threads * perThread));
    std::regex form(R"(\S+Z thread (\d) line (\d+)x{200})");
    std::set<std::string> seen;
    for (auto& line : written) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, form)) << line;
        // The pattern catches torn lines; the set of thread and line pairs catches lost or
        // repeated ones, as 800 lines must give 800 different pairs.
        seen.insert(match[1].str() + ":" + match[2].str());
    }
    EXPECT_EQ(seen.size(), size_t(threads * perThread));
}

TEST_F(LogTest, TimestampIsUtcWholeSeconds) {
    using namespace std::chrono;
    // The 999 milliseconds must not round the second up from 09 to 10.
    auto time = Platform::WallClock::time_point(seconds(1740837909) + milliseconds(999));
    EXPECT_EQ(Log::timestamp(time), "2025-03-01T14:05:09Z");
}

TEST(SupportDir, IsMadeUnderHome) {
    EXPECT_EQ(SelfTest::supportDir(), Files::home() + "/Library/Application Support/Kestrova");
    EXPECT_TRUE(Files::isDirectory(SelfTest::supportDir()));
}
