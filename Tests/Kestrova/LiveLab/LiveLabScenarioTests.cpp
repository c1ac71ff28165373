// The live lab end to end: a request line, the real /usr/bin/vim, keys posted through the
// program's own tap into simulated applications, and the report file.

#include "AgentScenario.hpp"
#include "LiveLab/LiveLabWorld.hpp"

#include "Kestrova/LiveLab/LabSettings.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "KestrovaSim/LiveCommand.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/Fixtures.hpp"

#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>

using Kestrova::LiveLab;
using namespace Platform::Sim;
namespace Files = Platform::Files;

namespace {

// The -1 stands for a report without a result line. Starting from 0 would let a run that never
// finished pass the checks for zero failures.
struct Result {
    long passed = -1, failed = -1, vimErrors = -1, midway = -1;
};

// Finds the result line anywhere in the report and turns its four counts into numbers. The pattern
// admits only digits there, so stol gets no empty or signed text.
Result resultOf(const std::string& report) {
    static const std::regex line(
        R"(result: (\d+) passed, (\d+) failed, (\d+) skipped \(vim error\), (\d+) skipped \(command fails midway\))");
    std::smatch found;
    if (!std::regex_search(report, found, line)) return {};
    return {std::stol(found[1]), std::stol(found[2]), std::stol(found[3]), std::stol(found[4])};
}

// Tells a setting that is not stored from one stored as false: the first gives nullopt, the second
// a JSON false. The tests need this to show that a setting the user never had is removed again and
// not left behind as false.
std::optional<nlohmann::json> ownValue(const char* key) {
    auto values = Platform::Defaults::standard().persistentValues();
    if (!values.contains(key)) return std::nullopt;
    return values[key];
}

// The text ends with the line break, so a prefix check against it covers the whole first line, and
// a longer seed such as 12 cannot pass for 1.
const std::string textEditHeader(long count, long seed) {
    return "Kestrova live differential test: textedit  count=" + std::to_string(count) +
           " seed=" + std::to_string(seed) + "\n";
}

} // namespace

TEST(LiveLabScenario, TextEditAgreesWithVimOnTwoHundredCasesOfEachSeed) {
    // Each seed gets a new world, so no text, log line or setting of one run can count for the
    // next.
    for (int seed : {1, 2, 3}) {
        SCOPED_TRACE(seed);
        LiveLabWorld world;
        ASSERT_TRUE(world.request("textedit 200 " + std::to_string(seed)));
        auto report = LiveLabWorld::report("live-textedit.log").value_or("");
        auto result = resultOf(report);
        EXPECT_EQ(result.failed, 0) << report;
        // Every case must end up in exactly one of the four counts. A case that was lost or
        // counted twice would change the sum.
        EXPECT_EQ(result.passed + result.failed + result.vimErrors + result.midway, 200) << report;
        // Zero failures alone would also hold if all 200 cases had been skipped, so a minimum of
        // passes is asked for too.
        EXPECT_GT(result.passed, 150) << report;
        // The comparison stops at the opening of the pid, which is the first part of the report
        // that cannot be known in advance.
        EXPECT_TRUE(report.starts_with(textEditHeader(200, seed) + "input found in TextEdit (pid "))
            << report;
        EXPECT_EQ(logged("live test textedit finished"), 1u);
        EXPECT_EQ(logged("live: run textedit"), 1u);
        // What the test changed is put back: the document's text, and no clipboard setting of the user's.
        auto field = liveField(world.sim.desktop, "com.apple.TextEdit");
        ASSERT_TRUE(field);
        EXPECT_EQ(world.text(*field), "hello");
        EXPECT_FALSE(ownValue("unnamedClipboard"));
        EXPECT_FALSE(Files::exists(LiveLabWorld::supportFile("live-settings.json")));
    }
}

TEST(LiveLabScenario, TheSameSeedRunsTheSameCases) {
    std::string first;
    for (int round = 0; round < 2; ++round) {
        LiveLabWorld world;
        ASSERT_TRUE(world.request("textedit 40 11"));
        auto report = LiveLabWorld::report("live-textedit.log").value_or("");
        // The pid differs between worlds; everything after the input line may not.
        auto body = report.substr(report.find('\n', report.find("input found")));
        // Both bodies begin at the line break that ends the input line, so the second round is
        // compared with the first from the same place, case by case and down to the result.
        if (round == 0)
            first = body;
        else
            EXPECT_EQ(body, first);
    }
}

