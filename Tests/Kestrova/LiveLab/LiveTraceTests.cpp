// The live step traces and Visual-mode traces end to end: a request line, the real /usr/bin/vim,
// keys through the program's own tap into the simulated applications, and the report; and the
// pure rules the traces stand on.

#include "AgentScenario.hpp"
#include "LiveLab/LiveLabWorld.hpp"

#include "Kestrova/LiveLab/LabSettings.hpp"
#include "Kestrova/LiveLab/Request.hpp"
#include "Kestrova/LiveLab/VisualTrace.hpp"
#include "KsCorpus/Scratch.hpp"
#include "KsCorpus/Trace.hpp"
#include "KsCorpus/TraceDifferences.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Sim/Fixtures.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <set>

using Kestrova::LiveLab;
using KsCorpus::Scenario;
using namespace Platform::Sim;
namespace Files = Platform::Files;

namespace {

// The -1 values mark a report without a result line. scenarios() is then -2, which equals no list
// size, and a check that failed or skipped is 0 does not hold either, so a run that broke off
// early cannot pass for one without failures.
struct TraceResult {
    long passed = -1, failed = -1, skipped = -1, matched = -1;
    long scenarios() const { return passed + failed; }
};

// Takes the numbers from the first result line, which must stand between line feeds. For "result:
// 19 scenarios passed, 1 failed, 0 skipped; 400 steps matched" it gives 19, 1, 0 and 400, and
// scenarios() is 20. The wording is part of the pattern, so a change to the report's sentence
// makes this return the -1 values.
TraceResult traceResult(const std::string& report) {
    static const std::regex line(
        R"(\nresult: (\d+) scenarios passed, (\d+) failed, (\d+) skipped; (\d+) steps matched\n)");
    std::smatch found;
    if (!std::regex_search(report, found, line)) return {};
    return {std::stol(found[1]), std::stol(found[2]), std::stol(found[3]), std::stol(found[4])};
}

// Each failure block's scenario name and the step it failed on.
std::vector<std::pair<std::string, std::size_t>> failedSteps(const std::string& report) {
    // A dot does not match a line feed, so each part of the pattern stays on its own line and one
    // match cannot run into the next block. A block for "v-swap-ends" whose token line ends in
    // "(step 1)" gives the pair of that name and 1. Steps count from 0.
    static const std::regex block(
        R"(FAIL \[([^\]]+)\] start=.*\n   tokens: .*\n   token .* \(step (\d+)\)\n)");
    std::vector<std::pair<std::string, std::size_t>> steps;
    for (auto at = std::sregex_iterator(report.begin(), report.end(), block); at != std::sregex_iterator();
         ++at)
        steps.emplace_back((*at)[1].str(), std::stoul((*at)[2].str()));
    return steps;
}

// Keeps a missing key apart from a stored false: the first gives nullopt, the second a JSON value.
// EXPECT_FALSE on the result therefore checks that the key is absent, and would fail on a stored
// false.
std::optional<nlohmann::json> ownValue(const char* key) {
    auto values = Platform::Defaults::standard().persistentValues();
    if (!values.contains(key)) return std::nullopt;
    return values[key];
}

// Splits at each line feed and keeps empty lines: "" gives one empty line, and "a\n" gives "a" and
// an empty one. On the last line feed is npos, and substr cuts the overlong count to what is left.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        auto feed = text.find('\n', start);
        lines.push_back(text.substr(start, feed - start));
        if (feed == std::string::npos) return lines;
        start = feed + 1;
    }
}

// The list a step trace on a multi-line field runs: the corpus, then what a live field cannot take
// taken out.
std::vector<Scenario> traceList(std::int64_t count, std::int64_t steps, std::uint64_t seed, bool mixed) {
    auto list = KsCorpus::TraceCorpus::handWritten();
    // The generators take count, steps, seed, while a request line names the seed before the
    // steps. Calls here have to swap the two.
    auto generated = mixed ? KsCorpus::TraceCorpus::random(count, steps, seed)
                           : KsCorpus::TraceCorpus::movementOnly(count, steps, seed);
    list.insert(list.end(), generated.begin(), generated.end());
    // Tokens are removed one by one, and the scenarios left without any are dropped after that.
    // The order matters because a scenario may become empty only here, and the report's step
    // numbers are later used as indexes into these shortened token lists.
    for (auto& s : list)
        std::erase_if(s.tokens, [](auto& token) { return !LiveLab::liveSafe(token); });
    std::erase_if(list, [](auto& s) { return s.tokens.empty(); });
    return list;
}

// The pointer leads into the caller's list, so it holds only while that list lives and is not
// changed. Of two scenarios with the same name the first is returned.
const Scenario* named(const std::vector<Scenario>& list, const std::string& name) {
    for (auto& s : list)
        if (s.name == name) return &s;
    return nullptr;
}

// Every failure is a step on which the engine keeps a rule of its own, by Vim's state before it.
void expectOnlyKnownNormalDifferences(const std::string& report, const std::vector<Scenario>& list) {
    KsCorpus::ScratchDir scratch;
    for (auto& [name, step] : failedSteps(report)) {
        SCOPED_TRACE(name + " step " + std::to_string(step));
        auto* s = named(list, name);
        // A failed ASSERT leaves this helper, not the test that called it, so the later failures
        // of the report are then not looked at.
        ASSERT_TRUE(s);
        // Before step 0 the state is the scenario's own start and untouched text. For a later step
        // it is Vim's trace entry one before: a failure on step 3 is judged by entry 2, the state
        // after the third token. Vim is therefore run again just for failures past step 0.
        KsCorpus::TraceStep before{s->line, s->col, linesOf(s->text)};
        if (step > 0) {
            auto vim = KsCorpus::runVimTrace(*s, scratch.path());
            ASSERT_TRUE(vim);
            before = (*vim)[step - 1];
        }
        EXPECT_TRUE(KsCorpus::knownNormalStepDifference(*s, step, before)) << report;
    }
}

