// Vim keys outside text fields: hardware keys go through the real tap and controller to the
// navigator, and the simulated lists, sliders, scroll views and menus show what it did.

#include "LogLines.hpp"

#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Indicator/ModeFile.hpp"
#include "Kestrova/NonText/NonTextNavigator.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/ClickFixtures.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/ListFixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;
namespace Flags = Platform::EventFlags;
using Platform::Element;
using Platform::milliseconds;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// One key-down as posted() reports it. The flags are the event's full set, so a comparison with
// Flags::shift also rules out other modifiers.
struct Tap {
    std::uint16_t code;
    std::uint64_t flags;
    std::uint64_t at; // ns of virtual time
};

// One scenario: the product's tap running in front of whatever the test launches. Keys are typed
// as written, with <esc>, <cr>, <bs>, <tab>, <space>, <c-x> (Control+x), <d-x> (Command+x) and the
// arrows <down>, <up>, <left>, <right> spelled out.
struct Scene {
    Simulation sim;

    // The log and the mode file are deleted before the engine starts, so tapWentOff() and mode()
    // can only read what this scene caused. The short run gives the engine's first scheduled work
    // its turn before a test launches an application.
    Scene() {
        Platform::Files::remove(Log::url());
        Platform::Files::remove(modePath());
        Layout::rebuild();
        Engine::shared().start();
        sim.runFor(milliseconds(1));
    }
    static std::string modePath() { return Platform::Files::join(SelfTest::supportDir(), "mode.json"); }

    // Call it before keys(): the rebuild makes Layout look letters up on the newly selected
    // keyboard, which the chords in keys() rely on.
    void layout(const std::string& identifier) {
        ASSERT_TRUE(Platform::inputSources().select(identifier));
        sim.runFor(milliseconds(1));
        Layout::rebuild();
    }

    // Types the whole string and returns once its effects have settled, so a test can check the
    // result on the next line. A "<" is read as the start of a name and needs its ">". A failed
    // assertion here leaves only this helper; the calling test goes on.
    void keys(std::string_view typed) {
        // "bs" is the backward delete key and "del" the forward one. The transparent std::less<>
        // allows a lookup by string_view without building a string.
        static const std::map<std::string, std::uint16_t, std::less<>> named = {
            {"esc", KeyCode::escape},  {"cr", KeyCode::returnKey},     {"bs", KeyCode::deleteKey},
            {"tab", KeyCode::tab},     {"space", KeyCode::space},      {"down", KeyCode::down},
            {"up", KeyCode::up},       {"left", KeyCode::left},        {"right", KeyCode::right},
            {"home", KeyCode::home},   {"end", KeyCode::end},          {"pgdn", KeyCode::pageDown},
            {"pgup", KeyCode::pageUp}, {"del", KeyCode::forwardDelete}};
        while (!typed.empty()) {
            if (typed.front() != '<') {
                ASSERT_TRUE(sim.keyboard.type(typed.substr(0, 1))) << typed.front();
                typed.remove_prefix(1);
                continue;
            }
            // For "<c-d>x" the ">" is at 4, so the name is the 3 characters "c-d" and dropping 5
            // characters leaves "x".
            auto end = typed.find('>');
            auto name = typed.substr(1, end - 1);
            typed.remove_prefix(end + 1);
            // The dash in the middle tells a chord from names that are also three letters long,
            // such as "esc" or "tab". The letter is looked up in the current layout, so <c-x>
            // presses whichever key types "x" there.
            if (name.size() == 3 && name[1] == '-') {
                auto letter = Layout::reverse(std::string(1, name[2]));
                ASSERT_TRUE(letter);
                auto modifier = name[0] == 'c' ? ModifierKey::LeftControl : ModifierKey::LeftCommand;
                sim.keyboard.chord({modifier}, letter->keyCode);
                continue;
            }
            auto found = named.find(name);
            ASSERT_NE(found, named.end()) << name;
            sim.keyboard.press(found->second);
        }
        // This first wait lets the typed keys be handled, and so lets a long repeat raise the
        // barrier, before the barrier is looked at. All these waits are in virtual time.
        sim.settle(milliseconds(300));
        // Long repeats run behind the edit barrier; the keys held meanwhile follow them.
        sim.runUntil([] { return !EditBarrier::active(); }, Platform::seconds(30));
        sim.settle(milliseconds(300));
    }

