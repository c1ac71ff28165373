// The self-test end to end on the simulated machine: the agent launched by its delegate, the host
// served by the desktop, unmarked keys at HID through the real tap, the Vim controller, the text
// bridge, Click and Scroll mode, into a second application.

#include "AgentScenario.hpp"
#include "SettingsStore.hpp"

#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Kestrova/SelfTest/TestHostClient.hpp"
#include "Kestrova/Support/Log.hpp"
#include "KestrovaSim/ServedTestHost.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Thread.hpp"
#include "Platform/Utf.hpp"
#include "Platform/Workspace.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

using namespace Kestrova;
using namespace Kestrova::Testing;
using Platform::milliseconds;
using Platform::seconds;
using Strings = std::vector<std::string>;

namespace {

// Splits on line feeds the way std::getline does: a blank line inside the report stays as an empty
// string, while the line feed at the very end adds no extra entry. An empty report gives an empty
// vector. The tests below rely on this when they address report lines by index.
Strings linesOf(const std::string& report) {
    Strings lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Compares prefixes only, so "PASS" counts the lines of text scenarios and mode checks alike.
// "FAIL " with its space leaves out the early stops, which begin with "FAIL:".
long countStarting(const Strings& lines, const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(), [&](auto& line) { return line.starts_with(prefix); });
}

// The agent as kestrova-sim launches it: onboarding done, the delegate's launch, the request
// watcher and the permission poll running.
struct SelfTestWorld {
    // Declared first, so the simulated machine exists before the delegate is made and is destroyed
    // after it. The constructor and destructor bodies both run while it is alive.
    Platform::Sim::Simulation sim;
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
    // Stays empty until the callback fires. finish() waits on exactly that, so an empty report
    // text would still count as an answer.
    std::optional<std::string> report;
    int callbacks = 0;
    bool callbackOnMain = false;

    // Tests that need other settings write them after this constructor and before launch().
    SelfTestWorld() {
        resetShellFiles();
        Prefs::shared().set(Settings::onboardingDone, true);
    }
    ~SelfTestWorld() { resetShellFiles(); }
    // Puts the process information in place before the application launches the delegate. The
    // tests call serve() ahead of this, so the host program can already be found when a run wants
    // it.
    void launch() {
        sim.desktop.setProcessInfo({{"/Applications/Kestrova.app/Contents/MacOS/Kestrova"}, {}, 400, "14.5"});
        Platform::application().launch(delegate);
    }
    void serve() { Sim::serveTestHost(sim.desktop); }
    // The callback holds a plain pointer to this world, so the world has to live until the run
    // reports or is refused. A second callback would overwrite the report, and only the counter
    // would show that it came.
    void start() {
        SelfTest::shared().runAsync([this](const std::string& text) {
            ++callbacks;
            callbackOnMain = Platform::isMainThread();
            report = text;
        });
    }
    // Runs until the callback, meanwhile calling `during` every 10 ms.
    Strings finish(const std::function<void()>& during = {}) {
        // The predicate calls `during` before it looks at the report, so the hook sees the machine
        // at every poll, the last one included. The limit is 600 s on the simulation's clock. A
        // run that never reports fails this expectation but does not stop the test; the caller
        // then gets an empty vector.
        EXPECT_TRUE(sim.runUntil(
            [&] {
                if (during) during();
                return report.has_value();
            },
            seconds(600), milliseconds(10)));
        return linesOf(report.value_or(""));
    }
    // Gives 0 until the run has created its host, which is why the hooks below test it before they
    // look for the host's elements. The host object is still there after a finished run, so the
    // pid can then be compared with the applications left over.
    int hostPid() { return SelfTest::shared().host ? SelfTest::shared().host->pid() : 0; }
    // An absent text area and an empty one both read as "", so this alone cannot tell that the
    // window has gone.
    std::string hostText() {
        auto text = sim.desktop.text(sim.desktop.findByRole(hostPid(), "AXTextArea"));
        return text ? Platform::toUtf8(text->value) : "";
    }
    // Index 0 takes the first AXButton found for the host's pid; the tests that call this depend
    // on that being the button that closes the window.
    void closeHostWindow() {
        Platform::accessibility().performAction(sim.desktop.findByRole(hostPid(), "AXButton", 0), "AXPress");
    }
};

// GoogleTest builds a new object for each TEST_F, so every such test gets its own simulated
// machine. Nothing is served, launched or started by the fixture: each test does that itself, in
// the order its case needs.
struct SelfTestRun : testing::Test, SelfTestWorld {};

const Strings scrollLines = {"scroll mode j scrolls down", "scroll mode k scrolls up",
                             "scroll mode G goes to", "scroll mode gg goes to", "Esc leaves scroll mode"};

} // namespace