void expectOnlyKnownVisualDifferences(const std::string& report, const std::vector<Scenario>& list) {
    KsCorpus::ScratchDir scratch;
    for (auto& [name, step] : failedSteps(report)) {
        SCOPED_TRACE(name + " step " + std::to_string(step));
        auto* s = named(list, name);
        ASSERT_TRUE(s);
        // At the start cursor and anchor share one position and the selection is not linewise. As
        // in the Normal mode check, a failure on a later step takes Vim's entry for the step
        // before it.
        KsCorpus::VisualStep before{s->line, s->col, s->line, s->col, false};
        if (step > 0) {
            auto vim = KsCorpus::runVimVisualTrace(*s, scratch.path());
            ASSERT_TRUE(vim);
            before = (*vim)[step - 1];
        }
        EXPECT_TRUE(KsCorpus::knownVisualStepDifference(*s, step, before)) << report;
    }
}

// Puts a file of the user's own into the lab's folder, which a new world may not have yet. Call it
// before the request that is to read it. It returns nothing because ASSERT_TRUE needs a void
// function.
void writeLive(const std::string& name, const std::string& content) {
    Files::createDirectories(LiveLab::liveFolder());
    ASSERT_TRUE(Files::writeAtomically(Files::join(LiveLab::liveFolder(), name), content));
}

// The TextEdit field's key presses the run made, counted from the desktop's delivery record.
long keysDeliveredTo(LiveLabWorld& world, int pid) {
    // Key releases are left out, so a press and its release count once. The pid can be that of
    // another application too, which is how a test shows that it got no keys.
    long keys = 0;
    for (auto& delivered : world.sim.desktop.delivered())
        if (delivered.pid == pid && delivered.event.type() == Platform::EventType::KeyDown) ++keys;
    return keys;
}

} // namespace

namespace {

// "trace textedit 20 1" and its mixed form, the fast and typed ones on fewer scenarios; each a test
// of its own so they run side by side.
struct TraceForm {
    // The fields beside the request repeat what its words say, because the expected list is built
    // from them and not from the request. The test body fixes seed 1 and 30 steps, so a new row
    // must ask for those, in words or by the defaults.
    std::string request;
    std::int64_t count;
    bool mixed;
    bool fast;
    bool typed;
};
struct TextEditTrace : testing::TestWithParam<TraceForm> {};

} // namespace

// Rebuilds the list the run should have used and holds the report against it: the same number of
// scenarios, none skipped, and each failure on a step with a known difference. The settings and
// the document are checked last, once the request has ended.
TEST_P(TextEditTrace, AgreesWithVimStepByStepSaveTheEnginesOwnRules) {
    auto& form = GetParam();
    LiveLabWorld world;
    ASSERT_TRUE(world.request(form.request));
    auto report = LiveLabWorld::report("live-trace-textedit.log").value_or("");
    auto result = traceResult(report);
    auto list = traceList(form.count, 30, 1, form.mixed);
    // A typed run leaves out texts that typing would not reproduce, so the expected list has to
    // lose them as well or the counts would differ.
    if (form.typed) std::erase_if(list, [](auto& s) { return !Kestrova::typeable(s.text); });
    EXPECT_EQ(result.skipped, 0) << report;
    EXPECT_EQ(result.scenarios(), static_cast<long>(list.size())) << report;
    // Known differences are accepted as failures, so this bound keeps a run that fails nearly
    // everywhere from passing. Of 20 scenarios 20 * 3 / 4 is 15, and at least 16 must pass.
    EXPECT_GT(result.passed, result.scenarios() * 3 / 4) << report;
    if (form.fast) {
        // A fast run may count one matched step per scenario at most, where a plain run can count
        // one for each token.
        EXPECT_LE(result.matched, result.scenarios()) << report;
    }
    // Each counted failure must have a block the pattern can read. Without this check a block in
    // another form would drop out of the list and its step would not be judged below.
    EXPECT_EQ(failedSteps(report).size(), static_cast<std::size_t>(result.failed)) << report;
    expectOnlyKnownNormalDifferences(report, list);
    EXPECT_TRUE(report.starts_with("Kestrova live trace: textedit count=" + std::to_string(form.count) +
                                   " seed=1 steps=30 mode=" + std::string(form.mixed ? "mixed" : "move") +
                                   "\ninput found in TextEdit (pid "))
        << report;
    EXPECT_EQ(logged("live trace textedit finished"), 1u);
    // What the run changed is back: the document, and no clipboard setting of the user's.
    EXPECT_EQ(world.text(*liveField(world.sim.desktop, "com.apple.TextEdit")), "hello");
    EXPECT_FALSE(ownValue("unnamedClipboard"));
    EXPECT_FALSE(ownValue("vimEnabled"));
    EXPECT_FALSE(Files::exists(LiveLabWorld::supportFile("live-settings.json")));
}

