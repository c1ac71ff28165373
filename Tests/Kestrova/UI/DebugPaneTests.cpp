// The hidden Debug pane as a developer sees and drives it: the version and update rows of a dev,
// a stable and an updates-off copy, a long feed cut in the middle, the engine in the last app with
// its picker and another app's route, the signals as dots or monospaced text, the Safari use
// record, Send Now's three rules, the self-test's row through its run, the live lab's requests
// and report, Copy's reset, the files opened and revealed, Hide and the seven clicks that bring
// the pane back, and a pane gone before each answer that comes later. The faces are kept in
// $KS_RENDER_DIR as debug-<state>.png.

#include "PaneTestSupport.hpp"

#include "Kestrova/LiveLab/LiveLab.hpp"
#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Kestrova/Services/Analytics.hpp"
#include "Kestrova/Services/Diagnostics.hpp"
#include "Kestrova/Support/BuildSettings.hpp"
#include "Kestrova/Support/StandIns.hpp"
#include "Kestrova/UI/AboutPane.hpp"
#include "Kestrova/UI/Controls.hpp"
#include "Kestrova/UI/DebugPane.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Sim/Fixtures.hpp"

#include <nlohmann/json.hpp>

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using Platform::milliseconds;
using Platform::seconds;
using UI::DebugPane;
using State = DebugPane::SelfTestState;
using Strings = std::vector<std::string>;

// Drives the Debug pane inside a simulated desktop, with simulated defaults and a simulated clock,
// by clicking its real buttons and reading its labels back. A test sets up the bundle, defaults or
// files first, then calls open, which builds and shows a pane and lets its first answers arrive;
// after that parts gives access to the widgets. Delayed effects are checked by moving the clock to
// just before and just after they are due. Three plain tests need no pane and call its static text
// and parsing functions. The self-test and live lab are shared objects that outlast a test, so
// tests that set their running flags by hand also clear them.
struct DebugPaneTest : PaneScenario {
    // Kept apart from the pane so that it outlives it: the Hide test reads the current page from
    // here and gives the same object to the About pane.
    std::shared_ptr<SettingsNav> navigation = std::make_shared<SettingsNav>();
    // Null until open is called, and parts dereferences it without a check.
    std::unique_ptr<DebugPane> pane;

    // Starts as if the pane had already been brought back: the menu flag is on, Debug is the
    // current page, and the copy is 1.4 (52) without a bundle identifier.
    DebugPaneTest() {
        defaults().set("debugMenuEnabled", true);
        navigation->go(Pane::debug);
        setBundle("1.4", "52");
    }
    // The pane goes first, while the defaults it works with are still in place. Then the keys are
    // removed so that no engine choice carries over into another test.
    ~DebugPaneTest() override {
        pane.reset();
        for (auto* key : {"debugMenuEnabled", "appStrategies", "ignoredBundles"})
            defaults().remove(key);
    }
    // A version or build without a value is left out of the info altogether, which is how the "?
    // (?)" case is made. The extra keys go in first, so version and build win over the same keys
    // there. Call this before building the pane that should show it.
    void setBundle(std::optional<std::string> version, std::optional<std::string> build,
                   nlohmann::json more = nlohmann::json::object(), bool release = false) {
        nlohmann::json info = more;
        if (version) info["CFBundleShortVersionString"] = *version;
        if (build) info["CFBundleVersion"] = *build;
        Platform::Bundle bundle{"/Applications/Kestrova.app", std::nullopt,
                                "/Applications/Kestrova.app/Contents/MacOS/Kestrova", info};
        // Without this the bundle has no identifier, which the updates row shows as "bundle ID -"
        // and which leaves Send Now off.
        if (release) bundle.bundleIdentifier = BuildSettings::bundleIdentifier;
        sim.desktop.setBundle(bundle);
    }
    // May be called again within a test. The new pane is constructed before the assignment
    // destroys the old one, so both exist for a moment.
    DebugPane& open() {
        pane = std::make_unique<DebugPane>(navigation);
        show(pane);
        sim.runFor(milliseconds(50)); // the statistics snapshot comes back
        return *pane;
    }
    // Ask again after anything that redraws the pane, and do not hold on to a widget taken from
    // it, since rows can be rebuilt.
    const DebugPane::Parts& parts() { return pane->parts(); }
    static std::string text(QLabel* label) { return label ? label->text().toStdString() : "<none>"; }
    static std::string text(QAbstractButton* button) { return button ? button->text().toStdString() : "<none>"; }
    void keep(const std::string& state) { look(*pane, "debug", state); }
    // Saves the pane as it stands under this very name. The qualified call is needed because the
    // member keep above hides the free function.
    void keepAs(const std::string& name) { Testing::keep(UI::Render::widget(*pane), "debug-" + name); }
    // Returns a copy of the list so far, one entry per reveal, so an earlier count stays valid
    // while more reveals are added.
    std::vector<std::vector<std::string>> revealed() { return sim.desktop.application().revealedInViewer; }
};

