// The Esc experiments end to end: request lines, keys posted through the program's own tap into
// Finder, the browsers and TextEdit of the simulated desktop, and the reports.

#include "LiveLab/LiveLabWorld.hpp"

#include "Kestrova/LiveLab/FocusReads.hpp"
#include "Kestrova/LiveLab/LabSettings.hpp"
#include "Kestrova/LiveLab/LeaveField.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "KestrovaSim/LiveCommand.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "LogLines.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <regex>
#include <stdexcept>

using Kestrova::LiveLab;
using namespace Platform::Sim;
namespace Files = Platform::Files;

namespace {

// Looks up one key in the stored values afresh on each call. An absent key gives nullopt, while a
// stored false gives an optional that holds false. So EXPECT_FALSE(ownValue(key)) in the tests
// below demands that the key is absent: a stored false would fail it.
std::optional<nlohmann::json> ownValue(const char* key) {
    auto values = Platform::Defaults::standard().persistentValues();
    if (!values.contains(key)) return std::nullopt;
    return values[key];
}

// The first line of each report, so it is element 0 of the split reports and the results start at
// element 1.
const std::string compareHeader = "Esc: native versus Kestrova (steps until the focus leaves the field)\n";
const std::string finderHeader = "Finder search field: what does Esc do?\n";

const std::string sevenPasses =
    "PASS Finder search, empty [AXTextField]: native leaves after 1 Esc, Kestrova after 2 (expected 2)\n"
    "PASS Finder search, text 'abc' [AXTextField]: native leaves after 2 Esc, Kestrova after 3 (expected 3)\n"
    "PASS Safari address bar, empty [AXTextField]: native leaves after 1 Esc, Kestrova after 2 (expected 2)\n"
    "PASS Safari address bar, text 'abc' [AXTextField]: native leaves after 2 Esc, Kestrova after 3 "
    "(expected "
    "3)\n"
    "PASS Chrome address bar, text 'abc' [AXTextField]: native leaves after 2 Esc, Kestrova after 3 "
    "(expected "
    "3)\n"
    "PASS TextEdit Find field [AXTextField]: native leaves after 1 Esc, Kestrova after 2 (expected 2)\n"
    "PASS TextEdit Save sheet name field [AXTextField]: native leaves after 1 Esc, Kestrova after 2 "
    "(expected "
    "2)\n";


// Runs `change` on the main loop once the experiment first turns Vim mode on.
void whenVimTurnsOn(LiveLabWorld& world, const std::function<void()>& change) {
    // Each scenario runs natively first and with Vim mode second, so the stored value turning true
    // marks the border between the two passes of the first scenario. A time-out is a non-fatal
    // failure, so `change` still runs after it.
    EXPECT_TRUE(world.sim.runUntil(
        [] {
            // Presence alone is not enough: the key may be absent or hold false during the native
            // pass, and both must keep the wait going.
            auto stored = ownValue("vimEnabled");
            return stored && *stored == nlohmann::json(true);
        },
        Platform::seconds(3600), Platform::milliseconds(20)));
    change();
}

// Without a running Finder the count is 0, so a test that expects 0 passes both when the windows
// were closed and when Finder was not started at all.
int finderWindows(LiveLabWorld& world) {
    auto finder = livePid(world.sim.desktop, "com.apple.finder");
    if (!finder) return 0;
    int count = 0;
    for (auto& window : Platform::workspace().windowList())
        count += window.ownerPid == *finder;
    return count;
}

} // namespace

// Runs the comparison from two starting points, because putting a setting back means two different
// things: removing the key when the user had none, and writing false again when the user had
// stored false.
TEST(LiveEscScenario, SevenScenariosPassAndVimModeComesBackAsItWas) {
    for (std::optional<bool> users : {std::optional<bool>(), std::optional<bool>(false)}) {
        SCOPED_TRACE(users ? "false" : "absent");
        LiveLabWorld world;
        // Stored before the request, so that the experiment finds the value as the user's own. In
        // the first round nothing is written and the key stays absent.
        if (users) Platform::Defaults::standard().set("vimEnabled", *users);
        ASSERT_TRUE(world.request("esccompare"));
        EXPECT_EQ(LiveLabWorld::report("live-esccompare.log"), compareHeader + sevenPasses);
        // Compares optionals, so a false left behind in the round that began without the key is a
        // failure, even though Vim mode would be off either way.
        EXPECT_EQ(ownValue("vimEnabled"), users ? std::optional(nlohmann::json(*users)) : std::nullopt);
        EXPECT_FALSE(ownValue("ignoredBundles"));
        EXPECT_FALSE(ownValue("appStrategies"));
        EXPECT_FALSE(Files::exists(LiveLabWorld::supportFile("live-settings.json")));
        EXPECT_EQ(finderWindows(world), 0); // each pass closed the window it opened
    }
}

