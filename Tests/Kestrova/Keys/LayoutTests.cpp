/*
 * Checks the keyboard layout table and the switcher that changes the input source with the editing
 * mode, both against simulated input sources. The table is read forwards, from key and modifiers
 * to character, and backwards, from character to key; it is refilled either by an explicit rebuild
 * or, after Layout::start, by the notice of a source change. The switcher remembers the user's
 * source when it leaves it and selects it again on return to insert mode. Both react through the
 * main queue, so the tests run the simulation for a moment before looking at the outcome.
 */
#include "LogLines.hpp"

#include "Kestrova/Keys/InputSourceSwitcher.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Files.hpp"
#include "Platform/InputSources.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

using namespace Kestrova;
namespace Sim = Platform::Sim;

namespace {

// The bits held in the second value of a LayoutKey: "€" on the US layout is key 19 with both of
// them set.
constexpr std::uint64_t shift = 0x20000, option = 0x80000;

// An empty expected value means that the key yields no usable character with those modifiers, as
// with dead keys and control values.
struct ForwardCase {
    std::uint16_t code;
    bool shift, option;
    std::optional<std::string> expected;
};

// An empty expected value means that no key types the character directly, even if a dead key
// sequence could compose it.
struct BackwardCase {
    const char* character;
    std::optional<LayoutKey> expected;
};

struct LayoutCase {
    const char* identifier;
    std::vector<ForwardCase> forward;
    std::vector<BackwardCase> backward;
};


} // namespace

TEST(Layout, TablesOfEveryFixtureLayoutBothWays) {
    const std::optional<std::string> none;
    const std::optional<LayoutKey> noKey;
    // When several keys type a character, the backward lookup prefers the one with fewer modifiers
    // and then the lower key code. On the US layout "1" is plain on 18 and on 83, so 18 wins; on
    // the French one key 18 needs Shift for it, so the plain 83 wins.
    const LayoutCase layouts[] = {
        {"com.apple.keylayout.US",
         {{0, false, false, "a"}, {0, true, false, "A"}, {0, false, true, "å"}, {0, true, true, "Å"},
          {18, true, false, "!"}, {83, false, false, "1"}, {49, false, false, " "}, {117, false, false, "\x7f"},
          {14, false, true, none},   // Option+E is a dead key
          {36, false, false, none},  // Return types a control value
          {123, false, false, none}, // so do the arrows
          {122, false, false, none}, // and the function keys
          {200, false, false, none}},
         {{"1", LayoutKey{18, 0}}, // the row, not the keypad's 83
          {"!", LayoutKey{18, shift}},
          {"a", LayoutKey{0, 0}},
          {"A", LayoutKey{0, shift}},
          {"€", LayoutKey{19, shift | option}},
          {"\x7f", LayoutKey{117, 0}},
          {"*", LayoutKey{67, 0}}, // the keypad's plain key beats Shift on the row
          {"´", noKey},
          {"é", noKey}}},
        {"com.apple.keylayout.German",
         {{16, false, false, "z"}, {6, false, false, "y"}, {37, false, true, "@"}, {10, false, false, none},
          {24, false, false, none}, {24, true, false, none}, {24, false, true, "'"}, {41, false, false, "ö"},
          {41, true, false, "Ö"}},
         {{"@", LayoutKey{37, option}},
          {"\\", LayoutKey{26, shift | option}},
          {"“", LayoutKey{19, option}}, // Option alone beats the Shift+Option of key 10
          {"#", LayoutKey{42, 0}},
          {"^", LayoutKey{22, shift | option}},
          {"z", LayoutKey{16, 0}},
          {"ß", LayoutKey{27, 0}},
          {"´", noKey}}},
        {"com.apple.keylayout.French",
         {{12, false, false, "a"}, {0, false, false, "q"}, {18, false, false, "&"}, {18, true, false, "1"},
          {33, false, false, none}, {33, true, false, none}, {42, false, false, none}, {42, true, false, "£"},
          {45, false, true, none}},
         {{"a", LayoutKey{12, 0}},
          {"1", LayoutKey{83, 0}}, // the keypad's plain 1 beats Shift on the row
          {"@", LayoutKey{50, 0}},
          {"[", LayoutKey{23, shift | option}},
          {"{", LayoutKey{23, option}},
          {"|", LayoutKey{37, shift | option}},
          {"é", LayoutKey{19, 0}},
          {"~", noKey}}},
        {"com.apple.keylayout.Dvorak",
         {{1, false, false, "o"}, {12, false, false, "'"}, {12, true, false, "\""}, {44, false, false, "z"},
          {2, false, true, none}},
         {{"a", LayoutKey{0, 0}},
          {"s", LayoutKey{41, 0}},
          {"'", LayoutKey{12, 0}},
          {"Z", LayoutKey{44, shift}},
          {"[", LayoutKey{27, 0}},
          {"ø", LayoutKey{1, option}}}},
        {"com.apple.keylayout.Russian",
         {{12, false, false, "й"}, {12, true, false, "Й"}, {0, false, false, "ф"}, {20, true, false, "№"},
          {0, false, true, none}},
         {{"й", LayoutKey{12, 0}},
          {"Ё", LayoutKey{50, shift}},
          {"1", LayoutKey{18, 0}},
          {",", LayoutKey{22, shift}}, // Shift+6 comes before Shift on key 44 in code order
          {"a", noKey},
          {"j", noKey}}},
    };
    Sim::Simulation sim;
    for (auto& layout : layouts) {
        // A failed selection has to end the test, or the rows would be compared with the table of
        // the layout before.
        ASSERT_TRUE(Platform::inputSources().select(layout.identifier));
        // Layout::start is not called in this test, so the table is rebuilt by hand, and only
        // after the selection, since it is filled from the current source.
        Layout::rebuild();
        for (auto& row : layout.forward)
            EXPECT_EQ(Layout::character(row.code, row.shift, row.option), row.expected)
                << layout.identifier << " code " << row.code << " shift " << row.shift << " option "
                << row.option;
        for (auto& row : layout.backward)
            EXPECT_EQ(Layout::reverse(row.character), row.expected) << layout.identifier << " " << row.character;
        EXPECT_LE(Layout::entries(), 512u);
    }
}

