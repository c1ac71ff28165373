// Click mode as a user meets it: hardware presses into the simulated desktop, through the real
// tap and key router, labels on the overlay and the island, and the click that comes out in the
// fixture application.

#include "LogLines.hpp"

#include "Kestrova/Click/ClickMode.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Indicator/HintBar.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/ClickFixtures.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Kestrova;
using Platform::milliseconds;
using Platform::seconds;
using Platform::Sim::ElementSpec;
using Platform::Sim::ModifierKey;
namespace Fixtures = Platform::Sim::Fixtures;
namespace KeyCode = Platform::KeyCode;

namespace {

// Counts whole lines equal to the text. Two activations over the same window log the same line, so
// a test that must tell the first walk's end from the second's needs the number, not just its
// presence.
size_t loggedCount(const std::string& line) {
    auto lines = logLines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The state the scenarios share: one simulation, one fixture application, and the Engine, Prefs
// and Island singletons. A test launches its windows and starts the engine, sets preferences,
// presses the shortcut, lets simulated time run, and then reads the overlay, the island, the log
// and what the desktop recorded. Nothing moves between those steps unless the simulation is run.
struct ClickScenario : testing::Test {
    Platform::Sim::Simulation sim;
    Fixtures::ButtonWindow app;

    ClickScenario() {
        // The log is a file, so lines from an earlier scenario would otherwise satisfy a later
        // check for the same words.
        Platform::Files::remove(Log::url());
        sim.desktop.setScreens({{{{0, 0}, {1440, 900}}, {{0, 25}, {1440, 875}}, 0, "Display"}});
        Layout::rebuild();
        // Only the window: the menu bar is walked by its own tests.
        Prefs::shared().set(Settings::clickMenuBar, false);
    }
    // The engine is started after the fixture's windows exist, and a millisecond of simulated time
    // runs before any key is pressed.
    void start() {
        Engine::shared().start();
        sim.runFor(milliseconds(1));
    }
    void launchButtons(int count = 20) {
        app = Fixtures::buttonWindow(sim.desktop, count, 5);
        start();
    }
    // Every accessibility call of the buttons' application takes this long.
    void launchSlowButtons(Platform::Duration latency) {
        // Launching comes first because the knobs belong to a process and need its pid. They are
        // read, changed and written back whole, so the other knobs keep their values.
        launchButtons();
        auto knobs = sim.desktop.knobs(app.pid);
        knobs.accessibilityLatency = latency;
        sim.desktop.setKnobs(app.pid, knobs);
    }
    // Presses without running the simulation, so a test can choose how far the walk gets before
    // its next step. shortcut() below presses the same keys but runs a second, enough for an
    // ordinary walk to end and its labels to show.
    void pressShortcut() { sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, KeyCode::space); }
    ClickMode& mode() { return Engine::shared().click(); }
    void shortcut() {
        sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, KeyCode::space);
        sim.runFor(seconds(1));
    }
    void type(const std::string& text) {
        sim.keyboard.type(text);
        sim.runFor(milliseconds(200));
    }
    void chord(std::initializer_list<ModifierKey> modifiers, std::uint16_t key) {
        sim.keyboard.chord(modifiers, key);
        sim.runFor(milliseconds(200));
    }
    std::vector<std::pair<Platform::Element, std::string>> actions() { return sim.desktop.performedActions(); }
    // The badges on the first overlay window, or none when there is no window or it is hidden. The
    // items are variants: outlines are skipped here, so the size counts labels only.
    std::vector<OverlayMarks::Badge> badges() {
        std::vector<OverlayMarks::Badge> found;
        auto shown = mode().overlay()->shown();
        if (shown.empty() || !shown.front().visible) return found;
        for (auto& item : shown.front().items)
            if (auto* badge = std::get_if<OverlayMarks::Badge>(&item)) found.push_back(*badge);
        return found;
    }
    // Dereferences the model without a check, so it is for moments when the island has been given
    // something to show.
    const IslandModel& island() { return *Island::shared().model(); }
};

} // namespace