// With Esc ignored by the search and address fields, both passes of the first five scenarios end
// without the focus leaving, and such a scenario adds no line. What remains is the header and the
// two TextEdit results, three lines in all.
TEST(LiveEscScenario, FieldsTheFocusNeverLeavesWriteNoResultLine) {
    LiveAppKnobs knobs;
    knobs.searchFieldsOnEscape = EscapeKey::Ignored;
    LiveLabWorld world(knobs);
    ASSERT_TRUE(world.request("esccompare"));
    auto report = LiveLabWorld::report("live-esccompare.log").value_or("");
    auto found = textLines(report);
    ASSERT_EQ(found.size(), 3u) << report;
    EXPECT_EQ(found[1], textLines(sevenPasses)[5]);
    EXPECT_EQ(found[2], textLines(sevenPasses)[6]);
}

TEST(LiveEscScenario, ASkipInEitherPass) {
    // Finder goes as the second pass begins: that pass skips and fails, the next scenario skips at once.
    LiveLabWorld world;
    // Started without waiting, unlike the requests in the other tests, because the test has to act
    // on the desktop in the middle of the run. It then waits for `running` to drop before it reads
    // the report.
    LiveLab::shared().runAsync("esccompare");
    // Finder has to be running here, as the pid is dereferenced without a check. The native pass
    // has just ended with 1 Esc, so that number is already fixed when Finder goes.
    whenVimTurnsOn(world,
                   [&] { world.sim.desktop.terminate(*livePid(world.sim.desktop, "com.apple.finder")); });
    ASSERT_TRUE(
        world.sim.runUntil([] { return !LiveLab::shared().running.load(); }, Platform::seconds(3600)));
    auto found = textLines(LiveLabWorld::report("live-esccompare.log").value_or(""));
    ASSERT_GE(found.size(), 4u);
    // Captures the identity of whatever had the focus at the skip. It is not known beforehand,
    // since it depends on what comes to the front once Finder is gone.
    static const std::regex skipped(
        R"(^Finder search, empty: not a text field after setup \((.*)\), skipped$)");
    std::smatch identity;
    ASSERT_TRUE(std::regex_match(found[1], identity, skipped)) << found[1];
    // The native result of 1 stands and the skipped pass counts as -1, so the expected 1 + 1 = 2
    // is missed. The role in brackets is that of the focus found at the skip, not that of the
    // search field seen in the native pass.
    EXPECT_EQ(found[2], "FAIL Finder search, empty [" + Kestrova::FocusReads::roleOf(identity[1]) +
                            "]: native leaves after 1 Esc, Kestrova after -1 (expected 2)");
    // A skip already in the native pass writes this line alone, with no result line after it: the
    // very next line belongs to Safari, which shows that the run goes on past a missing
    // application.
    EXPECT_TRUE(found[3].starts_with("Finder search, text 'abc': not a text field after setup ("))
        << found[3];
    EXPECT_TRUE(found[3].ends_with("), skipped")) << found[3];
    EXPECT_TRUE(found[4].starts_with("PASS Safari address bar, empty")) << found[4];
}