TEST_F(DebugPaneTest, TheSectionsStandInTheirOrderWithTheirTexts) {
    open();
    EXPECT_EQ(parts().headers,
              (std::vector<QString>{"This copy", "Development builds", "Engine in the last app",
                                    "Permissions, raw signals", "Safari extension", "Anonymous statistics", "Tests",
                                    "Captures", "Logs and files"}));
    std::vector<std::string> titles;
    for (auto& [title, content] : parts().permissionRows)
        titles.push_back(title.toStdString());
    EXPECT_EQ(titles, (Strings{"Accessibility granted", "Accessibility blocked for this process",
                               "Input Monitoring granted", "Event tap can be created", "Event tap running"}));
    titles.clear();
    for (auto& [title, content] : parts().safariRows)
        titles.push_back(title.toStdString());
    EXPECT_EQ(titles, (Strings{"Extension in Safari", "Switched on in Kestrova", "Handles keys now", "Bookmark search",
                               "App Group folder"}));
    EXPECT_EQ(text(parts().lastCommand), "Never") << "no safari-usage.json";
    EXPECT_EQ(text(parts().selfTestDescription), "Types real keys into a test window and checks the result.");
    EXPECT_EQ(pane->liveTarget(), "textedit");
    EXPECT_EQ(pane->liveCount(), 50);
    // A default State is the idle stage: no run has been started from this pane.
    EXPECT_EQ(pane->selfTest(), State{});
    // The button's text is added to the message because a failure in the loop would not otherwise
    // tell which button it was.
    for (auto* button : {parts().checkNow, parts().safariRefresh, parts().startOnboarding, parts().sendNow,
                         parts().selfTestRun, parts().runLiveLab, parts().runTrace, parts().captureIndicators,
                         parts().capturePages, parts().copy, parts().openLog, parts().showFolder, parts().hide})
        EXPECT_EQ(dynamic_cast<UI::GlassButton*>(button)->style(), UI::ButtonStyle::bordered) << text(button);
    keep("initial");
}

TEST_F(DebugPaneTest, VersionBuildTypeAndUpdatesOfEachKindOfCopy) {
    // An empty look means that no picture is kept for that row.
    struct Row {
        std::optional<std::string> version, build;
        std::map<std::string, std::string> environment;
        std::string shownVersion, buildType, updates, look;
    } rows[] = {
        {"1.5-dev", "60", {}, "1.5-dev (60)", "Development", "Off: bundle ID -", "dev"},
        {"1.4", "52", {}, "1.4 (52)", "Stable", "Off: bundle ID -", "stable"},
        {"1.4", "52", {{"KS_DISABLE_UPDATES", "1"}}, "1.4 (52)", "Stable", "Off: KS_DISABLE_UPDATES=1", "updates off"},
        {std::nullopt, std::nullopt, {}, "? (?)", "Stable", "Off: bundle ID -", ""},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.shownVersion);
        setBundle(row.version, row.build);
        // Carries the row's environment, where KS_DISABLE_UPDATES takes precedence over the
        // missing bundle ID as the reason shown. Like the bundle, it is set before open.
        sim.desktop.setProcessInfo({{"Kestrova"}, row.environment, 400, "14.5"});
        open();
        EXPECT_EQ(text(parts().version), row.shownVersion);
        EXPECT_EQ(text(parts().buildType), row.buildType);
        // Orange is reserved for Development. The copy with no version at all reads Stable and so
        // has the secondary ink.
        EXPECT_EQ(parts().buildType->palette().color(QPalette::WindowText),
                  row.buildType == "Development" ? UI::Look::system(SystemColors::orange)
                                                 : UI::Look::ink(UI::Ink::secondary));
        EXPECT_EQ(text(parts().updates), row.updates);
        // No updater runs in any of these: the switch and the check are off, never checked.
        EXPECT_FALSE(parts().devBuilds->isEnabled());
        EXPECT_FALSE(parts().checkNow->isEnabled());
        EXPECT_EQ(text(parts().checkDescription), "Not checked yet.");
        if (!row.look.empty()) keepAs(row.look == "updates off" ? "updates-off" : row.look);
    }
}

