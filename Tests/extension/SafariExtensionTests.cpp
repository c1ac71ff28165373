// The Safari extension's handler as Safari meets it: the built executable, one request per line,
// answering from the shared container under this test's HOME.

#include "Kestrova/Safari/SafariShared.hpp"
#include "Platform/Files.hpp"
#include "Platform/Process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <sstream>
#include <thread>

namespace {

namespace Shared = Kestrova::SafariShared;
using Json = nlohmann::json;

// Builds the envelope the handler unwraps: an object whose inputItems array holds one item, with
// the message under its userInfo. The extra brace level is what makes inputItems an array. dump()
// without an indent keeps it on one line, which the line protocol needs.
std::string request(const Json& message) {
    return Json{{"inputItems", {{{"userInfo", {{"SFExtensionMessageKey", message}}}}}}}.dump();
}

// The replies, one per line, each unwrapped to its message.
std::vector<Json> serve(const std::string& lines) {
    // Each call starts a fresh handler and gives it all the lines as its input. The handler stops
    // at the end of that input and returns 0, so state carried from one call to the next can only
    // come from the container's files.
    auto result = Platform::runProcess(Platform::ProcessSpec(KESTROVA_SAFARI), Platform::seconds(20), lines);
    EXPECT_EQ(result.status, 0) << result.errorOutput;
    EXPECT_EQ(result.errorOutput, ""); // it writes no log
    std::vector<Json> replies;
    std::istringstream output(result.output);
    for (std::string line; std::getline(output, line);) {
        // The false turns a parse error into a discarded value instead of an exception, so the
        // check below can report the offending line.
        auto reply = Json::parse(line, nullptr, false);
        EXPECT_TRUE(reply.is_object() && reply["items"].size() == 1) << line;
        replies.push_back(reply["items"][0]["userInfo"]["SFExtensionMessageKey"]);
    }
    return replies;
}

// Takes a line without its line feed. Any number of replies other than one gives a null value,
// which equals none of the expected replies.
Json serveOne(const std::string& line) {
    auto replies = serve(line + "\n");
    return replies.size() == 1 ? replies[0] : Json();
}

// Only the two flags vary between tests: the handler needs both of them true before it gives out
// bookmarks. The other values are fixed, so two states built with the same flags encode alike.
Shared::State state(bool enabled, bool bookmarks) {
    return {enabled, 1767000000.5, "sadf", {"#000000", "#FFE066", "#C8A200", 1, 3, 0.95, 11}, bookmarks, "1.0"};
}

// Clears the container before and after each test, since the handler's answers depend on which
// files exist. The folder member is initialized before the constructor body runs, so clear() can
// already use it.
struct SafariExtensionTest : testing::Test {
    std::string folder = Platform::Files::machineGroupContainer(std::string(Shared::appGroup));
    SafariExtensionTest() { clear(); }
    ~SafariExtensionTest() override { clear(); }
    void clear() {
        for (auto name : {Shared::stateFile, Shared::usageFile, Shared::bookmarksFile})
            Platform::Files::remove(Platform::Files::join(folder, name));
        // The handler renames a usage record it cannot use to this name. Left behind, it could
        // satisfy a later check that a record was kept.
        Platform::Files::remove(Platform::Files::join(folder, std::string(Shared::usageFile) + ".corrupt"));
    }
};

const Json kUnknown = {{"error", "unknown op"}};
const Json kMissing = {{"state", nullptr}, {"reason", "missing"}, {"active", false}};
const Json kNoBookmarks = {{"bookmarks", Json::array()}, {"available", false}};
const Shared::Bookmarks kBookmarks = {{"Kestrova", "https://kestrova.app/"}, {"https://example.com/", "https://example.com/"}};

TEST_F(SafariExtensionTest, EachRequestIsAnsweredFromTheFilesAsTheyAreNow) {
    // StateOff and StateOffWithSharing both store the sharing flag as true, so a refusal of
    // bookmarks there comes from the enabled flag alone. StateOnWithoutSharing is the reverse
    // case.
    enum class Files { None, StateOff, StateOn, StateOnWithoutSharing, StateOffWithSharing };
    struct Case {
        std::string what;
        Files files;
        bool bookmarksFile;
        std::string line;
        Json reply;
    };
    // Expected states go through the same encoder the handler uses. The rows therefore check which
    // state is returned and how it is wrapped, not the encoder's choice of keys.
    auto stateOf = [](bool enabled, bool bookmarks) { return Json::parse(Shared::encode(state(enabled, bookmarks))); };
    const Json bookmarksJson = Json::parse(Shared::encode(kBookmarks));
    // The rows expecting kUnknown run with a readable state that is on, so the refusal must come
    // from the request itself. In the row about the first item, a valid getState follows the text
    // "x"; finding it would give an active reply.
    const Case cases[] = {
        {"no items", Files::StateOn, false, R"({"inputItems":[]})", kUnknown},
        {"not JSON", Files::StateOn, false, "getState", kUnknown},
        {"no inputItems", Files::StateOn, false, R"({"op":"getState"})", kUnknown},
        {"not an extension item", Files::StateOn, false, R"({"inputItems":["getState"]})", kUnknown},
        {"no user info", Files::StateOn, false, R"({"inputItems":[{}]})", kUnknown},
        {"no message", Files::StateOn, false, R"({"inputItems":[{"userInfo":{"op":"getState"}}]})", kUnknown},
        {"message not a dictionary", Files::StateOn, false, request("getState"), kUnknown},
        {"no op", Files::StateOn, false, request({{"operation", "getState"}}), kUnknown},
        {"op not text", Files::StateOn, false, request({{"op", 1}}), kUnknown},
        {"op in other letter case", Files::StateOn, false, request({{"op", "GetState"}}), kUnknown},
        {"unknown op", Files::StateOn, false, request({{"op", "openTab"}}), kUnknown},
        {"only the first item counts", Files::StateOn, false,
         Json{{"inputItems", {"x", {{"userInfo", {{"SFExtensionMessageKey", {{"op", "getState"}}}}}}}}}.dump(), kUnknown},
        {"state missing", Files::None, false, request({{"op", "getState"}}), kMissing},
        {"state off", Files::StateOff, false, request({{"op", "getState"}, {"extra", 1}}),
         {{"state", stateOf(false, true)}, {"reason", "off"}, {"active", false}}},
        {"state on", Files::StateOn, false, request({{"op", "getState"}}),
         {{"state", stateOf(true, true)}, {"reason", "active"}, {"active", true}}},
        {"bookmarks without their file", Files::StateOn, false, request({{"op", "getBookmarks"}}), kNoBookmarks},
        {"bookmarks", Files::StateOn, true, request({{"op", "getBookmarks"}}),
         {{"bookmarks", bookmarksJson}, {"available", true}}},
        {"bookmarks while off", Files::StateOffWithSharing, true, request({{"op", "getBookmarks"}}), kNoBookmarks},
        {"bookmarks not shared", Files::StateOnWithoutSharing, true, request({{"op", "getBookmarks"}}), kNoBookmarks},
        {"bookmarks without a state", Files::None, true, request({{"op", "getBookmarks"}}), kNoBookmarks},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Rows share one fixture, so each has to drop the files of the row before it.
        clear();
        switch (row.files) {
        case Files::None:
            break;
        case Files::StateOff:
        case Files::StateOffWithSharing:
            ASSERT_TRUE(Shared::write(state(false, true), Shared::stateFile));
            break;
        case Files::StateOn:
            ASSERT_TRUE(Shared::write(state(true, true), Shared::stateFile));
            break;
        case Files::StateOnWithoutSharing:
            ASSERT_TRUE(Shared::write(state(true, false), Shared::stateFile));
            break;
        }
        if (row.bookmarksFile) {
            ASSERT_TRUE(Shared::write(kBookmarks, Shared::bookmarksFile));
        }
        auto reply = serveOne(row.line);
        EXPECT_EQ(reply, row.reply);
        EXPECT_EQ(reply.dump(), row.reply.dump()); // members in the reply's own order
        // Of the three operations only noteUse writes this file, and no row sends it. As the row
        // began with a cleared folder, a file here would mean that a read or a refused request
        // counted as a use.
        EXPECT_FALSE(Platform::Files::exists(Platform::Files::join(folder, Shared::usageFile)));
    }
}

TEST_F(SafariExtensionTest, UsesAreCountedInTheRecordAndEveryLineGetsOneReply) {
    // Taken before the handler starts and in the unit it records, seconds since the epoch as a
    // double, so the stored time of the last use cannot be earlier unless the system clock is set
    // back.
    auto before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto noteUse = request({{"op", "noteUse"}});
    // Seven lines, the empty second one included, so seven replies are due in the same order. The
    // three uses answer with an empty object and the other four with the error.
    auto replies = serve(noteUse + "\n\nnot json\n" + noteUse + "\n{\"inputItems\":7}\n" + noteUse + "\n[]\n");
    const std::vector<Json> expected = {Json::object(), kUnknown, kUnknown, Json::object(), kUnknown, Json::object(), kUnknown};
    EXPECT_EQ(replies, expected);
    auto usage = Shared::read<Shared::Usage>(Shared::usageFile);
    ASSERT_TRUE(usage);
    // With no record at the start, the three uses count 0 to 1, 1 to 2 and 2 to 3. The handler
    // holds no count in memory, so each step has gone through the file, past the refused lines in
    // between.
    EXPECT_EQ(usage->count, 3);
    EXPECT_GE(usage->lastUse, before);

    // An unreadable record starts the count again and is kept beside.
    auto record = Platform::Files::join(folder, Shared::usageFile);
    // This record has a count but no lastUse. The next use must therefore store 1 rather than 42,
    // and the old bytes must turn up unchanged under the .corrupt name.
    ASSERT_TRUE(Platform::Files::writeAtomically(record, "{\"count\":41}"));
    serve(noteUse + "\n");
    EXPECT_EQ(Shared::read<Shared::Usage>(Shared::usageFile)->count, 1);
    EXPECT_EQ(Platform::Files::read(record + ".corrupt"), "{\"count\":41}");
}

TEST_F(SafariExtensionTest, HostileLinesAndRecordsGetTheirUsualAnswerAndTheNextLineIsServed) {
    ASSERT_TRUE(Shared::write(state(true, true), Shared::stateFile));
    auto getState = request({{"op", "getState"}});
    const Json kActive = {
        {"state", Json::parse(Shared::encode(state(true, true)))}, {"reason", "active"}, {"active", true}};
    // A line nested a hundred thousand deep (200 KB), inside the message and as the whole line.
    auto deepMessage = R"({"inputItems":[{"userInfo":{"SFExtensionMessageKey":{"op":"getState","x":)" +
                       std::string(100000, '[') + std::string(100000, ']') + "}}}]}";
    auto deepLine = std::string(100000, '[') + std::string(100000, ']');
    // Each deep line is 200,000 brackets or slightly more, below the limit of 1024 * 1024 bytes,
    // so its nesting is what gets it refused. The ordinary request after each one goes to the same
    // process, and its active reply shows that the process survived.
    auto replies = serve(deepMessage + "\n" + getState + "\n" + deepLine + "\n" + getState + "\n");
    EXPECT_EQ(replies, (std::vector<Json>{kUnknown, kActive, kUnknown, kActive}));

    // A count at the largest 64-bit value stays there; a time far ahead makes the record unreadable.
    auto record = Platform::Files::join(folder, Shared::usageFile);
    auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto noteUse = request({{"op", "noteUse"}});
    // The time lies ten seconds in the past so that the record is accepted and its count is used.
    // Adding 1 to the largest value would overflow, hence the saturating addition in the handler.
    ASSERT_TRUE(
        Shared::write(Shared::Usage{now - 10, std::numeric_limits<long long>::max()}, Shared::usageFile));
    EXPECT_EQ(serve(noteUse + "\n"), std::vector<Json>{Json::object()});
    EXPECT_EQ(Shared::read<Shared::Usage>(Shared::usageFile)->count, std::numeric_limits<long long>::max());
    // A time of 1e300, a negative count, and a count of 2^64 - 1, which does not fit a signed
    // 64-bit integer. Each must be set aside whole, so the new count is 1 and nothing is carried
    // over.
    for (auto damaged : {R"({"lastUse":1e300,"count":5})", R"({"lastUse":1767000000,"count":-3})",
                         R"({"lastUse":1767000000,"count":18446744073709551615})"}) {
        SCOPED_TRACE(damaged);
        ASSERT_TRUE(Platform::Files::writeAtomically(record, damaged));
        EXPECT_EQ(serve(noteUse + "\n"), std::vector<Json>{Json::object()});
        auto usage = Shared::read<Shared::Usage>(Shared::usageFile);
        ASSERT_TRUE(usage);
        EXPECT_EQ(usage->count, 1);
        // Every round leaves its copy under the same name, so this also checks that a newer
        // unusable record replaces the one kept before.
        EXPECT_EQ(Platform::Files::read(record + ".corrupt"), damaged);
    }
}

TEST_F(SafariExtensionTest, ReadsNeverSeeAPartlyWrittenState) {
    // Two states of very different lengths, rewritten as fast as possible while the handler reads.
    auto shortState = state(true, false);
    auto longState = state(false, true);
    longState.hintChars = std::string(200000, 'x');
    // Stored before the handler starts, so even the first request has a state to find and no reply
    // may say "missing".
    ASSERT_TRUE(Shared::write(shortState, Shared::stateFile));

    // Requests go on until the state was rewritten often enough under the handler's reads.
    constexpr int kLeastRequests = 400, kLeastRewrites = 50, kMostRequests = 200000;
    Platform::ProcessSpec spec(KESTROVA_SAFARI);
    spec.input = spec.output = Platform::Stream::Pipe;
    auto child = Platform::Process::launch(spec);
    // Must come before the threads start: returning from the test with a joinable std::thread
    // would end the whole process.
    ASSERT_TRUE(child);
    std::atomic<bool> done{false};
    std::atomic<int> rewrites{0};
    int sent = 0;
    std::thread writer([&] {
        while (!done) {
            // An even count writes the short state with 4 hint characters, an odd one the long
            // state with 200,000, so successive writes always change the file's length.
            Shared::write(rewrites % 2 ? longState : shortState, Shared::stateFile);
            ++rewrites;
        }
    });
    // Sending needs its own thread while this one reads. Replies can exceed 200 KB, and if nobody
    // drained them the handler would block on its output, stop reading its input and stall the
    // sender too.
    std::thread feeder([&] {
        auto line = request({{"op", "getState"}}) + "\n";
        // Sends at least 400 requests and goes on until 50 rewrites are done. If those are reached
        // at request 120 it still sends 400; the upper bound ends the loop should the writer make
        // no progress.
        for (; sent < kMostRequests && (sent < kLeastRequests || rewrites < kLeastRewrites); ++sent)
            child->writeInput(line);
        // End of input is what ends the handler's loop, and with it the output being read below.
        child->closeInput();
    });
    auto output = child->readOutput(Platform::seconds(60));
    // The feeder is joined first because its loop waits for rewrites, which stop once done is set.
    // The join also makes the plain int sent readable here.
    feeder.join();
    done = true;
    writer.join();
    EXPECT_EQ(child->waitFor(Platform::seconds(5)), 0);
    EXPECT_GE(rewrites, kLeastRewrites);

    int lines = 0;
    std::istringstream replies(output);
    for (std::string line; std::getline(replies, line); ++lines) {
        auto reply = Json::parse(line)["items"][0]["userInfo"]["SFExtensionMessageKey"];
        // The handler reports "missing" when the file is absent or does not decode, so a
        // half-written state would show up here.
        ASSERT_NE(reply["reason"], "missing") << "reply " << lines;
        auto hints = reply["state"]["hintChars"].get<std::string>();
        // Whole hint characters from one state or the other; a cut or mixed string matches
        // neither.
        EXPECT_TRUE(hints == shortState.hintChars || hints == longState.hintChars);
    }
    EXPECT_EQ(lines, sent);
}

} // namespace
