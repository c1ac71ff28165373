/*
 * Takes the program from its launch arguments to a running agent and out again. The delegate picks
 * one mode from the parsed switches: test host, offscreen render and the two window previews each
 * end the launch early, while an onboarding preview or a plain start goes on to launchAgent. That
 * sets up signals and logging first, then the status menu and the services, then onboarding, and
 * last the timers. The one-second poll is what starts the engine, so it can start later in the run
 * when trust comes late. Quits are logged and let through.
 */
#include "Kestrova/Shell/App.hpp"
#include "Kestrova/LiveLab/LabSettings.hpp"
#include "Kestrova/Shell/Wiring.hpp"
#include "Kestrova/Support/OnboardingState.hpp"

#include "Kestrova/Services/Analytics.hpp"
#include "Kestrova/Settings/DebugModel.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Settings/FeedbackWindowController.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/Settings/Pane.hpp"
#include "Kestrova/Onboarding/PermissionGuide.hpp"
#include "Kestrova/Services/Permissions.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Shell/RenameMigration.hpp"
#include "Kestrova/Shell/RequestFiles.hpp"
#include "Kestrova/Services/Resume.hpp"
#include "Kestrova/Safari/SafariBridge.hpp"
#include "Kestrova/Shell/SelfInstall.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Kestrova/Settings/SettingsNavBridge.hpp"
#include "Kestrova/Settings/SettingsWindowController.hpp"
#include "Kestrova/Shell/StatusMenu.hpp"
#include "Kestrova/SelfTest/TestHost.hpp"
#include "Kestrova/Settings/UIRenderer.hpp"
#include "Kestrova/Services/Updater.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Files.hpp"
#include "Platform/MetricManager.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/ProcessInfo.hpp"
#include "Platform/Thread.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <csignal>
#include <nlohmann/json.hpp>

namespace Kestrova {

using Platform::seconds;

LaunchSwitches LaunchSwitches::parse(const std::vector<std::string>& arguments) {
    LaunchSwitches switches;
    // Gives the index just after the switch, which equals the argument count when the switch comes
    // last; callers must compare it with the size before indexing.
    auto after = [&](const char* name) -> std::optional<size_t> {
        auto found = std::find(arguments.begin(), arguments.end(), name);
        if (found == arguments.end()) return std::nullopt;
        return static_cast<size_t>(found - arguments.begin()) + 1;
    };
    auto has = [&](const char* name) { return after(name).has_value(); };
    switches.testHost = has("--testhost");
    // Without a folder after it the switch is ignored, and the launch goes on as if it were
    // absent.
    if (auto next = after("--render-ui"); next && *next < arguments.size()) {
        switches.renderFolder = arguments[*next];
        // Takes the whole rest of the line: "--render-ui out general vim" gives the folder "out"
        // and the names general and vim. Further switches placed after the folder land in the set
        // as well.
        switches.renderNames.insert(arguments.begin() + static_cast<long>(*next) + 1, arguments.end());
    }
    switches.feedbackPreview = has("--feedback-preview");
    // Unlike the render switch, this one counts even as the last argument; the pane name after it
    // is optional.
    if (auto next = after("--settings-preview")) {
        switches.settingsPreview = true;
        if (*next < arguments.size()) switches.settingsArgument = arguments[*next];
    }
    switches.onboardingPreview = has("--onboarding-preview");
    return switches;
}

void applyMenuBarIconRule() {
    bool wanted = Prefs::shared()[Settings::showMenuBarIcon];
    auto& menu = StatusMenu::shared();
    auto item = menu.item();
    // Runs on settings notifications too, so an unchanged wish must end here. The comparison is
    // with the last request, not with whether the item can be seen now.
    if (!item || menu.requestedVisible == wanted) return;
    menu.requestedVisible = wanted;
    if (wanted) {
        menu.show();
        return;
    }
    item->setVisible(false);
}

void decideOnboarding(bool onboardingPreview) {
    bool done = Prefs::shared()[Settings::onboardingDone];
    bool granted = Permissions::allGranted();
    auto snapshot = Resume::take(); // gone from the settings whether it is used or not
    // A snapshot that passes is a JSON object, since contains is false for other JSON types;
    // setting its "step" below therefore cannot throw.
    if (snapshot && (snapshot->empty() || !snapshot->contains("permissions"))) snapshot.reset();

    if (done && !onboardingPreview) {
        if (!granted) PermissionGuide::shared().begin(std::nullopt);
        return;
    }
    auto& onboarding = OnboardingController::shared();
    // The snapshot's other fields are kept and only its step is replaced. With onboarding already
    // done, a preview skips this branch and shows the snapshot as it is, or a fresh start without
    // one.
    if (!done && granted) {
        auto state = snapshot.value_or(nlohmann::json::object());
        state["step"] = 5; // nothing left to grant: straight to the ready step
        onboarding.show(state);
        return;
    }
    if (!snapshot) {
        onboarding.show(std::nullopt);
        return;
    }
    onboarding.show(snapshot);
    if (!granted) PermissionGuide::shared().begin(std::nullopt);
}

namespace {

void logProcessExit() {
    Log::write("process exit (atexit)");
}

constexpr int kTerminatingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT};

void pollPermissions(std::string& lastDiagnostics) {
    auto diagnostics = Permissions::diagnostics();
    // The poll comes every second, so the log gets a line when the text changes and not on each
    // tick.
    if (diagnostics != lastDiagnostics) {
        lastDiagnostics = diagnostics;
        Log::write("permissions: " + diagnostics);
    }
    // The same test as Input Monitoring's, so the test tap is only made when it can matter.
    bool inputMonitoring = Permissions::listenPreflight() && (Permissions::engineRunning() || Permissions::tapWorks());
    // Accessibility is reported from its own check, while the engine below starts on trusted;
    // missing Input Monitoring affects what is reported here and does not hold the engine back.
    Analytics::shared().permissions(Permissions::accessibility(), inputMonitoring);
    // Input Monitoring is not needed to start: the tap is made with Accessibility alone.
    if (Permissions::trusted() && !Engine::shared().running()) Engine::shared().start();
}

} // namespace

