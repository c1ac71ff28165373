/*
 * Drives the application's launch, and what follows from it, on a simulated desktop instead of a
 * real process. A test usually sets preferences and permissions, launches an AppDelegate, moves
 * the simulation on with runFor or runUntil, and then reads the log, the windows and the recorded
 * exit status. Settings that steer the launch have to be stored before it. Preferences, log and
 * the window controllers are reached through shared objects, so table tests make a fresh
 * Simulation for each row, and several also call resetShellFiles to keep one row's traces out of
 * the next.
 */
#include "SettingsStore.hpp"
#include "AgentScenario.hpp"

#include "Kestrova/Onboarding/OnboardingModel.hpp"

#include "Kestrova/Support/OnboardingState.hpp"
#include "Kestrova/Safari/SafariShared.hpp"

#include "Kestrova/Services/Analytics.hpp"

#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Onboarding/PermissionGuide.hpp"
#include "Kestrova/Services/Resume.hpp"
#include "Kestrova/Settings/DebugModel.hpp"
#include "Kestrova/Settings/FeedbackWindowController.hpp"
#include "Kestrova/Settings/SettingsNav.hpp"
#include "Kestrova/Settings/SettingsNavBridge.hpp"
#include "Kestrova/Settings/SettingsWindowController.hpp"
#include "Kestrova/Shell/StatusMenu.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Kestrova::Testing;
using Platform::milliseconds;
using Platform::seconds;
using nlohmann::json;
using Strings = std::vector<std::string>;

namespace {

struct SwitchCase {
    Strings arguments;
    LaunchSwitches expected;
};

// Applies each setter in turn to a default value, so a row names just the fields that differ. The
// comparison with the parsed result still covers the whole value.
LaunchSwitches switches(auto&&... set) {
    LaunchSwitches value;
    (set(value), ...);
    return value;
}

} // namespace

TEST(StartupSwitches, WholeCaseSensitiveArguments) {
    auto testHost = [](LaunchSwitches& s) { s.testHost = true; };
    auto feedback = [](LaunchSwitches& s) { s.feedbackPreview = true; };
    auto onboarding = [](LaunchSwitches& s) { s.onboardingPreview = true; };
    // A switch has to match a whole argument exactly, so other case, a single dash or "=1" leaves
    // the defaults. --render-ui needs a folder after it and is dropped when it comes last, whereas
    // --settings-preview also counts without an argument.
    const SwitchCase cases[] = {
        {{}, {}},
        {{"--testhost", "--render-ui", "/tmp/out"},
         switches(testHost, [](LaunchSwitches& s) { s.renderFolder = "/tmp/out"; })},
        {{"--TestHost", "--testhost=1", "-testhost", "testhost"}, {}},
        {{"--render-ui"}, {}},
        {{"--render-ui", "/tmp/out", "general", "vim", "general"},
         switches([](LaunchSwitches& s) {
             s.renderFolder = "/tmp/out";
             // The second general is dropped: each name is kept once.
             s.renderNames = {"general", "vim"};
         })},
        {{"x", "--render-ui", "a", "--render-ui", "b"},
         switches([](LaunchSwitches& s) {
             s.renderFolder = "a";
             // What follows the folder is taken as names, even another --render-ui, so the first
             // switch decides the folder.
             s.renderNames = {"--render-ui", "b"};
         })},
        {{"--feedback-preview", "--onboarding-preview"}, switches(feedback, onboarding)},
        {{"--settings-preview"}, switches([](LaunchSwitches& s) { s.settingsPreview = true; })},
        {{"--settings-preview", "general", "--settings-preview", "vim"},
         switches([](LaunchSwitches& s) {
             s.settingsPreview = true;
             // The word after the first --settings-preview stays; the later vim does not replace
             // it.
             s.settingsArgument = "general";
         })},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        EXPECT_EQ(LaunchSwitches::parse(row.arguments), row.expected);
    }
}

using StartupLaunch = AgentScenario;