    // The key-downs the program posted that reached an application, in order.
    std::vector<Tap> posted() {
        // The mark that Synth puts on the program's own events is what separates these from the
        // user's keys, which passed() collects with the opposite test.
        std::vector<Tap> taps;
        for (auto& delivered : sim.desktop.delivered())
            if (delivered.event.type() == Platform::EventType::KeyDown && Synth::isMarked(delivered.event))
                taps.push_back(
                    {delivered.event.keyCode(), delivered.event.flags(), delivered.event.timestamp()});
        return taps;
    }
    // The user's own key-downs that reached an application.
    std::vector<std::uint16_t> passed() {
        std::vector<std::uint16_t> codes;
        for (auto& delivered : sim.desktop.delivered())
            if (delivered.event.type() == Platform::EventType::KeyDown && !Synth::isMarked(delivered.event))
                codes.push_back(delivered.event.keyCode());
        return codes;
    }
    // Reads the mode from the file the program writes. Running the simulation lets a pending
    // change be queued, and the empty block then waits for the work already on the file's queue,
    // so the read does not come too early. A missing file or field gives "", which equals no mode
    // a test expects.
    std::string mode() {
        sim.runFor(milliseconds(5));
        ModeFile::queue()->sync([] {});
        auto text = Platform::Files::read(modePath()).value_or("");
        // The key with its quotes and colon is 8 characters long. In {"mode":"normal"} it starts
        // at 1, the value at 9 and the closing quote is at 15, which leaves the 6 letters of
        // normal. A space after the colon would not match.
        auto at = text.find("\"mode\":\"");
        if (at == std::string::npos) return "";
        at += 8;
        return text.substr(at, text.find('"', at) - at);
    }
    // Goes by the program's own log, which the constructor emptied, so a matching line belongs to
    // this scene.
    bool tapWentOff() {
        for (auto& line : logLines())
            if (line.find("event tap disabled") != std::string::npos) return true;
        return false;
    }
};

// Titles count from 1 and row indexes from 0: "File 3" is row 2.
Fixtures::ListApp finderWith(Scene& scene, int count) {
    std::vector<std::string> names;
    for (int index = 1; index <= count; ++index)
        names.push_back("File " + std::to_string(index));
    return Fixtures::finder(scene.sim.desktop, names);
}

// A focused group of two buttons: a control with children and no rows.
void openButtonGroup(Scene& scene) {
    // The group has the focus, so the keys act on it and not on a button. Its two children matter
    // to the tests: a jump to either edge is expected to post two arrow taps.
    ElementSpec group;
    group.role = "AXGroup";
    group.frame = {{120, 140}, {300, 300}};
    group.focused = true;
    group.children = {Fixtures::button("One", {{130, 150}, {80, 24}}),
                      Fixtures::button("Two", {{130, 190}, {80, 24}})};
    Fixtures::windowWith(scene.sim.desktop, {group});
}

} // namespace

// Row jumps in a Finder list select through "AXSelectedRows" and bring the row into view.
TEST(NonTextNavRows, JumpsSelectRowsAndScrollThemVisible) {
    // Keys name rows from 1 and the expected indexes start at 0, so "5G" gives 4. Targets outside
    // the 30 rows stop at row 0 or 29, even when the number does not fit in 64 bits. "-3" is not
    // relative to the current row, which would give 26 after "G". In "3g<esc>G" the Esc drops the
    // count; had the 3 survived, "G" would stop at row 2.
    struct Case {
        const char* keys;
        std::vector<long long> rows;
    } cases[] = {
        {"<esc>G", {29}},        {"<esc>5G", {4}},
        {"<esc>5gg", {4}},       {"<esc>:5<cr>", {4}},
        {"<esc>G:0<cr>", {0}},   {"<esc>G:-3<cr>", {0}},
        {"<esc>Ggg", {0}},       {"<esc>:999<cr>", {29}},
        {"<esc>3g<esc>G", {29}}, {"<esc>7G:99999999999999999999999<cr>", {29}},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.keys);
        Scene scene;
        auto app = finderWith(scene, 30);
        scene.keys(row.keys);
        EXPECT_EQ(Fixtures::selectedRows(scene.sim.desktop, app.container), row.rows);
        // Only jumps to the last row are checked for scrolling, since a selection that left the
        // list where it was would keep the offset at 0.
        if (row.rows.back() == 29) {
            EXPECT_GT(scene.sim.desktop.scrollOffset(app.scrollArea).y, 0);
        }
    }
}

TEST(NonTextNavRows, FirstRowJumpSkipsAGroupHeader) {
    Scene scene;
    auto app =
        Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::outline,
                          {{"Favourites", Fixtures::RowKind::groupHeader}, {"Desktop"}, {"Documents"}});
    // "G" first moves the selection to "Documents", so "gg" has to travel up and stop at row 1,
    // below the header in row 0.
    scene.keys("<esc>Ggg");
    EXPECT_THAT(Fixtures::selectedTitles(scene.sim.desktop, app.container), ElementsAre("Desktop"));
}