TEST(Layout, FollowsTheInputSourceChangeOnTheMainThread) {
    // Starts from an empty log, so that the lines read below were written during this test.
    Platform::Files::remove(Log::url());
    Sim::Simulation sim;
    // Builds the table at once and logs it, besides following later changes; no simulated time has
    // to pass before the next line.
    Layout::start();
    EXPECT_EQ(Layout::character(12, false, false), "q");
    auto entries = Layout::entries();
    EXPECT_EQ(logLines().back(), "keyboard layout table rebuilt: " + std::to_string(entries) + " entries");

    Platform::inputSources().select("com.apple.keylayout.French");
    EXPECT_EQ(Layout::character(12, false, false), "q"); // the notice has not arrived yet
    // Lets the main queue deliver the notice; key 12 then reads as the French "a" instead of the
    // US "q".
    sim.runFor(Platform::milliseconds(1));
    EXPECT_EQ(Layout::character(12, false, false), "a");

    // A source without layout data leaves the tables as they were, silently.
    auto lines = logLines().size();
    // The null pointer at the end is the layout data this source lacks. The switch to it still
    // sends a notice, and the French table must survive that.
    sim.desktop.addInputSource({"com.example.inputmethod", "Example", "TISCategoryKeyboardInputSource", true,
                                true, nullptr});
    Platform::inputSources().select("com.example.inputmethod");
    sim.runFor(Platform::milliseconds(1));
    EXPECT_EQ(Layout::character(12, false, false), "a");
    EXPECT_EQ(logLines().size(), lines);
    Platform::inputSources().select("com.apple.keylayout.US");
    sim.runFor(Platform::milliseconds(1));
}

namespace {

// The switcher is used through static functions, so its remembered mode and source outlive a test
// and are reset on both sides of it. The simulation is a member and therefore exists before SetUp
// and until after TearDown.
struct SwitcherTest : testing::Test {
    Sim::Simulation sim;
    void SetUp() override {
        InputSourceSwitcher::resetForTesting();
        Prefs::shared().set(Settings::normalInputSource, "com.apple.keylayout.US");
        // The user's own source in these tests is German, different from the configured US one, so
        // that a switch can be seen.
        Platform::inputSources().select("com.apple.keylayout.German");
        sim.runFor(Platform::milliseconds(1));
        // Comes last, after the German selection has settled, so the log holds only what the test
        // itself causes.
        Platform::Files::remove(Log::url());
    }
    void TearDown() override {
        InputSourceSwitcher::resetForTesting();
    }
    std::string current() { return sim.desktop.currentInputSourceId(); }
    // The switcher's own lines (the layout's rebuild lines follow each switch).
    std::vector<std::string> switches() {
        std::vector<std::string> lines;
        for (auto& line : logLines())
            if (line.starts_with("input source")) lines.push_back(line);
        return lines;
    }
    // Reports a mode and lets the queued switch happen. Tests that look at the moment between the
    // two call modeChanged directly.
    void publish(const char* mode) {
        InputSourceSwitcher::modeChanged(mode);
        sim.runFor(Platform::milliseconds(1));
    }
};

} // namespace