// Plugging in here puts the wiring in place before any launch callback, whichever mode the
// switches then choose.
AppDelegate::AppDelegate() {
    Wiring::plugIn();
}

void AppDelegate::applicationDidFinishLaunching() {
    if (SelfInstall::runIfOnDiskImage()) return;
    RenameMigration::run();

    auto arguments = Platform::ProcessInfo::current().arguments;
    // The first argument is the program's own path, not a switch.
    if (!arguments.empty()) arguments.erase(arguments.begin());
    auto switches = LaunchSwitches::parse(arguments);
    // The modes are tested in a fixed order and the first match wins: with both the test host and
    // the render switch given, only the test host runs.
    if (switches.testHost) {
        TestHost::run();
        return;
    }
    if (switches.renderFolder) {
        UIRenderer::render(*switches.renderFolder, switches.renderNames);
        Platform::application().exit(0);
        return;
    }
    if (switches.feedbackPreview) {
        Prefs::shared();
        Platform::workspace().setActivationPolicy(Platform::ActivationPolicy::Accessory);
        FeedbackWindowController::shared().show(FeedbackKind::bug);
        return;
    }
    if (switches.settingsPreview) {
        Prefs::shared();
        Platform::workspace().setActivationPolicy(Platform::ActivationPolicy::Accessory);
        SettingsWindowController::shared().show();
        if (auto pane = paneFromRawValue(switches.settingsArgument.value_or("")))
            // The window's navigation is only there once it has appeared.
            Platform::Queue::main()->asyncAfter(seconds(0.3), [pane = *pane] { SettingsNavBridge::select(pane); });
        return;
    }
    launchAgent(switches);
}

void AppDelegate::launchAgent(const LaunchSwitches& switches) {
    auto& application = Platform::application();
    Platform::workspace().setActivationPolicy(Platform::ActivationPolicy::Accessory);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // The handler holds the delegate weakly, so the application's copy of it does not keep the
    // delegate alive.
    application.setQuitEventHandler([weak](const Platform::AppleEvent& event) {
        if (auto delegate = weak.lock()) delegate->handleQuit(event);
    });

    // With SIGPIPE ignored, writing to a pipe or socket whose reader has gone fails with an error
    // instead of ending the process.
    application.ignoreSignal(SIGPIPE);
    // The log's file is opened now: a signal handler may not take the log's queue or allocate.
    application.terminateOnSignals({std::begin(kTerminatingSignals), std::end(kTerminatingSignals)}, Log::url(),
                                   "terminating on signal ");
    // A crash of this run becomes a report for the next one.
    Platform::metricManager().installCrashCatcher(
        Platform::Files::join(SelfTest::supportDir(), "Diagnostics"),
        Platform::Bundle::main().infoString("CFBundleShortVersionString").value_or("unknown"));
    // The log's own state is made before the hook is registered, so that it is still there
    // when the hook runs at exit.
    Log::queue();
    application.addExitHook(&logProcessExit);

    Layout::start();
    // A live-lab run the last quit cut short gives the user's settings back before anything reads them.
    LabSettings::restoreLeftover();
    StatusMenu::shared().install();
    // Must follow install: without a status item the rule returns before doing anything.
    applyMenuBarIconRule();
    Platform::NotificationCenter::shared().addObserver(
        Platform::Notifications::defaultsChanged, [](const Platform::Notification&) { applyMenuBarIconRule(); },
        Platform::Queue::main());

    // Only fetches the shared engine; the call to start it is in pollPermissions, first made from
    // scheduleTimers below.
    Engine::shared();
    Log::write(std::string("Kestrova launched, trusted=") + (Permissions::trusted() ? "true" : "false"));
    Analytics::shared().start();
    Updater::shared().start();
    SafariBridge::shared().start();
    DebugModel::startWatching();

    decideOnboarding(switches.onboardingPreview);
    scheduleTimers();
}