TEST(LiveLabScenario, CountZeroReportsNothingRunAndPutsTheSettingBack) {
    LiveLabWorld world;
    // Set before the request so that there is a value to put back; the check at the end would
    // otherwise be looking for something that never existed.
    Platform::Defaults::standard().set("unnamedClipboard", true);
    ASSERT_TRUE(world.request("textedit 0"));
    auto report = LiveLabWorld::report("live-textedit.log").value_or("");
    // Adding 1 steps over the line break that ends the input line, so what remains starts with the
    // blank line before the result.
    auto input = report.find('\n', report.find("input found in TextEdit (pid ")) + 1;
    EXPECT_TRUE(report.starts_with(textEditHeader(0, 1)));
    // Compared as a whole, so a single case written between the input line and the result would
    // fail the test, as would a change in the closing blank line.
    EXPECT_EQ(report.substr(input),
              "\nresult: 0 passed, 0 failed, 0 skipped (vim error), 0 skipped (command fails midway)\n\n");
    EXPECT_EQ(ownValue("unnamedClipboard"), nlohmann::json(true));
}

TEST(LiveLabScenario, RequestsThatCannotRunSayWhyAndTouchNothing) {
    struct Row {
        std::string line;
        bool trusted = true;
        bool tap = true;
        std::optional<std::string> report; // absent: no file at all
        std::string says;
    };
    const std::string unsafeLine =
        "live: request not run: a target or name in it is not 1 to 64 letters, digits, '.', "
        "'_' or '-' (not starting with '.')";
    // The rows cover each stage at which a request can stop: the permission and tap check, the
    // lookup of the target, the range of the count and the check of the names. The count
    // 9000000000000000000 fits 64 bits, so it passes the parser and is refused by the run. Counts
    // of -1 and 100001 are refused as well, while 0 is a valid count.
    const Row rows[] = {
        {"textedit 5", false, true, "live-textedit.log",
         textEditHeader(5, 1) + "FAIL: app not trusted or tap not running\n"},
        {"textedit 5", true, false, "live-textedit.log",
         textEditHeader(5, 1) + "FAIL: app not trusted or tap not running\n"},
        {"Trace", true, true, "live-Trace.log",
         "Kestrova live differential test: Trace  count=200 seed=1\nunknown target Trace\n"},
        {"textedit 9000000000000000000", true, true, "live-textedit.log",
         "Kestrova live differential test: textedit  count=9000000000000000000 seed=1\nFAIL: count out of "
         "range\n"},
        {"textedit -1", true, true, "live-textedit.log",
         textEditHeader(-1, 1) + "FAIL: count out of range\n"},
        {"textedit 100001", true, true, "live-textedit.log",
         textEditHeader(100001, 1) + "FAIL: count out of range\n"},
        {"../../Library/x 5", true, true, std::nullopt, unsafeLine},
        {"trace textedit 1 1 1 ../up", true, true, std::nullopt, unsafeLine},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.line);
        LiveLabWorld world({}, row.tap);
        // The permissions are read, changed in one field and set back, so the others keep the
        // values the world gave them. This has to happen before the request, which is when they
        // are looked at.
        auto permissions = world.sim.desktop.permissions();
        permissions.accessibility = row.trusted;
        world.sim.desktop.setPermissions(permissions);
        // A refused line gives true here as well, so this result does not tell whether anything
        // ran. The report and the log do.
        ASSERT_TRUE(world.request(row.line));
        auto files = Files::list(Kestrova::SupportFolder::path());
        if (row.report) {
            // The whole file is compared, not just its start, which also shows that nothing was
            // written after the refusal.
            EXPECT_EQ(LiveLabWorld::report(*row.report), row.says);
            // The finish line is logged even though the run was refused. Its name is the first
            // word of the request; for "Trace" there is no space, find gives npos and substr
            // returns the whole line.
            EXPECT_EQ(logged("live test " + row.line.substr(0, row.line.find(' ')) + " finished"), 1u);
        } else {
            // Without a usable name there is no report file to write to, so the reason appears
            // only in the log.
            EXPECT_EQ(logged(row.says), 1u);
            for (auto& file : files)
                EXPECT_FALSE(file.starts_with("live-")) << file;
            EXPECT_EQ(world.loggedStarting("live test"), 0);
        }
        // Nothing was opened and no setting was touched.
        for (auto& call : world.sim.desktop.toolInvocations())
            EXPECT_FALSE(call.starts_with("/usr/bin/open")) << call;
        EXPECT_FALSE(ownValue("unnamedClipboard"));
        EXPECT_FALSE(Files::exists(LiveLabWorld::supportFile("live-settings.json")));
        // The flag must be cleared on each way out. If a refusal left it set, later requests would
        // be dropped as though a run were still going on.
        EXPECT_FALSE(LiveLab::shared().running);
    }
}