TEST_F(SwitcherTest, SelectsTheNormalSourceOnceAndGivesTheUsersBackOnce) {
    InputSourceSwitcher::modeChanged("normal");
    EXPECT_EQ(current(), "com.apple.keylayout.German"); // switching waits for the main queue
    sim.runFor(Platform::milliseconds(1));
    EXPECT_EQ(current(), "com.apple.keylayout.US");
    EXPECT_EQ(InputSourceSwitcher::originalForTesting(), "com.apple.keylayout.German");
    // Further modes after normal must neither select again nor overwrite the remembered German
    // source with the US one.
    publish("visual");
    publish("search");
    publish("insert");
    EXPECT_EQ(current(), "com.apple.keylayout.German");
    EXPECT_EQ(InputSourceSwitcher::originalForTesting(), std::nullopt);
    // The remembered source was used up by the first insert, so this second one adds no line to
    // the list below.
    publish("insert");
    EXPECT_EQ(switches(), (std::vector<std::string>{"input source -> com.apple.keylayout.US",
                                                    "input source -> com.apple.keylayout.German"}));
}

TEST_F(SwitcherTest, NothingIsSelectedWhenTheSourceIsAlreadyCurrent) {
    // Replaces the German source from SetUp with the very one the setting names, which leaves the
    // switcher nothing to change or to give back.
    Platform::inputSources().select("com.apple.keylayout.US");
    sim.runFor(Platform::milliseconds(1));
    publish("normal");
    publish("insert");
    EXPECT_EQ(current(), "com.apple.keylayout.US");
    EXPECT_EQ(switches(), std::vector<std::string>{});
}

TEST_F(SwitcherTest, WithoutASettingTheGroupIsStillFollowed) {
    // An empty setting turns switching off, but the mode group is still recorded; "normal" is kept
    // as "vim".
    Prefs::shared().set(Settings::normalInputSource, "");
    publish("normal");
    EXPECT_EQ(InputSourceSwitcher::lastModeForTesting(), "vim");
    EXPECT_EQ(current(), "com.apple.keylayout.German");
    // Set while in Normal: takes effect at the next change of group, not before.
    Prefs::shared().set(Settings::normalInputSource, "com.apple.keylayout.US");
    publish("visual");
    EXPECT_EQ(current(), "com.apple.keylayout.German");
    publish("insert"); // nothing to give back
    publish("command");
    EXPECT_EQ(current(), "com.apple.keylayout.US");
}

// The user's source is remembered even though the named one cannot be found. The return to insert
// therefore selects German and logs it although German never stopped being current, while the
// failed attempt leaves no line.
TEST_F(SwitcherTest, UnknownSourceSelectsNothingButTheUsersIsGivenBack) {
    Prefs::shared().set(Settings::normalInputSource, "com.example.missing");
    publish("normal");
    EXPECT_EQ(current(), "com.apple.keylayout.German");
    EXPECT_EQ(InputSourceSwitcher::originalForTesting(), "com.apple.keylayout.German");
    publish("insert");
    EXPECT_EQ(switches(), std::vector<std::string>{"input source -> com.apple.keylayout.German"});
}

TEST_F(SwitcherTest, DisabledButInstalledSourcesCanBeSelected) {
    // The first flag, false here, marks the source as not enabled; the same flag keeps it out of
    // enabledLayouts in the next test.
    sim.desktop.addInputSource({"com.apple.keylayout.Greek", "Greek", "TISCategoryKeyboardInputSource", false,
                                true, Sim::usLayout()});
    Prefs::shared().set(Settings::normalInputSource, "com.apple.keylayout.Greek");
    publish("normal");
    EXPECT_EQ(current(), "com.apple.keylayout.Greek");
}

TEST_F(SwitcherTest, EnabledLayoutsSkipSourcesWithoutNameAndDisabledOnes) {
    // Each added source breaks exactly one condition: this one is enabled but has an empty name,
    // and Greek has a name but is not enabled.
    sim.desktop.addInputSource({"com.example.noname", "", "TISCategoryKeyboardInputSource", true, true,
                                Sim::usLayout()});
    sim.desktop.addInputSource({"com.apple.keylayout.Greek", "Greek", "TISCategoryKeyboardInputSource", false,
                                true, Sim::usLayout()});
    using Pair = std::pair<std::string, std::string>;
    // The pairs hold identifier and display name, in the order of the simulated sources.
    EXPECT_EQ(InputSourceSwitcher::enabledLayouts(),
              (std::vector<Pair>{{"com.apple.keylayout.US", "U.S."},
                                 {"com.apple.keylayout.German", "German"},
                                 {"com.apple.keylayout.French", "French"},
                                 {"com.apple.keylayout.Dvorak", "Dvorak"},
                                 {"com.apple.keylayout.Russian", "Russian"}}));
}