INSTANTIATE_TEST_SUITE_P(LiveTraceScenario, TextEditTrace,
                         testing::Values(TraceForm{"trace textedit 20 1", 20, false, false, false},
                                         TraceForm{"trace textedit 20 1 30 mixed", 20, true, false, false},
                                         TraceForm{"trace textedit 5 1 30 move fast", 5, false, true, false},
                                         TraceForm{"trace textedit 5 1 30 mixed x x typed", 5, true, false,
                                                   true}));

TEST(LiveTraceScenario, EveryTraceWordWritesTheExternalReportAndTheUnsuffixedProgress) {
    LiveLabWorld world;
    // The user's own value is set before the run, so that the check at the end can tell a kept or
    // restored true from a key that was removed.
    Platform::Defaults::standard().set("vimEnabled", true);
    ASSERT_TRUE(world.request("trace notes 5 7 40 mixed fast 9000 typed external"));
    auto report = LiveLabWorld::report("live-trace-notes-external.log").value_or("");
    EXPECT_TRUE(report.starts_with("Kestrova live trace: notes count=5 seed=7 steps=40 mode=mixed "
                                   "engine=external\ninput found in Notes "))
        << report;
    EXPECT_EQ(logged("live trace: notes count=5 seed=7 steps=40 mode=mixed external=true"), 1u);
    // Notes has no Vim of its own: the keys are typed as text, and every scenario fails once.
    auto result = traceResult(report);
    EXPECT_GT(result.failed, 0) << report;
    EXPECT_LE(result.matched, result.scenarios()) << report;
    // The progress file keeps the unsuffixed name.
    auto progress = LiveLabWorld::report("live-trace-notes.log").value_or("");
    // The two files must agree from the first line through the line that says the input was found.
    // The cut relies on that line being in the report, which the check of its opening has just
    // looked at; without it the compared part would be empty and match anything.
    EXPECT_TRUE(progress.starts_with(report.substr(0, report.find('\n', report.find("input found")) + 1)))
        << progress;
    EXPECT_NE(progress.find("\nprogress 15/"), std::string::npos) << progress;
    EXPECT_EQ(ownValue("vimEnabled"), nlohmann::json(true));
    EXPECT_FALSE(Files::exists(LiveLabWorld::supportFile("live-settings.json")));
}

TEST(LiveTraceScenario, AnEditorsOwnVimRunsTheExternalTraceWithTheProgramsVimModeOff) {
    struct Row {
        std::string key, bundle;
        // nullopt means the user has no such key, which has to be restored as absent and not as
        // false. The two rows cover both cases.
        std::optional<bool> users; // the user's own vimEnabled
    };
    const Row rows[] = {{"vscode", "com.microsoft.VSCode", std::nullopt}, {"obsidian", "md.obsidian", true}};
    for (auto& [key, bundle, users] : rows) {
        SCOPED_TRACE(key);
        LiveAppKnobs knobs;
        // Gives the simulated editors a Vim of their own, so the keys act as commands there
        // although the program's Vim mode is off.
        knobs.vimEmulation = true;
        LiveLabWorld world(knobs);
        if (users) Platform::Defaults::standard().set("vimEnabled", *users);
        // Started without waiting, unlike world.request, because the settings have to be looked at
        // while the run is still going.
        LiveLab::shared().runAsync("trace " + key + " 3 1 8 move external");
        // Mid-run the program's Vim mode is off, and what the user had is kept on disk.
        ASSERT_TRUE(world.sim.runUntil(
            [&] {
                // The document no longer being "hello" is the sign that the run has put a
                // scenario's text into the field. By then the user's settings must already be
                // saved and changed.
                auto field = liveField(world.sim.desktop, bundle);
                return field && world.text(*field) != "hello";
            },
            Platform::seconds(3600), Platform::milliseconds(20)));
        EXPECT_EQ(ownValue("vimEnabled"), nlohmann::json(false));
        // A missing file is read as an empty object, so it shows up as failed comparisons below
        // and not as a parse error thrown out of the test.
        auto kept = nlohmann::json::parse(
            Files::read(LiveLabWorld::supportFile("live-settings.json")).value_or("{}"));
        // The saved form tells a value from its absence: {"value": true} is written back,
        // {"absent": true} means the key is to be removed again.
        auto own = users ? nlohmann::json{{"value", *users}} : nlohmann::json{{"absent", true}};
        EXPECT_EQ(kept["vimEnabled"], own);
        EXPECT_EQ(kept["unnamedClipboard"], (nlohmann::json{{"absent", true}}));
        ASSERT_TRUE(
            world.sim.runUntil([] { return !LiveLab::shared().running.load(); }, Platform::seconds(36000)));

        auto report = LiveLabWorld::report("live-trace-" + key + "-external.log").value_or("");
        auto result = traceResult(report);
        EXPECT_TRUE(report.starts_with("Kestrova live trace: " + key +
                                       " count=3 seed=1 steps=8 mode=move engine=external\n"))
            << report;
        auto list = traceList(3, 8, 1, false);
        EXPECT_EQ(result.skipped, 0) << report;
        EXPECT_EQ(result.scenarios(), static_cast<long>(list.size())) << report;
        EXPECT_GT(result.passed, result.scenarios() * 3 / 4) << report;
        expectOnlyKnownNormalDifferences(report, list);
        // A note is written when a scenario's start caret misses its place. An editor that follows
        // the keys should give none.
        EXPECT_EQ(report.find("note ["), std::string::npos) << report;
        // The progress file keeps the report's unsuffixed name.
        EXPECT_NE(LiveLabWorld::report("live-trace-" + key + ".log").value_or("").find("\nprogress 20/20 "),
                  std::string::npos);
        // After the run the setting is back in the form it had: no key at all for the first row,
        // true for the second.
        EXPECT_EQ(ownValue("vimEnabled"), users ? std::optional(nlohmann::json(*users)) : std::nullopt);
        EXPECT_FALSE(Files::exists(LiveLabWorld::supportFile("live-settings.json")));
    }
}