TEST(LiveLabScenario, ARequestWhileOneRunsIsDroppedAndOneWhileTheSelfTestTypesIsNotRun) {
    {
        // The block ends this world before the second one is made, so the two halves share neither
        // log nor desktop.
        LiveLabWorld world;
        LiveLab::shared().runAsync("textedit 3");
        // Comes while the first run is still marked as running. It is dropped and not queued,
        // which is why neither a report nor a log line for it turns up after the first run has
        // ended.
        LiveLab::shared().runAsync("stickies 3");
        ASSERT_TRUE(
            world.sim.runUntil([] { return !LiveLab::shared().running.load(); }, Platform::seconds(3600)));
        EXPECT_TRUE(LiveLabWorld::report("live-textedit.log"));
        EXPECT_FALSE(LiveLabWorld::report("live-stickies.log"));
        EXPECT_EQ(world.loggedStarting("live test stickies"), 0);
        EXPECT_EQ(world.loggedStarting("live: run stickies"), 0);
    }
    LiveLabWorld world;
    // Held until the end of the test, so the right to post keys is taken for the whole time of the
    // request below. A request that meets it is turned away with a log line; it does not wait for
    // its turn.
    auto selfTest = Kestrova::KeyPoster::Job::tryAcquire();
    ASSERT_TRUE(selfTest);
    ASSERT_TRUE(world.request("textedit 3"));
    EXPECT_FALSE(LiveLabWorld::report("live-textedit.log"));
    EXPECT_EQ(logged("live: request not run: another run is posting keys"), 1u);
    for (auto& call : world.sim.desktop.toolInvocations())
        EXPECT_FALSE(call.starts_with("/usr/bin/open")) << call;
}

TEST(LiveLabScenario, KeysStopWhenTheTargetLosesTheFrontAndTheOtherTextStays) {
    LiveLabWorld world;
    auto other = Fixtures::safari(world.sim.desktop, "the user's note");
    LiveLab::shared().runAsync("textedit 60 5");
    // The report file appears while the cases are still running, so its presence is the sign that
    // the run has begun. The test can then step in before the run is over.
    ASSERT_TRUE(world.sim.runUntil([] { return LiveLabWorld::report("live-textedit.log").has_value(); },
                                   Platform::seconds(3600), Platform::milliseconds(20)));
    // The user brings another application forward, and TextEdit does not come back.
    auto textEdit = *livePid(world.sim.desktop, "com.apple.TextEdit");
    auto knobs = world.sim.desktop.knobs(textEdit);
    // Without this the lab could bring TextEdit forward again and carry on, and the loss of the
    // front would leave no trace in the report. It is set before Safari is activated so that there
    // is no moment in which TextEdit could return.
    knobs.refusesActivation = true;
    world.sim.desktop.setKnobs(textEdit, knobs);
    world.sim.desktop.activate(other.pid);
    ASSERT_TRUE(
        world.sim.runUntil([] { return !LiveLab::shared().running.load(); }, Platform::seconds(3600)));

    auto report = LiveLabWorld::report("live-textedit.log").value_or("");
    auto result = resultOf(report);
    // The run goes on through its 60 cases after the front is lost and counts them as failed; it
    // does not break off at the first one.
    EXPECT_GT(result.failed, 20) << report;
    EXPECT_NE(report.find("   TextEdit: <target not frontmost>  @0:0  mode="), std::string::npos) << report;
    EXPECT_EQ(world.text(other.textArea), "the user's note");
    // Only key presses are looked for, as those are what would type into the other application.
    // Other events delivered to it do not fail the test.
    for (auto& delivered : world.sim.desktop.delivered())
        EXPECT_FALSE(delivered.pid == other.pid && delivered.event.type() == Platform::EventType::KeyDown)
            << delivered.event.keyCode();
}