TEST_F(StartupLaunch, NormalLaunchStartsEverythingInOrderAndRunsTheFirstPollInside) {
    // Without this the launch would open onboarding, as the reopen test below relies on.
    Prefs::shared().set(Settings::onboardingDone, true);
    launch();
    EXPECT_TRUE(StandIns::calls().empty());
    EXPECT_TRUE(SafariShared::read<SafariShared::State>(SafariShared::stateFile)); // the Safari link started
    // Comparing the whole list checks the order and also that nothing else was logged. The last
    // line says engineRunning=false although the engine runs by the end of the launch: the tick
    // logs what it found before it starts the engine.
    EXPECT_EQ(logLines(),
              (Strings{"keyboard layout table rebuilt: 249 entries", "Kestrova launched, trusted=true",
                       "updates disabled: no feed in Info.plist",
                       "permissions: axTrusted=true axBlocked=false listenPreflight=true tapWorks=true "
                       "engineRunning=false"}));
    ASSERT_TRUE(StatusMenu::shared().item());
    EXPECT_TRUE(StatusMenu::shared().item()->isVisible());
    EXPECT_EQ(StatusMenu::shared().requestedVisible, true);
    EXPECT_TRUE(sim.desktop.crashCatcherFolder().has_value());
    EXPECT_TRUE(Engine::shared().running()); // started by the first tick, inside the launch
    EXPECT_TRUE(delegate->timersRunning());
    auto record = sim.desktop.application();
    // With SIGPIPE ignored, a write to a closed pipe fails with an error instead of ending the
    // process.
    EXPECT_EQ(record.ignoredSignals, std::vector<int>{SIGPIPE});
    EXPECT_EQ(record.terminationSignals, (std::vector<int>{SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT}));
    // The signal's number follows the prefix, which for SIGTERM gives "terminating on signal 15",
    // the last log line the child process test expects.
    EXPECT_EQ(record.signalPrefix, "terminating on signal ");
    for (auto& running : Platform::workspace().runningApplications()) {
        if (running.pid != sim.ownPid) continue;
        EXPECT_EQ(running.activationPolicy, Platform::ActivationPolicy::Accessory);
    }
}

TEST_F(StartupLaunch, TheLastActiveAppIsWatchedFromLaunchOnBeforeAnyDebugPane) {
    Prefs::shared().set(Settings::onboardingDone, true);
    launch();
    auto app = Platform::Sim::Fixtures::textEdit(sim.desktop);
    sim.desktop.activate(app.pid);
    sim.runFor(milliseconds(10));
    // Coming to the front itself must not make this application the last active one; TextEdit has
    // to be remembered past this switch.
    sim.desktop.activate(sim.ownPid);
    sim.runFor(milliseconds(10));
    // Made only now, with this application frontmost: it learns TextEdit from the watcher alone.
    auto model = DebugModel::make();
    ASSERT_TRUE(model->lastApp());
    EXPECT_EQ(model->lastApp()->id, "com.apple.TextEdit");
}

enum class Opens { Nothing, Feedback, Settings };
// One launch with developer switches and what it may leave behind. The defaults stand for nothing
// opened, the general pane and no output, so a row spells out what departs from them.
struct ToolLaunchCase {
    Strings arguments;
    Strings calls;
    // Absent when the process has not ended by the time the row is checked.
    std::optional<int> exitStatus;
    Opens opens = Opens::Nothing;
    Pane pane = Pane::general; // selected a moment after the settings window shows
    std::string written = {};  // on standard output
};

