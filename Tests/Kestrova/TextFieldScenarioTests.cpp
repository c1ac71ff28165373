// A hardware key goes in, text and caret come out: through the real tap, controller, engine and
// text bridge, against the simulated desktop.

#include "TextFieldApps.hpp"

#include "Kestrova/EventTap.hpp"
#include "Kestrova/Layout.hpp"
#include "Kestrova/Log.hpp"
#include "Kestrova/ModeFile.hpp"
#include "Kestrova/Prefs.hpp"
#include "Kestrova/SelfTest.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;
using Platform::Element;
using Platform::EventType;
using Platform::Range;
using Platform::milliseconds;
using Platform::seconds;

namespace {

// Each test has its own simulated desktop, while the engine, the preferences and the log file are
// reached through shared access points and outlive it. That is why the log is deleted before a
// test and changed settings are removed after it.
struct TextFieldScenario : testing::Test {
    Simulation sim;
    Fixtures::TextEdit app;
    std::vector<std::string> changed; // settings to put back

    void SetUp() override {
        // An older log would let logText() find lines that another test wrote.
        Platform::Files::remove(Log::url());
        app = Fixtures::textEdit(sim.desktop);
        Layout::rebuild();
        Engine::shared().start();
        sim.runFor(milliseconds(1));
    }
    void TearDown() override {
        // The key is removed, not set to an earlier value. A key set twice is listed twice, and
        // the second removal finds nothing left to do.
        for (auto& key : changed)
            Prefs::shared().d.remove(key);
    }
    // Notes the key for TearDown. A test that writes to Prefs directly has to clean up after
    // itself.
    void set(const std::string& key, nlohmann::json value) {
        Prefs::shared().d.set(key, std::move(value));
        changed.push_back(key);
    }