TEST(LiveLabScenario, TheUsersClipboardSettingAndTheFieldComeBack) {
    for (std::optional<bool> users :
         {std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false)}) {
        SCOPED_TRACE(users ? (*users ? "true" : "false") : "absent");
        LiveLabWorld world;
        // Written before the run starts. The lab keeps a document that already exists, so this
        // text, and not the default "hello", is what has to be back at the end.
        auto document = Files::join(LiveLab::liveFolder(), "kestrova-live.txt");
        Files::writeAtomically(document, "my note\nline two");
        if (users) Platform::Defaults::standard().set("unnamedClipboard", *users);
        LiveLab::shared().runAsync("textedit 30 2");
        // The document's text being replaced shows that a case has been set up, so the run is in
        // its middle. The check for the field comes first because TextEdit is not open yet in the
        // early rounds.
        ASSERT_TRUE(world.sim.runUntil(
            [&] {
                auto field = liveField(world.sim.desktop, "com.apple.TextEdit");
                return field && world.text(*field) != "my note\nline two";
            },
            Platform::seconds(3600), Platform::milliseconds(20)));
        // Mid-run the setting is off, and what the user had is kept on disk.
        EXPECT_EQ(ownValue("unnamedClipboard"), nlohmann::json(false));
        // A missing file is read as an empty object, so the comparison below fails with a clear
        // message where parsing an empty text would throw.
        auto kept = nlohmann::json::parse(
            Files::read(LiveLabWorld::supportFile("live-settings.json")).value_or("{}"));
        // Absence has a mark of its own because no value could stand for it. A user's false is
        // kept as {"value": false} and written back, while {"absent": true} means that the key has
        // to be removed.
        auto expected = users ? nlohmann::json{{"value", *users}} : nlohmann::json{{"absent", true}};
        EXPECT_EQ(kept["unnamedClipboard"], expected);
        ASSERT_TRUE(
            world.sim.runUntil([] { return !LiveLab::shared().running.load(); }, Platform::seconds(3600)));
        // The expected value is again one of three: the stored true, the stored false, or no entry
        // at all.
        EXPECT_EQ(ownValue("unnamedClipboard"), users ? std::optional(nlohmann::json(*users)) : std::nullopt);
        EXPECT_FALSE(Files::exists(LiveLabWorld::supportFile("live-settings.json")));
        EXPECT_EQ(world.text(*liveField(world.sim.desktop, "com.apple.TextEdit")), "my note\nline two");
    }
}

namespace {

// An empty type of its own gives the tests below a fixture name that TEST_F can use, with launch
// taken from the base.
struct RelaunchScenario : Kestrova::Testing::AgentScenario {};

} // namespace

TEST_F(RelaunchScenario, LiveLabALaunchAfterAQuitMidRunPutsTheSettingBack) {
    for (std::optional<bool> users : {std::optional<bool>(), std::optional<bool>(true)}) {
        // As a run left it when the program quit in its middle.
        Platform::Defaults::standard().set("unnamedClipboard", false);
        // The same form that a run writes to disk, so the restoring code is tested on what it
        // would really find.
        auto entry = users ? nlohmann::json{{"value", *users}} : nlohmann::json{{"absent", true}};
        nlohmann::json kept = {{"unnamedClipboard", entry}};
        Files::writeAtomically(LiveLabWorld::supportFile("live-settings.json"), kept.dump());
        // Called directly in the loop to cover both forms of the entry. The launch further down
        // then shows that starting the program leads to the same result.
        Kestrova::LabSettings::restoreLeftover();
        EXPECT_EQ(ownValue("unnamedClipboard"), users ? std::optional(nlohmann::json(*users)) : std::nullopt);
        EXPECT_FALSE(Files::exists(LiveLabWorld::supportFile("live-settings.json")));
    }
    // The changed setting and the file about it are both put in place before the launch. With the
    // file alone, a launch that did nothing would pass the first check too.
    Platform::Defaults::standard().set("unnamedClipboard", false);
    Files::writeAtomically(LiveLabWorld::supportFile("live-settings.json"),
                           R"({"unnamedClipboard":{"absent":true}})");
    launch();
    EXPECT_FALSE(ownValue("unnamedClipboard"));
    EXPECT_FALSE(Files::exists(LiveLabWorld::supportFile("live-settings.json")));
}

