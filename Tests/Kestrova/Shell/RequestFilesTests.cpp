#include "AgentScenario.hpp"

#include "Kestrova/LiveLab/LiveLab.hpp"
#include "Kestrova/Shell/RequestFiles.hpp"

#include <unistd.h>

using Platform::seconds;
using namespace Kestrova;
using namespace Kestrova::Testing;
using Strings = std::vector<std::string>;
namespace Files = Platform::Files;

namespace {

std::string requestPath(const char* name) {
    return Files::join(SelfTest::supportDir(), name);
}

// The fields with defaults let a row name just what it expects beyond the usual: no dropped names,
// no self test and no report.
struct RequestCase {
    const char* file;
    // A string and not a plain pointer, because some rows hold a zero byte and give their length
    // to keep what follows it.
    std::string content;
    Strings calls;
    long unsafeLines = 0;
    bool selfTestRuns = false;
    // The live lab's report: its file and what it says.
    std::optional<std::pair<std::string, std::string>> report = std::nullopt;
};

struct RequestFilesTest : testing::Test {
    Platform::Sim::Simulation sim;
    RequestFilesTest() { resetShellFiles(); }
    ~RequestFilesTest() override { resetShellFiles(); }
    // What the requests started, once their runs are over: the stand-ins' records, then each page
    // the settings capture took (with nothing to draw, every page's picture fails) and the
    // indicator capture's first line.
    Strings started() {
        // Captures and the self test go on after check() returns; reading the records sooner would
        // miss part of them.
        sim.runFor(Platform::seconds(50));
        Strings made = StandIns::calls();
        for (auto& line : logLines()) {
            // Cut down to its opening words, so the rows don't depend on the measurements in the
            // rest of the line.
            if (line.starts_with("island geometry"))
                made.push_back("island geometry");
            else if (line.starts_with("ui capture"))
                made.push_back(line);
        }
        return made;
    }
};

} // namespace

TEST_F(RequestFilesTest, EachFileStartsItsToolOnceAndIsTakenAway) {
    // The self test's file counts by being there, whatever its bytes. In a page request,
    // "indicators" starts the indicator capture when it comes first and is an ordinary page name
    // later on. No names at all means General, and a blank live request means textedit. Unsafe
    // names are dropped one by one while the good ones beside them still run, and all dropped
    // names share a single log line: four of them in the "../../etc/x" row still give one.
    const RequestCase cases[] = {
        {"selftest.request", "anything", {}, 0, true},
        {"selftest.request", std::string("\xff\xfe\0\x80 binary", 11), {}, 0, true},
        {"ui.request", "indicators general", {"island geometry"}},
        {"ui.request", "general vim", {"ui capture failed for general", "ui capture failed for vim"}},
        {"ui.request", "general\nvim\n", {"ui capture failed for general", "ui capture failed for vim"}},
        {"ui.request", "  general \n\n  vim  ", {"ui capture failed for general", "ui capture failed for vim"}},
        {"ui.request", "", {"ui capture failed for general"}},
        {"ui.request", "general indicators", {"ui capture failed for general", "ui capture failed for indicators"}},
        {"ui.request",
         "../../etc/x general .hidden a/b .. vim",
         {"ui capture failed for general", "ui capture failed for vim"},
         1},
        {"ui.request", std::string("gen\0eral vim", 12), {"ui capture failed for vim"}, 1},
        // Trimmed, cut at spaces and taken as data: "run" is a target the lab does not know, and
        // without the tap it stops before looking.
        {"live.request",
         " \t run seed=3 $(rm -rf ~); `x`\r\n\n",
         {},
         0,
         false,
         std::pair{std::string("live-run.log"),
                   std::string("Kestrova live differential test: run  count=200 seed=1\n"
                               "FAIL: app not trusted or tap not running\n")}},
        {"live.request",
         " \n ",
         {},
         0,
         false,
         std::pair{std::string("live-textedit.log"),
                   std::string("Kestrova live differential test: textedit  count=200 seed=1\n"
                               "FAIL: app not trusted or tap not running\n")}},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.content);
        sim.runUntil([] { return !SelfTest::shared().running; }, seconds(30)); // the last row's run
        StandIns::clear();
        Files::remove(Log::url());
        ASSERT_TRUE(Files::writeAtomically(requestPath(row.file), row.content));
        RequestFiles::check();
        // The second look must find nothing, since the first took the file away; otherwise the
        // tool would start twice.
        RequestFiles::check();
        if (row.report) {
            // The lab runs on after check() returns, so its report is complete only when it has
            // stopped.
            ASSERT_TRUE(sim.runUntil([] { return !LiveLab::shared().running.load(); }));
            EXPECT_EQ(Files::read(Files::join(SelfTest::supportDir(), row.report->first)),
                      row.report->second);
        }
        // Must be looked at before started(), whose fifty seconds would let the self test finish.
        EXPECT_EQ(SelfTest::shared().running.load(), row.selfTestRuns);
        EXPECT_EQ(started(), row.calls);
        EXPECT_FALSE(Files::exists(requestPath(row.file)));
        EXPECT_EQ(countLogged("ui.request: dropped"), row.unsafeLines);
    }
}

