// A hardware key goes in, text and caret come out: through the real tap, controller, engine and
// text bridge, against the simulated desktop.

#include "Rows.hpp"
#include "LogLines.hpp"
#include "TextFieldSession.hpp"
#include "TextFieldApps.hpp"

#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Indicator/EscTip.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Indicator/ModeFile.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;
using Platform::Element;
using Platform::Event;
using Platform::EventType;
using Platform::Range;
using Platform::milliseconds;
using Platform::seconds;

namespace {

// Adds, on top of the session, readers over two records the simulation leaves behind: the events
// delivered to applications and the log file. Both pile up over a test, so a test that cares about
// one stretch either notes a count beforehand or removes the log first.
struct TextFieldScenario : TextFieldSession {
    // A missing log reads as an empty string. Searches that expect a line then fail, and searches
    // that expect none pass, so a test for silence needs some other proof that the path ran.
    std::string logText() { return Platform::Files::read(Log::url()).value_or(""); }
    // Counts key-downs of every origin, the engine's own marked ones included; userKeysReceived
    // below leaves those out.
    std::vector<std::uint16_t> keyDownsReceived() {
        std::vector<std::uint16_t> codes;
        for (auto& delivered : sim.desktop.delivered())
            if (delivered.event.type() == EventType::KeyDown) codes.push_back(delivered.event.keyCode());
        return codes;
    }
    // The new field takes the focus at once, so the keys typed next go to it and no longer to
    // app.textArea.
    Element addField(ElementSpec spec) {
        auto element = sim.desktop.add(app.window, std::move(spec));
        sim.desktop.focus(element);
        return element;
    }
    // Changes a copy of the current knobs and sets it back, so knobs set earlier in the test keep
    // their values. Without a pid it acts on the session's own application; a test that launched
    // another one has to pass that pid.
    void setKnobs(const std::function<void(ApplicationKnobs&)>& change, std::optional<int> pid = {}) {
        auto knobs = sim.desktop.knobs(pid.value_or(app.pid));
        change(knobs);
        sim.desktop.setKnobs(pid.value_or(app.pid), knobs);
    }
    // The user's own key events as the frontmost application received them, in order.
    std::vector<std::string> userKeysReceived() {
        // A press is written as "v" and a release as "^" before its character, so typing h gives
        // "vh", "^h". Events marked as the engine's own are skipped, which leaves what was passed
        // through or replayed from the user's hands.
        std::vector<std::string> keys;
        for (auto& delivered : sim.desktop.delivered()) {
            auto& event = delivered.event;
            bool key = event.type() == EventType::KeyDown || event.type() == EventType::KeyUp;
            if (!key || Synth::isMarked(event)) continue;
            keys.push_back((event.type() == EventType::KeyDown ? "v" : "^") + Platform::toUtf8(event.unicodeString()));
        }
        return keys;
    }
    std::string folder() {
        // Every call empties the folder, so a second call within one test would delete what a
        // fixture had put there after the first.
        auto path = Platform::Files::join(Platform::Files::home(), "Apps");
        std::filesystem::remove_all(path); // an earlier run's
        return path;
    }
    bool expanded() { return Island::shared().state().expanded; }
};

// The user's pasteboard: two items, one with two types.
const std::vector<Platform::PasteboardItem> usersPasteboard = {
    {{{Platform::pasteboardStringType, "mine"}, {"public.html", "<b>mine</b>"}}},
    {{{"public.png", "PNG bytes"}}},
};

void fillPasteboard(const std::vector<Platform::PasteboardItem>& items) {
    Platform::generalPasteboard().clearContents();
    Platform::generalPasteboard().writeItems(items);
}

// A text area ------------------------------------------------------------------------------------

TEST_F(TextFieldScenario, EscShowsTheBlockCursorLeftOfTheCaretAndASearchFieldKeepsAPlainCaret) {
    // The caret stands at 3 after "abc"; Esc steps back to 2 and selects one character, which is
    // the block cursor. In the search field below the same step goes from 4 to 3, but the
    // selection stays empty.
    keys("abc\x1b");
    EXPECT_EQ(text(app.textArea), "abc");
    EXPECT_EQ(selection(app.textArea), (Range{2, 1}));

    // A text area in all but its role, so the plain caret expected below comes from the role
    // alone.
    auto search = Fixtures::textArea("", {{220, 620}, {200, 22}}, false);
    search.role = "AXSearchField";
    auto field = addField(search);
    keys("find\x1b");
    EXPECT_EQ(text(field), "find");
    EXPECT_EQ(selection(field), (Range{3, 0}));
}

// One edit: the field's text and caret before, the keys, then the text and selection after. The
// selection is location and length in UTF-16 units, and length 1 is Normal mode's block cursor.
struct EditCase {
    const char* name;
    std::string text;
    long long caret;
    std::string typed; // \x1b is Esc
    std::string expected;
    Range selection;
};

using TestSupport::PrintTo; // the rows print by name

// Esc is a string literal of its own because a hex escape takes in every hex digit that follows:
// "\x1bdd" would be one escape, not Esc and two d's. CountedInsert, traced: Esc moves the caret
// from 2 to 1, 0 to the start, 3i with one x and Esc leaves three x's, and the caret steps back
// from 3 to 2, hence {2, 1}. VisualDownDelete selects offsets 0 to 3, "ab", the break and "c", and
// leaves "d\nef".
const EditCase editCases[] = {
    {"ChangeInnerWordThenType", "hello world", 11, "\x1b" "ciwthere\x1b", "hello there", {10, 1}},
    {"DeleteLineUndoRepeat", "one\ntwo\nthree", 0, "\x1b" "dd", "two\nthree", {0, 1}},
    {"UndoBringsTheLineBack", "one\ntwo\nthree", 0, "\x1b" "ddu", "one\ntwo\nthree", {0, 1}},
    {"DotRepeatsTheDelete", "one\ntwo\nthree", 0, "\x1b" "ddu.", "two\nthree", {0, 1}},
    {"CountedInsert", "ab", 2, "\x1b" "03ix\x1b", "xxxab", {2, 1}},
    {"VisualDownDelete", "ab\ncd\nef", 0, "\x1b" "vjd", "d\nef", {0, 1}},
    {"PasteTheYankedLineBelow", "one\ntwo", 0, "\x1b" "yyp", "one\none\ntwo", {4, 1}},
};

class TextFieldScenarioEdits : public TextFieldScenario, public testing::WithParamInterface<EditCase> {};

TEST_P(TextFieldScenarioEdits, KeysEditTheField) {
    auto& row = GetParam();
    start(app.textArea, row.text, row.caret);
    keys(row.typed);
    EXPECT_EQ(text(app.textArea), row.expected);
    EXPECT_EQ(selection(app.textArea), row.selection);
}

// The rows belong to the suite, not to one test, so every row runs in the text area and again in
// the Xcode view below. A new row has to hold in both.
INSTANTIATE_TEST_SUITE_P(TextArea, TextFieldScenarioEdits, testing::ValuesIn(editCases),
                         [](auto& info) { return std::string(info.param.name); });

// The same edits in a source view that always ends with a line break nobody typed: the break stays.
TEST_P(TextFieldScenarioEdits, KeysEditAnXcodeViewAndKeepItsFinalNewline) {
    // The extra break sits behind all of the row's text, so offsets and the expected selection are
    // the same as in the plain text area. Only the expected text gains the "\n":
    // DeleteLineUndoRepeat ends as "two\nthree\n".
    auto& row = GetParam();
    auto xcode = Fixtures::xcode(sim.desktop, row.text);
    sim.desktop.setText(xcode.textView, Platform::toUtf16(row.text + "\n"), row.caret);
    keys(row.typed);
    EXPECT_EQ(text(xcode.textView), row.expected + "\n");
    EXPECT_EQ(selection(xcode.textView), row.selection);
}

// Two ways to go wrong are told apart: a swallowed key is missing from the key-downs, and a key
// taken as an edit would change "abc".
TEST_F(TextFieldScenario, SingleLineFieldLetsEnterAndTabThrough) {
    start(app.field, "abc", 3);
    keys("\x1b");
    sim.keyboard.press(KeyCode::returnKey);
    sim.keyboard.press(KeyCode::tab);
    sim.settle();
    auto codes = keyDownsReceived();
    EXPECT_NE(std::find(codes.begin(), codes.end(), KeyCode::returnKey), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), KeyCode::tab), codes.end());
    EXPECT_EQ(text(app.field), "abc");
}