void AppDelegate::scheduleTimers() {
    auto main = Platform::Queue::main();
    // The timer's closure shares this string and keeps it alive after the function returns. The
    // direct call below fills the same one, so the first timer tick does not log unchanged
    // diagnostics again.
    auto lastDiagnostics = std::make_shared<std::string>();
    pollPermissions(*lastDiagnostics); // the first tick runs inside the launch
    poll_ = Platform::Timer::repeating(main, seconds(1), seconds(1),
                                       [lastDiagnostics] { pollPermissions(*lastDiagnostics); });

    auto executable = Platform::Bundle::main().executablePath.value_or("");
    // Taken once at launch and captured by value, so later ticks compare with the file this
    // process started from. If its date cannot be read, the present time stands in.
    auto baseline = Platform::Files::modificationDate(executable).value_or(Platform::WallClock::now());
    relaunchWatcher_ = Platform::Timer::repeating(main, seconds(2), seconds(2), [executable, baseline] {
        if (executable.empty()) return;
        auto modified = Platform::Files::modificationDate(executable);
        // More than one second newer is needed: with a baseline of 100 s, a date of 101 s is
        // ignored and 102 s relaunches. A file without a readable date, as while it is being
        // replaced, waits for the next tick.
        if (!modified || *modified <= baseline + seconds(1)) return;
        Log::write("binary changed, relaunching");
        // Under process 1 the system itself starts the agent again.
        if (Platform::ProcessInfo::current().parentPid != 1) Resume::startRelaunchCommand();
        Platform::application().terminate();
    });
    requestWatcher_ = Platform::Timer::repeating(main, seconds(1), seconds(1), [] { RequestFiles::check(); });
}

void AppDelegate::handleQuit(const Platform::AppleEvent& event) {
    // An event without a sender gives -1, which skips the search below and is logged as "pid -1
    // (?)".
    int pid = event.senderPid.value_or(-1);
    std::string name = "?";
    if (pid > 0)
        for (auto& running : Platform::workspace().runningApplications())
            if (running.pid == pid) name = running.bundleIdentifier.value_or(running.localizedName.value_or("?"));
    Log::write("quit Apple Event from pid " + std::to_string(pid) + " (" + name + ")");
    Platform::application().terminate();
}

Platform::TerminateReply AppDelegate::applicationShouldTerminate() {
    auto symbols = Platform::callStackSymbols();
    std::string stack;
    // Keeps at most the first eight frames on one log line: frames a, b and c become "a | b | c".
    for (size_t index = 0; index < std::min<size_t>(symbols.size(), 8); ++index)
        stack += (index ? " | " : "") + symbols[index];
    Log::write("applicationShouldTerminate called; stack: " + stack);
    return Platform::TerminateReply::Now;
}

void AppDelegate::applicationWillTerminate() {
    Log::write("applicationWillTerminate");
    Analytics::shared().flushAtExit();
}

bool AppDelegate::applicationShouldHandleReopen(bool) {
    // While onboarding is active a reopen brings it forward in place of the settings window.
    if (OnboardingState::shared().active) {
        OnboardingController::shared().show(std::nullopt);
        return true;
    }
    SettingsWindowController::shared().show();
    return true;
}

void runApplication() {
    Platform::adoptMainThread();
    // The delegate must be owned by a shared pointer, because launchAgent takes a weak reference
    // from it for the quit handler.
    Platform::application().run(std::make_shared<AppDelegate>());
}

} // namespace Kestrova