TEST_F(ClickScenario, ShortcutLabelsEveryButtonAndTheFirstLabelPressesTheFirstInReadingOrder) {
    launchButtons();
    shortcut();
    ASSERT_TRUE(mode().active);
    EXPECT_TRUE(logged("click mode: 20 elements"));
    auto labels = mode().debugLabels();
    ASSERT_EQ(labels.size(), 20u);
    EXPECT_EQ(labels[0], (std::pair<std::string, std::string>{"a", "Button 1"}));
    // Twenty labels from fourteen letters: s gives up its place to become a prefix, which leaves
    // thirteen single letters at 0 to 12 and puts ss at 13. That is why the first button gets a
    // and not s.
    EXPECT_EQ(labels[13], (std::pair<std::string, std::string>{"ss", "Button 14"}));
    EXPECT_EQ(badges().size(), 20u);
    EXPECT_EQ(Island::shared().state().mode, "CLICK");
    EXPECT_EQ(island().status(), "20 elements");

    type("a");
    EXPECT_EQ(actions(), (decltype(actions()){{app.buttons[0], "AXPress"}}));
    EXPECT_FALSE(mode().active);
    EXPECT_TRUE(logged("click AXButton 'Button 1' kind=press at (160.0, 152.0)"));
    EXPECT_TRUE(badges().empty());
    for (auto& delivered : sim.desktop.delivered()) // the keys never reached the application
        EXPECT_NE(delivered.event.type(), Platform::EventType::KeyDown) << delivered.event.keyCode();
}

TEST_F(ClickScenario, TypingNarrowsAMistypeIsDroppedAndTheWholeLabelClicks) {
    launchButtons();
    shortcut();
    type("s");
    auto narrowed = badges();
    // The seven labels that start with s are ss, sa, sd, sf, sj, sk and sl. The other thirteen
    // badges go, and those left carry one typed character.
    ASSERT_EQ(narrowed.size(), 7u);
    EXPECT_EQ(narrowed[0].typed, 1);
    EXPECT_EQ(island().keys(), std::vector<std::string>{"S"});
    EXPECT_EQ(island().status(), "7 elements");
    type("z"); // starts no label
    EXPECT_EQ(badges().size(), 7u);
    EXPECT_EQ(island().keys(), std::vector<std::string>{"S"});
    type("d");
    // The dropped z must leave the s in place for d to complete sd. That label is at 13 + 2 = 15,
    // after ss and sa, hence button 15.
    EXPECT_EQ(actions(), (decltype(actions()){{app.buttons[15], "AXPress"}}));
}

TEST_F(ClickScenario, ModifiersOnTheLastCharacterChooseTheKindOfClick) {
    launchButtons();
    shortcut();
    chord({ModifierKey::LeftShift}, KeyCode::a);
    EXPECT_EQ(actions(), (decltype(actions()){{app.buttons[0], "AXShowMenu"}}));
    EXPECT_FALSE(mode().active);

    shortcut();
    chord({ModifierKey::LeftCommand}, KeyCode::d);
    // The recorded actions add up over the scenario, so a size of one means the Command click
    // added nothing to the earlier AXShowMenu.
    EXPECT_EQ(actions().size(), 1u); // no action: a posted click
    auto clicks = sim.desktop.clicks();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].element, app.buttons[1]);
    // The first button is clicked at (160, 152) in the log line of the first scenario; the second
    // lies 90 points to its right.
    EXPECT_EQ(clicks[0].at, (Platform::Point{250, 152}));
    EXPECT_TRUE(clicks[0].flags & Platform::EventFlags::command);
    EXPECT_TRUE(clicks[0].marked);
    EXPECT_EQ(clicks[0].clickState, 1);

    // Control asks for a double click; a failing press falls back to a posted click.
    shortcut();
    chord({ModifierKey::LeftControl}, KeyCode::f);
    clicks = sim.desktop.clicks();
    // One click from the Command case plus two from the double click. The last has click state 2,
    // and f is the third label after a and d, so it belongs to button 2.
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[2].clickState, 2);
    EXPECT_EQ(clicks[2].element, app.buttons[2]);
}