TEST(LiveLabScenario, ASelectionThatCannotBeReadIsTheStartOfTheText) {
    LiveLabWorld world;
    LiveLab::shared().runAsync("textedit 60 4");
    ASSERT_TRUE(world.sim.runUntil([] { return LiveLabWorld::report("live-textedit.log").has_value(); },
                                   Platform::seconds(3600), Platform::milliseconds(20)));
    auto field = *liveField(world.sim.desktop, "com.apple.TextEdit");
    {
        auto& model = world.sim.desktop.model();
        // The model is changed while its lock is held because the run is still using it. The inner
        // block releases the lock before runUntil; held any longer, it could stop the run this
        // test waits for.
        std::unique_lock held(model.lock);
        model.node(field.id)->spec.text->selectionUnreadable = true;
    }
    ASSERT_TRUE(
        world.sim.runUntil([] { return !LiveLab::shared().running.load(); }, Platform::seconds(3600)));
    auto report = LiveLabWorld::report("live-textedit.log").value_or("");
    // Some cases have to fail: with every live position read as 0:0, a case whose cursor ends
    // elsewhere in vim cannot agree.
    EXPECT_GT(resultOf(report).failed, 0) << report;
    EXPECT_NE(report.find("   TextEdit: "), std::string::npos);
    // The line break and the three spaces tie a match to the start of a line, and the dot does not
    // cross a line break, so the two numbers come from the same TextEdit line. The first group is
    // the part before the colon, the second the part after it.
    static const std::regex liveLine(R"(\n   TextEdit: .*  @(\d+):(\d+)  mode=)");
    for (auto line = std::sregex_iterator(report.begin(), report.end(), liveLine);
         line != std::sregex_iterator(); ++line)
        EXPECT_EQ((*line)[1].str() + ":" + (*line)[2].str(), "0:0");
}

namespace {

// Where a field answers otherwise than the test expects of it, and what it shows then.
struct FieldDifference {
    const char* key;
    const char* reason;
    const char* every; // a line of every failure block
};
// A target listed here is expected to fail every case that is compared; one that is not listed
// must have no failure. Adding a row therefore reverses what the test asks of that target.
const FieldDifference kFieldDifferences[] = {
    {"vscode",
     "Vim mode is off in Visual Studio Code until the user takes it off the ignored applications: "
     "the keys are typed as text",
     "   Visual Studio Code: "},
    {"mail",
     "a compose body answers its text through text markers only: the case's text cannot be set as its "
     "value, nor its value read back",
     "   Mail: <unreadable>  @"},
};

// Gives null for a target that should agree with vim. The result points into the constant table
// and not at the key, so it stays valid when the key was only a temporary string.
const FieldDifference* differenceOf(const std::string& key) {
    for (auto& row : kFieldDifferences)
        if (key == row.key) return &row;
    return nullptr;
}

} // namespace

TEST(LiveLabScenario, EveryOtherTargetFindsItsFieldAndRunsTwentyCases) {
    // These nineteen and textedit, which has a test of its own above, make up the twenty targets
    // of the table. The list is written out by hand, so a new target has to be added here as well.
    for (auto& key : {"notes", "safari", "chrome", "safari-ce", "safari-pm", "safari-input", "chrome-ce",
                      "chrome-pm", "chrome-input", "xcode", "stickies", "vscode", "coteditor", "markedit",
                      "firefox", "firefox-ce", "obsidian", "mail", "quill"}) {
        SCOPED_TRACE(key);
        LiveLabWorld world;
        ASSERT_TRUE(world.request(std::string(key) + " 20 1"));
        auto report = LiveLabWorld::report("live-" + std::string(key) + ".log").value_or("");
        auto result = resultOf(report);
        EXPECT_NE(report.find("\ninput found in "), std::string::npos) << report;
        // Checked for every target, those expected to fail included. It also catches a missing
        // result line, whose four values of -1 add up to -4.
        EXPECT_EQ(result.passed + result.failed + result.vimErrors + result.midway, 20) << report;
        auto difference = differenceOf(key);
        if (!difference) {
            EXPECT_EQ(result.failed, 0) << report;
            continue;
        }
        SCOPED_TRACE(difference->reason);
        // Says that nothing passed while still allowing skipped cases: with 2 skipped for a vim
        // error, 18 failures satisfy it.
        EXPECT_EQ(result.failed, result.passed + result.failed) << report;
        std::size_t blocks = 0;
        // The line break in the search text makes only blocks at the start of a line count. The
        // next search begins one character further on; from the same place it would find the same
        // block for ever.
        for (auto at = report.find("\nFAIL ["); at != std::string::npos;
             at = report.find("\nFAIL [", at + 1)) {
            ++blocks;
            EXPECT_NE(report.find(difference->every, at), std::string::npos);
        }
        // Ties the text to the number: each failure in the result line must have its block in the
        // report, and no block may go uncounted.
        EXPECT_EQ(blocks, static_cast<std::size_t>(result.failed));
    }
}

