// Fields whose text is out of reach: hardware keys go through the real tap and controller to the
// keyboard strategy, whose chords the application applies like any typed shortcut.

#include "Rows.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Kestrova/TextFields/KeyboardStrategy.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;
namespace Flags = Platform::EventFlags;
using Platform::Element;
using Platform::EventType;
using Platform::Range;
using Platform::milliseconds;

namespace {

// Key spelling in the tables: Esc, ctrl-r and ctrl-x, the Left arrow; every other byte is typed.
constexpr char esc = '\x1b', ctrlR = '\x12', ctrlX = '\x18', leftArrow = '\x1c';

// The two ways into the keyboard strategy: the application is set to it in the preferences, or the
// field's text cannot be read.
enum class Field { keyboardApp, unreadable };

constexpr auto typingGap = milliseconds(40);

struct KeyboardScenario : testing::Test {
    Simulation sim;
    Fixtures::TextEdit app;
    // The field under test. It starts as the editor's text area, and open() replaces it for the
    // unreadable case.
    Element area;
    std::size_t seen = 0; // deliveries before the scenario's keys

    void SetUp() override {
        Platform::Files::remove(Log::url());
        app = Fixtures::textEdit(sim.desktop);
        area = app.textArea;
        Layout::rebuild();
        Engine::shared().start();
        sim.runFor(milliseconds(1));
    }

    // Prepares the field and then notes how many events were delivered so far. That comes last, so
    // chords() and userKeyDowns() leave out whatever happened before the test's own keys.
    void open(Field field, const std::string& text, long long caret) {
        if (field == Field::keyboardApp) {
            Prefs::shared().set(Settings::appStrategies, {{"com.apple.TextEdit", "keyboard"}});
        } else {
            auto spec = Fixtures::textArea(text, {{0, 300}, {300, 200}});
            // This hides the text from the program. The tests can still set and read it, as they
            // ask the simulated desktop directly.
            spec.text->unreadable = true;
            area = sim.desktop.add(app.window, std::move(spec));
        }
        sim.desktop.focus(area);
        sim.desktop.setText(area, Platform::toUtf16(text), caret);
        seen = sim.desktop.delivered().size();
    }
    // The order matters: the rebuild has to come after the new source is selected, or the tables
    // would still describe the old layout. Tests that call this select the US layout again at
    // their end.
    void layout(const std::string& identifier) {
        ASSERT_TRUE(Platform::inputSources().select(identifier));
        sim.runFor(milliseconds(1));
        Layout::rebuild();
    }
    // Esc and the Left arrow are tested first because their codes also lie below 0x20 and would
    // otherwise be taken for control keys.
    void keys(std::string_view typed) {
        for (char c : typed) {
            if (c == esc) {
                sim.keyboard.press(KeyCode::escape);
            } else if (c == leftArrow) {
                sim.keyboard.press(KeyCode::left);
            } else if (c > 0 && c < 0x20) {
                // Adding 0x60 turns a control code into its letter: 0x12 becomes 0x72, which is r.
                // The letter's key is then looked up in the current layout, so the same table
                // works on each of them.
                auto letter = Layout::reverse(std::string(1, static_cast<char>(c + 0x60)));
                ASSERT_TRUE(letter);
                sim.keyboard.chord({ModifierKey::LeftControl}, letter->keyCode);
            } else {
                ASSERT_TRUE(sim.keyboard.type(std::string(1, c))) << c;
            }
            // A typist's keys come apart: the chords a key posts reach the application before
            // the next key does, as they do when a person types.
            sim.runFor(typingGap);
        }
        sim.settle();
    }
    std::string text() { return Platform::toUtf8(sim.desktop.text(area)->value); }
    Range selection() { return sim.desktop.text(area)->selection(); }
    // The chords the program posted, as the application received them: "⇧⌘→", "⌘x".
    std::string chords() {
        std::string out;
        auto all = sim.desktop.delivered();
        for (auto each = all.begin() + static_cast<std::ptrdiff_t>(seen); each != all.end(); ++each) {
            auto& event = each->event;
            // Keeps marked key-downs, which the program posted. Key-ups are skipped so that a
            // chord counts once, and the user's own keys, such as an arrow that passes through, do
            // not appear.
            if (event.type() != EventType::KeyDown || !Synth::isMarked(event)) continue;
            if (!out.empty()) out += ' ';
            out += spelled(event.keyCode(), event.flags());
        }
        return out;
    }
    // The user's own keys that reached the application.
    std::size_t userKeyDowns(std::uint16_t code) {
        // The counterpart of chords(): unmarked key-downs of one key, counted since open(). The
        // count adds up over several calls of keys().
        std::size_t n = 0;
        auto all = sim.desktop.delivered();
        for (auto each = all.begin() + static_cast<std::ptrdiff_t>(seen); each != all.end(); ++each)
            n += each->event.type() == EventType::KeyDown && !Synth::isMarked(each->event) &&
                 each->event.keyCode() == code;
        return n;
    }