TEST_F(ClickScenario, AFailingPressFallsBackToAPostedClickAndSoundsWhenAsked) {
    auto spec = Fixtures::button("Stubborn", {{120, 140}, {80, 24}});
    // The button is there and is found as usual, but performing AXPress on it fails, which forces
    // the other way of clicking.
    spec.failingActions = {"AXPress"};
    auto window = Fixtures::windowWith(sim.desktop, {spec});
    start();
    Prefs::shared().set(Settings::clickSounds, true);
    shortcut();
    // With one element no letter has to become a prefix, so the label is the alphabet's first
    // letter, s, and not a as with twenty buttons.
    type("s");
    auto clicks = sim.desktop.clicks();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].button, Platform::MouseButton::Left);
    // Comparing the whole list also shows that the failed press and its fallback sound once, not
    // twice.
    EXPECT_EQ(sim.desktop.application().sounds, std::vector<std::string>{"Tink"});
    (void)window;
}

TEST_F(ClickScenario, WithoutClickAutoSpaceClicksTheLabelAndReturnTheFirstRemaining) {
    launchButtons();
    // The preference is changed after the engine has started and still counts for the next
    // activation.
    Prefs::shared().set(Settings::clickAuto, false);
    shortcut();
    type("sd");
    EXPECT_TRUE(actions().empty());
    // The whole label only narrows the badges to its own; Space is what clicks it. Return needs no
    // whole label: after s it takes the first of the seven left, which is ss at 13.
    EXPECT_EQ(badges().size(), 1u);
    type(" ");
    EXPECT_EQ(actions(), (decltype(actions()){{app.buttons[15], "AXPress"}}));

    shortcut();
    type("s\n");
    ASSERT_EQ(actions().size(), 2u);
    EXPECT_EQ(actions()[1].first, app.buttons[13]); // ss, the first of the s labels
}

TEST_F(ClickScenario, SearchFiltersByTitleTabWrapsShiftJumpsAndReturnClicksTheOutlined) {
    std::vector<ElementSpec> buttons;
    const char* titles[] = {"Save", "Cancel", "Save As…", "Open saved"};
    for (int index = 0; index < 4; ++index)
        buttons.push_back(Fixtures::button(titles[index], {{120.0 + 100 * index, 140}, {80, 24}}));
    auto window = Fixtures::windowWith(sim.desktop, buttons);
    start();
    Prefs::shared().set(Settings::clickSearch, true);
    shortcut();
    auto labels = mode().debugLabels(); // s a d f, left to right
    ASSERT_EQ(labels.size(), 4u);
    type("sav");
    EXPECT_EQ(island().text(), "sav");
    // The match ignores case and may start anywhere in the title: "Save", "Save As…" and "Open
    // saved" contain sav, and "Cancel" does not.
    EXPECT_EQ(island().matchCount(), 3);
    // The outlined button is known by its left edge: the four stand at 120, 220, 320 and 420. The
    // result is -1 when nothing is outlined, and the overlay must have a window, as the first one
    // is read unchecked.
    auto outlineOf = [&] {
        auto shown = mode().overlay()->shown();
        for (auto& item : shown.front().items)
            if (auto* outline = std::get_if<OverlayMarks::Outline>(&item)) return outline->frame.origin.x;
        return -1.0;
    };
    EXPECT_EQ(outlineOf(), 120);
    chord({}, KeyCode::tab);
    // From 120 the outline goes to 320, passing over "Cancel" at 220, because Tab steps through
    // the matches and not through the buttons.
    EXPECT_EQ(outlineOf(), 320);
    chord({}, KeyCode::tab);
    chord({}, KeyCode::tab);
    EXPECT_EQ(outlineOf(), 120); // wrapped
    chord({ModifierKey::LeftShift}, KeyCode::tab);
    EXPECT_EQ(outlineOf(), 420);
    // In search a plain letter is text, so a label character is typed with Shift. Here a whole
    // label moves the outline without clicking.
    chord({ModifierKey::LeftShift}, KeyCode::d); // d labels "Save As…": the outline jumps there
    EXPECT_EQ(outlineOf(), 320);
    EXPECT_TRUE(actions().empty());
    chord({}, KeyCode::deleteKey); // no label characters: the search loses its last one
    EXPECT_EQ(island().text(), "sa");
    // The outline stood on "Save As…" at 320, yet Return presses "Save": shortening the search
    // puts the outline back on the first match.
    chord({}, KeyCode::returnKey);
    ASSERT_EQ(actions().size(), 1u);
    EXPECT_EQ(actions()[0].first, sim.desktop.find(window.pid, [](auto& e) { return e.title == "Save"; }));
}