// Gates --------------------------------------------------------------------------------------------

struct GateCase {
    const char* name;
    // Runs inside the test body, after SetUp, and gets the fixture itself, so a row can change a
    // preference or swap the application under test.
    std::function<void(TextFieldScenario&)> setup;
};

const GateCase gateCases[] = {
    {"VimDisabled", [](TextFieldScenario& s) { s.set("vimEnabled", false); }},
    {"IgnoredApp", [](TextFieldScenario& s) { s.set("ignoredBundles", {"com.apple.TextEdit"}); }},
    {"AppSetOff", [](TextFieldScenario& s) { s.set("appStrategies", {{"com.apple.TextEdit", "off"}}); }},
    {"LoginWindow",
     [](TextFieldScenario& s) {
         // Replaces app.textArea so that the shared test reads its result from the login window's
         // field.
         s.app.textArea = TextFieldApps::launchEditor(s.sim.desktop, "com.apple.loginwindow", "");
     }},
};

class TextFieldScenarioGates : public TextFieldScenario, public testing::WithParamInterface<GateCase> {};

// With Vim at work Esc would put the cursor on b and x would delete it, leaving "a". "abx" shows
// that Esc did nothing to the mode and x was typed, and the empty element that the controller took
// up no field.
TEST_P(TextFieldScenarioGates, EveryKeyPasses) {
    GetParam().setup(*this);
    keys("ab\x1bx");
    EXPECT_EQ(text(app.textArea), "abx");
    EXPECT_FALSE(Engine::shared().vim().element());
}