    // Modifiers come in the fixed order shift, option, command, and the expected strings have to
    // follow it: "⇧⌘z", not "⌘⇧z". Control is not spelled.
    static std::string spelled(std::uint16_t code, std::uint64_t flags) {
        std::string out;
        if (flags & Flags::shift) out += "⇧";
        if (flags & Flags::option) out += "⌥";
        if (flags & Flags::command) out += "⌘";
        static const std::pair<std::uint16_t, const char*> named[] = {
            {KeyCode::left, "←"},      {KeyCode::right, "→"},          {KeyCode::down, "↓"},
            {KeyCode::up, "↑"},        {KeyCode::returnKey, "⏎"},      {KeyCode::deleteKey, "⌫"},
            {KeyCode::forwardDelete, "⌦"},
        };
        for (auto& [each, name] : named)
            if (each == code) return out + name;
        // Other keys show the character they type in the current layout, so a command letter reads
        // the same wherever its key sits. A key without a character shows as # and its code.
        return out + Layout::character(code, false, false).value_or("#" + std::to_string(code));
    }
};

// Joins with single spaces as chords() does: three times "↓" gives "↓ ↓ ↓".
std::string times(int n, const std::string& chord) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? " " : "") + chord;
    return out;
}

// Each command's chords, in order, and the mode it leaves. Every row starts in Normal mode.
struct ChordCase {
    const char* name;
    std::string typed;
    std::string chords;
    std::string mode;
};

using TestSupport::PrintTo; // the rows print by name