TEST_F(DebugPaneTest, ALongFeedIsCutInTheMiddleOnTwoLines) {
    // The 300 repeated letters push the address far past two lines, while the distinct beginning
    // and end let the checks below see that only the middle was dropped.
    std::string feed = "https://updates.example.com/" + std::string(300, 'x') + "/the-end-of-the-feed.json";
    setBundle("1.4", "52", {{"KSUpdateFeedURL", feed}});
    open();
    ASSERT_TRUE(parts().feed);
    // The label keeps the whole address apart from what it shows, so shortening loses nothing.
    EXPECT_EQ(parts().feed->fullText(), feed);
    // The displayed text contains the line break itself, which is why counting newlines counts
    // lines: one break, two lines.
    auto shown = parts().feed->text();
    EXPECT_EQ(shown.count('\n'), 1) << "two lines";
    EXPECT_TRUE(shown.contains(QString::fromUtf8("…")));
    EXPECT_TRUE(shown.startsWith("https://updates")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("feed.json")) << shown.toStdString();
    EXPECT_TRUE(parts().feed->textInteractionFlags() & Qt::TextSelectableByMouse);
    keep("long-feed");
}

TEST_F(DebugPaneTest, NoFeedShowsADash) {
    // Three ways to have no usable feed: the key is missing, its text is empty, or its value is a
    // number. All of them must end in the same dash.
    struct Row {
        const char* name;
        nlohmann::json info;
    } rows[] = {
        {"absent", nlohmann::json::object()},
        {"empty", {{"KSUpdateFeedURL", ""}}},
        {"not a string", {{"KSUpdateFeedURL", 42}}},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        setBundle("1.4", "52", row.info);
        open();
        ASSERT_TRUE(parts().feed);
        EXPECT_EQ(parts().feed->fullText(), "-");
        EXPECT_EQ(parts().feed->text(), "-");
    }
    // The pane from the last row is still open, so this is the picture of the case with a number.
    keepAs("no-feed");
}