// A count of -1 means that the focus did not leave. Only -1 in both passes drops the result line;
// here one pass does leave, so a result must be written. The expected number is still native plus
// one, -1 + 1 = 0, and 3 misses it.
TEST(LiveEscScenario, NeverLeavingNativelyAgainstThreeWithVimModeFails) {
    LiveAppKnobs knobs;
    knobs.searchFieldsOnEscape = EscapeKey::Ignored;
    LiveLabWorld world(knobs);
    LiveLab::shared().runAsync("esccompare");
    whenVimTurnsOn(world, [&] {
        auto finder = *livePid(world.sim.desktop, "com.apple.finder");
        // Starts from Finder's present knobs and changes two of them, because setKnobs takes the
        // whole set and a fresh one would reset the others.
        auto changed = world.sim.desktop.knobs(finder);
        changed.onEscape = EscapeKey::LeavesField;
        // Two presses that reach Finder make the focus leave. Kestrova keeps the first Esc for
        // Normal mode, so the count becomes 1 + 2 = 3.
        changed.escapesToLeave = 2;
        world.sim.desktop.setKnobs(finder, changed);
    });
    ASSERT_TRUE(
        world.sim.runUntil([] { return !LiveLab::shared().running.load(); }, Platform::seconds(3600)));
    auto found = textLines(LiveLabWorld::report("live-esccompare.log").value_or(""));
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(
        found[1],
        "FAIL Finder search, empty [AXTextField]: native leaves after -1 Esc, Kestrova after 3 (expected 0)");
}

TEST(LiveEscScenario, NotFrontmostFinderGetsNoKeysAndTheFrontKeepsItsWindows) {
    // Finder does not run: its setups and Command+W go nowhere, not to TextEdit in front.
    LiveAppKnobs knobs;
    knobs.finder = false;
    LiveLabWorld world(knobs);
    // Opens TextEdit before the run, so that there is an application in front with text to lose
    // while the Finder scenarios look for theirs. The assertions after it make sure that this
    // setup holds.
    auto textEdit = world.onWorker<std::optional<LiveLab::Field>>(
        [] { return LiveLab::focusInput(LiveLab::targets().at("textedit")); });
    ASSERT_TRUE(textEdit);
    ASSERT_EQ(world.sim.desktop.frontmostPid(), textEdit->pid);
    ASSERT_TRUE(world.request("esccompare"));
    auto found = textLines(LiveLabWorld::report("live-esccompare.log").value_or(""));
    ASSERT_GE(found.size(), 3u);
    // The identity begins with the pid and role of the focus, so this line proves that the focus
    // was still in TextEdit's text area when the Finder setup was judged.
    EXPECT_TRUE(found[1].starts_with("Finder search, empty: not a text field after setup (" +
                                     std::to_string(textEdit->pid) + "|AXTextArea|"))
        << found[1];
    EXPECT_TRUE(found[2].starts_with("Finder search, text 'abc': not a text field after setup ("))
        << found[2];
    // At least two of each, one for either Finder scenario: the shortcut that opens a window and
    // the one that closes it are both held back.
    EXPECT_GE(logged("live: Cmd+n not posted: com.apple.finder is not frontmost"), 2u);
    EXPECT_GE(logged("live: Cmd+w not posted: com.apple.finder is not frontmost"), 2u);
    // Looks at what was really delivered and not only at the log. A Command+W meant for Finder
    // would close TextEdit's window. Other Command keys are not ruled out here, only W.
    for (auto& delivered : world.sim.desktop.delivered())
        if (delivered.pid == textEdit->pid && (delivered.event.flags() & Platform::EventFlags::command)) {
            EXPECT_NE(delivered.event.keyCode(), Platform::KeyCode::w);
        }
    EXPECT_EQ(world.text(textEdit->element), "hello");
}

// Without the accessibility permission both experiments must stop before their first side effect:
// the report holds its header and one failure, no setting is written, no settings file is left, no
// application is opened and no Finder window appears.
TEST(LiveEscScenario, NotTrustedTouchesNothing) {
    for (auto request : {"esccompare", "finderesc"}) {
        SCOPED_TRACE(request);
        LiveLabWorld world;
        auto permissions = world.sim.desktop.permissions();
        // Changes one field of the current permissions and writes them back before the request, so
        // the experiment meets the refusal at its start.
        permissions.accessibility = false;
        world.sim.desktop.setPermissions(permissions);
        ASSERT_TRUE(world.request(request));
        auto name = std::string("live-") + request + ".log";
        auto header = std::string(request) == "esccompare" ? compareHeader : finderHeader;
        EXPECT_EQ(LiveLabWorld::report(name), header + "FAIL: not trusted\n");
        EXPECT_FALSE(ownValue("vimEnabled"));
        EXPECT_FALSE(Files::exists(LiveLabWorld::supportFile("live-settings.json")));
        // Other tools may be called; what must be missing is a call of open, the way an
        // application would be started.
        for (auto& call : world.sim.desktop.toolInvocations())
            EXPECT_FALSE(call.starts_with("/usr/bin/open")) << call;
        EXPECT_EQ(finderWindows(world), 0);
    }
}