TEST_F(SelfTestRun, EverythingPassesAndTheHostGoes) {
    serve();
    launch();
    start();
    auto lines = finish();
    ASSERT_GE(lines.size(), 2u);
    // The time of the run is not fixed, so only the century and, in the next line, the length of
    // the timestamp are checked.
    EXPECT_TRUE(lines[0].starts_with("Kestrova self-test 20")) << lines[0];
    EXPECT_EQ(lines[0].size(), std::string("Kestrova self-test 2026-01-01T00:00:00Z").size());
    EXPECT_EQ(lines[1], "trusted=true inputMonitoring=true tapRunning=true");
    // Two header lines, 23 scenarios at 2 to 24, a blank, the count, a blank, the labels and six
    // mode checks make 2 + 23 + 1 + 1 + 1 + 1 + 6 = 35. One failing scenario would add an expected
    // and an actual line and shift everything after it, so the size is asserted before the fixed
    // indexes are used.
    ASSERT_EQ(lines.size(), 35u);
    for (size_t i = 0; i < SelfTest::scenarios().size(); ++i)
        EXPECT_EQ(lines[2 + i], "PASS " + SelfTest::scenarios()[i].name);
    EXPECT_EQ(lines[23], "PASS di( "); // the name keeps its space
    EXPECT_EQ(lines[25], "");
    EXPECT_EQ(lines[26], "23/23 passed (text)");
    EXPECT_EQ(lines[27], "");
    EXPECT_TRUE(lines[28].starts_with("click mode labels: ")) << lines[28];
    // The letter given to the button is left open; only its title has to appear among the labels.
    EXPECT_NE(lines[28].find("=Beta"), std::string::npos);
    EXPECT_EQ(lines[29], "PASS click mode presses the labelled button (got '1 Beta')");
    // A posted tap lasts 6 ms; it scrolls as a person's shortest tap does, a few points.
    EXPECT_EQ(lines[30], "PASS scroll mode j scrolls down (offset 0 -> 11)");
    // The offset is carried from one check to the next: k starts at the 11 that j left and has to
    // come back by less than that, to 7, not to the top.
    EXPECT_EQ(lines[31], "PASS scroll mode k scrolls up (offset 11 -> 7)");
    EXPECT_EQ(lines[32], "PASS scroll mode G goes to the bottom (offset 2976)");
    EXPECT_EQ(lines[33], "PASS scroll mode gg goes to the top (offset 0)");
    EXPECT_EQ(lines[34], "PASS Esc leaves scroll mode");
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(callbackOnMain);
    // The log file has to hold the same text, byte for byte, as the callback received.
    EXPECT_EQ(Platform::Files::read(Platform::Files::join(SelfTest::supportDir(), "selftest.log")), report);
    EXPECT_EQ(countLogged("self-test finished"), 1);
    EXPECT_FALSE(SelfTest::shared().running);
    EXPECT_FALSE(SelfTest::shared().host->running()); // ended and reaped
    for (auto& running : Platform::workspace().runningApplications())
        EXPECT_NE(running.pid, hostPid());
}