TEST(LiveTraceScenario, ExternalBlocksSayTheModeIsExternalAndStartsThatMissGetANote) {
    // Without an editor's own Vim the keys type text: every step fails, the caret never lands.
    LiveLabWorld world;
    // Count 0 leaves out the generated scenarios, so the hand-written ones alone are run.
    ASSERT_TRUE(world.request("trace stickies 0 1 8 move external"));
    auto report = LiveLabWorld::report("live-trace-stickies-external.log").value_or("");
    auto result = traceResult(report);
    EXPECT_EQ(result.failed, result.scenarios()) << report;
    static const std::regex appLine(R"(\n   app : @\d+:\d+  .*  mode=(\w+)\n)");
    std::size_t lines = 0;
    for (auto at = std::sregex_iterator(report.begin(), report.end(), appLine); at != std::sregex_iterator();
         ++at) {
        ++lines;
        EXPECT_EQ((*at)[1].str(), "external");
    }
    // Ties the loop to the result line: one app line for each failure. If the pattern matched
    // nothing, the loop would check no mode at all, and this count would show it.
    EXPECT_EQ(lines, static_cast<std::size_t>(result.failed));
    EXPECT_NE(report.find("\nnote [user-example]: start caret "), std::string::npos) << report;
}

namespace {

struct LiveTraceScenarioRelaunch : Kestrova::Testing::AgentScenario {};

} // namespace

TEST_F(LiveTraceScenarioRelaunch, ALaunchAfterAQuitInAnExternalRunTurnsVimModeBackOn) {
    // As an external trace leaves things when the program is quit in its middle.
    Platform::Defaults::standard().set("vimEnabled", false);
    // Both settings start as false, as a run leaves them, while the saved file gives them
    // different pasts. Launching must remove vimEnabled and set unnamedClipboard to true, so
    // neither a blanket removal nor a blanket true would do.
    Platform::Defaults::standard().set("unnamedClipboard", false);
    Files::writeAtomically(LiveLabWorld::supportFile("live-settings.json"),
                           R"({"vimEnabled":{"absent":true},"unnamedClipboard":{"value":true}})");
    // The file has to be in place before this call, since the restoring is done by the launch
    // itself. The saved file must be gone afterwards, so that a later launch does not bring old
    // values back over newer ones.
    launch();
    EXPECT_FALSE(ownValue("vimEnabled"));
    EXPECT_EQ(ownValue("unnamedClipboard"), nlohmann::json(true));
    EXPECT_FALSE(Files::exists(LiveLabWorld::supportFile("live-settings.json")));
}

TEST(LiveTraceScenario, TheUsersDocumentAndScenarios) {
    struct Row {
        const char* what;
        std::string document;
        std::optional<std::string> scenarios;
        std::string request;
        long passed, matched;
        bool typesKeys;
    };
    const std::string document = "first line\nsecond\nthe third line\n";
    const Row rows[] = {
        {"count 0 on a document", document, std::nullopt, "trace textedit 0", 0, 0, false},
        {"only invalid lines", document, "1 2\nx 0 j\n0 y j\n3 0 j\n-1 0 j\n0 -1 j\n\n", "trace textedit 5",
         0, 0, false},
        {"cs0-l2c5 on the third line", document, "\n2 5 l\n", "trace textedit 5", 1, 1, true},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        LiveLabWorld world;
        writeLive("custom.txt", row.document);
        // Without this file the request's count decides what is generated for the document, and
        // with count 0 that is nothing. In the last row the single line "2 5 l" is the whole list
        // in spite of count 5, hence one passed scenario and one matched step.
        if (row.scenarios) writeLive("custom-scenarios.txt", *row.scenarios);
        // The user's own pasteboard: an image with a rich text beside it, not just a string.
        Platform::PasteboardItem image{{{"public.png", std::string("\x89PNG\r\n", 6)}}};
        // Two items, one of them with two types, so that a run which kept and put back no more
        // than the plain string would be caught by the comparison at the end.
        Platform::PasteboardItem rich{
            {{"public.rtf", "{\\rtf1 mine}"}, {Platform::pasteboardStringType, "mine"}}};
        Platform::generalPasteboard().clearContents();
        Platform::generalPasteboard().writeItems({image, rich});
        ASSERT_TRUE(world.request(row.request));
        auto report = LiveLabWorld::report("live-trace-textedit.log").value_or("");
        auto result = traceResult(report);
        EXPECT_EQ(result.passed, row.passed) << report;
        EXPECT_EQ(result.failed, 0) << report;
        EXPECT_EQ(result.skipped, 0) << report;
        EXPECT_EQ(result.matched, row.matched) << report;
        auto pid = *livePid(world.sim.desktop, "com.apple.TextEdit");
        // Compares two truths, not a number of keys: the rows without a usable scenario must send
        // no key press at all, and the last one must send some.
        EXPECT_EQ(keysDeliveredTo(world, pid) > 0, row.typesKeys);
        EXPECT_EQ(Platform::generalPasteboard().items(), (std::vector{image, rich}));
        EXPECT_EQ(world.text(*liveField(world.sim.desktop, "com.apple.TextEdit")), "hello");
    }
}