TEST(LiveEscScenario, FinderEscReportsEachPressAndTheDecision) {
    LiveLabWorld world;
    ASSERT_TRUE(world.request("finderesc"));
    auto report = LiveLabWorld::report("live-finderesc.log").value_or("");
    // The key under which outcomes are learned: bundle identifier, role, subrole, single or multi
    // line, and native. Both Kestrova cases use the same field kind and so the same key, which is
    // why the second one sees what the first one learned.
    const std::string key = "com.apple.finder|AXTextField|AXSearchField|single|native";
    // The learned pair counts times left, then times stayed. It is "-" before the first Kestrova
    // case, whose second Esc leaves the field, and [1, 0] in the next one. With 'bc' in the field,
    // Esc #1 goes to Normal mode, #2 clears the text and #3 leaves. The island shows while the
    // field has the focus in Normal mode and is gone once the list has it.
    EXPECT_EQ(report, finderHeader +
                          "== native (Kestrova off), empty field\n"
                          "   focus before: AXTextField/AXSearchField value=''\n"
                          "   after Esc #1: AXOutline/- value=-\n"
                          "   after Esc #2: AXOutline/- value=-\n"
                          "   after Esc #3: AXOutline/- value=-\n"
                          "== native (Kestrova off), text 'abc'\n"
                          "   focus before: AXTextField/AXSearchField value='abc'\n"
                          "   after Esc #1: AXTextField/AXSearchField value=''\n"
                          "   after Esc #2: AXOutline/- value=-\n"
                          "   after Esc #3: AXOutline/- value=-\n"
                          "== Kestrova on, empty field\n"
                          "   focus before: AXTextField/AXSearchField value=''\n"
                          "   decision: key=" +
                          key +
                          " prior=true leaves=true learned=-\n"
                          "   after Esc #1: AXTextField/AXSearchField value='' mode=normal island=true\n"
                          "   after Esc #2: AXOutline/- value=- mode=normal island=false\n"
                          "   after Esc #3: AXOutline/- value=- mode=normal island=false\n"
                          // Normal mode carries over from the list the last Esc went to into the new window's
                          // field, where "a" appends.
                          "== Kestrova on, text 'abc'\n"
                          "   focus before: AXTextField/AXSearchField value='bc'\n"
                          "   decision: key=" +
                          key +
                          " prior=true leaves=true learned=[1, 0]\n"
                          "   after Esc #1: AXTextField/AXSearchField value='bc' mode=normal island=true\n"
                          "   after Esc #2: AXTextField/AXSearchField value='' mode=normal island=true\n"
                          "   after Esc #3: AXOutline/- value=- mode=normal island=false\n");
    EXPECT_FALSE(ownValue("vimEnabled"));
    EXPECT_EQ(finderWindows(world), 0);
}