// Each row spoils one condition before launch. The run then reports three lines, which are the
// heading, the permissions as found and the reason, with no scenario lines and no count.
TEST(SelfTestEarlyStop, OneLineEndsTheReport) {
    struct Row {
        const char* what;
        std::function<void(SelfTestWorld&)> setup;
        std::string permissions, line;
    };
    const Row rows[] = {
        {"not trusted",
         [](SelfTestWorld& run) {
             // Changes a copy of the current permissions and stores it back, so input monitoring
             // stays granted and only the one flag reads false in the report.
             auto permissions = run.sim.desktop.permissions();
             permissions.accessibility = false;
             run.sim.desktop.setPermissions(permissions);
         },
         "trusted=false inputMonitoring=true tapRunning=false",
         "FAIL: Accessibility permission is not granted to Kestrova."},
        {"no active tap", [](SelfTestWorld& run) { run.sim.desktop.setRefusesActiveTaps(true); },
         "trusted=true inputMonitoring=true tapRunning=false", "FAIL: event tap is not running."},
        {"no executable path",
         [](SelfTestWorld& run) {
             auto bundle = Platform::Bundle::main();
             bundle.executablePath.reset();
             run.sim.desktop.setBundle(bundle);
         },
         "trusted=true inputMonitoring=true tapRunning=true", "FAIL: could not start the test host process."},
        {"a host that never says READY",
         [](SelfTestWorld& run) {
             // setup() runs before serve(), so two programs match "--testhost" in this row. The
             // expected failure needs the one registered here to be picked. It sleeps for an hour
             // without writing, far beyond the time a start waits for READY.
             run.sim.desktop.serveProgram(
                 [](const Platform::ProcessSpec& spec) {
                     return spec.arguments.size() == 1 && spec.arguments[0] == "--testhost";
                 },
                 [](const Platform::Sim::ServedLaunch&) { Platform::sleepFor(seconds(3600)); });
         },
         "trusted=true inputMonitoring=true tapRunning=true", "FAIL: could not start the test host process."},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Made inside the loop, so a row's permissions, bundle and served programs are gone before
        // the next row begins.
        SelfTestWorld run;
        row.setup(run);
        run.serve();
        run.launch();
        run.start();
        auto lines = run.finish();
        ASSERT_EQ(lines.size(), 3u) << *run.report;
        EXPECT_TRUE(lines[0].starts_with("Kestrova self-test "));
        EXPECT_EQ(lines[1], row.permissions);
        EXPECT_EQ(lines[2], row.line);
        // A run that stops early has to clear this flag just as a complete one does.
        EXPECT_FALSE(SelfTest::shared().running);
    }
}

TEST_F(SelfTestRun, TheWindowClosedDuringAScenario) {
    serve();
    launch();
    start();
    auto& fifth = SelfTest::scenarios()[4]; // "$ x" on "abc"
    bool closed = false;
    auto lines = finish([&] {
        // Seeing this scenario's starting text in the host means its SET has arrived. The flag is
        // needed because the hook runs every 10 ms and the text can stay the same for several
        // polls.
        if (!closed && hostPid() && hostText() == fifth.text) {
            closeHostWindow();
            closed = true;
        }
    });
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(countStarting(lines, "PASS"), 4);
    EXPECT_EQ(lines[6], "FAIL $ x");
    EXPECT_EQ(lines[7], "   expected: \"ab\" @1");
    // An empty text at location -1 is what the client gives when no usable reply comes, so it
    // marks a missing answer, not an emptied text.
    EXPECT_EQ(lines[8], "   actual:   \"\" @-1");
    // When the window goes during the scenarios, no "n/23 passed" line is written: the blank is
    // followed directly by the ABORTED line, which carries the number of passes itself.
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(), "ABORTED: the test window was closed (4 passed so far).");
    EXPECT_EQ(callbacks, 1);
}