TEST_F(StartupLaunch, DeveloperSwitchesRunOnlyTheirTool) {
    // Each row in a world of its own: the stand-ins' records and the exit belong to it.
    const ToolLaunchCase cases[] = {
        {{"--render-ui", "/tmp/pages", "--testhost"}, {}, std::nullopt, Opens::Nothing, Pane::general, "READY\n"},
        // Without a toolkit nothing is drawn; the render still ends the process with success.
        {{"--render-ui", "/Volumes/pages", "vim", "general"}, {}, 0},
        {{"--feedback-preview", "--settings-preview"}, {}, std::nullopt, Opens::Feedback},
        {{"--settings-preview", "bogus"}, {}, std::nullopt, Opens::Settings},
        {{"--settings-preview", "vim"}, {}, std::nullopt, Opens::Settings, Pane::vim},
    };
    // Two rows give two switches at once and fix which one wins: the test host over the render,
    // which then neither draws nor exits, and the feedback window over the settings window.
    for (auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        Platform::Sim::Simulation scenario;
        auto own = std::make_shared<AppDelegate>();
        scenario.desktop.setProcessInfo({Strings{"Kestrova"}, {}, 400, "14.5"});
        auto arguments = row.arguments;
        // The program's own name comes first, as in argv; the switches are looked for after it.
        arguments.insert(arguments.begin(), "Kestrova");
        scenario.desktop.setProcessInfo({arguments, {}, 400, "14.5"});
        // What the settings root does as it appears.
        auto navigation = std::make_shared<SettingsNav>();
        // Attached before the launch, so the pane chosen by --settings-preview has somewhere to
        // arrive.
        SettingsNavBridge::attach(navigation);
        Platform::application().launch(own);
        // Stops short of the moment the pane is selected, so even the vim row must still show
        // general here. The 3 s that follow leave ample time for the selection.
        scenario.runFor(seconds(0.29));
        EXPECT_EQ(navigation->current, Pane::general);
        scenario.runFor(seconds(3));
        EXPECT_EQ(StandIns::calls(), row.calls);
        EXPECT_EQ(scenario.desktop.standardOutput(), row.written);
        // An unknown pane such as "bogus" still opens the window but leaves it on general.
        EXPECT_EQ(navigation->current, row.pane);
        auto feedback = FeedbackWindowController::shared().window();
        auto settings = SettingsWindowController::shared().window();
        // The window is null when the launch never made one, which counts as not visible.
        EXPECT_EQ(feedback && feedback->isVisible(), row.opens == Opens::Feedback);
        EXPECT_EQ(settings && settings->isVisible(), row.opens == Opens::Settings);
        EXPECT_EQ(scenario.desktop.application().exitStatus, row.exitStatus);
        // A tool launch skips the agent's own start: no poll timers run and the usual launch line
        // is missing from the log.
        EXPECT_FALSE(own->timersRunning());
        EXPECT_EQ(countLogged("Kestrova launched"), 0);
    }
}

// Follows from the parser's rule that the switch needs a folder after it: with none, the launch
// goes on as a normal one, timers included.
TEST_F(StartupLaunch, RenderSwitchAsLastArgumentIsIgnored) {
    launch({"--render-ui"});
    EXPECT_TRUE(delegate->timersRunning());
    EXPECT_EQ(countLogged("Kestrova launched"), 1);
}

// Where onboarding stands when it opens. The comparison lets a whole optional be checked at once,
// so "did not open" and "opened elsewhere" both fail in one expectation.
struct Opened {
    OnboardingModel::Phase phase;
    OnboardingStep step;
    bool operator==(const Opened&) const = default;
};

// The state a launch finds and what it should open. An absent snapshot means nothing was stored
// for a restart; an absent opened means onboarding stays closed.
struct OnboardingCase {
    const char* name;
    bool done;
    bool granted;
    std::optional<json> snapshot;
    bool preview;
    std::optional<Opened> opened;
    bool guide = false; // the permission guide shows, asking for Accessibility first
};