// An identity is pid, role and a frame of x, y and width, or "-" in place of a frame that cannot
// be written as whole numbers. Identities are compared as text, so any change in these parts makes
// another field.
TEST(LiveEscScenario, IdentitiesOfTheFocusWithNonFiniteAndHugeFrames) {
    LiveLabWorld world;
    auto field = Fixtures::textEdit(world.sim.desktop, "x").field;
    world.sim.desktop.focus(field);
    auto pid = std::to_string(*world.sim.desktop.frontmostPid());
    // Read on the worker, as the experiments read it, and afresh on each call, so every
    // expectation sees the frame set just before it.
    auto identity = [&] {
        return world.onWorker<std::string>([] { return Kestrova::FocusReads::focusID(); });
    };
    auto frame = [&](Platform::Rect rect) {
        world.sim.desktop.setAttribute(field, "AXPosition", Platform::AXValue(rect.origin));
        world.sim.desktop.setAttribute(field, "AXSize", Platform::AXValue(rect.size));
    };
    // 10.9 becomes 10, 300.5 becomes 300 and -20.7 becomes -20; rounding down would give -21. The
    // height of 22 is left out, so a field that grows while text is typed keeps its identity.
    frame({{10.9, -20.7}, {300.5, 22}});
    auto first = identity();
    EXPECT_EQ(first, pid + "|AXTextField|10,-20,300"); // truncated toward zero, no height
    frame({{10.9, -20.7}, {300.5, 80}});
    EXPECT_EQ(identity(), first); // a taller field is the same field
    frame({{10.9, -20.7}, {301.5, 22}});
    EXPECT_NE(identity(), first); // a wider one is not
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    // Not a number, infinite and too large values have no whole number to convert to, and
    // converting them anyway is undefined in C++. One odd part spoils the whole frame, even the
    // height, which is checked although it is not written.
    for (auto odd : {Platform::Rect{{nan, 0}, {300, 22}}, Platform::Rect{{0, 1e300}, {300, 22}},
                     Platform::Rect{{0, 0}, {inf, 22}}, Platform::Rect{{0, 0}, {300, -1e300}}}) {
        frame(odd);
        EXPECT_EQ(identity(), pid + "|AXTextField|-");
    }
    // An empty value for the position counts like an odd one: the frame is "-", while pid and role
    // are still there.
    world.sim.desktop.setAttribute(field, "AXPosition", Platform::AXValue());
    EXPECT_EQ(identity(), pid + "|AXTextField|-");
    EXPECT_EQ(Kestrova::FocusReads::roleOf(pid + "|AXTextField|-"), "AXTextField");
    // Neither text holds a role between two bars, so the answer is "?" and not a piece of the
    // text.
    EXPECT_EQ(Kestrova::FocusReads::roleOf("none"), "?");
    EXPECT_EQ(Kestrova::FocusReads::roleOf("|AXWindow"), "?");
    // With the frontmost application gone nothing has the focus, and the identity is the plain
    // word "none", which roleOf has just been shown to accept.
    world.sim.desktop.terminate(*world.sim.desktop.frontmostPid());
    EXPECT_EQ(identity(), "none");
}

TEST(LiveEscScenario, SecureFieldValueIsNeverDescribed) {
    LiveLabWorld world;
    auto describe = [&] { return world.onWorker<std::string>([] { return LiveLab::describeFocus(); }); };
    EXPECT_EQ(describe(), "no focus");
    // A password field can show itself by its role or by its subrole alone. Both must hide the
    // value, so a check of just one of them would fail one round.
    for (auto form : {Fixtures::PasswordForm::SecureRole, Fixtures::PasswordForm::SecureSubrole}) {
        // The password has 14 characters, fewer than the 20 that a description shows, so
        // shortening could not be what keeps it out.
        auto login =
            Fixtures::loginForm(world.sim.desktop, form, Fixtures::SecureInput::Off, "hunter2hunter2");
        world.sim.desktop.activate(login.pid);
        world.sim.desktop.focus(login.password);
        auto shown = describe();
        EXPECT_TRUE(shown.ends_with(" value=-")) << shown;
        EXPECT_EQ(shown.find("hunter2"), std::string::npos) << shown;
        // The other field of the same form does show its value, which proves that "-" comes from
        // the field being secure. The 30 characters are cut to the first 20, a to t.
        world.sim.desktop.focus(login.userName);
        world.sim.desktop.setText(login.userName, u"abcdefghijklmnopqrstuvwxyz0123", 0);
        EXPECT_EQ(describe(), "AXTextField/- value='abcdefghijklmnopqrst'");
    }
}