TEST_F(ClickScenario, SearchTakesPunctuationTypedWithoutShiftOnly) {
    const char* titles[] = {"Version 1.2", "Notes, draft", "What?"};
    std::vector<ElementSpec> buttons;
    for (int index = 0; index < 3; ++index)
        buttons.push_back(Fixtures::button(titles[index], {{120.0 + 140 * index, 140}, {120, 24}}));
    Fixtures::windowWith(sim.desktop, buttons);
    start();
    Prefs::shared().set(Settings::clickSearch, true);
    shortcut();
    chord({ModifierKey::LeftShift}, KeyCode::slash); // "?": Shift with punctuation is no search text
    EXPECT_EQ(island().text(), "");
    // "What?" is among the titles so that a question mark wrongly taken as text would show: the
    // count would fall from three to one.
    EXPECT_EQ(island().matchCount(), 3);
    chord({}, KeyCode::period);
    EXPECT_EQ(island().text(), ".");
    EXPECT_EQ(island().matchCount(), 1);
    chord({ModifierKey::LeftShift}, KeyCode::slash);
    EXPECT_EQ(island().text(), ".");
    // The full stop has to go first, or the comma would make the text \".,\", which no title
    // contains.
    chord({}, KeyCode::deleteKey);
    chord({}, KeyCode::comma);
    EXPECT_EQ(island().text(), ",");
    EXPECT_EQ(island().matchCount(), 1);
    EXPECT_TRUE(actions().empty());
}

TEST_F(ClickScenario, SearchDeletesLabelCharactersBeforeSearchCharacters) {
    launchButtons();
    Prefs::shared().set(Settings::clickSearch, true);
    shortcut();
    type("b");
    // Every button's title contains b, so the search keeps them all and s still has seven labels
    // to choose from. With a single label left for s, the key would not wait.
    chord({ModifierKey::LeftShift}, KeyCode::s); // s starts several labels: wait for more
    EXPECT_EQ(island().keys(), std::vector<std::string>{"S"});
    chord({}, KeyCode::deleteKey);
    EXPECT_TRUE(island().keys().empty());
    EXPECT_EQ(island().text(), "b");
    chord({}, KeyCode::deleteKey);
    EXPECT_EQ(island().text(), "");
}

TEST_F(ClickScenario, ChainActivatesAgainAfterTheClickButNeverAfterATextField) {
    ElementSpec text;
    text.role = "AXTextField";
    text.frame = {{120, 180}, {200, 22}};
    launchButtons(2);
    // The field goes into a window that exists only after the launch. It lies below the buttons,
    // so it comes last in reading order and takes the third label.
    sim.desktop.add(app.window, text);
    Prefs::shared().set(Settings::clickChain, true);
    shortcut();
    sim.keyboard.type("a");
    // Together with the next run this brackets the return: the mode is still off 400 ms after the
    // key and on again by 460 ms.
    sim.runFor(milliseconds(400)); // 400 ms after the key: clicked, not yet back
    EXPECT_EQ(actions().size(), 1u);
    EXPECT_FALSE(mode().active);
    sim.runFor(milliseconds(60));
    EXPECT_TRUE(mode().active);
    sim.runFor(seconds(1));
    auto labels = mode().debugLabels();
    ASSERT_EQ(labels.size(), 3u);
    // The field was given no title, and the empty string confirms that the third label is the
    // field's before it is typed.
    EXPECT_EQ(labels[2].second, "");
    type(labels[2].first); // the field: focused, clicked, and the mode stays off
    // With the 200 ms inside type() this is 1.2 s, far beyond the 460 ms a chained return took
    // above, so a mode still off is not merely late.
    sim.runFor(seconds(1));
    EXPECT_FALSE(mode().active);
    ASSERT_EQ(sim.desktop.clicks().size(), 1u);
    EXPECT_EQ(sim.desktop.focusedElement(app.pid), sim.desktop.findByRole(app.pid, "AXTextField"));
}