TEST(LiveTraceScenario, ACustomFileThatIsALinkOrTooLargeIsIgnoredWithOneLogLine) {
    const std::string ignored =
        " ignored: not a plain UTF-8 file of at most 1 MiB (a link, too large or unreadable)";
    {
        // A document that is a link: the corpus runs in its place, its hand-written scenarios.
        LiveLabWorld world;
        Files::createDirectories(LiveLab::liveFolder());
        // The target lies outside the lab's folder and is itself a plain, small text, so being a
        // link is the one reason left for ignoring it.
        auto elsewhere = Files::join(Files::home(), "secret.txt");
        Files::writeAtomically(elsewhere, "not the lab's\n");
        std::filesystem::create_symlink(elsewhere, Files::join(LiveLab::liveFolder(), "custom.txt"));
        ASSERT_TRUE(world.request("trace stickies 0"));
        auto report = LiveLabWorld::report("live-trace-stickies.log").value_or("");
        // The count tells which list was run. Had the document been taken, count 0 would have
        // given no scenarios, as in the second half of this test; the hand-written ones show that
        // the corpus took its place.
        EXPECT_EQ(traceResult(report).scenarios(), static_cast<long>(traceList(0, 30, 1, false).size()))
            << report;
        EXPECT_EQ(logged("live trace: custom.txt" + ignored), 1u);
    }
    // Scenarios of 2 MiB, a valid one first: the document's own count-0 list stays.
    LiveLabWorld world;
    writeLive("custom.txt", "one two\nthree");
    // 2 << 20 is 2097152 bytes, twice the limit, after a valid first line. If the file were read
    // up to the limit, "0 0 l" would run as one scenario, so the expected 0 shows that the file is
    // refused as a whole.
    writeLive("custom-scenarios.txt", "0 0 l\n" + std::string(2 << 20, 'x'));
    ASSERT_TRUE(world.request("trace stickies 0"));
    auto report = LiveLabWorld::report("live-trace-stickies.log").value_or("");
    EXPECT_EQ(traceResult(report).scenarios(), 0) << report;
    EXPECT_EQ(logged("live trace: custom-scenarios.txt" + ignored), 1u);
}

TEST(LiveTraceScenario, ProgressComesAtEveryFifthPositionThatRan) {
    // Vim quits on ZQ before it writes its trace, so those scenarios are skipped.
    struct Row {
        std::set<int> skipped; // 1-based positions
        std::set<std::string> progress;
    };
    // Progress goes by the position in the list and not by how many have run. With position 4
    // skipped the fifth is still reported as 5/12, though it is the fourth to run. A skipped
    // position reports nothing, and its turn is not moved to the next one.
    const Row rows[] = {
        {{}, {"progress 5/12", "progress 10/12"}},
        {{5}, {"progress 10/12"}},
        {{4, 10}, {"progress 5/12"}},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.progress.size());
        LiveLabWorld world;
        writeLive("custom.txt", "one two three\nfour five six");
        std::string lines;
        for (int position = 1; position <= 12; ++position)
            lines += row.skipped.contains(position) ? "0 0 ZQ\n" : "0 0 w\n";
        writeLive("custom-scenarios.txt", lines);
        // The count of 5 does not shorten the user's own list: all 12 lines are run, as the totals
        // after the slash show.
        LiveLab::shared().runAsync("trace textedit 5 1 1");
        std::set<std::string> seen;
        ASSERT_TRUE(world.sim.runUntil(
            [&] {
                // The file is read again every 50 ms of simulated time, and the lines seen are
                // gathered in a set, so reading the same one many times does no harm. The interval
                // has to stay shorter than the time a progress line stands in the file.
                auto progress = LiveLabWorld::report("live-trace-textedit.log").value_or("");
                static const std::regex line(R"(\n(progress \d+/\d+) )");
                std::smatch found;
                // The search finds the first progress line in the file, and yet 5/12 and 10/12
                // must both be seen in turn. This works because a new progress line takes the old
                // one's place; if lines were appended, 10/12 would not be found.
                if (std::regex_search(progress, found, line)) seen.insert(found[1].str());
                return !LiveLab::shared().running.load();
            },
            Platform::seconds(36000), Platform::milliseconds(50)));
        EXPECT_EQ(seen, row.progress);
        auto result = traceResult(LiveLabWorld::report("live-trace-textedit.log").value_or(""));
        EXPECT_EQ(result.skipped, static_cast<long>(row.skipped.size()));
        EXPECT_EQ(result.passed, 12 - static_cast<long>(row.skipped.size()));
    }
}

TEST(LiveTraceScenario, XcodesFinalLineFeedAndASingleLineFieldAgree) {
    for (auto* key : {"xcode", "safari-input"}) {
        SCOPED_TRACE(key);
        LiveLabWorld world;
        ASSERT_TRUE(world.request("trace " + std::string(key) + " 3 2 6"));
        auto report = LiveLabWorld::report("live-trace-" + std::string(key) + ".log").value_or("");
        auto result = traceResult(report);
        // No known differences are let through here, unlike in the longer TextEdit runs. The last
        // bound makes sure that scenarios were really run, as an empty list would have no failures
        // either.
        EXPECT_EQ(result.failed, 0) << report;
        EXPECT_EQ(result.skipped, 0) << report;
        EXPECT_GT(result.passed, 5) << report;
    }
}