    // Focus comes first, so the keys that follow go to this element. The text is handed over as
    // UTF-16; the tests use ASCII, where a caret offset equals the number of characters before it.
    void start(Element element, const std::string& text, long long caret) {
        sim.desktop.focus(element);
        sim.desktop.setText(element, Platform::toUtf16(text), caret);
    }
    // Sends the keys with no gap between them and settles once at the end. A failing ASSERT_TRUE
    // leaves just this helper, before the settle, and the test body carries on.
    void keys(std::string_view typed) {
        for (char c : typed) {
            if (c == '\x1b')
                sim.keyboard.press(KeyCode::escape);
            else
                ASSERT_TRUE(sim.keyboard.type(std::string(1, c))) << c;
        }
        sim.settle();
    }
    // The element must still have text on the desktop: the result of the lookup is dereferenced
    // unchecked, here and in selection().
    std::string text(Element element) { return Platform::toUtf8(sim.desktop.text(element)->value); }
    Range selection(Element element) { return sim.desktop.text(element)->selection(); }
    std::string logText() { return Platform::Files::read(Log::url()).value_or(""); }
    // Reads the whole delivery record since the desktop began, so key-downs posted by the program
    // are counted along with the user's.
    std::vector<std::uint16_t> keyDownsReceived() {
        std::vector<std::uint16_t> codes;
        for (auto& delivered : sim.desktop.delivered())
            if (delivered.event.type() == EventType::KeyDown) codes.push_back(delivered.event.keyCode());
        return codes;
    }
    // Puts the field in the editor's own window and moves the focus to it, so later keys no longer
    // reach the text area.
    Element addField(ElementSpec spec) {
        auto element = sim.desktop.add(app.window, std::move(spec));
        sim.desktop.focus(element);
        return element;
    }
    // Changes a copy of the current knobs and hands it back whole, so knobs the callback leaves
    // alone keep their values.
    void setKnobs(const std::function<void(ApplicationKnobs&)>& change) {
        auto knobs = sim.desktop.knobs(app.pid);
        change(knobs);
        sim.desktop.setKnobs(app.pid, knobs);
    }
};

// A text area ------------------------------------------------------------------------------------

TEST_F(TextFieldScenario, EscShowsTheBlockCursorLeftOfTheCaretAndASearchFieldKeepsAPlainCaret) {
    keys("abc\x1b");
    EXPECT_EQ(text(app.textArea), "abc");
    // The caret stood at 3 after "abc". Esc steps it to 2, and the block is a selection of one
    // character from there.
    EXPECT_EQ(selection(app.textArea), (Range{2, 1}));

    auto search = Fixtures::textArea("", {{220, 620}, {200, 22}}, false);
    search.role = "AXSearchField";
    auto field = addField(search);
    keys("find\x1b");
    EXPECT_EQ(text(field), "find");
    // The caret steps left here too, from 4 to 3, but the length is 0: no character is selected as
    // a block.
    EXPECT_EQ(selection(field), (Range{3, 0}));
}

struct EditCase {
    const char* name;
    std::string text;
    long long caret;
    // A field starts in Insert mode, which is why the rows open with Esc.
    std::string typed; // \x1b is Esc
    std::string expected;
    Range selection;
};

// GoogleTest finds this overload through the argument's type and prints the row's name instead of
// its bytes.
void PrintTo(const EditCase& row, std::ostream* out) {
    *out << row.name;
}

// The literals are split after \x1b because a hex escape swallows the hex digits that follow it:
// the c of "ciw" would become part of the number. In CountedInsert, Esc moves the caret from 2 to
// 1, 0 goes to the line start, 3ix gives "xxxab", and the last Esc steps from 3 to 2. In
// VisualDownDelete the selection runs from a to c inclusive, so "ab\nc" goes and "d\nef" stays.
const EditCase editCases[] = {
    {"ChangeInnerWordThenType", "hello world", 11, "\x1b" "ciwthere\x1b", "hello there", {10, 1}},
    {"DeleteLineUndoRepeat", "one\ntwo\nthree", 0, "\x1b" "dd", "two\nthree", {0, 1}},
    {"UndoBringsTheLineBack", "one\ntwo\nthree", 0, "\x1b" "ddu", "one\ntwo\nthree", {0, 1}},
    {"DotRepeatsTheDelete", "one\ntwo\nthree", 0, "\x1b" "ddu.", "two\nthree", {0, 1}},
    {"CountedInsert", "ab", 2, "\x1b" "03ix\x1b", "xxxab", {2, 1}},
    {"VisualDownDelete", "ab\ncd\nef", 0, "\x1b" "vjd", "d\nef", {0, 1}},
};

class TextFieldScenarioEdits : public TextFieldScenario, public testing::WithParamInterface<EditCase> {};

TEST_P(TextFieldScenarioEdits, KeysEditTheField) {
    auto& row = GetParam();
    start(app.textArea, row.text, row.caret);
    keys(row.typed);
    EXPECT_EQ(text(app.textArea), row.expected);
    EXPECT_EQ(selection(app.textArea), row.selection);
}

INSTANTIATE_TEST_SUITE_P(TextArea, TextFieldScenarioEdits, testing::ValuesIn(editCases),
                         [](auto& info) { return std::string(info.param.name); });

TEST_F(TextFieldScenario, SingleLineFieldLetsEnterAndTabThrough) {
    start(app.field, "abc", 3);
    // In Insert mode Enter and Tab would be plain typing; after Esc, passing them on is a choice
    // made in Normal mode.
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
    // Runs after SetUp, so the gate has to take effect on an engine that is already started.
    std::function<void(TextFieldScenario&)> setup;
};

void PrintTo(const GateCase& row, std::ostream* out) {
    *out << row.name;
}

const GateCase gateCases[] = {
    {"VimDisabled", [](TextFieldScenario& s) { s.set("vimEnabled", false); }},
    {"IgnoredApp", [](TextFieldScenario& s) { s.set("ignoredBundles", {"com.apple.TextEdit"}); }},
    {"AppSetOff", [](TextFieldScenario& s) { s.set("appStrategies", {{"com.apple.TextEdit", "off"}}); }},
    {"LoginWindow",
     [](TextFieldScenario& s) {
         // The new application is in front now, so app.textArea has to point at its area for the
         // expectations to look where the keys land.
         s.app.textArea = TextFieldApps::launchEditor(s.sim.desktop, "com.apple.loginwindow", "");
     }},
};

class TextFieldScenarioGates : public TextFieldScenario, public testing::WithParamInterface<GateCase> {};

TEST_P(TextFieldScenarioGates, EveryKeyPasses) {
    GetParam().setup(*this);
    // With Vim at work, Esc would put the block on b and x would delete it, leaving "a". Here x is
    // typed, giving "abx".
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
    // Exactly one Esc must arrive, with none of the masked bits set although Command was held. A
    // second Esc would make the list longer and fail as well.
    EXPECT_EQ(escFlags, std::vector<std::uint64_t>{0});
    EXPECT_EQ(Engine::shared().vim().engine().mode, KsVim::Mode::insert);
}

// Changes made by the host -------------------------------------------------------------------------

TEST_F(TextFieldScenario, CaretMovedInNormalModeIsAdoptedByTheNextKey) {
    start(app.textArea, "hello world", 11);
    keys("\x1b");
    // The text is the same as before; just the caret changes, from the 10 that Esc left to 2. The
    // x then deletes the first l, at the host's position and not at the remembered one.
    sim.desktop.setText(app.textArea, u"hello world", 2); // the user clicked after "he"
    keys("x");
    EXPECT_EQ(text(app.textArea), "helo world");
    EXPECT_EQ(selection(app.textArea), (Range{2, 1}));
}

TEST_F(TextFieldScenario, EscWaitsForTheLastTypedCharacterOfASlowApplication) {
    setKnobs([](ApplicationKnobs& knobs) { knobs.keyLatency = milliseconds(100); });
    // Each press lands 100 ms after it was made: Esc comes while all three are on their way.
    sim.keyboard.type("abc");
    // No settle comes before this press, so the field is still empty. An Esc handled at once would
    // miss the three characters and could not end at 2.
    sim.keyboard.press(KeyCode::escape);
    sim.settle();
    EXPECT_EQ(text(app.textArea), "abc");
    EXPECT_EQ(selection(app.textArea), (Range{2, 1}));
    EXPECT_EQ(Engine::shared().vim().engine().cursor, 2);
}

TEST_F(TextFieldScenario, StaleReadsAreWaitedOutAfterAWrite) {
    start(app.textArea, "abcdef", 6);
    keys("\x1b");
    // Set after the Esc has settled, so the stale reads meet just the two h motions.
    setKnobs([](ApplicationKnobs& knobs) { knobs.staleReads = milliseconds(20); });
    sim.keyboard.type("h");
    sim.keyboard.type("h");
    sim.settle();
    // Shows that a wait really took place, which the right caret alone would not prove.
    EXPECT_NE(logText().find("settle: host caught up after "), std::string::npos) << logText();
    // Esc leaves the caret at 5 and two steps left make 3. Had the second h started from the stale
    // 5, the result would be 4.
    EXPECT_EQ(selection(app.textArea), (Range{3, 1}));
}

TEST_F(TextFieldScenario, XcodeFinalNewlineSurvivesDeletingTheLastLine) {
    auto xcode = Fixtures::xcode(sim.desktop, "one\ntwo"); // the view adds the final line break itself
    ASSERT_EQ(text(xcode.textView), "one\ntwo\n");
    keys("\x1b" "dd");
    // The line "two" goes with one line break, and the break that ends the text stays: "one\n",
    // not "one".
    EXPECT_EQ(text(xcode.textView), "one\n");
}

// Password fields ----------------------------------------------------------------------------------

struct PasswordCase {
    const char* name;
    Fixtures::PasswordForm form;
    // With HidesKeys the tap does not see the typing. With Off it does, and the controller itself
    // has to let the keys through.
    Fixtures::SecureInput secureInput;
};

void PrintTo(const PasswordCase& row, std::ostream* out) {
    *out << row.name;
}

const PasswordCase passwordCases[] = {
    {"PasswordRole", Fixtures::PasswordForm::SecureRole, Fixtures::SecureInput::HidesKeys},
    {"PasswordRoleKeysSeen", Fixtures::PasswordForm::SecureRole, Fixtures::SecureInput::Off},
    {"PasswordSubrole", Fixtures::PasswordForm::SecureSubrole, Fixtures::SecureInput::HidesKeys},
    {"PasswordSubroleKeysSeen", Fixtures::PasswordForm::SecureSubrole, Fixtures::SecureInput::Off},
};

class TextFieldScenarioPassword : public TextFieldScenario, public testing::WithParamInterface<PasswordCase> {};

TEST_P(TextFieldScenarioPassword, NothingOfThePasswordIsReadLoggedRoutedOrPublished) {
    auto& row = GetParam();
    set("debugNonText", true);
    auto login = Fixtures::loginForm(sim.desktop, row.form, row.secureInput, "");
    sim.desktop.focus(login.password);
    keys("zq7\x1bx");
    EXPECT_EQ(sim.desktop.text(login.password)->value, u"zq7x"); // every key passed, Esc and x too
    // The focus watcher looks at its role even when secure input hides the keys; nothing more.
    EXPECT_FALSE(sim.desktop.wasAccessed(login.password, {"AXValue", "AXSelectedText"}));
    EXPECT_EQ(logText().find("zq7"), std::string::npos) << logText();
    EXPECT_FALSE(Engine::shared().vim().element());
    EXPECT_FALSE(EngineRoute::last());
    // Running an empty task to its end on this queue waits for the writes queued before it, so the
    // read below sees the last published state.
    ModeFile::queue()->sync([] {});
    // A file that was never written reads as an empty string, which counts as nothing published.
    auto published = Platform::Files::read(Platform::Files::join(SelfTest::supportDir(), "mode.json")).value_or("");
    EXPECT_EQ(published.find("zq7"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Password, TextFieldScenarioPassword, testing::ValuesIn(passwordCases),
                         [](auto& info) { return std::string(info.param.name); });

} // namespace