// Without a row container, ":0" and ":-3" step to the first child with arrow taps.
TEST(NonTextNavRows, CommandLineRowWithoutAContainerStepsToTheTop) {
    for (auto* line : {"<esc>:0<cr>", "<esc>:-3<cr>"}) {
        SCOPED_TRACE(line);
        Scene scene;
        openButtonGroup(scene);
        scene.keys(line);
        auto taps = scene.posted();
        // One Up for each of the two children, which reaches the first from wherever the focus is.
        // The size is asserted before the taps are indexed.
        ASSERT_EQ(taps.size(), 2u);
        EXPECT_EQ(taps[0].code, KeyCode::up);
        EXPECT_EQ(taps[1].code, KeyCode::up);
    }
}

TEST(NonTextNavRows, CountedDownTapsArePacedAndLandOnTheRow) {
    Scene scene;
    auto app = finderWith(scene, 30);
    // "gg" selects row 0 through the attribute and posts nothing, so the five taps counted below
    // all belong to "5j". Their timestamps are in nanoseconds: 25'000'000 is 25 ms.
    scene.keys("<esc>gg5j");
    EXPECT_THAT(Fixtures::selectedRows(scene.sim.desktop, app.container), ElementsAre(5));
    auto taps = scene.posted();
    ASSERT_EQ(taps.size(), 5u);
    for (std::size_t index = 1; index < taps.size(); ++index)
        EXPECT_EQ(taps[index].at - taps[index - 1].at, 25'000'000u);
}

// Fifty taps 25 ms apart outlast the tap's time limit: they go behind the edit barrier, so the tap
// stays on, no "j" reaches the list as typing, and a key typed meanwhile comes after them.
TEST(NonTextNavRows, LongCountRunsBehindTheBarrier) {
    Scene scene;
    auto rows = Fixtures::numberedRows(120);
    rows[110].title = "Journal"; // where a "j" typed into the list would land
    auto app = Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::table, rows);
    // From row 0 fifty steps reach row 50, and the "k" typed behind them brings the selection back
    // to 49. That result needs both the full repeat and the later key.
    scene.keys("<esc>gg50jk");
    EXPECT_THAT(Fixtures::selectedRows(scene.sim.desktop, app.container), ElementsAre(49));
    EXPECT_THAT(Fixtures::typeSelects(scene.sim.desktop), IsEmpty());
    EXPECT_FALSE(scene.tapWentOff());
}

TEST(NonTextNavRows, RepeatsStopAtTheirBound) {
    Scene scene;
    auto app = finderWith(scene, 1000);
    // The count is too large for 64 bits, so it must neither wrap round to a small number nor be
    // taken literally: exactly maxTaps key-downs go out.
    scene.keys("<esc>99999999999999999999999j");
    EXPECT_EQ(scene.posted().size(), static_cast<std::size_t>(NonTextNavigator::maxTaps));
    EXPECT_FALSE(scene.tapWentOff());
}

TEST(NonTextNavVisual, RowsFollowTheHeadAndDeleteEndsInNormal) {
    Scene scene;
    auto app = Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::table, Fixtures::numberedRows(10));
    // "v" starts at row 0 and counts it in, so three steps down select four rows. Each step is a
    // Down with Shift, which makes the list itself extend its selection.
    scene.keys("<esc>vjjj");
    EXPECT_THAT(Fixtures::selectedRows(scene.sim.desktop, app.container), ElementsAre(0, 1, 2, 3));
    auto taps = scene.posted();
    ASSERT_EQ(taps.size(), 3u);
    EXPECT_EQ(taps[0].code, KeyCode::down);
    EXPECT_EQ(taps[0].flags, Flags::shift);
    EXPECT_EQ(scene.mode(), "visual");
    // The operator takes the whole selection at once, without a motion, and leaves Visual mode.
    scene.keys("d");
    EXPECT_THAT(Fixtures::deletedRows(scene.sim.desktop),
                ElementsAre("Item 1", "Item 2", "Item 3", "Item 4"));
    EXPECT_EQ(scene.mode(), "normal");
}

TEST(NonTextNavVisual, SwappedEndsAnchorTheJumpAtTheOldHead) {
    Scene scene;
    auto app = Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::table, Fixtures::numberedRows(10));
    // "vjjj" selects rows 0 to 3 with the head at 3. "o" makes 3 the fixed end, so "G" selects 3
    // to 9 and lets go of 0 to 2; without the "o" it would select all ten.
    scene.keys("<esc>vjjjoG");
    EXPECT_THAT(Fixtures::selectedRows(scene.sim.desktop, app.container), ElementsAre(3, 4, 5, 6, 7, 8, 9));
    // Leaving Visual mode keeps only the row at the head, here the last one.
    scene.keys("<esc>");
    EXPECT_THAT(Fixtures::selectedRows(scene.sim.desktop, app.container), ElementsAre(9));
    EXPECT_EQ(scene.mode(), "normal");
}