TEST(LiveTraceScenario, KeysStopWhenTheTargetLosesTheFrontAndTheOtherTextStays) {
    for (auto* request : {"trace textedit 0", "vtrace textedit 6 5"}) {
        SCOPED_TRACE(request);
        LiveLabWorld world;
        auto other = Fixtures::safari(world.sim.desktop, "the user's note");
        auto file =
            std::string(request).starts_with("v") ? "live-vtrace-textedit.log" : "live-trace-textedit.log";
        // The run is started without waiting, because the front application has to change in its
        // middle. The report file is then watched for: its first appearance shows that scenarios
        // are under way.
        LiveLab::shared().runAsync(request);
        // In the middle of a scenario (the progress file came before it), the user brings another
        // application forward, and TextEdit does not come back.
        ASSERT_TRUE(world.sim.runUntil([&] { return LiveLabWorld::report(file).has_value(); },
                                       Platform::seconds(3600), Platform::milliseconds(20)));
        world.sim.runFor(Platform::seconds(1.5)); // into the next scenario's keys
        auto textEdit = *livePid(world.sim.desktop, "com.apple.TextEdit");
        // The knobs are copied, changed in one place and set again, so the application's other
        // settings stay. Without the refusal the lab could bring TextEdit back to the front, and
        // the keys would rightly go on.
        auto knobs = world.sim.desktop.knobs(textEdit);
        knobs.refusesActivation = true;
        world.sim.desktop.setKnobs(textEdit, knobs);
        world.sim.desktop.activate(other.pid);
        ASSERT_TRUE(
            world.sim.runUntil([] { return !LiveLab::shared().running.load(); }, Platform::seconds(36000)));
        auto report = LiveLabWorld::report(file).value_or("");
        // The scenarios still to come must end as failures of their own, so the run finishes with
        // a full report and neither hangs nor counts them as skipped.
        EXPECT_GT(traceResult(report).failed, 5) << report;
        EXPECT_NE(report.find("<target not frontmost>"), std::string::npos) << report;
        EXPECT_EQ(world.text(other.textArea), "the user's note");
        EXPECT_EQ(keysDeliveredTo(world, other.pid), 0);
        EXPECT_EQ(world.text(*liveField(world.sim.desktop, "com.apple.TextEdit")), "hello");
    }
}

TEST(LiveTraceScenario, CountsAndStepsOutOfRangeEndTheRunBeforeAnythingChanges) {
    // The header repeats the numbers as they were asked for. 9000000000000000000 still fits a
    // signed 64-bit integer, so it is read in full and then refused by the range check. The other
    // rows go one past a round limit, 10001 scenarios or 1001 steps, or below zero.
    const std::pair<std::string, std::string> rows[] = {
        {"trace textedit 9000000000000000000",
         "Kestrova live trace: textedit count=9000000000000000000 seed=1 steps=30 mode=move\n"},
        {"trace textedit 10001", "Kestrova live trace: textedit count=10001 seed=1 steps=30 mode=move\n"},
        {"trace textedit -1 1 5 move external",
         "Kestrova live trace: textedit count=-1 seed=1 steps=5 mode=move engine=external\n"},
        {"trace textedit 5 1 1001", "Kestrova live trace: textedit count=5 seed=1 steps=1001 mode=move\n"},
        {"vtrace textedit 10001", "Kestrova live visual trace: textedit count=10001 seed=1 steps=12\n"},
        {"vtrace textedit 3 1 -2", "Kestrova live visual trace: textedit count=3 seed=1 steps=-2\n"},
    };
    for (auto& [request, header] : rows) {
        SCOPED_TRACE(request);
        LiveLabWorld world;
        ASSERT_TRUE(world.request(request));
        // The name comes from the program's own parser, as the rows write to different files: a
        // visual trace and an external one have names of their own.
        auto name = Kestrova::LiveRequest::parse(request).reportName;
        EXPECT_EQ(LiveLabWorld::report(name), header + "FAIL: count out of range\n");
        // The refusal must come before the application is opened and before any setting is saved
        // or changed, so there is nothing to put back.
        for (auto& call : world.sim.desktop.toolInvocations())
            EXPECT_FALSE(call.starts_with("/usr/bin/open")) << call;
        EXPECT_FALSE(ownValue("vimEnabled"));
        EXPECT_FALSE(Files::exists(LiveLabWorld::supportFile("live-settings.json")));
    }
}

TEST(LiveTrace, WhichTokensALiveFieldTakes) {
    // A token is judged as a whole, and small differences count: "u" is refused but "3u" is taken,
    // "<Down>" is taken but "<Right>" is not. An Insert token that ends in an escape passes, while
    // Replace and Visual ones are refused even when they finish.
    const std::pair<const char*, bool> rows[] = {
        {"j", true},       {"fe", true},        {"dd", true},       {"<Down>", true},   {"gg", true},
        {"ix\x1b", true},  {"u", false},        {"3u", true},       {"v", false},       {"vjd", false},
        {"V", false},      {"Vy", false},       {"gi", false},      {"giQ\x1b", false}, {"gIQ\x1b", false},
        {"R", false},      {"3Rab\x1b", false}, {"<Right>", false}, {"<CR>", false},    {"<C-j>", false},
        {"d<C-h>", false}, {"x<Esc>", true},
    };
    for (auto& [token, safe] : rows)
        EXPECT_EQ(LiveLab::liveSafe(token), safe) << token;
}