// Selections are built with shifted motions and then cut or copied. For dj, ⌘← goes to the line
// start and two ⇧↓ take in this line and the next. After a copy, ← collapses the selection to its
// start. In 3x2XDpP, D is ⇧⌘→ ⌘x, p steps right before it pastes, and P pastes in place. In gxj
// the x is used up by the pending g, so just the j posts a chord.
const ChordCase chordCases[] = {
    {"CountedDown", "3j", "↓ ↓ ↓", "NORMAL*"},
    {"TenDown", "10j", times(10, "↓"), "NORMAL*"},
    {"ZeroIsLineStart", "0", "⌘←", "NORMAL*"},
    {"WordAndBack", "2wb", "⌥→ ⌥→ ⌥←", "NORMAL*"},
    {"LineEnds", "$^", "⌘→ ⌘←", "NORMAL*"},
    {"Bottom", "5G", "⌘↓", "NORMAL*"},
    {"Top", "gg", "⌘↑", "NORMAL*"},
    {"GThenOtherPostsNothing", "gxj", "↓", "NORMAL*"},
    {"DeleteLine", "dd", "⌘← ⇧⌘→ ⇧→ ⌘x", "NORMAL*"},
    {"DeleteThreeLines", "3dd", "⌘← ⇧↓ ⇧↓ ⇧⌘→ ⌘x", "NORMAL*"},
    {"DeleteTwoLines", "2dd", "⌘← ⇧↓ ⇧⌘→ ⌘x", "NORMAL*"},
    {"DeleteWord", "dw", "⇧⌥→ ⌘x", "NORMAL*"},
    // After an operator a digit is a motion key like any other: unknown, so the operator drops.
    {"DigitAfterTheOperatorDropsIt", "2d3w", "⌥→", "NORMAL*"},
    {"YankWord", "yw", "⇧⌥→ ⌘c ←", "NORMAL*"},
    {"YankLine", "yy", "⌘← ⇧⌘→ ⇧→ ⌘c ←", "NORMAL*"},
    {"ChangeWord", "cw", "⇧⌥→ ⌘x", "INSERT"},
    {"ChangeLineKeepsItsBreak", "cc", "⌘← ⇧⌘→ ⌘x", "INSERT"},
    {"DeleteDown", "dj", "⌘← ⇧↓ ⇧↓ ⌘x", "NORMAL*"},
    {"DeleteUp", "dk", "⌘→ ⇧↑ ⇧↑ ⌘x", "NORMAL*"},
    {"DeleteToEndAndStart", "d$d0", "⇧⌘→ ⌘x ⇧⌘← ⌘x", "NORMAL*"},
    {"DeleteSideways", "2dl2dh", "⇧→ ⇧→ ⌘x ⇧← ⇧← ⌘x", "NORMAL*"},
    {"DeleteToTheEnd", "dG", "⇧⌘↓ ⌘x", "NORMAL*"},
    {"UnknownMotionDropsTheOperator", "dzw", "⌥→", "NORMAL*"},
    {"ArrowKeepsTheOperator", std::string("d") + leftArrow + "w", "⇧⌥→ ⌘x", "NORMAL*"},
    {"ControlKeyKeepsTheCount", std::string("3") + ctrlX + "j", "↓ ↓ ↓", "NORMAL*"},
    {"FiveUndos", "5u", times(5, "⌘z"), "NORMAL*"},
    {"TwoRedos", std::string("2") + ctrlR, "⇧⌘z ⇧⌘z", "NORMAL*"},
    {"Characters", "3x2XDpP", "⌦ ⌦ ⌦ ⌫ ⌫ ⇧⌘→ ⌘x → ⌘v ⌘v", "NORMAL*"},
    {"ChangeToEnd", "C", "⇧⌘→ ⌘x", "INSERT"},
    {"Append", "a", "→", "INSERT"},
    {"AppendAtEnd", "A", "⌘→", "INSERT"},
    {"InsertAtStart", "I", "⌘←", "INSERT"},
    {"OpenBelow", "o", "⌘→ ⏎", "INSERT"},
    {"OpenAbove", "O", "⌘← ⏎ ↑", "INSERT"},
    {"Substitute", "s", "⌦", "INSERT"},
    {"VisualMotionsExtend", "vj2wy", "⇧↓ ⇧⌥→ ⇧⌥→ ⌘c ←", "NORMAL*"},
    {"VisualDelete", "vld", "⇧→ ⌘x", "NORMAL*"},
    {"VisualChange", "vc", "⌘x", "INSERT"},
    {"VisualX", "vx", "⌘x", "NORMAL*"},
    {"VisualEscCollapses", std::string("v$") + esc, "⇧⌘→ →", "NORMAL*"},
    {"VisualToggles", "vvj", "↓", "NORMAL*"},
    {"UnnamedKeysPostNothing", "QZ!", "", "NORMAL*"},
};

class KeyboardStrategyChords : public KeyboardScenario, public testing::WithParamInterface<ChordCase> {};

TEST_P(KeyboardStrategyChords, PostsTheChordsInOrder) {
    auto& row = GetParam();
    open(Field::keyboardApp, "one two three\nfour five six\nseven eight\nnine", 0);
    // Leaves Insert mode. The Esc posts no chord of its own, so it adds nothing to the list
    // compared below.
    keys(std::string(1, esc));
    keys(row.typed);
    EXPECT_EQ(chords(), row.chords);
    EXPECT_EQ(islandText(Engine::shared().vim().keyboard().shownMode()), row.mode);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyboardStrategyChords, testing::ValuesIn(chordCases),
                         [](auto& info) { return std::string(info.param.name); });