// The delete keys, in Finder (to the Trash) and in another application (in place).
TEST(NonTextNavDelete, OperatorsDeleteTheirRows) {
    // Motions delete the rows at both of their ends: "dgg" from the sixth row takes 1 to 6, and
    // "2dj" from the second takes that row and two below it. "cc" deletes like "dd" but ends in
    // Insert. "x" is no motion, so "dx" drops the pending operator and deletes nothing.
    struct Case {
        const char* keys;
        bool finder;
        std::vector<std::string> gone;
        const char* mode;
    } cases[] = {
        {"<esc>3Gdd", true, {"File 3"}, "normal"},
        {"<esc>3Gdd", false, {"File 3"}, "normal"},
        {"<esc>6Gdgg", false, {"File 1", "File 2", "File 3", "File 4", "File 5", "File 6"}, "normal"},
        {"<esc>8GdG", false, {"File 8", "File 9", "File 10"}, "normal"},
        {"<esc>2G2dj", false, {"File 2", "File 3", "File 4"}, "normal"},
        {"<esc>3Gcc", false, {"File 3"}, "insert"},
        {"<esc>3Gdx", false, {}, "normal"},
        {"<esc>3Gx", true, {"File 3"}, "normal"},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(std::string(row.keys) + (row.finder ? " in Finder" : ""));
        Scene scene;
        std::vector<Fixtures::RowSpec> rows;
        for (int index = 1; index <= 10; ++index)
            rows.push_back({"File " + std::to_string(index)});
        // The list is the same in both variants; only the application's identifier differs, and
        // that decides how a row must be deleted.
        auto app = Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::table, rows,
                                     row.finder ? "com.apple.finder" : "com.example.Lists");
        scene.keys(row.keys);
        // The two kinds of removal are recorded apart, so a row deleted in the wrong way leaves
        // the expected list empty and fails the case.
        EXPECT_EQ(row.finder ? Fixtures::trashed(scene.sim.desktop)
                             : Fixtures::deletedRows(scene.sim.desktop),
                  row.gone);
        EXPECT_EQ(scene.mode(), row.mode);
        (void)app;
    }
}

TEST(NonTextNavOutline, RowsOpenAndCloseAndZzDoesNothing) {
    Scene scene;
    auto app = Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::outline, Fixtures::numberedRows(3));
    // "2G" selects row 1, the second of three, and "zo" then acts on that selected row.
    scene.keys("<esc>2Gzo");
    EXPECT_EQ(Fixtures::attributeOf(scene.sim.desktop, app.rows[1], "AXDisclosing"), Platform::AXValue(true));
    scene.keys("zc");
    EXPECT_EQ(Fixtures::attributeOf(scene.sim.desktop, app.rows[1], "AXDisclosing"),
              Platform::AXValue(false));
    // The count is taken after "zo" and "zc", so any tap those needed is not blamed on "zz". The
    // check of passed() shows that the application did not receive the letters either.
    auto before = scene.posted().size();
    scene.keys("zz");
    EXPECT_EQ(scene.posted().size(), before);
    EXPECT_THAT(scene.passed(), IsEmpty());
}

TEST(NonTextNavSlider, EdgesSetTheValueOrFallBackToKeys) {
    // "gg" means the top of the slider, its maximum of 100, and "G" the minimum of 0. When the
    // slider takes the written value no key may be posted. When it ignores the write, End raises
    // it to 100 and Home lowers it to 0, so End belongs to "gg" here, the reverse of what a list
    // would suggest.
    struct Case {
        bool ignoresWrites;
        const char* keys;
        double value;
        std::vector<std::uint16_t> taps;
    } cases[] = {
        {false, "<esc>gg", 100, {}},
        {false, "<esc>G", 0, {}},
        {true, "<esc>gg", 100, {KeyCode::end}},
        {true, "<esc>G", 0, {KeyCode::home}},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(std::string(row.keys) + (row.ignoresWrites ? " ignoring writes" : ""));
        Scene scene;
        ApplicationKnobs knobs;
        knobs.ignoresValueWrites = row.ignoresWrites;
        auto app = Fixtures::controls(scene.sim.desktop, knobs);
        scene.keys(row.keys);
        EXPECT_EQ(Fixtures::attributeOf(scene.sim.desktop, app.slider, "AXValue"),
                  Platform::AXValue(row.value));
        std::vector<std::uint16_t> codes;
        for (auto& tap : scene.posted())
            codes.push_back(tap.code);
        EXPECT_EQ(codes, row.taps);
    }
}