TEST_F(SelfTestRun, TheWindowClosedAfterTheLastScenario) {
    serve();
    launch();
    start();
    bool closed = false;
    auto lines = finish([&] {
        // Waits for the text as the last scenario's keys leave it, not for a starting text, so the
        // window goes before the host's contents are read back for judging. That scenario fails
        // and the count is 22.
        if (!closed && hostPid() && hostText() == "héllo X") {
            closeHostWindow();
            closed = true;
        }
    });
    ASSERT_GE(lines.size(), 3u);
    // All scenarios have been tried by now, so the count line is written, and the ABORTED line
    // after it leaves out the "passed so far" part.
    EXPECT_EQ(lines[lines.size() - 2], "22/23 passed (text)");
    EXPECT_EQ(lines.back(), "ABORTED: the test window was closed.");
}

TEST_F(SelfTestRun, ClickModeIgnoringOurApplication) {
    // The host is our own executable started with "--testhost", so ignoring our own identifier
    // takes Click mode away from the host window too.
    settingsStore().set("clickIgnored", nlohmann::json::array({"com.kestrova.Kestrova"}));
    serve();
    launch();
    start();
    auto lines = finish();
    EXPECT_EQ(countStarting(lines, "FAIL click mode did not label the Beta button"), 1);
    EXPECT_EQ(countStarting(lines, "PASS scroll mode G"), 1); // Esc left Click mode; the scroll checks ran
    EXPECT_EQ(countStarting(lines, "PASS Esc leaves scroll mode"), 1);
}

TEST_F(SelfTestRun, VimOffForOurApplication) {
    settingsStore().set("appStrategies", nlohmann::json{{"com.kestrova.Kestrova", "off"}});
    serve();
    launch();
    start();
    auto lines = finish();
    // The first scenario only types text, so it passes with the Vim keys switched off; the others
    // need a command to be carried out.
    EXPECT_EQ(lines[2], "PASS insert typing passes through");
    // Lines of failed click and scroll checks begin with "FAIL " as well, so exactly 22 also shows
    // that none of those failed.
    EXPECT_EQ(countStarting(lines, "FAIL "), 22); // scenarios 2-23
    // Looked up by its name, because each failure before it adds two lines and moves it away from
    // its usual index.
    auto jdd = std::find(lines.begin(), lines.end(), "FAIL j dd");
    ASSERT_NE(jdd, lines.end());
    EXPECT_EQ(*(jdd + 1), "   expected: \"one\\nthree\" @4");
    EXPECT_TRUE((jdd + 2)->starts_with("   actual:   \"")) << *(jdd + 2);
    // A line feed in a text is written as a backslash and an n, which keeps the expected and
    // actual texts on one report line each.
    EXPECT_NE((jdd + 2)->find("\\n"), std::string::npos);
}

TEST_F(SelfTestRun, AnotherApplicationComingForwardMidScenario) {
    auto other = Platform::Sim::Fixtures::textEdit(sim.desktop, "untouched");
    serve();
    launch();
    start();
    auto& fourteenth = SelfTest::scenarios()[13]; // "3x" on "abcdef", the only one on that text
    bool moved = false;
    auto lines = finish([&] {
        if (!moved && hostPid() && hostText() == fourteenth.text) {
            sim.desktop.activate(other.pid);
            moved = true;
        }
    });
    // Keys posted while this application is in front must not reach its text.
    EXPECT_EQ(Platform::toUtf8(sim.desktop.text(other.textArea)->value), "untouched");
    // The thirteen scenarios before it pass with one line each, so the fourteenth is at 2 + 13 =
    // 15.
    EXPECT_EQ(lines[15], "FAIL 3x");
    EXPECT_EQ(lines[16], "   expected: \"def\" @0");
    EXPECT_EQ(countStarting(lines, "PASS"), 22 + 6); // the next SET brought the host back
    EXPECT_EQ(countStarting(lines, "22/23 passed (text)"), 1);
}

