// The onboarding's three demos as models: the keys they take and leave, the labels they share with
// Click mode, the scroll moves and their curves, and the Vim engine that edits nothing outside.

#include "LogLines.hpp"

#include "Kestrova/Onboarding/DemoModels.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace Kestrova {
namespace {

using Platform::milliseconds;
using Platform::seconds;
namespace Code = Platform::KeyCode;
namespace Flag = Platform::EventFlags;

// Builds a key press whose unshifted text is the lower-cased form of its characters, so
// typed(Code::s, "S", Flag::shift) carries "S" and "s". The lower-casing has to come before the
// std::move, which may leave the source string empty.
KeyInput typed(std::uint16_t code, std::string characters, std::uint64_t flags = 0) {
    auto unshifted = Unicode::lowercased(characters);
    return KeyInput(code, flags, std::move(characters), std::move(unshifted));
}
const KeyInput kEsc{Code::escape, 0, "\x1b", "\x1b"};

// Counts lines equal to the whole message, not lines that merely contain it. The result is
// unsigned, hence the 0u and 2u it is compared with.
size_t logged(const std::string& line) {
    auto lines = logLines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The simulation sits in the base so that it exists before a derived fixture creates its demo and
// is destroyed only after the demo member is gone. Removing the log first makes each test's line
// counts start from zero.
struct DemoTest : testing::Test {
    Platform::Sim::Simulation sim;
    DemoTest() { Platform::Files::remove(Log::url()); }
};

// Click ----------------------------------------------------------------------------------------------

struct ClickDemoModelTest : DemoTest {
    std::shared_ptr<ClickDemoModel> demo = std::make_shared<ClickDemoModel>();
    // Has to spell the same chord as the string returned by demo->shortcut below; changing only
    // one of them leaves the demo inactive in the tests.
    const KeyInput shortcut{Code::space, Flag::command | Flag::shift, " ", " "};
    ClickDemoModelTest() {
        demo->shortcut = [] { return std::string("cmd+shift+space"); };
    }
};

TEST_F(ClickDemoModelTest, LabelsFollowClickModesAlphabetRule) {
    struct Row {
        const char* alphabet;
        std::vector<std::string> labels; // in `ids` order
    };
    // There are nine targets. The first alphabet has enough characters for one each, so its first
    // nine serve in order. With "abc" there are too few, but pairs give 3 × 3 = 9, exactly enough,
    // with the second character changing fastest.
    const Row rows[] = {
        {"sadfjklewcmpgh", {"s", "a", "d", "f", "j", "k", "l", "e", "w"}},
        // Three characters: two-character labels, the first character first.
        {"abc", {"aa", "ab", "ac", "ba", "bb", "bc", "ca", "cb", "cc"}},
        // One character cannot label nine targets: the shipped alphabet stands in, as in the mode.
        {"q", {"s", "a", "d", "f", "j", "k", "l", "e", "w"}},
        {"", {"s", "a", "d", "f", "j", "k", "l", "e", "w"}},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.alphabet);
        Prefs::shared().set(Settings::hintAlphabet, row.alphabet);
        auto labels = demo->labels();
        std::vector<std::string> inOrder;
        // Labels are looked up by id, so walking ids() gives them the fixed order that the rows
        // are written in.
        for (auto& id : ClickDemoModel::ids())
            inOrder.push_back(labels[id]);
        EXPECT_EQ(inOrder, row.labels);
    }
}

// Reads labels both while inactive and while active, and neither adds a line; only the two
// activations do. The Esc between them ends the first, so that the second shortcut starts a new
// one.
TEST_F(ClickDemoModelTest, TheFallbackIsLoggedOncePerActivationNeverPerRead) {
    Prefs::shared().set(Settings::hintAlphabet, "q");
    for (int read = 0; read < 5; ++read)
        demo->labels();
    EXPECT_EQ(logged("click mode: hint alphabet has fewer than two characters, using the default"), 0u);
    EXPECT_TRUE(demo->handle(shortcut));
    demo->labels();
    EXPECT_TRUE(demo->handle(kEsc));
    EXPECT_TRUE(demo->handle(shortcut));
    EXPECT_EQ(logged("click mode: hint alphabet has fewer than two characters, using the default"), 2u);
}

TEST_F(ClickDemoModelTest, ShortcutThenALabelClicks) {
    EXPECT_FALSE(demo->handle(typed(Code::s, "s"))) << "inactive: the key goes on";
    EXPECT_FALSE(demo->handle(KeyInput(Code::space, Flag::command | Flag::shift | Flag::option, " ", " ")))
        << "an extra modifier is not the shortcut";
    EXPECT_FALSE(demo->active());
    EXPECT_TRUE(demo->handle(KeyInput(Code::space, Flag::command | Flag::shift | Flag::capsLock, " ", " ")))
        << "Caps Lock does not count";
    EXPECT_TRUE(demo->active());
    // Shift+S picks the label "s", so labels match whatever the case. The click also ends the
    // activation, which is why active() is false straight after.
    EXPECT_TRUE(demo->handle(typed(Code::s, "S", Flag::shift)));
    EXPECT_FALSE(demo->active());
    EXPECT_EQ(demo->clicks(), 1);
    EXPECT_EQ(demo->log(), "Clicked \u201CNew message\u201D");
    EXPECT_EQ(demo->flash(), "new");
    // The two runs bracket the end of the flash: still set 650 ms after the click, gone by 750 ms.
    sim.runFor(milliseconds(650));
    EXPECT_EQ(demo->flash(), "new");
    sim.runFor(milliseconds(100));
    EXPECT_EQ(demo->flash(), std::nullopt);
}

TEST_F(ClickDemoModelTest, TypedNarrowsClearsAndSurvivesEsc) {
    Prefs::shared().set(Settings::hintAlphabet, "abc");
    ASSERT_TRUE(demo->handle(shortcut));
    EXPECT_TRUE(demo->handle(typed(Code::a, "a")));
    EXPECT_EQ(demo->typed(), "a") << "one character only narrows";
    EXPECT_EQ(demo->clicks(), 0);
    EXPECT_TRUE(demo->handle(typed(Code::z, "z")));
    EXPECT_EQ(demo->typed(), "") << "a character that starts no label clears";
    EXPECT_TRUE(demo->handle(typed(Code::c, "c")));
    // With "c" already typed, a plain "a" would complete "ca" and click. The unchanged "c" shows
    // that the Command chord never reached the label matching.
    EXPECT_TRUE(demo->handle(KeyInput(Code::a, Flag::command, "a", "a")));
    EXPECT_EQ(demo->typed(), "c") << "a chord with Command is taken and does nothing";
    EXPECT_TRUE(demo->handle(kEsc));
    EXPECT_FALSE(demo->active());
    EXPECT_EQ(demo->typed(), "c") << "Esc leaves typed as it was";
    // The "c" left over from before Esc is cleared by the new activation. Without that, the next
    // "c" and "a" would be added to old input instead of spelling "ca".
    EXPECT_TRUE(demo->handle(shortcut));
    EXPECT_EQ(demo->typed(), "");
    EXPECT_TRUE(demo->handle(typed(Code::c, "c")));
    EXPECT_TRUE(demo->handle(typed(Code::a, "a")));
    // With "abc", "ca" has index 2 × 3 + 0 = 6 counting from zero, so it belongs to the seventh
    // id.
    EXPECT_EQ(demo->flash(), "archive") << "\"ca\" is the seventh target's";
}

TEST_F(ClickDemoModelTest, AReleasedDemoEndsItsFlashNowhere) {
    ASSERT_TRUE(demo->handle(shortcut));
    // Clicks directly, without going through a label. An id that is not among the targets is
    // logged under its own name.
    demo->click("unknown");
    EXPECT_EQ(demo->log(), "Clicked \u201Cunknown\u201D");
    // Drops the test's reference while the end of the flash is still pending. The second that
    // follows runs past that moment, and there is nothing to assert: the test passes if the late
    // callback does no harm.
    demo.reset();
    sim.runFor(seconds(1));
}

// Scroll ---------------------------------------------------------------------------------------------

struct ScrollDemoModelTest : DemoTest {
    std::shared_ptr<ScrollDemoModel> demo = std::make_shared<ScrollDemoModel>();
    // Activates the demo up front, so each test starts with scroll keys being taken. The check is
    // an EXPECT because googletest's ASSERT macros return from the function, which a constructor
    // does not allow.
    ScrollDemoModelTest() {
        demo->shortcut = [] { return std::string("cmd+shift+j"); };
        EXPECT_TRUE(demo->handle(KeyInput(Code::j, Flag::command | Flag::shift, "j", "j")));
    }
    // Sends one key per character cluster and expects the demo to take every one. The key code
    // stays 0, so scroll keys have to be recognised by their text; Tab alone gets its real code.
    // Upper case adds Shift: "G" is sent as "G" with "g" unshifted.
    void keys(const std::string& sequence) {
        for (auto& character : Unicode::characters(sequence)) {
            bool upper = character != Unicode::lowercased(character);
            KeyInput key(0, upper ? Flag::shift : 0, character, Unicode::lowercased(character));
            if (character == "\t") key.keyCode = Code::tab;
            EXPECT_TRUE(demo->handle(key)) << character;
        }
    }
    std::array<double, 2> offsets() const { return demo->offsets(); }
};

TEST_F(ScrollDemoModelTest, MovesTable) {
    struct Row {
        const char* scrollKeys;
        const char* keys;
        // Counts from zero: the key 1 selects pane 0, and nullopt means that no pane is selected.
        std::optional<int> selected;
        std::array<double, 2> offsets;
        int scrolls;
    };
    // A line is 70, so "1jJ" ends at 70 + 3 × 70 = 280. Offsets stay between 0 and each pane's own
    // end, 384 for the first and 1080 for the second. A move held at an edge still counts as a
    // scroll, while selecting a pane or a lone g does not: "2Ggj" counts G and j, and "2Ggg"
    // counts G and gg. The accented rows hold four clusters but more than four bytes, so counting
    // or indexing bytes would get them wrong.
    const Row rows[] = {
        {"hjkl", "j", std::nullopt, {0, 0}, 0}, // no pane selected: nothing
        {"hjkl", "1j", 0, {70, 0}, 1},
        {"hjkl", "1jJ", 0, {280, 0}, 2}, // Shift: three lines
        {"hjkl", "1k", 0, {0, 0}, 1},    // at the top: kept, yet counted
        {"hjkl", "2G", 1, {0, 1080}, 1},
        {"hjkl", "1G", 0, {384, 0}, 1},
        {"hjkl", "2Ggg", 1, {0, 0}, 2},
        {"hjkl", "2Ggj", 1, {0, 1080}, 2}, // g then j: no gg, and j is a line down
        {"hjkl", "2dduf b", 1, {0, 420}, 6},
        {"hjkl", "\t\tj", 1, {0, 70}, 1}, // Tab selects 1 first, then 2
        {"hjkl", "2\tj", 0, {70, 0}, 1},
        {"jk", "1jk", 0, {0, 0}, 2},     // not four characters: j and k
        {"ĥnpl", "1nnp", 0, {70, 0}, 3}, // four clusters: down n, up p
        {"ĥjkl", "1jjk", 0, {70, 0}, 3},
        {"HJKL", "1j", 0, {70, 0}, 1}, // read lower-cased
    };
    for (auto& row : rows) {
        SCOPED_TRACE(std::string(row.scrollKeys) + " " + row.keys);
        Prefs::shared().set(Settings::scrollKeys, row.scrollKeys);
        // Each row needs a new model, because offsets survive Esc and a new activation and would
        // carry over from the row before. The new model also has to be given its shortcut and
        // activated again.
        demo = std::make_shared<ScrollDemoModel>();
        demo->shortcut = [] { return std::string("cmd+shift+j"); };
        ASSERT_TRUE(demo->handle(KeyInput(Code::j, Flag::command | Flag::shift, "j", "j")));
        keys(row.keys);
        EXPECT_EQ(demo->selected(), row.selected);
        EXPECT_EQ(offsets(), row.offsets);
        EXPECT_EQ(demo->scrolls(), row.scrolls);
    }
}

TEST_F(ScrollDemoModelTest, EachMovePublishesItsCurveAndPulses) {
    keys("1j");
    EXPECT_EQ(demo->offsets.transition(), Transition::linear(0.1));
    EXPECT_TRUE(demo->pulse());
    // The pulse is still on 170 ms after the move and off by 190 ms.
    sim.runFor(milliseconds(170));
    EXPECT_TRUE(demo->pulse());
    sim.runFor(milliseconds(20));
    EXPECT_FALSE(demo->pulse());
    keys("G");
    EXPECT_EQ(demo->offsets.transition(), Transition::easeInOut(0.45));
    keys("u");
    EXPECT_EQ(demo->offsets.transition(), Transition::easeInOut(0.22));
}

TEST_F(ScrollDemoModelTest, EscLeavesOffsetsAndAShortcutOnlyStarts) {
    // Two lines down leave the first pane at 140 with two scrolls counted. Esc and the next
    // activation drop the selection and the count, but not the 140.
    keys("1jj");
    EXPECT_TRUE(demo->handle(kEsc));
    EXPECT_FALSE(demo->active());
    EXPECT_EQ(demo->selected(), std::nullopt);
    EXPECT_FALSE(demo->handle(KeyInput(Code::j, 0, "j", "j"))) << "inactive: the key goes on";
    EXPECT_TRUE(demo->handle(KeyInput(Code::j, Flag::command | Flag::shift, "J", "j")));
    EXPECT_EQ(demo->scrolls(), 0) << "counted afresh";
    EXPECT_EQ(offsets(), (std::array<double, 2>{140, 0})) << "offsets persist";
}

// Vim ------------------------------------------------------------------------------------------------

struct VimDemoModelTest : DemoTest {
    std::shared_ptr<VimDemoModel> demo = std::make_shared<VimDemoModel>();
    // Sends each character with key code 0 and no Shift, even for capitals. Esc and Return get
    // their real codes; Return is what ends a command line such as ":w". Every key is expected to
    // be taken.
    void keys(const std::string& sequence) {
        for (auto& character : Unicode::characters(sequence)) {
            KeyInput key = character == "\x1b" ? kEsc : typed(0, character);
            if (character == "\r") key = KeyInput(Code::returnKey, 0, "\r", "\r");
            EXPECT_TRUE(demo->handle(key)) << character;
        }
    }
    std::string text() const { return demo->engine.textString(); }
};

TEST_F(VimDemoModelTest, StartsInInsertAtTheEndOfItsText) {
    EXPECT_EQ(text(), VimDemoModel::text);
    // The three lines hold 13, 34 and 25 characters, and two newlines make 74. The cursor is
    // therefore past the last character, where insert mode appends.
    EXPECT_EQ(demo->engine.characterCount(), 74);
    EXPECT_EQ(demo->engine.cursor, 74);
    EXPECT_EQ(demo->engine.mode, KsVim::Mode::insert);
}

TEST_F(VimDemoModelTest, TheFourTasksTickInOrder) {
    keys("\x1b");
    EXPECT_TRUE(demo->enteredNormal());
    EXPECT_FALSE(demo->moved());
    keys("h");
    EXPECT_TRUE(demo->moved());
    // The cursor is still on the last line after "h", so "dd" removes that line along with the
    // newline before it.
    keys("dd");
    EXPECT_TRUE(demo->deleted());
    EXPECT_EQ(text(), "Meeting notes\nVim keys work in every text field.");
    EXPECT_FALSE(demo->typedAgain());
    keys("o");
    EXPECT_FALSE(demo->typedAgain()) << "opening a line is not typing";
    // "o" has already switched to insert mode, so this "x" is typed as text; in normal mode it
    // would delete a character.
    keys("x");
    EXPECT_TRUE(demo->allDone());
    EXPECT_EQ(text(), "Meeting notes\nVim keys work in every text field.\nx");
    // Esc, h, d, d, o and x make six keys, one tick each. The value is kept because reset() does
    // not return the count to zero but adds one more.
    int ticks = demo->tick();
    EXPECT_EQ(ticks, 6);
    demo->reset();
    EXPECT_FALSE(demo->enteredNormal() || demo->moved() || demo->deleted() || demo->typedAgain());
    EXPECT_EQ(text(), VimDemoModel::text);
    EXPECT_EQ(demo->engine.mode, KsVim::Mode::insert);
    EXPECT_EQ(demo->tick(), ticks + 1);
}

TEST_F(VimDemoModelTest, CommandPassesAndEverythingElseStaysInside) {
    EXPECT_FALSE(demo->handle(KeyInput(Code::j, Flag::command, "j", "j"))) << "Command+J goes to the window";
    auto& pasteboard = Platform::generalPasteboard();
    pasteboard.clearContents();
    pasteboard.setString("kept");
    // Taken after the test's own clear and write, so any later difference would come from the
    // demo.
    auto changes = pasteboard.changeCount();
    // Copies the first line below itself, which shows that the yank works inside the engine. The
    // result also has no stray "j", so the Command+J passed on earlier typed nothing.
    keys("\x1bggyyp");
    EXPECT_EQ(text(),
              "Meeting notes\nMeeting notes\nVim keys work in every text field.\nDelete this line with dd.");
    keys(":w\r:q\r");
    // Lets queued work finish first, so that a delayed pasteboard write or posted event would show
    // up in the checks below.
    sim.settle();
    EXPECT_EQ(pasteboard.string(), "kept");
    EXPECT_EQ(pasteboard.changeCount(), changes) << "\"yy\" never reached the pasteboard";
    EXPECT_FALSE(demo->engine.clipboard.has_value());
    EXPECT_FALSE(demo->engine.hostCommand) << ":w and :q have nowhere to go";
    EXPECT_TRUE(sim.desktop.pendingEvents() == 0);
}

} // namespace
} // namespace Kestrova