TEST_F(ClickScenario, EscWhileFindingEndsTheModeAndNoLabelEverAppears) {
    // At 15 ms for an accessibility call, 50 ms allow about three, so the walk over twenty buttons
    // is still going when the keys arrive.
    launchSlowButtons(milliseconds(15));
    pressShortcut();
    sim.runFor(milliseconds(50));
    EXPECT_TRUE(mode().active);
    sim.keyboard.type("a");
    sim.keyboard.press(KeyCode::escape);
    sim.runFor(seconds(2));
    EXPECT_FALSE(mode().active);
    // The walk is not cut short: it ends and logs its count after Esc. The line proves that a
    // result did arrive and was thrown away, without which the empty overlay would show little.
    EXPECT_TRUE(logged("click mode: 20 elements"));
    EXPECT_TRUE(badges().empty());
    EXPECT_TRUE(actions().empty()); // the "a" queued before Esc clicks nothing
    EXPECT_FALSE(Island::shared().state().expanded);
}

TEST_F(ClickScenario, AnEarlierActivationsDiscoveryNeverDrawsForTheNextOne) {
    launchSlowButtons(milliseconds(10));
    pressShortcut();
    sim.runFor(milliseconds(20));
    sim.keyboard.press(KeyCode::escape);
    sim.runFor(milliseconds(20));
    sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, KeyCode::space);
    auto walks = [] { return loggedCount("click mode: 20 elements"); };
    ASSERT_TRUE(sim.runUntil([&] { return walks() == 1; }));
    // One accessibility call takes 10 ms here, so within 5 ms the second walk cannot have
    // finished. Any badge seen now would have come from the first walk.
    sim.runFor(milliseconds(5));
    EXPECT_TRUE(mode().active);
    EXPECT_TRUE(badges().empty()); // the first walk is not drawn for the second activation
    ASSERT_TRUE(sim.runUntil([&] { return walks() == 2; }));
    sim.runFor(milliseconds(50));
    EXPECT_EQ(badges().size(), 20u);
}

TEST_F(ClickScenario, IgnoredAppsHintBarOffAndAMouseDown) {
    launchButtons();
    // Applications are ignored by bundle identifier, and this is the one the button fixture runs
    // under.
    Prefs::shared().set(Settings::clickIgnored, {"com.example.Buttons"});
    shortcut();
    EXPECT_FALSE(mode().active);
    for (auto& delivered : sim.desktop.delivered()) // the shortcut is still the program's
        EXPECT_NE(delivered.event.type(), Platform::EventType::KeyDown);

    // Removing the value, rather than setting an empty list, goes back to the default, under which
    // the same application can be labelled again.
    Prefs::shared().remove(Settings::clickIgnored);
    Island::shared().show({.mode = "NORMAL"});
    sim.runFor(milliseconds(10)); // shown; the focus watcher would take it down at its next tick
    EXPECT_EQ(Island::shared().state().mode, "NORMAL");
    EXPECT_TRUE(Island::shared().state().expanded) << island().visible();
    Prefs::shared().set(Settings::showHintBar, false);
    shortcut();
    EXPECT_TRUE(mode().active);
    // The hint bar preference governs the island only: the labels are drawn as before.
    EXPECT_EQ(badges().size(), 20u);
    EXPECT_FALSE(Island::shared().state().expanded); // the earlier indicator went too

    sim.desktop.postHardware(Platform::Event::mouse(Platform::EventType::LeftMouseDown, {1000, 800},
                                                    Platform::MouseButton::Left));
    sim.runFor(milliseconds(100));
    EXPECT_FALSE(mode().active);
    EXPECT_TRUE(badges().empty());
}