TEST_F(DebugPaneTest, TheLastAppWithItsEnginePickerAndTheRouteOfThisOrAnotherApp) {
    open();
    EXPECT_EQ(text(parts().lastAppHint), "Switch to another app and back: this shows the app you used last.");
    keepAs("no-last-app");

    auto app = Platform::Sim::Fixtures::textEdit(sim.desktop);
    sim.runFor(milliseconds(10));
    // Going back to the app's own process is what makes TextEdit the last app used, as the hint
    // above asks for.
    sim.desktop.activate(sim.ownPid);
    // The latest route belongs to another app. The pane has to compare its bundle with the last
    // app's instead of showing whatever was noted last.
    EngineRoute::note("com.apple.Safari", "auto", "Accessibility", "the text field reports its text and cursor");
    sim.runFor(seconds(1.6)); // the next refresh
    ASSERT_TRUE(parts().engine);
    EXPECT_EQ(text(parts().lastAppName), "TextEdit");
    EXPECT_EQ(text(parts().noRoute), "No key handled yet") << "the route is Safari's";
    EXPECT_EQ(text(parts().routeDescription), "Press a Vim key in a text field of this app, then come back.");
    EXPECT_EQ(parts().engine->width(), 150);
    std::vector<std::string> options;
    for (int index = 0; index < parts().engine->count(); ++index)
        options.push_back(parts().engine->itemText(index).toStdString());
    // The entry without text is how a separator in a combo box reads; it still takes an index.
    EXPECT_EQ(options, (Strings{"Automatic", "Accessibility", "Keyboard", "", "Off"}));
    EXPECT_EQ(parts().engine->currentText(), "Automatic");

    EngineRoute::note("com.apple.TextEdit", "auto", "Keyboard", "this app is set to Keyboard");
    // The fraction is dropped: 6.2 seconds must read as "6 seconds ago".
    sim.runFor(seconds(6.2));
    // Refreshing by hand measures the age at this moment and not at the last periodic refresh.
    pane->model()->refresh();
    settle();
    EXPECT_EQ(text(parts().routeEngine), "Keyboard");
    // The noted reason is placed between "Because " and a full stop, so reasons have to be phrases
    // that fit there.
    EXPECT_EQ(text(parts().routeDescription), "Because this app is set to Keyboard.");
    EXPECT_EQ(text(parts().routeAge), "6 seconds ago");

    // The cast is needed because choose belongs to PopUpButton, not to the type in which the part
    // is handed out.
    auto* picker = static_cast<UI::PopUpButton*>(parts().engine);
    picker->choose(picker->findText("Off"));
    settle();
    // A missing key counts as an empty list here, so the checks fail by count and not on an empty
    // optional.
    auto ignored = defaults().stringArray("ignoredBundles").value_or(Strings{});
    EXPECT_EQ(std::count(ignored.begin(), ignored.end(), "com.apple.TextEdit"), 1);
    EXPECT_EQ(parts().engine->currentText(), "Off") << "drawn again with the stored value";
    // Fetched again because the choice of Off made the pane draw the row anew, and the earlier
    // pointer may no longer be valid.
    picker = static_cast<UI::PopUpButton*>(parts().engine);
    picker->choose(picker->findText("Keyboard"));
    settle();
    // Off and an engine are stored in different places. Leaving Off must write the strategy and
    // also take the app out of the ignored list, or it would stay ignored.
    EXPECT_EQ(defaults().dictionary("appStrategies").value_or(nlohmann::json())["com.apple.TextEdit"], "keyboard");
    ignored = defaults().stringArray("ignoredBundles").value_or(Strings{});
    EXPECT_EQ(std::count(ignored.begin(), ignored.end(), "com.apple.TextEdit"), 0);
    EXPECT_EQ(parts().engine->currentText(), "Keyboard");
    keepAs("last-app");

    // Puts a string where a dictionary belongs. Reading it must fall back to Automatic and not
    // fail, and the open pane must follow the change without being rebuilt.
    defaults().set("appStrategies", "mistyped");
    settle();
    EXPECT_EQ(parts().engine->currentText(), "Automatic") << "a mistyped dictionary reads as auto";
    (void)app;
}

TEST(DebugPaneRows, AFlagIsADotOnlyForTrueAndFalseExactly) {
    for (auto* value : {"true", "false"}) {
        // The widget comes back without a parent, so the test owns it and deletes it at the end of
        // each round.
        std::unique_ptr<QWidget> flag(DebugPane::flag(std::string(value)));
        EXPECT_FALSE(dynamic_cast<UI::MonoLabel*>(flag.get())) << value;
        EXPECT_EQ(flag->findChild<QLabel*>()->text(), std::string(value) == "true" ? "Yes" : "No");
    }
    // Other spellings, an empty value and an unfinished text are not flags. They are shown letter
    // for letter, so a developer sees the raw signal and not a misleading dot.
    for (auto* value : {"True", "FALSE", "", "ok", "unavailable(no"}) {
        std::unique_ptr<QWidget> flag(DebugPane::flag(std::string(value)));
        auto* mono = dynamic_cast<UI::MonoLabel*>(flag.get());
        ASSERT_TRUE(mono) << value;
        EXPECT_EQ(mono->fullText(), value);
    }
}