// Keys in a web page pass; a pop-up button inside it is a control and gets Vim keys.
TEST(NonTextNavWeb, PageContentPassesAndAPopUpButtonIsAControl) {
    Scene scene;
    auto page = Fixtures::webControls(scene.sim.desktop);
    // In page content even the Esc passes, so no Normal mode begins and the "j" arrives as
    // ordinary typing.
    scene.keys("<esc>j");
    EXPECT_THAT(scene.posted(), IsEmpty());
    EXPECT_THAT(scene.passed(), ElementsAre(KeyCode::escape, KeyCode::j));
    scene.sim.desktop.focus(page.popUpButton);
    // Nothing had been posted before, so the single Down can only come from this "j".
    scene.keys("<esc>j");
    ASSERT_EQ(scene.posted().size(), 1u);
    EXPECT_EQ(scene.posted()[0].code, KeyCode::down);
}

TEST(NonTextNavKeys, PassingKeysAndTheirModes) {
    // Command chords, Space and Tab pass without a change of mode. Return passes too but switches
    // to Insert, so the "j" after it is typed. Esc is spent on a pending count and passes only
    // when nothing is pending, as the second one in "3<esc><esc>" does. Backspace on an empty
    // command line leaves it: after ":ab" the first two remove the letters and the third ends the
    // command.
    struct Case {
        const char* keys;
        std::vector<std::uint16_t> passed; // after the first Esc
        const char* mode;
    } cases[] = {
        {"<esc><d-j>", {KeyCode::j}, "normal"},
        {"<esc><space>", {KeyCode::space}, "normal"},
        {"<esc><tab>", {KeyCode::tab}, "normal"},
        {"<esc><cr>j", {KeyCode::returnKey, KeyCode::j}, "insert"},
        {"<esc>3<esc>", {}, "normal"},
        {"<esc>3<esc><esc>", {KeyCode::escape}, "normal"},
        {"<esc>:", {}, "command"},
        {"<esc>:<bs>", {}, "normal"},
        {"<esc>:ab<bs><bs><bs>", {}, "normal"},
        {"<esc>i", {}, "insert"},
        {"<esc>v", {}, "visual"},
        {"<esc>vv", {}, "normal"},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.keys);
        Scene scene;
        Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::table, Fixtures::numberedRows(5));
        scene.keys(row.keys);
        auto passed = scene.passed();
        EXPECT_EQ(std::vector<std::uint16_t>(passed.begin(), passed.end()), row.passed);
        EXPECT_EQ(scene.mode(), row.mode);
    }
}

// Command lines and chords end in the application's own key equivalents.
TEST(NonTextNavKeys, CommandsReachTheKeyEquivalents) {
    // An unknown or empty command does nothing, and case counts: "WQ" is not "wq". A space after
    // "wq" is accepted when typed, although exCommand() itself rejects it, so it has to be trimmed
    // before that call. A count repeats "u" and "gT" but not "gt": "3gt" moves one tab on, "3gT"
    // three tabs back.
    struct Case {
        const char* keys;
        std::vector<std::string> equivalents;
    } cases[] = {
        {"<esc>:tabn<cr>", {"next tab"}},
        {"<esc>:tabN<cr>", {"previous tab"}},
        {"<esc>:w<cr>", {"save"}},
        {"<esc>:wq<cr>", {"save", "close"}},
        {"<esc>:wq <cr>", {"save", "close"}},
        {"<esc>:WQ<cr>", {}},
        {"<esc>:<cr>", {}},
        {"<esc>ZZ", {"save", "close"}},
        {"<esc>3gt", {"next tab"}},
        {"<esc>3gT", {"previous tab", "previous tab", "previous tab"}},
        {"<esc>yyp", {"copy", "paste"}},
        {"<esc>2u<c-r>", {"undo", "undo", "redo"}},
        {"<esc>nN", {"find next", "find previous"}},
        {"<esc><c-o><c-i>", {"back", "forward"}},
        {"<esc>:qa<cr>", {"quit"}},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.keys);
        Scene scene;
        Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::table, Fixtures::numberedRows(5));
        scene.keys(row.keys);
        EXPECT_EQ(Fixtures::keyEquivalents(scene.sim.desktop), row.equivalents);
    }
}

TEST(NonTextNavKeys, SaveAndCloseWaitBetweenTheChords) {
    Scene scene;
    Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::table, Fixtures::numberedRows(5));
    // Each chord adds one key-down to posted(), so the two entries are save and close, and the
    // difference of their timestamps is the pause: 150 ms in nanoseconds.
    scene.keys("<esc>:wq<cr>");
    auto taps = scene.posted();
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[1].at - taps[0].at, 150'000'000u);
}

// Undo is the layout's own "z" with Command: on a French keyboard that is not the key at the Z
// position (which types "w" there and would close the window).
TEST(NonTextNavKeys, UndoFollowsTheLayoutOnAzerty) {
    Scene scene;
    // The layout is chosen before any key is typed, so the typed "u" and the chord it triggers are
    // both resolved on the French keyboard.
    scene.layout("com.apple.keylayout.French");
    auto app = Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::table, Fixtures::numberedRows(5));
    scene.keys("<esc>u");
    EXPECT_THAT(Fixtures::keyEquivalents(scene.sim.desktop), ElementsAre("undo"));
    ASSERT_EQ(scene.posted().size(), 1u);
    EXPECT_NE(scene.posted()[0].code, KeyCode::z);
    EXPECT_TRUE(Fixtures::alive(scene.sim.desktop, app.window));
}