INSTANTIATE_TEST_SUITE_P(Gate, TextFieldScenarioGates, testing::ValuesIn(gateCases),
                         [](auto& info) { return std::string(info.param.name); });

TEST_F(TextFieldScenario, CommandEscDeliversAPlainEsc) {
    keys("ab");
    sim.keyboard.chord({ModifierKey::LeftCommand}, KeyCode::escape);
    sim.settle();
    std::vector<std::uint64_t> escFlags;
    for (auto& delivered : sim.desktop.delivered())
        if (delivered.event.type() == EventType::KeyDown && delivered.event.keyCode() == KeyCode::escape)
            escFlags.push_back(delivered.event.flags() & 0x1E0000);
    // Comparing with a list of one zero asks for two things: exactly one Esc key-down arrived, and
    // it carried none of the masked flags. The mode check after it shows that the chord did not
    // count as Vim's Esc.
    EXPECT_EQ(escFlags, std::vector<std::uint64_t>{0});
    EXPECT_EQ(Engine::shared().vim().engine().mode, KsVim::Mode::insert);
}

// Changes made by the host -------------------------------------------------------------------------

TEST_F(TextFieldScenario, CaretMovedInNormalModeIsAdoptedByTheNextKey) {
    start(app.textArea, "hello world", 11);
    keys("\x1b");
    // Moves the caret behind the engine's back. Esc had left it at 10, so an x that trusted the
    // remembered place would delete the d of "world"; following the field, it deletes the l at 2.
    sim.desktop.setText(app.textArea, u"hello world", 2); // the user clicked after "he"
    keys("x");
    EXPECT_EQ(text(app.textArea), "helo world");
    EXPECT_EQ(selection(app.textArea), (Range{2, 1}));
}

TEST_F(TextFieldScenario, EscWaitsForTheLastTypedCharacterOfASlowApplication) {
    setKnobs([](ApplicationKnobs& knobs) { knobs.keyLatency = milliseconds(100); });
    // Each press lands 100 ms after it was made: Esc comes while all three are on their way.
    sim.keyboard.type("abc");
    sim.keyboard.press(KeyCode::escape);
    sim.settle();
    EXPECT_EQ(text(app.textArea), "abc");
    EXPECT_EQ(selection(app.textArea), (Range{2, 1}));
    // The field and the engine are checked separately: an Esc that read the field too early could
    // leave the engine with a cursor that does not match the text which landed afterwards.
    EXPECT_EQ(Engine::shared().vim().engine().cursor, 2);
}

TEST_F(TextFieldScenario, StaleReadsAreWaitedOutAfterAWrite) {
    start(app.textArea, "abcdef", 6);
    keys("\x1b");
    // Set only after Esc, so that the two h's are the keys that meet stale reads. They go from 5
    // to 4 to 3; a second h that believed the old selection would start from 5 again and end at 4.
    setKnobs([](ApplicationKnobs& knobs) { knobs.staleReads = milliseconds(20); });
    sim.keyboard.type("h");
    sim.keyboard.type("h");
    sim.settle();
    // The right selection alone could come from lucky timing; the log line proves that the wait
    // took place.
    EXPECT_NE(logText().find("settle: host caught up after "), std::string::npos) << logText();
    EXPECT_EQ(selection(app.textArea), (Range{3, 1}));
}