TEST(DebugPaneTexts, SelfTestReportsCountedAndTold) {
    std::string report;
    for (int line = 0; line < 21; ++line)
        report += "PASS check " + std::to_string(line) + "\n";
    // Only the first two of these lines count, because a result must begin the line. The indented
    // PASS, ABORTED, "header PASS" and the blank line are passed over, which leaves 21 passes and
    // 2 failures: 2 of 23.
    report += "FAIL one\nFAIL: stopped early\n  PASS indented\nABORTED x\nheader PASS\n\n";
    // Further edges: an empty report gives 0 checks and still reads as passed, lines around the
    // results are ignored, and matching is by prefix and case, so FAILED counts as a failure while
    // "pass" in small letters counts as nothing.
    const std::pair<std::string, std::string> rows[] = {
        {report, "2 of 23 checks failed."},
        {"", "All 0 checks passed."},
        {"self-test\nPASS a\nPASS b\nsummary", "All 2 checks passed."},
        {"pass lower\nFAILED\n", "1 of 1 checks failed."},
    };
    for (auto& [text, shown] : rows)
        EXPECT_EQ(DebugPane::selfTestText(DebugPane::counted(text)), shown) << text;
    EXPECT_EQ(DebugPane::selfTestText({State::Stage::running}), "Running… keep your hands off the keyboard.");
    // Equality looks at both counts and at which is which, so swapping them gives a different
    // state.
    EXPECT_EQ(State::done(1, 2), State::done(1, 2));
    EXPECT_NE(State::done(1, 2), State::done(2, 1));
    // Outside the done stage the counts are ignored, so an idle state with leftover numbers still
    // equals a fresh one.
    EXPECT_EQ((State{State::Stage::idle, 3, 4}), State{}) << "counts belong to done only";
}

TEST(DebugPaneTexts, LiveLabRequestsReportsAndPickerLabels) {
    // A trace asks for a tenth of the chosen count but at least 10. So 150 gives 15 and 500 gives
    // 50, while 90 would give 9 and is raised to 10.
    const std::pair<int, std::string> traces[] = {
        {10, "trace textedit 10"}, {90, "trace textedit 10"}, {100, "trace textedit 10"},
        {150, "trace textedit 15"}, {500, "trace textedit 50"},
    };
    for (auto& [count, request] : traces)
        EXPECT_EQ(DebugPane::liveTraceRequest("textedit", count), request);
    EXPECT_EQ(DebugPane::liveRunRequest("textedit", 50), "textedit 50");
    // The report's name comes from the request's words: a leading "trace" adds its prefix, the
    // next word is the target, and the count is ignored. Without a target it is textedit, and
    // surplus spaces do not matter.
    const std::pair<std::string, std::string> reports[] = {
        {"textedit 50", "live-textedit.log"}, {"trace safari 20", "live-trace-safari.log"},
        {"trace", "live-trace-textedit.log"}, {"", "live-textedit.log"}, {"  notes   10 ", "live-notes.log"},
    };
    for (auto& [request, file] : reports)
        EXPECT_EQ(DebugPane::liveReport(request), file) << request;

    auto entries = DebugPane::liveTargetEntries();
    ASSERT_FALSE(entries.empty());
    // Pairs compare by their first member before the second, so this is the order by target key.
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
    // The subscript gives an empty label for a missing key, so an absent target shows up as a
    // failed comparison.
    std::map<std::string, std::string> labels(entries.begin(), entries.end());
    EXPECT_EQ(labels["textedit"], "TextEdit");
    EXPECT_EQ(labels["safari"], "Safari");
    // The key is added where the app's name alone does not give it away: chrome is not the whole
    // of Google Chrome, and safari-ce would otherwise look the same as safari.
    EXPECT_EQ(labels["chrome"], "Google Chrome \u00B7 chrome");
    EXPECT_EQ(labels["safari-ce"], "Safari \u00B7 safari-ce");
}