TEST_F(RequestFilesTest, LinksAndOversizedFilesAreRemovedAndNotActedOn) {
    auto target = Files::join(Files::home(), "elsewhere.txt");
    // A valid page request, so following the link would start a capture and show in the log.
    Files::writeAtomically(target, "general");
    for (auto* name : {"selftest.request", "ui.request", "live.request"}) {
        SCOPED_TRACE(name);
        StandIns::clear();
        Files::remove(Log::url());
        ASSERT_EQ(::symlink(target.c_str(), requestPath(name).c_str()), 0);
        RequestFiles::check();
        // Asks about the link itself; its target exists throughout and would not tell whether the
        // link is gone.
        EXPECT_FALSE(Files::isLink(requestPath(name)));
        EXPECT_EQ(logLines(), Strings{std::string(name) + " is a link: removed, not acted on"});

        Files::remove(Log::url());
        // One byte over the limit is enough to have the file thrown away unread.
        Files::writeAtomically(requestPath(name), std::string(RequestFiles::maximumBytes + 1, 'a'));
        RequestFiles::check();
        EXPECT_FALSE(Files::exists(requestPath(name)));
        EXPECT_EQ(countLogged(std::string(name) + " is larger than"), 1);
        EXPECT_TRUE(StandIns::calls().empty());
    }
    EXPECT_EQ(Files::read(target), "general"); // a link's target is never touched
    Files::remove(target);
}

TEST_F(RequestFilesTest, AFullRequestOfBadNamesGivesOneLineAndOnlySoManyNamesAreActedOn) {
    std::string bad;
    // Fills the file up to the limit but not past it, so it is still read. At four bytes a name,
    // the 16384 names reported below make 65536 bytes.
    while (bad.size() + 4 <= RequestFiles::maximumBytes)
        bad += "a/b ";
    std::string many = "general ";
    for (int index = 0; index < 40; ++index)
        many += "p" + std::to_string(index) + " ";
    // General and p0 to p30 make the 32 that are acted on. The request has 41 good names, so 9 are
    // left over; the two bad ones at its end are reported apart and not counted among them.
    Strings first32 = {"ui capture failed for general"};
    for (int index = 0; index < 31; ++index)
        first32.push_back("ui capture failed for p" + std::to_string(index));
    struct Row {
        std::string content;
        Strings calls;
        Strings lines;
    } rows[] = {
        {bad, {"ui capture failed for general"}, {"ui.request: dropped 16384 page names that are not plain file names"}},
        {many + ".. a/b",
         first32,
         {"ui.request: dropped 2 page names that are not plain file names",
          "ui.request: 9 page names past the first 32 ignored"}},
    };
    // When every name is dropped, the request is treated like an empty one and General is
    // captured.
    for (auto& row : rows) {
        StandIns::clear();
        Files::remove(Log::url());
        ASSERT_TRUE(Files::writeAtomically(requestPath("ui.request"), row.content));
        RequestFiles::check();
        auto made = started();
        EXPECT_EQ(made, row.calls);
        Strings lines;
        for (auto& line : logLines())
            if (line.starts_with("ui.request")) lines.push_back(line);
        EXPECT_EQ(lines, row.lines);
    }
}

TEST_F(RequestFilesTest, TextThatIsNotUtf8IsLeftForTheNextLook) {
    // Page names have to decode as text, unlike the self test's bytes. Here nothing is started,
    // not even for the readable "general" in front, and the file stays.
    Files::writeAtomically(requestPath("ui.request"), "general \xff\xfe");
    RequestFiles::check();
    EXPECT_TRUE(started().empty());
    EXPECT_TRUE(Files::exists(requestPath("ui.request")));
}