TEST_F(SelfTestRun, AChangedClickShortcut) {
    settingsStore().set("clickShortcut", nlohmann::json("cmd+shift+k"));
    serve();
    launch();
    start();
    auto lines = finish();
    // The labelling check fails while the text scenarios all pass, so the keys the run posts do
    // not follow this setting.
    EXPECT_EQ(countStarting(lines, "FAIL click mode did not label the Beta button"), 1);
    EXPECT_EQ(countStarting(lines, "23/23 passed (text)"), 1);
}

TEST_F(SelfTestRun, TwoRequestsWithinASecondMakeOneRun) {
    serve();
    launch();
    auto request = Platform::Files::join(SelfTest::supportDir(), "selftest.request");
    Platform::Files::writeAtomically(request, "");
    sim.runFor(seconds(1.05));
    Platform::Files::writeAtomically(request, "");
    sim.runFor(seconds(1.05));
    // The run is asked for through the request file, not through start(), so there is no callback
    // here and the log line is what tells that it has ended.
    EXPECT_TRUE(
        sim.runUntil([] { return countLogged("self-test finished") >= 1; }, seconds(600), milliseconds(50)));
    // Time goes on for 5 s after the first finish, so a second one within that span would raise
    // the count.
    sim.runFor(seconds(5));
    EXPECT_EQ(countLogged("self-test finished"), 1);
}

TEST_F(SelfTestRun, ARunWaitsForNoOtherKeyPostingJob) {
    serve();
    launch();
    auto other = KeyPoster::Job::tryAcquire(); // a live-lab command, say
    ASSERT_TRUE(other);
    start();
    EXPECT_FALSE(SelfTest::shared().running);
    EXPECT_EQ(countLogged("self-test not started: another job is posting keys"), 1);
    sim.runFor(seconds(1));
    // A refused start is not kept for later: its callback does not come, and start() has to be
    // called again once the other job has been released.
    EXPECT_EQ(callbacks, 0);
    other.reset();
    start();
    auto lines = finish();
    EXPECT_EQ(countStarting(lines, "23/23 passed (text)"), 1);
    // The job acquired here is a temporary, so it is released again at the end of this statement.
    EXPECT_TRUE(KeyPoster::Job::tryAcquire()); // the run gave it back
}

TEST_F(SelfTestRun, TheTapStartedByTheRunWhileThePollTicks) {
    auto permissions = sim.desktop.permissions();
    permissions.accessibility = false; // the poll does not start the tap yet
    sim.desktop.setPermissions(permissions);
    serve();
    launch();
    // Permission is granted 1 ms before a full second has passed, so that the poll's tick and the
    // run's own start of the tap fall together.
    sim.runFor(seconds(0.999));
    permissions.accessibility = true;
    sim.desktop.setPermissions(permissions);
    start(); // the run starts the tap itself as the poll ticks

    auto lines = finish();
    // This line shows the state from before the run started the tap, so it says false although the
    // scenarios then pass.
    EXPECT_EQ(lines[1], "trusted=true inputMonitoring=true tapRunning=false");
    // Two starts, one by the run and one by the poll, would log this line twice.
    EXPECT_EQ(countLogged("event tap running"), 1);
    EXPECT_EQ(countStarting(lines, "PASS"), 23 + 6);
}