TEST(LiveLabScenario, VisualStudioCodeAgreesOnceVimModeIsOnThere) {
    LiveLabWorld world;
    // Replaces the whole list, which leaves Visual Studio Code off it. It has to be stored before
    // the request so that Vim mode is on there when the first key arrives.
    Platform::Defaults::standard().set("ignoredBundles", nlohmann::json::array({"com.apple.Terminal"}));
    ASSERT_TRUE(world.request("vscode 20 1"));
    auto report = LiveLabWorld::report("live-vscode.log").value_or("");
    auto result = resultOf(report);
    EXPECT_EQ(result.failed, 0) << report;
    // More than half of the 20 cases must really be compared and pass, so a run made up of skips
    // is not taken for agreement.
    EXPECT_GT(result.passed, 10) << report;
}

namespace {

// The agent launched as kestrova-sim launches it: onboarding done, its request watcher running.
struct SimulatedAgent : Kestrova::Testing::AgentScenario {
    SimulatedAgent() {
        // Stored before launch, so the program starts as it would for a user who has finished the
        // onboarding.
        Kestrova::Prefs::shared().set(Kestrova::Settings::onboardingDone, true);
        launch();
    }
};

} // namespace

TEST_F(SimulatedAgent, LiveLabTheLiveCommandPrintsTheReportAndJudgesIt) {
    std::ostringstream out, errors;
    // Runs the request through the launched agent and splits the answer: the report goes to the
    // first stream, the reason for not running to the second.
    auto outcome = Kestrova::Sim::runLive(sim, "textedit 20 1", out, errors);
    EXPECT_EQ(outcome, Kestrova::Sim::LiveOutcome::passed) << out.str() << errors.str();
    EXPECT_TRUE(out.str().starts_with(textEditHeader(20, 1))) << out.str();
    EXPECT_NE(out.str().find("\nresult: "), std::string::npos);
    EXPECT_EQ(errors.str(), "");

    std::ostringstream unknown;
    // An unknown target still produces a report, so the outcome is failed and not notRun, and the
    // text is printed as it stands.
    EXPECT_EQ(Kestrova::Sim::runLive(sim, "Trace 3", unknown, errors), Kestrova::Sim::LiveOutcome::failed);
    EXPECT_EQ(unknown.str(),
              "Kestrova live differential test: Trace  count=3 seed=1\nunknown target Trace\n");
    // New streams, so that the text of the two earlier calls cannot satisfy or spoil these checks.
    // A request that is not run leaves the report stream empty and gives its reason in the other.
    std::ostringstream unsafe, why;
    EXPECT_EQ(Kestrova::Sim::runLive(sim, "../x", unsafe, why), Kestrova::Sim::LiveOutcome::notRun);
    EXPECT_EQ(unsafe.str(), "");
    EXPECT_NE(why.str(), "");
}

TEST(LiveLabScenario, TheLiveCommandsVerdictOnAReport) {
    using Kestrova::Sim::LiveOutcome;
    // The verdict rests on the text alone. A failed count above zero, a line that starts with
    // "FAIL:" or an unknown target makes it failed, and the shorter result line shows that the
    // midway part is not needed. The probe row passes because its FAIL stands at the end of a
    // line, and an empty report passes because it holds no sign of failure.
    const std::pair<const char*, LiveOutcome> rows[] = {
        {"header\ninput found\n\nresult: 5 passed, 0 failed, 1 skipped (vim error), 0 skipped (command fails "
         "midway)\n",
         LiveOutcome::passed},
        {"header\n\nresult: 5 passed, 2 failed, 0 skipped (vim error), 0 skipped (command fails midway)\n",
         LiveOutcome::failed},
        {"header\nresult: 0 passed, 10 failed, 0 skipped\n", LiveOutcome::failed},
        {"header\nFAIL: could not find a text input in TextEdit\n", LiveOutcome::failed},
        {"header\nunknown target x\n", LiveOutcome::failed},
        {"probe\nTextEdit pid=1: unknown shape FAIL\n", LiveOutcome::passed},
        {"", LiveOutcome::passed},
    };
    for (auto& [report, outcome] : rows)
        EXPECT_EQ(Kestrova::Sim::judge(report), outcome) << report;
}