TEST_F(DebugPaneTest, SafariLastCommandReadsTheUseRecord) {
    // A time 120 seconds before the platform's present, with a count of one, which must read as "2
    // minutes ago" and "1 in total". The time is cut to whole seconds first.
    SafariShared::Usage usage{static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                                       Platform::WallClock::now().time_since_epoch())
                                                       .count()) -
                                  120,
                              1};
    // Written before the pane is opened, so that its first reading already finds the record.
    ASSERT_TRUE(SafariShared::write(usage, SafariShared::usageFile));
    open();
    EXPECT_EQ(text(parts().lastCommand), "2 minutes ago \u00B7 1 in total");
    // Removes the record again, because the section test expects "Never" and relies on there being
    // no such file. The error code keeps a failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(Platform::Files::join(Platform::Files::home(), "Library/Group Containers"), ignored);
}

TEST_F(DebugPaneTest, SendNowOnlyWithASnapshotThatSendsAndNotWhileSending) {
    open();
    EXPECT_FALSE(parts().sendNow->isEnabled()) << "this copy does not send";
    EXPECT_EQ(text(parts().pending), "0");

    // The last argument gives this copy the release identifier, which is what lets it send.
    setBundle("1.4", "52", nlohmann::json::object(), true);
    // Built by hand because open would run the clock for 50 milliseconds, and the state before the
    // statistics answer could not be seen.
    pane = std::make_unique<DebugPane>(navigation);
    EXPECT_FALSE(parts().sendNow->isEnabled()) << "no answer from the statistics service yet";
    show(pane);
    sim.runFor(milliseconds(50));
    EXPECT_TRUE(parts().sendNow->isEnabled());
    click(parts().sendNow);
    // Long enough for the sending to end. The button must then have its usual text again, and the
    // model must no longer be flushing.
    sim.runFor(seconds(1));
    EXPECT_FALSE(pane->model()->flushing());
    EXPECT_EQ(text(parts().sendNow), "Send Now");
}

TEST_F(DebugPaneTest, TheSelfTestRowThroughARunAndARunAlreadyUnderWay) {
    open();
    click(parts().selfTestRun);
    EXPECT_EQ(text(parts().selfTestRun), "Running…");
    EXPECT_FALSE(parts().selfTestRun->isEnabled());
    EXPECT_EQ(text(parts().selfTestDescription), "Running… keep your hands off the keyboard.");
    keepAs("running");

    // The real run, to its report: the row counts what the runner wrote.
    for (int second = 0; second < 300 && SelfTest::shared().running; ++second)
        sim.runFor(seconds(1));
    settle();
    auto log = Platform::Files::join(SelfTest::supportDir(), "selftest.log");
    auto report = Platform::Files::read(log);
    ASSERT_TRUE(report);
    // The number of checks is not written down here. The expected state comes from parsing the
    // same log that the runner wrote, so adding a check to the self-test does not break this.
    EXPECT_EQ(pane->selfTest(), DebugPane::counted(*report));
    EXPECT_EQ(text(parts().selfTestDescription), DebugPane::selfTestText(DebugPane::counted(*report)));
    ASSERT_TRUE(parts().selfTestReport);
    EXPECT_EQ(text(parts().selfTestRun), "Run");
    keepAs("done");
    click(parts().selfTestReport);
    // Compares the whole list, so the report must be the only file opened so far.
    EXPECT_EQ(sim.desktop.application().openedFiles, Strings{log});

    // A run already under way refuses this one: the row does not wait for it.
    SelfTest::shared().running = true;
    // The row still shows the counts of the finished run at this point. The refused click must
    // take it back to idle and leave the button usable, not stuck at "Running…".
    click(parts().selfTestRun);
    EXPECT_EQ(pane->selfTest(), State{});
    EXPECT_TRUE(parts().selfTestRun->isEnabled());
    // The flag was set by hand and no run will clear it. Left on, it would make later tests see a
    // run under way.
    SelfTest::shared().running = false;
}