TEST(LiveEscScenario, SecureFieldInFocusAfterEscIsDescribedWithoutItsValue) {
    // The user brings a login form forward as the first case's search field opens: the Esc presses
    // land in its password field, and the report must not show what the field holds.
    LiveLabWorld world;
    LiveLab::shared().runAsync("finderesc");
    // Waits until Finder's focus is an element with text, which is the search field. Until Finder
    // runs there is no pid, and the empty element with no id keeps the wait going.
    ASSERT_TRUE(world.sim.runUntil(
        [&] {
            auto finder = livePid(world.sim.desktop, "com.apple.finder");
            auto focused = finder ? world.sim.desktop.focusedElement(*finder) : Platform::Element{};
            return focused.id && world.sim.desktop.text(focused).has_value();
        },
        Platform::seconds(60), Platform::milliseconds(20)));
    // A little more time lets the setup of the first case accept the search field. The form must
    // come after that, but before the first Esc.
    world.sim.runFor(Platform::milliseconds(100));
    auto login = Fixtures::loginForm(world.sim.desktop, Fixtures::PasswordForm::SecureRole,
                                     Fixtures::SecureInput::Off, "hunter2");
    ASSERT_TRUE(
        world.sim.runUntil([] { return !LiveLab::shared().running.load(); }, Platform::seconds(3600)));
    auto report = LiveLabWorld::report("live-finderesc.log").value_or("");
    // Shows that the Esc really met the password field; without this line the two searches below
    // would pass on a report that had not seen the field at all.
    EXPECT_NE(report.find("   after Esc #1: AXSecureTextField/- value=-\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("hunter2"), std::string::npos) << report;
    EXPECT_EQ(report.find("\u2022"), std::string::npos) << report; // nor its bullets
    // The Esc presses and the rest of the run left the password as it was.
    EXPECT_EQ(Platform::toUtf8(world.sim.desktop.text(login.password)->value), "hunter2");
}

// Resetting the engine while a key is being handled would pull its state from under that key. The
// reset therefore has to wait for the count of keys in hand to reach 0.
TEST(LiveEscScenario, ResetWaitsForTheKeyInHand) {
    LiveLabWorld world;
    auto field = world.onWorker<std::optional<LiveLab::Field>>(
        [] { return LiveLab::focusInput(LiveLab::targets().at("textedit")); });
    ASSERT_TRUE(field);
    // Every read of the field takes a while, so the Esc is still being handled when the reset comes.
    auto knobs = world.sim.desktop.knobs(field->pid);
    knobs.accessibilityLatency = Platform::milliseconds(200);
    world.sim.desktop.setKnobs(field->pid, knobs);
    // Both start at -1, a count that cannot occur, so a value that was not filled in is told apart
    // from a true 0.
    struct Seen {
        int atStart = -1, atEnd = -1;
    };
    auto seen = world.onWorker<Seen>([] {
        auto& vim = Kestrova::Engine::shared().vim();
        Kestrova::KeyPoster::post(Platform::KeyCode::escape, 0);
        auto deadline = Platform::Clock::now() + Platform::seconds(2);
        // Waits for the key to arrive before the reset is tried, since posting returns ahead of
        // the handling. The deadline of 2 seconds keeps a lost key from hanging the test; atStart
        // is then 0 and fails the first check.
        while (vim.handlingForTesting() == 0 && Platform::Clock::now() < deadline)
            Platform::sleepFor(Platform::milliseconds(1));
        Seen seen;
        seen.atStart = vim.handlingForTesting();
        vim.resetForTesting();
        seen.atEnd = vim.handlingForTesting();
        return seen;
    });
    EXPECT_EQ(seen.atStart, 1);
    EXPECT_EQ(seen.atEnd, 0); // the reset ran once the key was done
    // The reset gives up with this log line when keys stay in hand too long. Its absence shows
    // that the wait ended because the key was done.
    EXPECT_EQ(logged("test hook: keys still being handled, engine not reset"), 0u);
}

// Covers the three ways a setting can change under Kept: one that was absent is set, one is
// overwritten and one is removed. The string under "appStrategies" has the wrong type on purpose:
// it must come back exactly, without being read as a dictionary.
TEST(LiveEscScenario, KeptSettingsComeBackAfterAnException) {
    LiveLabWorld world;
    Platform::Defaults::standard().set("ignoredBundles", nlohmann::json::array({"com.apple.Terminal"}));
    Platform::Defaults::standard().set("appStrategies", "not a dictionary");
    try {
        // Has to exist before the first change, since it remembers the values it finds. Its
        // destructor puts them back when the exception leaves the block, before the handler runs.
        Kestrova::LabSettings::Kept kept{"vimEnabled", "ignoredBundles", "appStrategies"};
        Platform::Defaults::standard().set("vimEnabled", false);
        Platform::Defaults::standard().set("ignoredBundles", nlohmann::json::array({"com.apple.TextEdit"}));
        Platform::Defaults::standard().remove("appStrategies");
        throw std::runtime_error("aborted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(ownValue("vimEnabled"));
    EXPECT_EQ(ownValue("ignoredBundles"), nlohmann::json::array({"com.apple.Terminal"}));
    EXPECT_EQ(ownValue("appStrategies"), nlohmann::json("not a dictionary"));
    EXPECT_FALSE(Files::exists(LiveLabWorld::supportFile("live-settings.json")));
}

// Leave-field ------------------------------------------------------------------------------------

TEST(LiveLeaveField, AKindThatLeavesAndOneThatStaysBothPass) {
    struct Row {
        std::string key, report;
    };
    // Both kinds decide "leaves", so the hint shows and the second Esc goes to the application.
    // They differ in what follows: leaving raises the first learned number, staying raises the
    // second. Either is a pass, because what is judged is that the outcome was learned.
    const Row rows[] = {
        {"safari-url", "esc behaviour test: safari-url\n"
                       "context key: com.apple.Safari|AXTextField|-|single|native\n"
                       "prior: leaves, decision: leaves\n"
                       "after first Esc: mode=normal hint=true\n"
                       "after second Esc: mode=normal sameFieldFocused=false learned [0, 0] -> [1, 0]\n"
                       "PASS safari-url: hint shown, real Esc delivered, outcome learned (leaves)\n"},
        {"textedit", "esc behaviour test: textedit\n"
                     "context key: com.apple.TextEdit|AXTextArea|-|multi|native\n"
                     "prior: stays, decision: leaves\n"
                     "after first Esc: mode=normal hint=true\n"
                     "after second Esc: mode=normal sameFieldFocused=true learned [0, 0] -> [0, 1]\n"
                     "PASS textedit: hint shown, real Esc delivered, outcome learned (stays)\n"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.key);
        // A new world for each row, so that the learned pair starts at [0, 0] and nothing carries
        // over from the row before.
        LiveLabWorld world;
        ASSERT_TRUE(world.request("leavefield " + row.key));
        EXPECT_EQ(LiveLabWorld::report("live-leavefield-" + row.key + ".log"), row.report);
        // The address bar is Safari's single-line text field; the page may hold multi-line ones,
        // which the search passes over.
        if (row.key == "safari-url") {
            // Nothing was typed into the address bar.
            auto bar =
                world.sim.desktop.find(*livePid(world.sim.desktop, "com.apple.Safari"),
                                       [](const ElementSpec& s) { return s.text && !s.text->multiLine; });
            EXPECT_EQ(world.text(bar), "");
        } else {
            EXPECT_EQ(world.text(*liveField(world.sim.desktop, "com.apple.TextEdit")), "hello");
        }
    }
}

// With the HUD switched off the first Esc still reaches Normal mode but no hint can show. The
// words after FAIL are the same as after PASS: they name what was demanded, not what was seen.
TEST(LiveLeaveField, AMissingHintFails) {
    LiveLabWorld world;
    Kestrova::Prefs::shared().set(Kestrova::Settings::showHUD, false);
    ASSERT_TRUE(world.request("leavefield textedit"));
    auto found = textLines(LiveLabWorld::report("live-leavefield-textedit.log").value_or(""));
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found[3], "after first Esc: mode=normal hint=false");
    EXPECT_EQ(found[5], "FAIL textedit: hint shown, real Esc delivered, outcome learned (stays)");
}

TEST(LiveLeaveField, TheSameFieldIsTheFieldOrOneInItsPlaceWithNonFiniteFramesNeverTheSame) {
    struct Row {
        EscapeKey onEscape;
        bool nonFiniteFrame;
        std::string sameFieldFocused;
    };
    // Four outcomes of the second Esc. The replaced field shows that element identity is not
    // required, and the NaN row shows that two frames which cannot be read do not count as equal.
    const Row rows[] = {
        {EscapeKey::Ignored, false, "true"},       // the field itself
        {EscapeKey::ReplacesField, false, "true"}, // another element, same process, role and frame
        {EscapeKey::ReplacesField, true, "false"}, // ... whose frame is no numbers
        {EscapeKey::ClosesWindow, false, "false"}, // nothing has the focus
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.sameFieldFocused + (row.nonFiniteFrame ? " NaN" : ""));
        LiveAppKnobs knobs;
        knobs.application.onEscape = row.onEscape;
        LiveLabWorld world(knobs);
        // The field has to be open before its size can be spoiled, so it is focused once ahead of
        // the request. A width of NaN is enough to make the frame unreadable.
        if (row.nonFiniteFrame) {
            ASSERT_TRUE(world.onWorker<std::optional<LiveLab::Field>>(
                [] { return LiveLab::focusInput(LiveLab::targets().at("textedit")); }));
            auto field = *liveField(world.sim.desktop, "com.apple.TextEdit");
            auto nan = std::numeric_limits<double>::quiet_NaN();
            world.sim.desktop.setAttribute(field, "AXSize", Platform::AXValue(Platform::Size{nan, 400}));
        }
        ASSERT_TRUE(world.request("leavefield textedit"));
        auto found = textLines(LiveLabWorld::report("live-leavefield-textedit.log").value_or(""));
        ASSERT_EQ(found.size(), 6u);
        // The spaces on both sides pin the whole word in its place in the line.
        EXPECT_NE(found[4].find(" sameFieldFocused=" + row.sameFieldFocused + " "), std::string::npos)
            << found[4];
    }
}

TEST(LiveLeaveField, VerdictsOfAKindThatStays) {
    using Kestrova::LeaveFieldRules::Observed;
    using Kestrova::LeaveFieldRules::verdict;
    // In order: the decision, the hint after the first Esc, the learned pair before and after, the
    // mode after the second Esc, and whether the same field has the focus. The four copies below
    // each break one condition, so each condition is shown to matter by itself.
    Observed stays{false, false, {0, 0}, {0, 0}, "normal", true};
    EXPECT_EQ(verdict("k", stays), "PASS k: no hint, Esc ignored in Normal mode");
    auto hinted = stays;
    hinted.hintAfterFirst = true;
    auto learned = stays;
    learned.after = {0, 1};
    auto insert = stays;
    insert.modeAfterSecond = "insert";
    auto elsewhere = stays;
    elsewhere.sameFieldFocused = false;
    for (auto& failing : {hinted, learned, insert, elsewhere})
        EXPECT_EQ(verdict("k", failing), "FAIL k: no hint, Esc ignored in Normal mode");
    // A decision that leaves: the learned outcome must change; "leaves" when times-left grew.
    Observed leaves{true, true, {}, {1}, "normal", false};
    // The first number counts times left, and an empty list counts as zero, so {} to {1} reads as
    // a growth of that number. With `after` empty again nothing was learned, which fails and is
    // worded as "stays".
    EXPECT_EQ(verdict("k", leaves), "PASS k: hint shown, real Esc delivered, outcome learned (leaves)");
    leaves.after = {};
    EXPECT_EQ(verdict("k", leaves), "FAIL k: hint shown, real Esc delivered, outcome learned (stays)");
}

// A missing store, a store that is no object and an entry that is no array all read as {0, 0}. A
// bad entry does not spoil its neighbour: "j" still reads {1, 2} beside "k".
TEST(LiveLeaveField, LearnedOutcomesOfAnotherShapeReadAsNone) {
    LiveLabWorld world;
    auto& store = Platform::Defaults::standard();
    using Kestrova::LeaveFieldRules::learned;
    EXPECT_EQ(learned("k"), (std::vector<std::int64_t>{0, 0}));
    store.set("escLearned", "a string");
    EXPECT_EQ(learned("k"), (std::vector<std::int64_t>{0, 0}));
    // In this library a braced list of pairs that each begin with a string becomes an object, so
    // these are the members k and j and not nested arrays.
    store.set("escLearned", nlohmann::json{{"k", "x"}, {"j", {1, 2}}});
    EXPECT_EQ(learned("k"), (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(learned("j"), (std::vector<std::int64_t>{1, 2}));
    // An empty array is still an array, so it is returned as it is and written "[]", not filled up
    // to two zeros.
    store.set("escLearned", nlohmann::json{{"k", nlohmann::json::array()}});
    EXPECT_EQ(Kestrova::LeaveFieldRules::written(learned("k")), "[]");
}

TEST(LiveLeaveField, NotFrontmostSafariGetsNoCommandL) {
    LiveAppKnobs knobs;
    knobs.front = LiveFront::never;
    LiveLabWorld world(knobs);
    ASSERT_TRUE(world.request("leavefield safari-url"));
    EXPECT_EQ(LiveLabWorld::report("live-leavefield-safari-url.log"),
              "esc behaviour test: safari-url\nFAIL: Safari not frontmost, Cmd+L not posted\n");
    // Covers every process and every key, not just Command+L in Safari: a key sent now would land
    // in whatever is in front.
    for (auto& delivered : world.sim.desktop.delivered())
        EXPECT_FALSE(delivered.event.type() == Platform::EventType::KeyDown) << delivered.event.keyCode();
}