TEST_F(TextFieldScenario, XcodeFinalNewlineSurvivesDeletingTheLastLine) {
    auto xcode = Fixtures::xcode(sim.desktop, "one\ntwo"); // the view adds the final line break itself
    ASSERT_EQ(text(xcode.textView), "one\ntwo\n");
    // Deleting the last line takes one line break with it. Of the two in "one\ntwo\n" one has to
    // remain, or the view would lose the break it keeps at its end.
    keys("\x1b" "dd");
    EXPECT_EQ(text(xcode.textView), "one\n");
}

// Password fields ----------------------------------------------------------------------------------

struct PasswordCase {
    const char* name;
    Fixtures::PasswordForm form;
    Fixtures::SecureInput secureInput;
};

// The order matters: TextFieldScenarioPasswordSeen picks rows 1 and 3 by index, the two whose keys
// are not hidden. Inserting or moving a row changes what that suite runs.
const PasswordCase passwordCases[] = {
    {"PasswordRole", Fixtures::PasswordForm::SecureRole, Fixtures::SecureInput::HidesKeys},
    {"PasswordRoleKeysSeen", Fixtures::PasswordForm::SecureRole, Fixtures::SecureInput::Off},
    {"PasswordSubrole", Fixtures::PasswordForm::SecureSubrole, Fixtures::SecureInput::HidesKeys},
    {"PasswordSubroleKeysSeen", Fixtures::PasswordForm::SecureSubrole, Fixtures::SecureInput::Off},
};

class TextFieldScenarioPassword : public TextFieldScenario, public testing::WithParamInterface<PasswordCase> {};

