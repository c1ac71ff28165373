// The live probe end to end: the request line, the real /usr/bin/vim, the keys through the
// program's own tap into the simulated TextEdit, and the report file, one line group per token.

#include "AgentScenario.hpp"
#include "LiveLab/LiveLabWorld.hpp"

#include "KestrovaSim/LiveCommand.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/Fixtures.hpp"

#include <sstream>

using Kestrova::LiveLab;
using namespace Platform::Sim;

namespace {

const std::string usage = "usage: lprobe <app> LINE COL TEXT tok...\n";
const std::string header = "live probe in textedit\n";

std::string probeReport(LiveLabWorld& world, const std::string& request) {
    EXPECT_TRUE(world.request(request));
    return LiveLabWorld::report("live-lprobe.log").value_or("<no report>");
}

// One token's line group as the report writes it.
std::string group(const std::string& status, int index, const std::string& token, const std::string& vim,
                  const std::string& app, const std::string& engine) {
    return status + " " + std::to_string(index) + " " + token + "\n   vim: " + vim + "\n   app: " + app +
           "  engine=" + engine + "\n";
}

} // namespace

TEST(LiveProbe, RequestsThatCannotRunTypeNothing) {
    struct Row {
        std::string request;
        std::string report;
        bool opens;
    };
    const Row rows[] = {
        // Five words: a scenario without a token is no probe.
        {"lprobe textedit 0 0 abc", usage, false},
        {"lprobe", usage, false},
        {"lprobe nosuch 0 0 abc x", "live probe in nosuch\nFAIL: no input\n", false},
        // Vim leaves without writing its answers: nothing is typed, the document is put back.
        {"lprobe textedit 0 0 abc ZQ", header + "vim failed\n", true},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.request);
        LiveLabWorld world;
        EXPECT_EQ(probeReport(world, row.request), row.report);
        bool opened = false;
        for (auto& call : world.sim.desktop.toolInvocations())
            opened = opened || call.starts_with("/usr/bin/open");
        EXPECT_EQ(opened, row.opens);
        if (auto pid = livePid(world.sim.desktop, "com.apple.TextEdit")) {
            EXPECT_FALSE(keysReached(world.sim.desktop, *pid));
            EXPECT_EQ(world.text(*liveField(world.sim.desktop, "com.apple.TextEdit")), "hello");
        }
    }
}

TEST(LiveProbe, EveryTokenGetsItsLineGroupAgainstVim) {
    struct Row {
        std::string request;
        std::string groups;
    };
    const Row rows[] = {
        // A COL that is no number, and a negative LINE or COL, count as 0.
        {"lprobe textedit 0 zz abc x", group("ok  ", 0, "x", "@0:0 bc", "@0:0 bc", "normal engineText=bc")},
        {"lprobe textedit -3 1 ab\\ncd x",
         group("ok  ", 0, "x", "@0:0 a\u23CEcd", "@0:0 a\u23CEcd", "normal engineText=a\u23CEcd")},
        {"lprobe textedit 1 -5 ab\\ncd x",
         group("ok  ", 0, "x", "@1:0 ab\u23CEd", "@1:0 ab\u23CEd", "normal engineText=ab\u23CEd")},
        // A LINE past the end puts the field's caret at the end of the text, where Vim stays on
        // the last line's start: the first step differs, and the next ones, where both agree, are
        // typed and reported all the same.
        {"lprobe textedit 9 0 ab\\ncd k 0 j",
         group("DIFF", 0, "k", "@0:0 ab\u23CEcd", "@0:1 ab\u23CEcd", "normal engineText=ab\u23CEcd") +
             group("ok  ", 1, "0", "@0:0 ab\u23CEcd", "@0:0 ab\u23CEcd", "normal engineText=ab\u23CEcd") +
             group("ok  ", 2, "j", "@1:0 ab\u23CEcd", "@1:0 ab\u23CEcd", "normal engineText=ab\u23CEcd")},
        // A token that stays in Insert mode is followed by an Esc before the step is read.
        {"lprobe textedit 0 0 a<SP>b i<Space>",
         group("ok  ", 0, "i ", "@0:0  a b", "@0:0  a b", "normal engineText= a b")},
        {"lprobe textedit 0 1 abc iX <Esc>",
         group("ok  ", 0, "iX", "@0:1 aXbc", "@0:1 aXbc", "normal engineText=aXbc") +
             group("ok  ", 1, "<Esc>", "@0:1 aXbc", "@0:1 aXbc", "normal engineText=aXbc")},
    };
    LiveLabWorld world;
    for (auto& row : rows) {
        SCOPED_TRACE(row.request);
        EXPECT_EQ(probeReport(world, row.request), header + row.groups);
        EXPECT_EQ(world.text(*liveField(world.sim.desktop, "com.apple.TextEdit")), "hello");
    }
}

TEST(LiveProbe, KeysGoOnlyToTheTarget) {
    LiveLabWorld world;
    ASSERT_EQ(probeReport(world, "lprobe textedit 0 0 abc x"),
              header + group("ok  ", 0, "x", "@0:0 bc", "@0:0 bc", "normal engineText=bc"));
    // The user brings another application forward, and TextEdit does not come back.
    auto other = Fixtures::safari(world.sim.desktop, "the user's note");
    auto textEdit = *livePid(world.sim.desktop, "com.apple.TextEdit");
    auto knobs = world.sim.desktop.knobs(textEdit);
    knobs.refusesActivation = true;
    world.sim.desktop.setKnobs(textEdit, knobs);
    world.sim.desktop.activate(other.pid);

    auto report = probeReport(world, "lprobe textedit 0 0 abc x dd");
    EXPECT_TRUE(report.starts_with(header +
                                   "DIFF 0 x\n   vim: @0:0 bc\n   app: @0:0 <target not frontmost>  engine="))
        << report;
    EXPECT_NE(report.find("DIFF 1 dd\n   vim: @0:0 \n   app: @0:0 <target not frontmost>  engine="),
              std::string::npos)
        << report;
    EXPECT_EQ(world.text(other.textArea), "the user's note");
    EXPECT_FALSE(keysReached(world.sim.desktop, other.pid));
    EXPECT_EQ(world.text(*liveField(world.sim.desktop, "com.apple.TextEdit")), "hello");
}