TEST(StartupOnboarding, DecisionTable) {
    using Phase = OnboardingModel::Phase;
    // The permissions flag is what makes a snapshot count: with step 3 alone the row opens from
    // the start, just as an empty object does. With the flag, step 3 resumes at hyper.
    const json kept = {{"permissions", true}, {"step", 3}, {"hyperOn", false}};
    const Opened fresh{Phase::video, OnboardingStep::click};
    const Opened ready{Phase::steps, OnboardingStep::ready};
    const Opened resumed{Phase::steps, OnboardingStep::hyper};
    constexpr bool guide = true, none = false;
    // The rows in short: a first launch with everything granted goes straight to ready, even over
    // a snapshot. Otherwise a valid snapshot resumes if onboarding is still undone or previewed,
    // and without one it starts at the video. Once done and not previewed, onboarding stays closed
    // and missing permissions bring up the guide alone. A fresh start never shows the guide, even
    // with permissions missing.
    const OnboardingCase cases[] = {
        {"first launch, granted", false, true, std::nullopt, false, ready, none},
        {"first launch, granted, snapshot", false, true, kept, false, ready, none},
        {"first launch, missing", false, false, std::nullopt, false, fresh, none},
        {"resumed, missing", false, false, kept, false, resumed, guide},
        {"resumed, granted after all", true, true, kept, true, resumed, none},
        {"snapshot without the flag", false, false, json{{"step", 3}}, false, fresh, none},
        {"empty snapshot", false, false, json::object(), false, fresh, none},
        {"done, missing", true, false, std::nullopt, false, std::nullopt, guide},
        {"done, missing, snapshot", true, false, kept, false, std::nullopt, guide},
        {"done, granted", true, true, std::nullopt, false, std::nullopt, none},
        {"preview, granted", true, true, std::nullopt, true, fresh, none},
        {"preview, missing", true, false, std::nullopt, true, fresh, none},
        {"preview, missing, snapshot", true, false, kept, true, resumed, guide},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The controller and the stored settings outlive a row, so they are cleared before the
        // next one sets up its own state.
        resetShellFiles();
        Platform::Sim::Simulation sim;
        // The simulated desktop has both permissions granted unless told otherwise, so just the
        // refusing rows need a call.
        if (!row.granted) sim.desktop.setPermissions({false, false});
        auto& defaults = Kestrova::Testing::settingsStore();
        defaults.set("onboardingDone", row.done);
        if (row.snapshot) defaults.set("resumeAfterRestart", *row.snapshot);
        // Calls the decision directly, without a launch, so what opens comes from the stored
        // state, the permissions and the preview flag alone.
        decideOnboarding(row.preview);
        auto& model = OnboardingController::shared().model;
        std::optional<Opened> opened;
        if (model) opened = Opened{model->phase(), model->step()};
        EXPECT_EQ(opened, row.opened);
        // A restored snapshot keeps its choices.
        if (model && row.snapshot && row.opened == resumed) {
            // The stored snapshot has hyperOn set to false, so a model that took the step but
            // dropped the choices would be caught here.
            EXPECT_FALSE(model->hyperOn());
        }
        EXPECT_EQ(OnboardingController::active(), row.opened.has_value());
        EXPECT_EQ(PermissionGuide::shared().panel() != nullptr, row.guide);
        auto links = sim.desktop.application().openedURLs;
        // Checks both directions: a row with the guide must have opened the Accessibility settings
        // first, and a row without it must not have.
        EXPECT_EQ(!links.empty() && links.front() == PermissionGuide::settingsLink(PermissionGuide::Kind::accessibility),
                  row.guide);
        EXPECT_FALSE(defaults.object("resumeAfterRestart")); // taken whether it was used or not
    }
    resetShellFiles();
}

TEST_F(StartupLaunch, MenuBarIconFollowsItsSettingOnlyWhenItChanges) {
    Prefs::shared().set(Settings::onboardingDone, true);
    // Stored before the launch, so the status item is made but starts out hidden.
    Prefs::shared().set(Settings::showMenuBarIcon, false);
    launch();
    auto item = StatusMenu::shared().item();
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->isVisible());
    std::vector<bool> changes;
    // Registered after the launch, so the hiding done there is not in the list.
    auto watching = item->observeVisibility([&](bool visible) { changes.push_back(visible); });

    Prefs::shared().set(Settings::hintAlphabet, "asdf"); // another setting: nothing to do
    sim.runFor(milliseconds(10));
    Prefs::shared().set(Settings::showMenuBarIcon, true);
    sim.runFor(milliseconds(10));
    EXPECT_TRUE(item->isVisible());
    Prefs::shared().set(Settings::showMenuBarIcon, false);
    sim.runFor(milliseconds(10));
    EXPECT_FALSE(item->isVisible());
    // Three settings were changed but the list has two entries: the new hint alphabet did not
    // touch the item's visibility.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST(StartupMenuBarIcon, WithoutStatusItemNothingHappens) {
    Platform::Sim::Simulation sim;
    // Called with no launch before it, so there is no status item yet and the rule has to cope
    // with that.
    applyMenuBarIconRule();
    EXPECT_FALSE(StatusMenu::shared().requestedVisible);
    EXPECT_TRUE(StandIns::calls().empty());
}