// With a settable bar the bar moves; without, one wheel event goes to the area's centre (its
// amount within the 32 bits of an event's delta) and the pointer is put back.
TEST(NonTextNavScroll, ScrollingMovesTheBarOrSendsAWheelEvent) {
    using Fixtures::VerticalBar;
    // The area shows 300 of 3000 points, so the offset ends at 2700 and a half page is 150:
    // "2<c-d>" gives 300, and a "<c-u>" after it 150. Wheel amounts have the opposite sign, so
    // going down 300 is -300. "<c-y>" at the top still sends its 54 although the offset stays 0.
    // An enormous count stops at the lowest 32-bit value instead of wrapping to an upward scroll.
    struct Case {
        VerticalBar bar;
        const char* keys;
        double offset;
        std::optional<std::int32_t> wheel;
    } cases[] = {
        {VerticalBar::Shown, "2<c-d>", 300, std::nullopt},
        {VerticalBar::Shown, "<c-e>", 54, std::nullopt},
        {VerticalBar::Shown, "2<c-d><c-u>", 150, std::nullopt},
        {VerticalBar::Shown, "99999999999999999999<c-d>", 2700, std::nullopt},
        {VerticalBar::None, "2<c-d>", 300, -300},
        {VerticalBar::None, "<c-y>", 0, 54},
        {VerticalBar::None, "99999999999999999999<c-d>", 2700, std::numeric_limits<std::int32_t>::min()},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(std::string(row.keys) + (row.bar == VerticalBar::Shown ? " with a bar" : " without"));
        Scene scene;
        // A group in the scroll view: no row container, so the keys scroll.
        ElementSpec content;
        content.role = "AXGroup";
        content.frame = {{120, 140}, {385, 3000}};
        content.focused = true;
        auto made = Fixtures::windowWith(scene.sim.desktop,
                                         {Fixtures::scrollArea({{120, 140}, {400, 300}}, 3000, row.bar, {content})});
        auto area = scene.sim.desktop.findByRole(made.pid, "AXScrollArea");
        // This point lies outside the area, which spans 120 to 520 across and 140 to 440 down, so
        // a pointer left at the area's centre would show in the last check.
        scene.sim.desktop.movePointer({700, 650});
        scene.keys(std::string("<esc>") + row.keys);
        EXPECT_NEAR(scene.sim.desktop.scrollOffset(area).y, row.offset, 0.5);
        auto wheels = scene.sim.desktop.wheels();
        // No expected wheel amount means the bar must have done the work alone, so a wheel event
        // sent on top of it fails the case.
        if (!row.wheel) {
            EXPECT_THAT(wheels, IsEmpty());
            continue;
        }
        ASSERT_EQ(wheels.size(), 1u);
        EXPECT_EQ(wheels[0].dy, *row.wheel);
        EXPECT_EQ(scene.sim.desktop.pointer(), (Platform::Point{700, 650}));
    }
}

TEST(NonTextNavMenu, CountsWalkTheOpenMenuAndReturnPicks) {
    Scene scene;
    auto app = Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::table, Fixtures::numberedRows(5));
    scene.keys("<esc>");
    auto menu = Fixtures::openMenu(scene.sim.desktop, app.pid, {"Open", "Copy", "Move", "Rename", "Delete"});
    scene.sim.runFor(milliseconds(700)); // the focus watcher sees the menu
    // Three steps end on "Rename", the fourth item, so the walk starts from "Open".
    scene.keys("3j");
    EXPECT_EQ(Fixtures::highlightedItem(scene.sim.desktop, menu), "Rename");
    // Read before "gg" and "G" add anything, so the three taps are those of "3j". They keep the
    // same 25 ms spacing as in a list.
    auto taps = scene.posted();
    ASSERT_EQ(taps.size(), 3u);
    EXPECT_EQ(taps[2].at - taps[1].at, 25'000'000u);
    scene.keys("gg");
    EXPECT_EQ(Fixtures::highlightedItem(scene.sim.desktop, menu), "Open");
    // "G" goes to the last item, "Delete", which Return then picks. As in a list, Return also ends
    // Normal mode.
    scene.keys("G");
    scene.keys("<cr>");
    EXPECT_THAT(Fixtures::pickedMenuItems(scene.sim.desktop), ElementsAre("Delete"));
    EXPECT_EQ(scene.mode(), "insert");
}