TEST(LiveTrace, WhichTextsTypingReproduces) {
    // Texts are refused when a typed copy could differ: tabs, two spaces in a row, a space at the
    // end, carriage returns, control characters and anything beyond ASCII. Empty lines and a final
    // line feed are fine. The literals with a hex escape are split before the b, which would
    // otherwise be read as a hex digit.
    const std::pair<const char*, bool> rows[] = {
        {"", true},
        {"abc def\n\nlast line", true},
        {"func(a, b) {\n    return (a + b)\n}", false}, // two spaces in a row
        {"\tindented", false},
        {"ends in a space ", false},
        {"line\r\nwindows", false},
        {"p\xC5\x99\xC3\xADli\xC5\xA1", false}, // not ASCII
        {"a\x7F"
         "b",
         false}, // Delete would be typed as Backspace
        {"a\x01"
         "b",
         false},
        {"~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./", true},
        {"trailing line feed\n", true},
    };
    for (auto& [text, typeable] : rows)
        EXPECT_EQ(Kestrova::typeable(text), typeable) << text;
}

// Visual-mode traces --------------------------------------------------------------------------

TEST(LiveVisualTraceScenario, TextEditAgreesWithVimsVisualTraceSaveTheEnginesOwnRules) {
    for (auto* request : {"vtrace textedit 20 1", "vtrace textedit 8 3 6 fast 15000"}) {
        SCOPED_TRACE(request);
        LiveLabWorld world;
        ASSERT_TRUE(world.request(request));
        auto report = LiveLabWorld::report("live-vtrace-textedit.log").value_or("");
        auto result = traceResult(report);
        bool fast = std::string(request).find("fast") != std::string::npos;
        // The numbers follow the requests: "8 3 6" is count 8, seed 3, 6 steps, passed here as 8,
        // 6, 3. The other request names no steps, and 12 is the default for visual traces.
        auto generated =
            fast ? KsCorpus::TraceCorpus::visual(8, 6, 3) : KsCorpus::TraceCorpus::visual(20, 12, 1);
        auto list = KsCorpus::TraceCorpus::visualHand();
        list.insert(list.end(), generated.begin(), generated.end());
        // The same function that the run's list is held to is applied to hand-written and
        // generated scenarios together. False stands for a run that is not typed, so texts that
        // typing could not reproduce stay in.
        list = Kestrova::VisualTrace::liveList(list, false);
        EXPECT_EQ(result.skipped, 0) << report;
        EXPECT_EQ(result.scenarios(), static_cast<long>(list.size())) << report;
        EXPECT_GT(result.passed, result.scenarios() * 3 / 4) << report;
        if (fast) {
            EXPECT_LE(result.matched, result.scenarios()) << report;
        }
        EXPECT_EQ(failedSteps(report).size(), static_cast<std::size_t>(result.failed)) << report;
        expectOnlyKnownVisualDifferences(report, list);
        EXPECT_TRUE(report.starts_with("Kestrova live visual trace: textedit count=")) << report;
        EXPECT_EQ(logged("live vtrace textedit finished"), 1u);
        EXPECT_EQ(world.text(*liveField(world.sim.desktop, "com.apple.TextEdit")), "hello");
    }
}