TEST_F(StartupLaunch, PollLogsOnlyChangesAndStartsTheTapOnceTrusted) {
    Prefs::shared().set(Settings::onboardingDone, true); // onboarding would keep keys from the router
    auto app = Platform::Sim::Fixtures::textEdit(sim.desktop);
    // The caret starts at 3, behind the last letter; the deletion checked further down depends on
    // it.
    sim.desktop.setText(app.textArea, u"abc", 3);
    // Accessibility refused, listening to input granted. The same pair shows up below as the state
    // "01".
    sim.desktop.setPermissions({false, true});
    launch();
    // Long enough for several polls, yet one line is expected, because a poll that finds the same
    // state logs nothing.
    sim.runFor(seconds(3.5));
    EXPECT_EQ(countLogged("permissions: "), 1);
    EXPECT_EQ(Prefs::shared()[Settings::analyticsPermissionState], "01"); // reported to statistics
    EXPECT_FALSE(Engine::shared().running());

    sim.desktop.setPermissions({true, true});
    auto granted = Platform::Clock::now();
    ASSERT_TRUE(sim.runUntil([] { return Engine::shared().running(); }, seconds(2)));
    // The grant is not announced to the agent; the next poll finds it, so the delay is at most one
    // poll interval.
    EXPECT_LE(Platform::Clock::now() - granted, seconds(1));
    sim.runFor(milliseconds(10));
    // Through the tap to the Vim controller: Esc enters Normal mode, x deletes under the cursor.
    sim.keyboard.press(Platform::KeyCode::escape);
    sim.settle();
    ASSERT_TRUE(sim.keyboard.type("x"));
    sim.settle();
    // Esc moves the caret from 3 back onto the c at 2, and x deletes that letter, so "abc" becomes
    // "ab".
    EXPECT_EQ(sim.desktop.text(app.textArea)->value, u"ab");
    auto lines = logLines();
    // The first line is from the launch without Accessibility, the second from the poll that found
    // it granted. That poll logged before starting the engine, hence engineRunning=false in the
    // line looked for next.
    EXPECT_EQ(countLogged("permissions: "), 2);
    EXPECT_TRUE(std::count(lines.begin(), lines.end(),
                           "permissions: axTrusted=true axBlocked=false listenPreflight=true tapWorks=true "
                           "engineRunning=false"));
    sim.runFor(seconds(1.1)); // the engine now runs: one more change, then quiet
    sim.runFor(seconds(3));
    EXPECT_EQ(countLogged("permissions: "), 3);
    // The guide the launch opened saw both grants work with the tap running, and went.
    EXPECT_FALSE(PermissionGuide::shared().panel());
}

namespace {

// The executable the relaunch watcher looks at, made under the scenario's own /Applications.
struct RelaunchFixture {
    std::string bundle;
    std::string executable; // as the program sees it
    // The same file on the real disk, below the simulation's root folder.
    std::string realExecutable;

    // Has to be made before the launch, since the date the executable has then is the baseline
    // later changes are measured from.
    RelaunchFixture(Platform::Sim::Simulation& sim, const std::string& folder) {
        bundle = "/Applications/" + folder + "/Kestrova.app";
        executable = bundle + "/Contents/MacOS/Kestrova";
        // Plain joining works because executable starts with a slash: a root of /tmp/r gives
        // /tmp/r/Applications and so on.
        realExecutable = sim.desktop.systemRoot() + executable;
        Platform::Files::createDirectories(Platform::Files::parent(realExecutable));
        Platform::Files::writeAtomically(realExecutable, "binary");
        sim.desktop.setBundle({bundle, "com.kestrova.Kestrova", executable, json::object()});
    }
    // Moves the executable's date this far past what it was.
    void touch(Platform::Duration later) const {
        struct stat info {};
        ::stat(realExecutable.c_str(), &info);
        // Adds in whole nanoseconds and splits again below, so that a fraction carries into the
        // seconds: 10.9 s moved by 1.1 s becomes 12 s and 0 ns. It starts from the file's present
        // date, so repeated touches add up.
        auto total = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec + later.count();
        timespec times[2] = {{total / 1000000000LL, total % 1000000000LL}, {total / 1000000000LL, total % 1000000000LL}};
        ::utimensat(AT_FDCWD, realExecutable.c_str(), times, 0);
    }
};

} // namespace