// What the user sees: the text and caret after the keys.
struct EditCase {
    const char* name;
    std::string typed;
    std::string expected;
    // The length is 0 throughout: this strategy leaves a plain caret and no block over a
    // character.
    Range selection;
};

// The lines start at 0, 8 and 19 and the text ends at 27; the expected carets are worked out from
// these. It has to be defined above the table, which copies it while being initialised.
const std::string lines = "one two\nthree four\nfive six";

// In 2jx the caret goes to 19, and x removes the f there. In lvjd the selection runs from 1 to 9
// and "ne two\nt" goes, which joins o to "hree four". In jyyGp the 11 characters of the second
// line, break included, are pasted at 27, so the caret ends at 38. After cw the typed "uno" leaves
// the caret at 3, as Esc does not step left here. In Gx the caret is already at the end, so there
// is nothing to delete.
const EditCase editCases[] = {
    {"DownTwiceThenX", "2jx", "one two\nthree four\nive six", {19, 0}},
    {"DeleteLine", "dd", "three four\nfive six", {0, 0}},
    {"DeleteWord", "dw", " two\nthree four\nfive six", {0, 0}},
    {"ChangeWordAndType", std::string("cwuno") + esc, "uno two\nthree four\nfive six", {3, 0}},
    // The line's text goes and its line break stays: what is typed is that line.
    {"ChangeLineAndType", std::string("jccnew") + esc, "one two\nnew\nfive six", {11, 0}},
    {"YankLineAndPut", "jyyGp", "one two\nthree four\nfive sixthree four\n", {38, 0}},
    {"FiveUndos", "xxxxx5u", lines, {0, 0}},
    {"RedoAfterUndo", std::string("xxuu") + ctrlR, "ne two\nthree four\nfive six", {0, 0}},
    {"VisualDownDelete", "lvjd", "ohree four\nfive six", {1, 0}},
    {"TopAndBottom", "Gx", lines, {27, 0}},
    {"TopAgain", "Gggx", "ne two\nthree four\nfive six", {0, 0}},
};

class KeyboardStrategyEdits : public KeyboardScenario,
                              public testing::WithParamInterface<std::tuple<Field, EditCase>> {};

// Each row runs once per kind of field and must end the same way in both, since the chords do not
// depend on whether the text can be read.
TEST_P(KeyboardStrategyEdits, KeysEditTheField) {
    auto& [field, row] = GetParam();
    open(field, lines, 0);
    keys(std::string(1, esc) + row.typed);
    EXPECT_EQ(text(), row.expected);
    EXPECT_EQ(selection(), row.selection);
}

INSTANTIATE_TEST_SUITE_P(Fields, KeyboardStrategyEdits,
                         testing::Combine(testing::Values(Field::keyboardApp, Field::unreadable),
                                          testing::ValuesIn(editCases)),
                         [](auto& info) {
                             // The kind of field goes in front of the row's name because test
                             // names within a suite must differ: KeyboardApp_DeleteLine and
                             // Unreadable_DeleteLine.
                             auto field = std::get<0>(info.param) == Field::keyboardApp ? "KeyboardApp" : "Unreadable";
                             return std::string(field) + "_" + std::get<1>(info.param).name;
                         });