TEST(NonTextNavMenu, EscClosesTheMenuAndKeepsTheMode) {
    Scene scene;
    auto app = Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::table, Fixtures::numberedRows(5));
    scene.keys("<esc>");
    auto menu = Fixtures::openMenu(scene.sim.desktop, app.pid, {"Open", "Copy"});
    scene.sim.runFor(milliseconds(700));
    // Normal mode was entered before the menu opened. This Esc is used up by the menu, and the
    // mode underneath must stay as it was.
    scene.keys("<esc>");
    EXPECT_FALSE(Fixtures::alive(scene.sim.desktop, menu));
    EXPECT_EQ(scene.mode(), "normal");
}

// Normal mode belongs to the application it was entered in: a key in another one starts in Insert.
TEST(NonTextNavKeys, AnotherApplicationStartsInInsert) {
    Scene scene;
    Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::table, Fixtures::numberedRows(5));
    scene.keys("<esc>");
    // The second application takes the keyboard when it opens, so the "j" below goes to it and not
    // to the list where Esc was pressed.
    auto other = Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::table, Fixtures::numberedRows(5),
                                   "com.example.Other");
    scene.keys("j");
    EXPECT_THAT(scene.posted(), IsEmpty());
    EXPECT_THAT(Fixtures::typeSelects(scene.sim.desktop), IsEmpty()); // no row starts with "j"
    EXPECT_EQ(scene.passed().back(), KeyCode::j);
    EXPECT_EQ(scene.mode(), "insert");
    (void)other;
}

TEST(NonTextNavEx, CommandTextsMapExactly) {
    using A = NonTextNavigator::ExAction;
    // Row numbers are turned from one-based to zero-based: "12" becomes 11. A plus sign changes
    // nothing and a negative number stops at row 0. A number too large for 64 bits is held at the
    // maximum before the 1 is taken off, hence max() - 1. An empty command stands for text that is
    // not understood: wrong case, a trailing space, digits mixed with letters, or a sign without
    // digits.
    struct Case {
        const char* text;
        NonTextNavigator::ExCommand command;
    } cases[] = {
        {"w", {A::save}},
        {"update", {A::save}},
        {"q!", {A::close}},
        {"clo", {A::close}},
        {"x", {A::saveAndClose}},
        {"exit", {A::saveAndClose}},
        {"qall", {A::quitAll}},
        {"tabe", {A::newTab}},
        {"new", {A::newTab}},
        {"tabnext", {A::nextTab}},
        {"tabN", {A::previousTab}},
        {"12", {A::goToRow, 11}},
        {"+3", {A::goToRow, 2}},
        {"0", {A::goToRow, 0}},
        {"-3", {A::goToRow, 0}},
        {"W", {}},
        {"", {}},
        {"wq ", {}},
        {"1a", {}},
        {"-", {}},
        {"99999999999999999999999", {A::goToRow, std::numeric_limits<std::int64_t>::max() - 1}},
    };
    for (auto& row : cases)
        EXPECT_EQ(NonTextNavigator::exCommand(row.text), row.command) << '"' << row.text << '"';
}

// The taps each key of the Normal and Visual table posts on a control without rows (a group of
// two buttons): motions with Shift in Visual mode, counts, edges stepping over the children.
TEST(NonTextNavKeys, MotionKeysPostTheirTaps) {
    using Taps = std::vector<std::pair<std::uint16_t, std::uint64_t>>;
    constexpr auto shift = Flags::shift, none = std::uint64_t(0);
    auto times = [](int count, std::uint16_t code, std::uint64_t flags) {
        return Taps(count, {code, flags});
    };
    // A count belongs to the next command only: "2<c-f><pgdn>" gives two taps and then one, three
    // in all. "0" with no digits before it is a motion to the start, not a count. Without rows,
    // "gg" and "G" post one arrow for each of the two children, and "zo" and "zc" become Right and
    // Left. "<c-l>" and "zz" post nothing, so only the final arrow remains in the last case.
    struct Case {
        const char* keys;
        Taps taps;
    } cases[] = {
        {"3h", times(3, KeyCode::left, none)},
        {"2l", times(2, KeyCode::right, none)},
        {"j+", times(2, KeyCode::down, none)},
        {"k-", times(2, KeyCode::up, none)},
        {"0^", times(2, KeyCode::home, none)},
        {"$", times(1, KeyCode::end, none)},
        {"v3j", times(3, KeyCode::down, shift)},
        {"v$", times(1, KeyCode::end, shift)},
        {"v<home>", times(1, KeyCode::home, shift)},
        {"<c-h><bs><left>", times(3, KeyCode::left, none)},
        {"<c-j><c-n><c-m><down>", times(4, KeyCode::down, none)},
        {"<c-p><up>", times(2, KeyCode::up, none)},
        {"2<c-f><pgdn>", times(3, KeyCode::pageDown, none)},
        {"<c-b><pgup>", times(2, KeyCode::pageUp, none)},
        {"gg", times(2, KeyCode::up, none)},
        {"G", times(2, KeyCode::down, none)},
        {"2gj", times(2, KeyCode::down, none)},
        {"vgk", times(1, KeyCode::up, shift)},
        {"zozc", {{KeyCode::right, none}, {KeyCode::left, none}}},
        {"x<del>D", times(3, KeyCode::deleteKey, none)},
        {"gt2gT",
         {{KeyCode::tab, Flags::control},
          {KeyCode::tab, Flags::control | shift},
          {KeyCode::tab, Flags::control | shift}}},
        {"<c-l>zz<right>", times(1, KeyCode::right, none)},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.keys);
        Scene scene;
        openButtonGroup(scene);
        scene.keys(std::string("<esc>") + row.keys);
        Taps taps;
        for (auto& tap : scene.posted())
            taps.push_back({tap.code, tap.flags});
        EXPECT_EQ(taps, row.taps);
    }
}