TEST(SelfTestReportBuilder, Lines) {
    using namespace SelfTestReport;
    Results results;
    results.at = Platform::WallClock::time_point(std::chrono::seconds(1740820500)); // 2025-03-01T09:15:00Z
    results.trusted = results.inputMonitoring = results.tapRunning = true;
    results.scenarioCount = 5;
    // Each row holds a name, the expected text and location, then the actual ones. "decomposed"
    // passes although its bytes differ, since an e followed by U+0301 is canonically the same as
    // the single é. "elsewhere" has the right text but fails on its location. With "di( " that
    // makes 2 of 5.
    results.scenarios = {
        {"di( ", "f() x", 2, "f() x", 2},
        {"j dd", "one\nthree", 4, "one\ntwo\nthree", 0},
        {"decomposed", "h\u00e9llo", 1, "he\u0301llo", 1},
        {"elsewhere", "abc", 1, "abc", 2},
        {"no reply", "abc", 0, "", -1},
    };
    ModeChecks modes;
    modes.labels = {{"a", "Alpha"}, {"s", "Beta"}};
    modes.betaReply = "1 Beta";
    modes.a = 0, modes.b = 96, modes.c = 64, modes.d = 2976, modes.e = 0;
    modes.scrollLeft = true;
    results.modes = modes;
    EXPECT_EQ(build(results), "Kestrova self-test 2025-03-01T09:15:00Z\n"
                              "trusted=true inputMonitoring=true tapRunning=true\n"
                              "PASS di( \n"
                              "FAIL j dd\n"
                              "   expected: \"one\\nthree\" @4\n"
                              "   actual:   \"one\\ntwo\\nthree\" @0\n"
                              "PASS decomposed\n"
                              "FAIL elsewhere\n"
                              "   expected: \"abc\" @1\n"
                              "   actual:   \"abc\" @2\n"
                              "FAIL no reply\n"
                              "   expected: \"abc\" @0\n"
                              "   actual:   \"\" @-1\n"
                              "\n"
                              "2/5 passed (text)\n"
                              "\n"
                              "click mode labels: a=Alpha, s=Beta\n"
                              "PASS click mode presses the labelled button (got '1 Beta')\n"
                              "PASS scroll mode j scrolls down (offset 0 -> 96)\n"
                              "PASS scroll mode k scrolls up (offset 96 -> 64)\n"
                              "PASS scroll mode G goes to the bottom (offset 2976)\n"
                              "PASS scroll mode gg goes to the top (offset 0)\n"
                              "PASS Esc leaves scroll mode\n");

    // Text and location both match here, so only the last flag can make it fail.
    Outcome interrupted{"x", "a", 0, "a", 0, true};
    EXPECT_FALSE(passes(interrupted)); // its keys were held back: whatever the host says
    results.modes.reset();
    // Without mode checks the ABORTED line follows the count directly. With closedDuringScenarios
    // set, a blank and the ABORTED line take the place of the count.
    EXPECT_TRUE(build(results).ends_with("2/5 passed (text)\nABORTED: the test window was closed.\n"));
    results.closedDuringScenarios = true;
    EXPECT_TRUE(build(results).ends_with(
        "   actual:   \"\" @-1\n\nABORTED: the test window was closed (2 passed so far).\n"));
    // The labels still list Beta, so it is the missing reply that selects the "did not label"
    // line. The j check fails because its offset stays at 0.
    modes.betaReply.reset();
    modes.b = 0;
    results.modes = modes;
    results.closedDuringScenarios = false;
    auto failing = build(results);
    EXPECT_NE(failing.find("\nFAIL click mode did not label the Beta button\nFAIL scroll mode j scrolls down "
                           "(offset 0 -> 0)\n"),
              std::string::npos);
    // An early stop outranks the rest: scenarios and mode checks are still filled in, yet only the
    // heading, the permissions and the reason are written.
    results.stop = EarlyStop::tapNotRunning;
    EXPECT_EQ(build(results), "Kestrova self-test 2025-03-01T09:15:00Z\n"
                              "trusted=true inputMonitoring=true tapRunning=true\n"
                              "FAIL: event tap is not running.\n");
}

TEST(SelfTestScenarios, TheTable) {
    auto& table = SelfTest::scenarios();
    // Asserted before the fixed indexes below are used. Tests above also pick scenarios 4 and 13
    // by position, so a reordered table changes what they test.
    ASSERT_EQ(table.size(), 23u);
    EXPECT_EQ(table[21].name, "di( ");
    // Escape, a search for foo ended by Return, then x. The slash also ends the hex escape: a hex
    // digit straight after \x1b would be read as part of it.
    EXPECT_EQ(table[20].keys, "\x1b/foo\rx");
    EXPECT_EQ(table[17].expectText, "    x");
}