TEST_F(StartupLaunch, ChangedExecutableRelaunchesThroughAConstantScript) {
    Prefs::shared().set(Settings::onboardingDone, true);
    // Folder names with a quote, a double space, and command substitutions. Each would be altered
    // or run if the path were pasted into the script's text.
    for (auto folder : {"it's here", "two  spaces", "$(touch pwned) `x` \"q\""}) {
        SCOPED_TRACE(folder);
        Platform::Sim::Simulation scenario;
        resetShellFiles();
        // Stored again for each folder, after the new simulation and the reset, so that onboarding
        // does not open in this launch.
        Prefs::shared().set(Settings::onboardingDone, true);
        RelaunchFixture fixture(scenario, folder);
        std::vector<Strings> shells;
        // Stands in for the shell: it records the arguments and runs nothing, so no second agent
        // is started.
        scenario.desktop.registerTool("/bin/sh", [&](const Platform::Sim::ToolInvocation& call) {
            shells.push_back(call.arguments);
            return Platform::Sim::ToolOutcome{};
        });
        auto own = std::make_shared<AppDelegate>();
        scenario.desktop.setProcessInfo({{fixture.executable}, {}, 400, "14.5"});
        Platform::application().launch(own);
        // Several looks at an unchanged date must not count as a change.
        scenario.runFor(seconds(4.5));
        EXPECT_EQ(countLogged("binary changed"), 0);
        // Just past the one second of grace that a newer date is allowed.
        fixture.touch(seconds(1.1));
        scenario.runFor(seconds(2));
        EXPECT_EQ(countLogged("binary changed, relaunching"), 1);
        ASSERT_EQ(shells.size(), 1u);
        // The script is the same for every folder. "sh" fills $0, so the bundle's path arrives as
        // $1, and the quotes around it keep it one word. The sleep gives this process a second to
        // end before open -n starts the new instance.
        EXPECT_EQ(shells[0], (Strings{"-c", "sleep 1; exec /usr/bin/open -n \"$1\"", "sh", fixture.bundle}));
        EXPECT_EQ(scenario.desktop.application().exitStatus, 0);
        auto lines = logLines();
        auto changed = std::find(lines.begin(), lines.end(), "binary changed, relaunching");
        ASSERT_NE(changed, lines.end());
        EXPECT_TRUE(changed[1].starts_with("applicationShouldTerminate called; stack: "));
        EXPECT_EQ(changed[2], "applicationWillTerminate");
        EXPECT_EQ(changed[3], "process exit (atexit)");
    }
}

TEST_F(StartupLaunch, UnderProcessOneTheRelaunchOnlyTerminates) {
    Prefs::shared().set(Settings::onboardingDone, true);
    RelaunchFixture fixture(sim, "Kestrova");
    int shells = 0;
    sim.desktop.registerTool("/bin/sh", [&](const Platform::Sim::ToolInvocation&) {
        ++shells;
        return Platform::Sim::ToolOutcome{};
    });
    // The 1 takes the place of the 400 other launches pass, and is what makes this relaunch leave
    // out the shell.
    setArguments({}, 1);
    Platform::application().launch(delegate);
    fixture.touch(seconds(0.9)); // not yet past the second's grace
    sim.runFor(seconds(2.5));
    EXPECT_EQ(countLogged("binary changed"), 0);
    // Adds to the first touch: 0.9 s + 0.3 s = 1.2 s past the launch's date, now beyond the grace.
    fixture.touch(seconds(0.3));
    sim.runFor(seconds(2));
    EXPECT_EQ(countLogged("binary changed, relaunching"), 1);
    // No shell was asked to open the bundle again, yet the process still ends through its normal
    // quit with status 0.
    EXPECT_EQ(shells, 0);
    EXPECT_EQ(exitStatus(), 0);
}