// Checks every way out for a password: accessibility reads, the log, the controller's element, the
// recorded route and the published mode file. The debug setting is on, so the log is tested at its
// most talkative about what is not text.
TEST_P(TextFieldScenarioPassword, NothingOfThePasswordIsReadLoggedRoutedOrPublished) {
    auto& row = GetParam();
    set("debugNonText", true);
    auto login = Fixtures::loginForm(sim.desktop, row.form, row.secureInput, "");
    sim.desktop.focus(login.password);
    keys("zq7\x1bx");
    EXPECT_EQ(sim.desktop.text(login.password)->value, u"zq7x"); // every key passed, Esc and x too
    // The focus watcher looks at its role even when secure input hides the keys; nothing more.
    EXPECT_FALSE(
        sim.desktop.wasAccessed(login.password, {"AXValue", "AXSelectedText", "AXSelectedTextMarkerRange",
                                                 "AXTextMarkerRangeForUIElement", "ChromeAXNodeId"}));
    EXPECT_EQ(logText().find("zq7"), std::string::npos) << logText();
    EXPECT_FALSE(Engine::shared().vim().element());
    EXPECT_FALSE(EngineRoute::last());
    // An empty block run synchronously on the mode file's queue waits for the work queued before
    // it, so the read below does not race a write still on its way. A file that was never written
    // reads as empty and passes.
    ModeFile::queue()->sync([] {});
    auto published = Platform::Files::read(Platform::Files::join(SelfTest::supportDir(), "mode.json")).value_or("");
    EXPECT_EQ(published.find("zq7"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Password, TextFieldScenarioPassword, testing::ValuesIn(passwordCases),
                         [](auto& info) { return std::string(info.param.name); });

// Keys typed while an edit is in flight wait in the barrier; a password's keys wait without a trace.
// Only the rows whose keys the tap sees.
class TextFieldScenarioPasswordSeen : public TextFieldScenarioPassword {};

TEST_P(TextFieldScenarioPasswordSeen, APasswordsKeysHeldByTheBarrierLeaveNothingInTheLog) {
    auto& row = GetParam();
    set("debugNonText", true);
    auto login = Fixtures::loginForm(sim.desktop, row.form, row.secureInput, "");
    // Starts a barrier whose reader always returns nothing, so no edit can be confirmed and keys
    // are held until the time limit lets them go.
    auto neverConfirmed = [] {
        EditBarrier::begin(EditBarrier::Watched{[] { return std::optional<std::string>(); }, {}}, "never");
    };

    // The ordinary field comes first as a control: the same barrier must log that it holds and
    // releases keys there. Without that, the silence asked of the password field could merely mean
    // that no key was ever held.
    sim.desktop.activate(app.pid);
    start(app.textArea, "", 0);
    neverConfirmed();
    keys("ab");
    sim.runFor(seconds(2)); // the wait runs out
    EXPECT_EQ(text(app.textArea), "ab"); // held, then let go when the wait ran out
    EXPECT_NE(logText().find("barrier holds key="), std::string::npos) << logText();
    EXPECT_NE(logText().find("barrier releases "), std::string::npos) << logText();

    // Drops the control's lines, which contain the very phrases that must be absent from here on.
    Platform::Files::remove(Log::url());
    sim.desktop.activate(login.pid);
    sim.desktop.focus(login.password);
    neverConfirmed();
    keys("zq7");
    sim.runFor(seconds(2));
    EXPECT_EQ(sim.desktop.text(login.password)->value, u"zq7");
    auto log = logText();
    EXPECT_EQ(log.find("barrier holds"), std::string::npos) << log;
    EXPECT_EQ(log.find("barrier releases"), std::string::npos) << log; // the count would be its length
    // A key code gives a character away as surely as the letter does, so the codes are searched
    // for as well as the typed text.
    for (auto code : {KeyCode::z, KeyCode::q, KeyCode::digit7})
        EXPECT_EQ(log.find("key=" + std::to_string(code)), std::string::npos) << code << "\n" << log;
    EXPECT_EQ(log.find("zq7"), std::string::npos) << log;
}

// GoogleTest ties a test to its suite's name, so deriving from TextFieldScenarioPassword brings in
// its helpers but does not run its test again for these rows.
INSTANTIATE_TEST_SUITE_P(Password, TextFieldScenarioPasswordSeen,
                         testing::Values(passwordCases[1], passwordCases[3]),
                         [](auto& info) { return std::string(info.param.name); });

// Applications that take edits only as keys -------------------------------------------------------

struct IgnoringCase {
    const char* name;
    bool electron;
};

const IgnoringCase ignoringCases[] = {{"Electron", true}, {"Native", false}};

class TextFieldScenarioIgnoring : public TextFieldScenario, public testing::WithParamInterface<IgnoringCase> {
  public:
    // The field and process under test, which differ by row. In the Electron row app still names
    // the session's own editor, so tests of this suite use area and pid and pass pid to setKnobs.
    Element area;
    int pid = 0;
    void SetUp() override {
        TextFieldScenario::SetUp();
        set("unnamedClipboard", false);
        ApplicationKnobs knobs;
        knobs.ignoresValueWrites = true;
        // Electron gets the knobs at launch; the native editor is already running and has them set
        // before its text is put in. Either way writes are ignored before the first key.
        if (GetParam().electron) {
            auto launched = Fixtures::electron(sim.desktop, folder(), "(x) two", knobs);
            area = launched.textArea;
            pid = launched.pid;
        } else {
            area = app.textArea;
            pid = app.pid;
            sim.desktop.setKnobs(pid, knobs);
            start(area, "(x) two", 7);
        }
        fillPasteboard(usersPasteboard);
    }
    // Two virtual seconds let a slow paste land and the pasteboard be put back. A paste latency in
    // these tests has to stay below that: the longest one used is 1.1 s.
    void finish() {
        sim.settle();
        sim.runFor(seconds(2));
    }
};

// The first x is the edit that finds the writes ignored and switches to keys; the second must work
// without a second log line, which is why the count is taken after both. Then 0yl yanks "(" and $p
// puts it after the last character, giving "(x) t(".
TEST_P(TextFieldScenarioIgnoring, SwitchesToKeyboardEditsOnceAndPastesAutoPairsBackingThePasteboardUp) {
    keys("\x1b" "$x");
    finish();
    EXPECT_EQ(text(area), "(x) tw");
    keys("x");
    finish();
    EXPECT_EQ(text(area), "(x) t");
    EXPECT_EQ(logged("AX writes ignored by pid " + std::to_string(pid) + ": switching to keyboard edits"), 1u);
    EXPECT_TRUE(TextBridge::ignoresWrites(pid));

    // "(" would make the editor add its partner if typed: it goes by paste, and the user's
    // pasteboard, every item and type, comes back.
    keys("0yl$p");
    finish();
    EXPECT_EQ(text(area), "(x) t(");
    EXPECT_EQ(Platform::generalPasteboard().items(), usersPasteboard);
}

TEST_P(TextFieldScenarioIgnoring, PasteOfASlowApplicationGetsThePastedTextNotTheUsersPasteboard) {
    // The application takes up the paste 1.1 s after it was asked to. Putting the user's items
    // back any sooner would make it insert "mine" in place of "(".
    setKnobs([](ApplicationKnobs& knobs) { knobs.pasteLatency = seconds(1.1); }, pid);
    keys("\x1b" "0yl$p");
    finish();
    EXPECT_EQ(text(area), "(x) two(");
    EXPECT_EQ(Platform::generalPasteboard().items(), usersPasteboard);
}

TEST_P(TextFieldScenarioIgnoring, CopyMadeDuringThePasteIsKept) {
    setKnobs([](ApplicationKnobs& knobs) { knobs.pasteLatency = seconds(0.5); }, pid);
    keys("\x1b" "0yl$p");
    // At 0.2 s the paste, due at 0.5 s, is still outstanding. A copy made now is newer than the
    // saved items, so restoring them afterwards would destroy it.
    sim.runFor(seconds(0.2));
    Platform::generalPasteboard().setString("newer"); // another application copies
    finish();
    EXPECT_EQ(Platform::generalPasteboard().string(), "newer");
}

INSTANTIATE_TEST_SUITE_P(Paste, TextFieldScenarioIgnoring, testing::ValuesIn(ignoringCases),
                         [](auto& info) { return std::string(info.param.name); });

// The edit barrier ---------------------------------------------------------------------------------

TEST_F(TextFieldScenario, BarrierKeysTypedThroughAReplayLandOnceInOrderEachDownWithItsUp) {
    setKnobs([](ApplicationKnobs& knobs) { knobs.ignoresValueWrites = true; });
    start(app.textArea, "abc", 3);
    // This first x only finds out that writes are ignored, so that the x of the burst below is
    // typed as a key edit from the start and the barrier has something to hold keys behind.
    keys("\x1b" "x");
    sim.runFor(seconds(1));
    EXPECT_EQ(text(app.textArea), "ab");
    // Marks where the burst begins in the record; everything received up to here is cut off before
    // the comparison.
    auto before = userKeysReceived().size();
    // The next edit is typed; keys pressed 20 ms apart wait behind it and behind each other.
    sim.keyboard.type("xahello", milliseconds(20));
    sim.runFor(seconds(2));
    EXPECT_EQ(text(app.textArea), "ahello");
    auto received = userKeysReceived();
    received.erase(received.begin(), received.begin() + static_cast<long>(before));
    // x removes the b and a enters Insert mode after the "a" that is left; both are commands, so
    // neither their presses nor their releases show up here. Only "hello" reaches the field, each
    // letter once.
    EXPECT_EQ(received, (std::vector<std::string>{"vh", "^h", "ve", "^e", "vl", "^l", "vl", "^l", "vo", "^o"}));
    // No release was left to swallow: a key pressed now reaches the field whole.
    keys("!");
    EXPECT_EQ(text(app.textArea), "ahello!");
    EXPECT_EQ(userKeysReceived().back(), "^!");
}

TEST_F(TextFieldScenario, BarrierOfAFieldThatNeverConfirmsReleasesTheKeysAfterItsLimit) {
    setKnobs([](ApplicationKnobs& knobs) {
        knobs.ignoresValueWrites = true;
        knobs.keyLatency = seconds(3); // the typed edit shows long after the barrier gave up
    });
    start(app.textArea, "abc", 3);
    sim.keyboard.press(KeyCode::escape);
    sim.runFor(seconds(3.5));
    sim.keyboard.type("x");
    sim.runFor(milliseconds(350)); // the writes were found ignored: the keyboard edit is under way
    sim.keyboard.type("iz");
    // Only presses of z that came from the user are counted. The i before it is a command and
    // never arrives, so z is the first key to show that the barrier let go.
    auto zs = [&] {
        auto keys = userKeysReceived();
        return std::count(keys.begin(), keys.end(), "vz");
    };
    // Adds up to 1.45 s since x was pressed, with z still held; 0.3 s later it has arrived. The
    // edit itself needs 3 s to show, so the limit released the key, not a confirmation.
    sim.runFor(seconds(1.1));
    EXPECT_EQ(zs(), 0);
    sim.runFor(seconds(0.3));
    EXPECT_EQ(zs(), 1);
    EXPECT_EQ(logged("edit barrier: edit not confirmed, releasing keys"), 1u);
}

TEST_F(TextFieldScenario, BarrierFollowUpCorrectsTheCursorWhenTypedCharactersLandLate) {
    // Three times the delay of EscWaitsForTheLastTypedCharacterOfASlowApplication. The cursor may
    // be wrong for a while here, so the test runs on for two seconds and checks only where field
    // and engine end up.
    setKnobs([](ApplicationKnobs& knobs) { knobs.keyLatency = milliseconds(300); });
    sim.keyboard.type("abc");
    sim.keyboard.press(KeyCode::escape);
    sim.runFor(seconds(2));
    EXPECT_EQ(text(app.textArea), "abc");
    EXPECT_EQ(selection(app.textArea), (Range{2, 1}));
    EXPECT_EQ(Engine::shared().vim().engine().cursor, 2);
}

// Focus watching -----------------------------------------------------------------------------------

using FocusWatch = TextFieldScenario;

// Something focusable that is not a text field, for the tests where the indicator has to go or
// stay away.
ElementSpec button() {
    ElementSpec spec;
    spec.role = "AXButton";
    spec.title = "OK";
    spec.frame = {{230, 600}, {60, 20}};
    return spec;
}

TEST_F(FocusWatch, ClickIntoAFieldShowsInsertWithinATick) {
    // With the Hyper key's Esc set up, Insert mode brings the Esc tip.
    set("onboardingDone", true);
    set("hyperKey", "capsLock");
    // The focus rests on a button for a second first, so the indicator is known to be hidden and
    // the click alone brings it up.
    auto ok = sim.desktop.add(app.window, button());
    sim.desktop.focus(ok);
    sim.runFor(seconds(1));
    ASSERT_FALSE(expanded());
    Platform::Files::remove(Log::url());
    // The tip's counter is kept in the preferences, so the test compares with its value before the
    // click instead of assuming zero.
    auto shown = Prefs::shared()[Settings::hyperEscTipShown];
    sim.desktop.postHardware(Event::mouse(EventType::LeftMouseDown, {520, 380}, Platform::MouseButton::Left));
    sim.runFor(milliseconds(125));
    EXPECT_TRUE(expanded());
    EXPECT_EQ(logged("island shown mode=INSERT (focus arrived in a text field, com.apple.TextEdit)"), 1u);
    EXPECT_EQ(Prefs::shared()[Settings::hyperEscTipShown], shown + 1);
    sim.runFor(milliseconds(1));
    EXPECT_TRUE(EscTip::shared().shown() && EscTip::shared().shown()->visible);
}

// Only this process's own windows are left alone: another process of our bundle (the
// self-test's host) is watched like any application.
TEST_F(FocusWatch, OurOwnWindowsHideTheIndicatorAnotherProcessOfOursShowsIt) {
    sim.runFor(seconds(0.6));
    ASSERT_TRUE(expanded());
    sim.desktop.activate(sim.ownPid);
    sim.runFor(seconds(0.3));
    EXPECT_FALSE(expanded());
    EXPECT_EQ(logged("island hidden reason=own app"), 1u);
    Platform::Files::remove(Log::url());
    // Carries our bundle identifier but a process of its own, which shows that the watcher tells
    // our windows by process and not by bundle.
    TextFieldApps::launchEditor(sim.desktop, "com.kestrova.Kestrova", "x");
    sim.runFor(seconds(0.3));
    EXPECT_TRUE(expanded());
    EXPECT_EQ(logged("island shown mode=INSERT (focus arrived in a text field, com.kestrova.Kestrova)"), 1u);
}

TEST_F(FocusWatch, LeavingAnUntouchedFieldForAButtonHidesOnTheSecondMiss) {
    sim.runFor(seconds(0.6));
    ASSERT_TRUE(expanded());
    sim.desktop.focus(sim.desktop.add(app.window, button()));
    // Each step of 130 ms takes in one tick of the watcher: the first miss leaves the indicator
    // up, the second hides it.
    sim.runFor(milliseconds(130));
    EXPECT_TRUE(expanded()); // one stray tick does not flicker it
    sim.runFor(milliseconds(130));
    EXPECT_FALSE(expanded());
    EXPECT_EQ(logged("island hidden reason=focus not in a text field"), 1u);
}

// A field entered with Esc is monitored, and the two ways of losing it differ in speed: a focus
// move inside the application is given 260 ms, an application switch only 20 ms. The log is not
// cleared in between, so the second count is 2.
TEST_F(FocusWatch, MonitoredFieldLostWhenTheFocusMovesOrAtOnceOnAnApplicationSwitch) {
    keys("\x1b");
    sim.desktop.focus(app.field);
    sim.runFor(milliseconds(260));
    EXPECT_FALSE(expanded());
    EXPECT_EQ(logged("island hidden reason=focus moved"), 1u);

    sim.desktop.focus(app.textArea);
    keys("i\x1b");
    ASSERT_TRUE(expanded());
    TextFieldApps::launchEditor(sim.desktop, "com.example.Other", "");
    sim.runFor(milliseconds(20));
    EXPECT_EQ(logged("island hidden reason=focus moved"), 2u);
    // The watcher heard of the switch too: the other application's field shows Insert at once.
    EXPECT_EQ(logged("island shown mode=INSERT (focus arrived in a text field, com.example.Other)"), 1u);
}

TEST_F(FocusWatch, SlowTicksAreLoggedTwelveTimesAtMost) {
    sim.runFor(seconds(1));
    setKnobs([](ApplicationKnobs& knobs) { knobs.accessibilityLatency = milliseconds(130); });
    sim.runFor(seconds(20));
    std::size_t slow = 0;
    for (auto& line : logLines())
        if (line.rfind("focus watcher: slow tick ", 0) == 0) ++slow;
    // Exactly twelve, not merely no more than twelve: the 20 seconds have to be long enough for
    // the limit to be reached, or the test would prove nothing about it.
    EXPECT_EQ(slow, 12u);
}

// The mode display ---------------------------------------------------------------------------------

using ModeDisplay = TextFieldScenario;

TEST_F(ModeDisplay, VisualLineShowsAsVLineAndReachesTheModeFileAsVisual) {
    start(app.textArea, "one\ntwo", 0);
    keys("\x1bV");
    sim.runFor(milliseconds(10));
    EXPECT_EQ(Island::shared().state().mode, "V-LINE");
    ModeFile::queue()->sync([] {});
    auto published = Platform::Files::read(Platform::Files::join(SelfTest::supportDir(), "mode.json"));
    // The whole file is compared, so the order of its keys and the lack of a final line break
    // count too. A missing file is an empty optional and fails.
    EXPECT_EQ(published, R"({"mode":"visual","context":"text"})");
}

TEST_F(ModeDisplay, PendingKeysHiddenWithHudShowKeysOffAndTheHintOnlyWhenNothingIsPending) {
    set("hudShowKeys", false);
    set("onboardingDone", true);
    set("hyperKey", "capsLock");
    start(app.textArea, "one two", 0);
    keys("\x1b");
    sim.runFor(milliseconds(10));
    EXPECT_EQ(Island::shared().model()->hint(), "Esc leaves the field");
    EXPECT_EQ(Island::shared().state().hint, "Esc leaves the field"); // as a worker reads it too
    // An operator and a count are now waiting for a motion. With the setting off the keys stay
    // hidden, yet they still push the hint away, since Esc would now cancel them and not leave the
    // field.
    keys("d2");
    sim.runFor(milliseconds(10));
    EXPECT_EQ(Island::shared().state().mode, "NORMAL");
    EXPECT_TRUE(Island::shared().model()->keys().empty());
    EXPECT_FALSE(Island::shared().model()->hint());
    EXPECT_FALSE(Island::shared().state().hint);
    // The Esc tip went with Insert mode (its fade-out is over) and comes back with it once.
    sim.runFor(milliseconds(200));
    EXPECT_FALSE(EscTip::shared().shown() && EscTip::shared().shown()->visible);
    auto shown = Prefs::shared()[Settings::hyperEscTipShown];
    // Esc drops the pending d2, then i enters Insert mode. The letters typed next must not count
    // as another showing, so the counter rises by one in all.
    keys("\x1bi");
    keys("ab");
    EXPECT_EQ(Prefs::shared()[Settings::hyperEscTipShown], shown + 1);
    EXPECT_TRUE(EscTip::shared().shown()->visible);
}

} // namespace