TEST_F(DebugPaneTest, TheLiveLabRowSendsItsRequestsAndOffersTheReport) {
    open();
    EXPECT_EQ(parts().liveTargetPicker->width(), 170);
    EXPECT_EQ(parts().liveTargetPicker->currentText(), "TextEdit");
    EXPECT_EQ(parts().liveCountStepper->minimum(), 10);
    EXPECT_EQ(parts().liveCountStepper->maximum(), 500);
    EXPECT_EQ(parts().liveCountStepper->singleStep(), 10);
    click(parts().runLiveLab);
    // The count starts at 50, so the request is the target followed by that number.
    EXPECT_EQ(pane->liveRequest(), "textedit 50");
    // Without trust the lab's run ends at once with its one failure line in the report.
    ASSERT_TRUE(sim.runUntil([] { return !LiveLab::shared().running.load(); }));
    EXPECT_TRUE(Platform::Files::exists(Platform::Files::join(SelfTest::supportDir(), "live-textedit.log")));
    sim.runFor(seconds(1.6)); // the model's next look sees the run ended and turns the group on
    parts().liveCountStepper->setValue(150);
    settle();
    EXPECT_EQ(text(parts().liveCountLabel), "150");
    click(parts().runTrace);
    // The stepper stands at 150 and a trace takes a tenth of it, hence 15.
    EXPECT_EQ(pane->liveRequest(), "trace textedit 15");
    ASSERT_TRUE(sim.runUntil([] { return !LiveLab::shared().running.load(); }));
    sim.runFor(seconds(1.6));

    // While a job runs the group is off; the report shows once it ended and its file exists.
    LiveLab::shared().running = true;
    click(parts().runLiveLab);
    EXPECT_FALSE(parts().liveGroup->isEnabled());
    EXPECT_EQ(text(parts().runLiveLab), "Running…");
    auto report = Platform::Files::join(SelfTest::supportDir(), "live-textedit.log");
    // The file has to exist before the flag is cleared, because the report button appears only
    // when the job has ended and its file is there.
    ASSERT_TRUE(Platform::Files::writeAtomically(report, "PASS\n"));
    LiveLab::shared().running = false;
    // Nothing tells the pane that the flag changed. Its model finds out at the next periodic look,
    // which falls within this time.
    sim.runFor(seconds(1.6));
    EXPECT_TRUE(parts().liveGroup->isEnabled());
    ASSERT_TRUE(parts().liveReport);
    click(parts().liveReport);
    EXPECT_EQ(sim.desktop.application().openedFiles, Strings{report});
    // Takes the made-up report away so that it cannot pass for a real one in a later test.
    Platform::Files::remove(report);
}

TEST_F(DebugPaneTest, CopyTwiceEndsOneAndAHalfSecondsAfterTheFirstPress) {
    open();
    click(parts().copy);
    EXPECT_EQ(Platform::generalPasteboard().string(), Diagnostics::summary());
    EXPECT_EQ(text(parts().copy), "Copied");
    sim.runFor(seconds(1));
    // The second press comes at 1.0 seconds. The checks at 1.45 and 1.55 seconds show that the
    // first press's timer still ends the label; had the second press restarted it, "Copied" would
    // last until 2.5 seconds.
    click(parts().copy);
    sim.runFor(milliseconds(450));
    EXPECT_EQ(text(parts().copy), "Copied");
    sim.runFor(milliseconds(100));
    EXPECT_EQ(text(parts().copy), "Copy");
    EXPECT_FALSE(pane->copied());
}