TEST(StartupQuit, AppleEventNamesItsSenderAndEndsTheProcessOnce) {
    struct QuitCase {
        std::optional<std::string> bundle; // absent: the sender has no bundle identifier
        bool senderKnown;                  // false: no attribute, or a pid nobody runs
        std::string name;
    };
    // The name in the log falls back in steps: the bundle identifier, then the application's name,
    // then "?" when the sender cannot be found.
    const QuitCase cases[] = {
        {"com.apple.mail", true, "com.apple.mail"},
        {std::nullopt, true, "Helper"},
        {std::nullopt, false, "?"},
    };
    for (auto& row : cases) {
        resetShellFiles();
        Platform::Sim::Simulation sim;
        Prefs::shared().set(Settings::onboardingDone, true);
        int sender = sim.desktop.launch({row.bundle, "Helper", std::nullopt, {}, {}, {}, 0, {}, {}, {}});
        auto delegate = std::make_shared<AppDelegate>();
        Platform::application().launch(delegate);
        sim.desktop.sendQuitEvent(row.senderKnown ? std::optional(sender) : std::nullopt);
        sim.desktop.sendQuitEvent(sender); // the process has ended by now: nobody hears it
        sim.runFor(milliseconds(5));
        // An event without a sender is logged with pid -1, although the Helper application is
        // running in that row too.
        auto pid = row.senderKnown ? std::to_string(sender) : "-1";
        // Counting the bare prefix first shows that the second event left no line of its own,
        // whatever its text might have been.
        EXPECT_EQ(countLogged("quit Apple Event from pid "), 1);
        EXPECT_EQ(countLogged("quit Apple Event from pid " + pid + " (" + row.name + ")"), 1) << row.name;
        EXPECT_EQ(sim.desktop.application().exitStatus, 0);
        // The flush at exit wrote the queue: the simulated machine cannot reach the service.
        EXPECT_TRUE(Platform::Files::exists(Analytics::shared().configuration().queueFile));
        auto lines = logLines();
        auto should = std::find_if(lines.begin(), lines.end(),
                                   [](auto& line) { return line.starts_with("applicationShouldTerminate called; stack: "); });
        // Checked before use, because the lines below read through this iterator and the one after
        // it.
        ASSERT_NE(should, lines.end());
        EXPECT_LE(std::count(should->begin(), should->end(), '|'), 7); // at most 8 symbols
        EXPECT_EQ(should[1], "applicationWillTerminate");
        EXPECT_EQ(lines.back(), "process exit (atexit)");
    }
    resetShellFiles();
}

TEST_F(StartupLaunch, ReopenBringsOnboardingForwardOrOpensSettings) {
    launch(); // onboarding not done: it opens
    auto& onboarding = OnboardingController::shared();
    // Kept so that the reopen can be shown to bring back these very objects and not equal new
    // ones.
    auto window = onboarding.window;
    auto model = onboarding.model;
    ASSERT_TRUE(window && model);
    // Takes the focus away first; otherwise the later check for the key window would hold without
    // the reopen doing anything.
    window->resignKey();
    sim.desktop.reopen(false);
    sim.runFor(milliseconds(5));
    EXPECT_EQ(onboarding.window, window);
    EXPECT_EQ(onboarding.model, model) << "the same window and model, brought forward";
    EXPECT_TRUE(window->isKeyWindow());
    // With onboarding gone, the same reopen event has to lead to the settings window instead.
    onboarding.close();
    sim.desktop.reopen(true);
    sim.runFor(milliseconds(5));
    auto settings = SettingsWindowController::shared().window();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isKeyWindow());
}

TEST_F(StartupLaunch, RequestWatcherActsWithinASecond) {
    Prefs::shared().set(Settings::onboardingDone, true);
    launch();
    // An empty file is enough: its presence is the request.
    Platform::Files::writeAtomically(Platform::Files::join(SelfTest::supportDir(), "selftest.request"), "");
    // Just over a second, the longest the watcher may take to notice the file. It removes the
    // request as it picks it up, which is what the next line checks.
    sim.runFor(seconds(1.01));
    EXPECT_FALSE(Platform::Files::exists(Platform::Files::join(SelfTest::supportDir(), "selftest.request")));
    // Nothing serves the host here: the run ends early, and says so.
    EXPECT_TRUE(sim.runUntil([] { return countLogged("self-test finished") == 1; }, seconds(120), milliseconds(50)));
    // Read after the finishing line has been logged, so the report is complete and its ending can
    // be compared.
    auto report = Platform::Files::read(Platform::Files::join(SelfTest::supportDir(), "selftest.log"));
    EXPECT_TRUE(report && report->ends_with("FAIL: could not start the test host process.\n"));
}