// What the indicator shows while keys are pending.
TEST(NonTextNavState, PendingDescriptionAndLabel) {
    // The detail is what has been typed of an unfinished command; it empties when the command
    // completes or is dropped. A "0" alone is a motion and leaves nothing pending, while in "30"
    // it extends the count. A colon typed in Visual mode keeps the VISUAL label and shows only in
    // the detail. An oversized count is shown as the largest signed 64-bit number.
    struct Case {
        const char* keys;
        const char* label;
        const char* detail;
    } cases[] = {
        {"", "NORMAL", ""},
        {"3", "NORMAL", "3"},
        {"30", "NORMAL", "30"},
        {"0", "NORMAL", ""},
        {"3g", "NORMAL", "3g"},
        {"3d", "NORMAL", "3d"},
        {"3dg", "NORMAL", "3dg"},
        {"3dgg", "NORMAL", ""},
        {"z", "NORMAL", "z"},
        {"gg", "NORMAL", ""},
        {":", "COMMAND", ":"},
        {":wq", "COMMAND", ":wq"},
        {"v", "VISUAL", ""},
        {"v:", "VISUAL", ":"},
        {"vd", "NORMAL", ""},
        {"i", "INSERT", ""},
        {"99999999999999999999999", "NORMAL", "9223372036854775807"},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.keys);
        Scene scene;
        auto app = Fixtures::listApp(scene.sim.desktop, Fixtures::ListKind::table, Fixtures::numberedRows(5));
        // This navigator is driven directly, apart from the engine's own, so label and detail come
        // from its callback alone. The scene supplies the list and the layout.
        NonTextNavigator navigator;
        std::string label, detail;
        navigator.onModeChange = [&](ShownMode mode, const std::string& shown) {
            label = std::string(islandText(mode));
            detail = shown;
        };
        auto press = [&](const std::string& character, std::uint16_t code, std::uint64_t flags) {
            navigator.handle(KeyInput(code, flags, character, character), app.container, MenuState::closed);
        };
        // The callback is already set, so this Esc reports the switch to Normal and gives even the
        // case with no further keys a label to compare.
        press("\x1b", KeyCode::escape, 0);
        for (const char* c = row.keys; *c; ++c) {
            // The lookup returns the modifiers along with the key, so a character such as ":"
            // arrives with whatever flags the layout needs to type it.
            auto key = Layout::reverse(std::string(1, *c));
            ASSERT_TRUE(key);
            press(std::string(1, *c), key->keyCode, key->flags);
        }
        EXPECT_EQ(label, row.label);
        EXPECT_EQ(detail, row.detail);
        // Asking the navigator must give the same text as the last callback; a change of the
        // pending keys without a report would make the two differ.
        EXPECT_EQ(navigator.pendingDescription(), row.detail);
    }
}

// Return and "/" hand the keys back to the application: a rename begins, or the search field
// takes the typing.
TEST(NonTextNavKeys, ReturnRenamesAndSlashTypesIntoTheSearchField) {
    Scene scene;
    auto app = finderWith(scene, 5);
    auto spec = Fixtures::textArea("", {{560, 110}, {200, 22}}, false);
    // The subrole is what sets this text area apart as a search field.
    spec.subrole = "AXSearchField";
    auto search = scene.sim.desktop.add(app.window, spec);
    scene.keys("<esc>3G<cr>");
    EXPECT_THAT(Fixtures::renamedRows(scene.sim.desktop), ElementsAre("File 3"));
    EXPECT_EQ(scene.mode(), "insert");
    scene.keys("<esc>/");
    // Typed in a separate call, so the effect of "/" has settled before the first letter. In
    // Normal mode "d" would begin a delete; the full word in the field shows that every letter was
    // passed on as typing.
    scene.keys("draft");
    EXPECT_EQ(Platform::toUtf8(scene.sim.desktop.text(search)->value), "draft");
}