TEST(LiveVisualTrace, TheSelectionAHostShouldShow) {
    using KsCorpus::VisualStep;
    struct Row {
        const char* text;
        VisualStep step;
        Platform::Range expected;
    };
    // A step holds the cursor's line and column, the anchor's, and whether it is linewise; a range
    // is start and length. With the cursor at 1:2 and the anchor at 0:1 in "abcdef\nghijkl", the
    // ends are offsets 7 + 2 = 9 and 1. Both end characters are included, so the length is 9 - 1 +
    // 1 = 9.
    const Row rows[] = {
        // Characterwise, either way round, through the cursor's character.
        {"abcdef\nghijkl", {0, 4, 0, 1, false}, {1, 4}},
        {"abcdef\nghijkl", {0, 1, 1, 2, false}, {1, 9}},
        // Past the end of the text it stops there.
        {"abc", {0, 3, 0, 1, false}, {1, 2}},
        // Linewise on non-empty lines: to the last line's end, without its line feed.
        {"one\ntwo\n\nfour", {1, 2, 0, 0, true}, {0, 7}},
        {"one\ntwo\n\nfour", {3, 1, 3, 0, true}, {9, 4}},
        // Linewise on an empty line: its line feed.
        {"one\ntwo\n\nfour", {2, 0, 2, 0, true}, {8, 1}},
        {"one\n\n", {1, 0, 1, 0, true}, {4, 1}},
        // An empty last line has nothing to select.
        {"one\n", {1, 0, 1, 0, true}, {4, 0}},
        // Columns in characters, offsets in UTF-16: a wide character counts once.
        {"\xF0\x9F\x98\x80x\nab", {0, 1, 0, 0, false}, {0, 3}},
        {"\xE6\x97\xA5\xE6\x9C\xAC\nab", {1, 1, 0, 1, false}, {1, 4}},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(
            Kestrova::VisualTrace::expectedSelection(row.step, Kestrova::LabField::Characters(row.text)),
            row.expected);
    }
    using Kestrova::VisualTrace::lc;
    using Kestrova::VisualTrace::lineStarts;
    std::vector<std::string> chars{"a", "\n", "\n", "b", "c"};
    EXPECT_EQ(lineStarts(chars), (std::vector<std::int64_t>{0, 2, 3}));
    EXPECT_EQ(lineStarts({}), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(lc(4, chars), (Kestrova::LabField::Position{2, 1}));
    EXPECT_EQ(lc(2, chars), (Kestrova::LabField::Position{1, 0}));
    EXPECT_EQ(lc(3, chars), (Kestrova::LabField::Position{2, 0}));
    EXPECT_EQ(lc(99, chars), (Kestrova::LabField::Position{2, 2}));
}

TEST(LiveVisualTrace, AStepIsComparedInOrderAndOnlyCharacterwiseColumnsCount) {
    using Kestrova::VisualTrace::Check;
    using Kestrova::VisualTrace::Observed;
    using KsVim::Mode;
    const std::string text = "abcdef\nghijkl";
    const KsCorpus::VisualStep v{1, 2, 0, 1, false}, line{1, 2, 0, 1, true};
    // Given to the comparison as it is and not worked out from the step, so the linewise rows can
    // use it too, although a linewise selection would cover another range.
    const Platform::Range expected{1, 9};
    const Observed good{Mode::visual, {1, 2}, {0, 1}, Platform::Range{1, 9}, text};
    // Each row starts from a fresh copy of the agreeing observation, so a change made for one row
    // does not reach the next.
    auto with = [&](auto change) {
        auto observed = good;
        change(observed);
        return observed;
    };
    struct Row {
        const char* what;
        Observed observed;
        KsCorpus::VisualStep step;
        Check first;
    };
    // Where a row breaks two things, the one checked earlier must be named. Together the rows fix
    // the order: host range present, its location, mode, lines, columns, length, text. For a
    // linewise step differing columns are passed over, but a differing line is not.
    const Row rows[] = {
        {"all agree", good, v, Check::matches},
        {"no host range, all else wrong too", with([](Observed& o) {
             o.host.reset();
             o.mode = Mode::normal;
             o.hostText = "x";
         }),
         v, Check::hostRange},
        {"location before mode", with([](Observed& o) {
             o.host = Platform::Range{0, 9};
             o.mode = Mode::normal;
         }),
         v, Check::location},
        {"mode before lines", with([](Observed& o) {
             o.mode = Mode::visualLine;
             o.cursor.line = 0;
         }),
         v, Check::mode},
        {"anchor line", with([](Observed& o) { o.anchor.line = 1; }), v, Check::lines},
        {"columns before length", with([](Observed& o) {
             o.cursor.col = 3;
             o.host->length = 2;
         }),
         v, Check::columns},
        {"length before text", with([](Observed& o) {
             o.host->length = 8;
             o.hostText = "changed";
         }),
         v, Check::length},
        {"text", with([](Observed& o) { o.hostText = "changed"; }), v, Check::text},
        {"Visual Line: other columns agree", with([](Observed& o) {
             o.mode = Mode::visualLine;
             o.cursor.col = 0;
             o.anchor.col = 5;
         }),
         line, Check::matches},
        {"Visual Line: another line does not", with([](Observed& o) {
             o.mode = Mode::visualLine;
             o.cursor.line = 0;
         }),
         line, Check::lines},
    };
    for (auto& row : rows)
        EXPECT_EQ(Kestrova::VisualTrace::firstMismatch(row.step, expected, row.observed, text), row.first)
            << row.what;
}

TEST(LiveVisualTrace, TheTokenLineShowsAChangedTextOnlyWhenItChanged) {
    using Kestrova::VisualTrace::Observed;
    // The failing step is 1, the token j, so the block lists "v j" and leaves out the l that was
    // not reached.
    Scenario s{"v-swap-ends", "abcdef\nghijkl", 1, 2, {"v", "j", "l"}};
    const KsCorpus::VisualStep v{1, 3, 1, 2, false};
    const std::string head =
        "FAIL [v-swap-ends] start=(1,2) text=abcdef\u23CEghijkl\n   tokens: v j\n   token j (step "
        "1)\n   vim : v cursor 1:3 anchor 1:2  selection 9,2\n   app : engine mode=visual v cursor "
        "1:4 anchor 1:2  host selection ";
    struct Row {
        Observed observed;
        std::string tail;
    };
    const Row rows[] = {
        {{KsVim::Mode::visual, {1, 4}, {1, 2}, Platform::Range{9, 3}, s.text}, "9,3\n"},
        {{KsVim::Mode::visual, {1, 4}, {1, 2}, std::nullopt, s.text}, "nil\n"},
        {{KsVim::Mode::visual, {1, 4}, {1, 2}, Platform::Range{9, 3}, "abcdef\nghjkl"},
         "9,3  TEXT CHANGED: abcdef\u23CEghjkl\n"},
    };
    for (auto& row : rows)
        EXPECT_EQ(Kestrova::VisualTrace::failureBlock(s, 1, v, {9, 2}, row.observed), head + row.tail);
}

TEST(LiveVisualTrace, BracketsLeaveTheListItsScenariosAndATypedRunOnlyTypeableTexts) {
    // Bracket tokens are taken out, but a scenario left without tokens stays in the list here,
    // unlike in traceList. A typed run drops "tab" for its text alone, and the emptied first
    // scenario still counts, which is why "mixed" is found at index 1.
    std::vector<Scenario> list{
        {"only-sentences", "one. two.", 0, 0, {"(", ")"}},
        {"mixed", "abc", 0, 0, {"v", "(", "l", ")"}},
        {"tab", "\tx", 0, 0, {"v", "l"}},
    };
    auto kept = Kestrova::VisualTrace::liveList(list, false);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_TRUE(kept[0].tokens.empty());
    EXPECT_EQ(kept[1].tokens, (std::vector<std::string>{"v", "l"}));
    auto typed = Kestrova::VisualTrace::liveList(list, true);
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(typed[1].name, "mixed");
}