TEST_F(ClickScenario, ZeroElementsAndAHungApplicationStillLeaveEscWorking) {
    auto empty = Fixtures::windowWith(sim.desktop, {});
    start();
    shortcut();
    EXPECT_TRUE(logged("click mode: 0 elements"));
    EXPECT_EQ(island().status(), "0 elements");
    // With no labels, a letter has nothing to match and Return has no first element to click.
    // Neither may end the mode or get in the way of the Esc that follows.
    type("a\n");
    EXPECT_TRUE(mode().active);
    sim.keyboard.press(KeyCode::escape);
    sim.runFor(milliseconds(50));
    EXPECT_FALSE(mode().active);

    auto hung = Fixtures::buttonWindow(sim.desktop, 5, 5, {}, "com.example.Hung");
    auto knobs = sim.desktop.knobs(hung.pid);
    knobs.hung = true;
    sim.desktop.setKnobs(hung.pid, knobs);
    // The first half logged the very line awaited below, so without this the wait would succeed at
    // once and measure nothing.
    Platform::Files::remove(Log::url());
    sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, KeyCode::space);
    // Its messaging timeouts bound the walk: 0.3 s per read of the target.
    auto started = Platform::Clock::now();
    // The wait may last three seconds but the walk must take less than two, so a slow walk fails
    // on its time and a stuck one on the wait.
    EXPECT_TRUE(sim.runUntil([&] { return logged("click mode: 0 elements"); }, seconds(3)));
    EXPECT_LT(Platform::Clock::now() - started, seconds(2));
    sim.keyboard.press(KeyCode::escape);
    sim.runFor(milliseconds(50));
    EXPECT_FALSE(mode().active);
    (void)empty;
}

TEST_F(ClickScenario, AShortAlphabetFallsBackToTheDefaultWithOneLine) {
    launchButtons();
    Prefs::shared().set(Settings::hintAlphabet, "x");
    shortcut();
    EXPECT_TRUE(logged("click mode: hint alphabet has fewer than two characters, using the default"));
    // One letter can make only one label, so using x as it stands would leave nineteen of the
    // twenty buttons without one.
    EXPECT_EQ(mode().debugLabels().size(), 20u);
    sim.keyboard.press(KeyCode::escape);
    sim.runFor(milliseconds(50));
    EXPECT_FALSE(mode().active);
}

TEST(ClickModeKinds, PrintByTheirCaseNames) {
    EXPECT_EQ(ClickMode::name(ClickMode::Kind::press), "press");
    EXPECT_EQ(ClickMode::name(ClickMode::Kind::right), "right");
    // The double click prints as \"double\", shorter than its enumerator. The log's kind= field
    // shows such a name, as in kind=press.
    EXPECT_EQ(ClickMode::name(ClickMode::Kind::doubleClick), "double");
    EXPECT_EQ(ClickMode::name(ClickMode::Kind::commandClick), "commandClick");
}

TEST_F(ClickScenario, HintBarShowsTheContentOrHidesWhenOff) {
    start();
    // The hint bar is driven directly, with no activation and no window, so what the island shows
    // comes from this call alone.
    HintBar::shared().show({"CLICK", "sav", 3, std::nullopt, {"S"}});
    sim.runFor(seconds(1));
    EXPECT_EQ(island().mode(), "CLICK");
    EXPECT_EQ(island().text(), "sav");
    EXPECT_EQ(island().matchCount(), 3);
    EXPECT_EQ(island().keys(), std::vector<std::string>{"S"});
    EXPECT_EQ(island().hint(), std::nullopt);
    Prefs::shared().set(Settings::showHintBar, false);
    // With the preference off, a new call must also take down what the earlier one left showing,
    // not just decline to draw.
    HintBar::shared().show({"CLICK", std::nullopt, std::nullopt, "5 elements", {}});
    sim.runFor(seconds(1));
    EXPECT_FALSE(Island::shared().state().expanded);
}