TEST_F(KeyboardScenario, EscPassesInNormalModeWithNothingPending) {
    open(Field::unreadable, lines, 0);
    keys(std::string(1, esc));
    EXPECT_EQ(userKeyDowns(KeyCode::escape), 0u); // taken: Insert to Normal
    // The 3 is a pending count, so this Esc clears it and goes no further.
    keys(std::string("3") + esc);
    EXPECT_EQ(userKeyDowns(KeyCode::escape), 0u); // taken: the count is dropped
    keys(std::string(1, esc));
    // With nothing left to cancel, the Esc goes to the application and the mode stays Normal.
    EXPECT_EQ(userKeyDowns(KeyCode::escape), 1u);
    EXPECT_EQ(Engine::shared().vim().keyboard().shownMode(), ShownMode::normalKeys);
    EXPECT_EQ(text(), lines);
}

// Command letters follow the layout: where Z's key types "w" (French) or X's types "q" (Dvorak),
// undo and cut must not close the window or quit the application.
TEST_F(KeyboardScenario, CommandLettersFollowTheLayout) {
    for (auto identifier : {"com.apple.keylayout.French", "com.apple.keylayout.Dvorak"}) {
        SCOPED_TRACE(identifier);
        layout(identifier);
        // Fills the field afresh, so the second layout does not start from the text the first one
        // left.
        open(Field::keyboardApp, lines, 0);
        // Cuts no line yet: x deletes the first character, and u has to reach the application as
        // Command+Z to bring it back.
        keys(std::string(1, esc) + "xu");
        EXPECT_EQ(text(), lines);
        // Now the cut: dd on the second line takes "three four" and its break.
        keys("jdd");
        EXPECT_EQ(text(), "one two\nfive six");
        // The undo restores the line, then the first line is copied and pasted at the end, which
        // tries the copy and paste letters as well.
        keys("uggyyGp");
        EXPECT_EQ(text(), lines + "one two\n");
        EXPECT_TRUE(sim.desktop.text(area)) << "the window is still open";
        EXPECT_EQ(sim.desktop.frontmostPid(), app.pid) << "the application still runs";
        keys(std::string("i") + esc);
    }
    layout("com.apple.keylayout.US");
}

// The hazard the layout lookup avoids: the ANSI positions of Z and X type "w" and "q" there.
TEST_F(KeyboardScenario, FixedCommandKeyPositionsWouldCloseTheWindow) {
    layout("com.apple.keylayout.French");
    open(Field::keyboardApp, lines, 0);
    // Posts the key by its fixed position, without looking the letter up in the layout as the
    // strategy does.
    Synth::tap(KeyCode::z, Flags::command);
    sim.settle();
    // The field went with its window, so the desktop has no text for it any more.
    EXPECT_FALSE(sim.desktop.text(area)) << "Command+W closed the window";
    layout("com.apple.keylayout.US");
}

TEST_F(KeyboardScenario, FixedCommandKeyPositionsWouldQuit) {
    layout("com.apple.keylayout.Dvorak");
    open(Field::keyboardApp, lines, 0);
    Synth::tap(KeyCode::x, Flags::command);
    sim.settle();
    // The application that quit can no longer be the one in front.
    EXPECT_NE(sim.desktop.frontmostPid(), app.pid) << "Command+Q quit the application";
    layout("com.apple.keylayout.US");
}

TEST_F(KeyboardScenario, HugeCountsSaturateAndRepeatsStopAtTheBound) {
    open(Field::keyboardApp, lines, 0);
    // Twenty nines are more than a 64-bit count can hold, as its largest value has 19 digits. The
    // count has to stop there and not wrap round.
    keys(std::string(1, esc) + "99999999999999999999");
    EXPECT_EQ(Engine::shared().vim().keyboard().count, std::numeric_limits<std::int64_t>::max());
    keys("l");
    auto posted = chords();
    // The chords are joined by single spaces, so there is one more chord than there are spaces: "→
    // → →" has two spaces and three chords.
    EXPECT_EQ(static_cast<std::int64_t>(std::count(posted.begin(), posted.end(), ' ')) + 1,
              KeyboardStrategy::maxRepeats);
    // The caret stops at the end of the text, 27, however many more steps to the right are posted.
    EXPECT_EQ(selection(), (Range{static_cast<long long>(lines.size()), 0}));
}

} // namespace