TEST_F(DebugPaneTest, FilesOpenAndTheFolderIsRevealedAfterEachCapture) {
    open();
    Log::write("a line, so the log exists");
    click(parts().openLog);
    EXPECT_EQ(sim.desktop.application().openedFiles, Strings{Log::url()});
    click(parts().showFolder);
    EXPECT_EQ(revealed(), (std::vector<Strings>{{SelfTest::supportDir()}}));

    click(parts().capturePages);
    // Just short of the delay: at 5.99 seconds only the reveal from Show Folder is listed, and at
    // 6.01 seconds the second has come.
    sim.runFor(milliseconds(5990));
    EXPECT_EQ(revealed().size(), 1u);
    sim.runFor(milliseconds(20));
    EXPECT_EQ(revealed().size(), 2u) << "6.0 s after the press, while pages are still being taken";
    // Gives the page capture time to finish before the other capture starts, so the next reveal
    // can only be that of the indicators.
    sim.runFor(seconds(15));
    click(parts().captureIndicators);
    // The indicators wait longer than the pages: nothing at 7.99 seconds, the reveal at 8.01.
    sim.runFor(milliseconds(7990));
    EXPECT_EQ(revealed().size(), 2u);
    sim.runFor(milliseconds(20));
    EXPECT_EQ(revealed().size(), 3u);
    click(parts().startOnboarding);
    auto onboarding = OnboardingController::shared().window;
    ASSERT_TRUE(onboarding);
    EXPECT_TRUE(onboarding->isVisible());
}

TEST_F(DebugPaneTest, APaneGoneBeforeEachLaterAnswerIsLeftAlone) {
    enum class Answer { copy, pagesReveal, indicatorsReveal, selfTest };
    // A new pane is opened for each kind of answer, so that only the one action is outstanding
    // when it is destroyed.
    for (auto answer : {Answer::copy, Answer::pagesReveal, Answer::indicatorsReveal, Answer::selfTest}) {
        SCOPED_TRACE(static_cast<int>(answer));
        open();
        // The list of reveals carries on through the loop, so the check needs the count from
        // before this press and not zero.
        auto before = revealed().size();
        switch (answer) {
        case Answer::copy:
            click(parts().copy);
            break;
        case Answer::pagesReveal:
            click(parts().capturePages);
            break;
        case Answer::indicatorsReveal:
            click(parts().captureIndicators);
            break;
        case Answer::selfTest:
            click(parts().selfTestRun);
            break;
        }
        // A QPointer turns null when its object is destroyed, which proves that the reset really
        // deleted the pane and that nothing else keeps it alive.
        QPointer<DebugPane> gone(pane.get());
        pane.reset(); // the pane is built again whenever it becomes current
        EXPECT_FALSE(gone);
        // Outlasts the delays of the copy label and both reveals, 1.5, 6 and 8 seconds. The
        // self-test gets 120 seconds because it is a whole run. An answer that touched the
        // destroyed pane would come up in this time.
        sim.runFor(seconds(answer == Answer::selfTest ? 120 : 25));
        EXPECT_EQ(revealed().size(), before) << "nothing revealed for a pane gone";
    }
}

TEST_F(DebugPaneTest, HideThenSevenClicksBringItBackAtItsInitialState) {
    open();
    // Moves the count away from 50 and leaves "Copied" showing, so the last checks can tell a
    // fresh pane from one that kept its state.
    parts().liveCountStepper->setValue(200);
    click(parts().copy);
    click(parts().hide);
    // Hide does two things: it leaves for About and clears the stored flag, so the Debug page is
    // no longer offered.
    EXPECT_EQ(navigation->current, Pane::about);
    EXPECT_FALSE(defaults().boolean("debugMenuEnabled"));
    pane.reset();

    // Uses the same navigation object, since the clicks on the version must change the page that
    // this test watches.
    auto about = std::make_unique<UI::AboutPane>(navigation);
    show(about);
    for (int click = 0; click < 7; ++click)
        about->versionTapped();
    EXPECT_TRUE(defaults().boolean("debugMenuEnabled"));
    EXPECT_EQ(navigation->current, Pane::debug);
    about.reset();
    // Builds a new pane. The count, the copied mark and the self-test's state live in the pane and
    // are not stored, so they are back at their initial values.
    open();
    EXPECT_EQ(pane->liveTarget(), "textedit");
    EXPECT_EQ(pane->liveCount(), 50);
    EXPECT_EQ(pane->selfTest(), State{});
    EXPECT_FALSE(pane->copied());
}

} // namespace
} // namespace Kestrova::Testing
