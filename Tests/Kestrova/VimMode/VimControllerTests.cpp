/*
 * Drives a VimController inside a simulated desktop and checks what becomes of each key: whether
 * it is consumed, which field is tracked, which route is recorded and which events reach the
 * editor. Most tests build a Scene, change settings or focus, then call handle, whose effects are
 * read back from the controller, EngineRoute, the delivered events or the pasteboard. Rules with
 * many variants are kept as tables of rows, where a setup step runs on a new Scene before the key
 * or query. Settings and the last route live outside the controller, so the order of setup, key
 * and check matters.
 */
#include "Rows.hpp"
#include "SettingsStore.hpp"
#include "TextFieldApps.hpp"

#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/TextFields/Served.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;
using Platform::Element;
using Platform::EventType;
using Platform::milliseconds;
using Platform::seconds;

namespace {

// Each mask is a separate bit, so they combine with a bitwise or: command | shift gives 0x120000.
constexpr std::uint64_t command = 0x100000, shift = 0x20000, control = 0x40000;

KeyInput esc(std::uint64_t flags = 0) {
    return KeyInput(KeyCode::escape, flags, "\x1b", "\x1b");
}
// Carries no modifier flags, so a shifted key has to be built as a KeyInput directly, as the ZZ
// test does. The caller must pair the character with its key code, because nothing here checks
// that they match.
KeyInput letter(char c, std::uint16_t code) {
    return KeyInput(code, 0, std::string(1, c), std::string(1, c));
}

// The settings a row changes, by key and in the row's shape; the scene's world takes them away.
struct SceneSettings {
    // Writes to the shared test store rather than to the Scene, so a value set halfway through a
    // test applies to later calls on the same controller.
    void set(const std::string& key, nlohmann::json value) { Testing::settingsStore().set(key, std::move(value)); }
};

// Starts from a text area fixture so that the element has readable text, then overrides what
// identifies it. No caller here passes secure, so the password rows are recognised by role or
// subrole alone.
ElementSpec field(const std::string& role, const std::string& subrole = {}, bool secure = false) {
    auto spec = Fixtures::textArea("hunter2", {{220, 600}, {200, 22}}, false);
    spec.role = role;
    spec.subrole = subrole;
    spec.text->secure = secure;
    return spec;
}

// Has no text part, which makes it the focusable element that is not a text field.
ElementSpec button() {
    ElementSpec spec;
    spec.role = "AXButton";
    spec.title = "OK";
    spec.frame = {{220, 640}, {80, 22}};
    return spec;
}

// Member order matters: sim is built first and destroyed last, so the desktop outlives the
// controller that works on it.
struct Scene {
    Simulation sim;
    SceneSettings settings;
    Fixtures::TextEdit app;
    std::shared_ptr<VimController> controller;

    // The editor is launched before the controller exists, so the first key already finds a
    // frontmost application with a text area. Later checks rely on the text "abc".
    Scene() {
        app = Fixtures::textEdit(sim.desktop, "abc");
        Layout::rebuild();
        controller = std::make_shared<VimController>();
    }
    // Adds an element to the editor's window and focuses it.
    Element focusNew(ElementSpec spec) {
        // Tests that query an element directly call desktop.add themselves and skip the focus
        // step, which only matters when a key is handled.
        auto element = sim.desktop.add(app.window, std::move(spec));
        sim.desktop.focus(element);
        return element;
    }
    // Key events the frontmost editor received since the start.
    std::vector<std::pair<std::uint16_t, std::uint64_t>> keyDowns() {
        // The list is cumulative and holds key presses only. Checks made later in a test therefore
        // look at back() instead of comparing the whole list.
        std::vector<std::pair<std::uint16_t, std::uint64_t>> keys;
        for (auto& delivered : sim.desktop.delivered())
            if (delivered.event.type() == EventType::KeyDown)
                keys.push_back({delivered.event.keyCode(), delivered.event.flags()});
        return keys;
    }
};

// The gate ----------------------------------------------------------------------------------------

struct GateCase {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    // Runs after the Scene is complete and before the key is handled.
    std::function<void(Scene&)> setup;
    KeyInput key;
    // Expected result of handle; false leaves the key to the application.
    bool consumed;
    // Whether the controller holds an element afterwards. A key can be consumed without one, as
    // with Command-Esc or a focused button.
    bool tracksField;
    // An empty value demands that no route was recorded at all; it does not mean that the route is
    // ignored.
    std::optional<std::pair<std::string, std::string>> route; // engine, reason
};

using TestSupport::PrintTo; // the rows print by name

// Must stay above the table, since globals in one source file are initialised from top to bottom
// and the rows copy this value. Both strings are compared exactly.
const std::pair<std::string, std::string> accessibilityRoute{"Accessibility",
                                                              "the text field reports its text and cursor"};

// The first row is the baseline: plain Esc in the untouched editor. The others change the setup or
// the key, so a differing expectation can be traced to that one change.
const GateCase gateCases[] = {
    {"TextAreaEscEntersNormal", [](Scene&) {}, esc(), true, true, accessibilityRoute},
    {"VimDisabled", [](Scene& s) { s.settings.set("vimEnabled", false); }, esc(), false, false, std::nullopt},
    {"IgnoredApp", [](Scene& s) { s.settings.set("ignoredBundles", {"com.apple.TextEdit"}); }, esc(), false, false,
     std::nullopt},
    {"AppSetOff", [](Scene& s) { s.settings.set("appStrategies", {{"com.apple.TextEdit", "off"}}); }, esc(), false,
     false, std::nullopt},
    {"LoginWindow",
     [](Scene& s) {
         TextFieldApps::launchEditor(s.sim.desktop, "com.apple.loginwindow", "x");
     },
     esc(), false, false, std::nullopt},
    {"OwnWindows", [](Scene& s) { s.sim.desktop.activate(s.sim.ownPid); }, esc(), false, false, std::nullopt},
    {"AppWithoutBundleIsRoutedByAuto",
     [](Scene& s) {
         // Without a bundle identifier there is no entry to find in the ignore list or the per-app
         // strategies, so the result equals the baseline row.
         TextFieldApps::launchEditor(s.sim.desktop, std::nullopt, "x");
     },
     esc(), true, true, accessibilityRoute},
    {"CommandEscPostsAPlainEsc", [](Scene&) {}, esc(command), true, false, std::nullopt},
    {"CommandShiftEscToo", [](Scene&) {}, esc(command | shift), true, false, std::nullopt},
    {"AnotherEscapeModifierWordTakesTheNormalRoute", [](Scene& s) { s.settings.set("escapeModifier", "hyper"); },
     esc(command), true, true, accessibilityRoute},
    {"PasswordByRole", [](Scene& s) { s.focusNew(field("AXSecureTextField")); }, esc(), false, false, std::nullopt},
    {"PasswordBySubrole", [](Scene& s) { s.focusNew(field("AXTextField", "AXSecureTextField")); }, esc(), false,
     false, std::nullopt},
    {"PasswordBySubroleOnTheKeyboardPath",
     [](Scene& s) {
         // The keyboard strategy alone would consume Esc and track the field, as a later row
         // shows. The password subrole has to win over it.
         s.settings.set("appStrategies", {{"com.apple.TextEdit", "keyboard"}});
         s.focusNew(field("AXTextField", "AXSecureTextField"));
     },
     esc(), false, false, std::nullopt},
    {"NotionPageRoot",
     [](Scene& s) {
         // The role by itself would be served; the class list is what makes the gate leave this
         // element alone.
         auto spec = field("AXTextArea");
         spec.attributes["AXDOMClassList"] = Platform::AXArray{"notion-page", "whenContentEditable"};
         s.focusNew(spec);
     },
     esc(), false, false, std::nullopt},
    {"KeyboardAppButtonGoesToListsWithTheRouteUnchanged",
     [](Scene& s) {
         // The key is consumed but no route is noted, unlike the same button under the "ax"
         // strategy in a later row.
         s.settings.set("appStrategies", {{"com.apple.TextEdit", "keyboard"}});
         s.focusNew(button());
     },
     esc(), true, false, std::nullopt},
    {"KeyboardAppTextFieldIsNeverRead",
     [](Scene& s) { s.settings.set("appStrategies", {{"com.apple.TextEdit", "keyboard"}}); }, esc(), true, true,
     std::pair<std::string, std::string>{"Keyboard", "set for this app"}},
    {"AxAppButtonNamesItsRole",
     [](Scene& s) {
         s.settings.set("appStrategies", {{"com.apple.TextEdit", "ax"}});
         s.focusNew(button());
     },
     esc(), true, false, std::pair<std::string, std::string>{"Lists and controls", "not a text field (AXButton)"}},
    {"AxAppElementWithoutRole",
     [](Scene& s) {
         s.settings.set("appStrategies", {{"com.apple.TextEdit", "ax"}});
         ElementSpec bare;
         bare.frame = {{220, 640}, {80, 22}};
         // Stores an empty value for the role, so the recorded reason shows "?" where the button
         // row shows AXButton.
         bare.attributes["AXRole"] = Platform::AXValue(); // answers no value
         s.focusNew(bare);
     },
     esc(), true, false, std::pair<std::string, std::string>{"Lists and controls", "not a text field (?)"}},
    {"UnreadableTextRoleGoesToTheKeyboard",
     [](Scene& s) {
         // A text role with no text part: the field is still tracked, but the route falls back to
         // the keyboard.
         ElementSpec spec;
         spec.role = "AXTextField";
         spec.frame = {{220, 640}, {80, 22}};
         s.focusNew(spec);
     },
     esc(), true, true, std::pair<std::string, std::string>{"Keyboard", "the field does not report its text"}},
};

class VimControllerGateTable : public testing::TestWithParam<GateCase> {};

TEST_P(VimControllerGateTable, DecidesWhoGetsTheKey) {
    auto& row = GetParam();
    Scene scene;
    row.setup(scene);
    // Has to come first, because the element and the route checked below are results of this call.
    EXPECT_EQ(scene.controller->handle(row.key), row.consumed);
    EXPECT_EQ(scene.controller->element().has_value(), row.tracksField);
    auto route = EngineRoute::last();
    // Stops the test on a mismatch; otherwise the comparison below could dereference an empty
    // row.route.
    ASSERT_EQ(route.has_value(), row.route.has_value());
    if (route) {
        EXPECT_EQ(std::make_pair(route->engine, route->reason), *row.route);
    }
    // The count must be back at zero whichever way the key went, including rows where it was
    // passed on.
    EXPECT_EQ(scene.controller->handlingForTesting(), 0);
}

INSTANTIATE_TEST_SUITE_P(VimControllerGate, VimControllerGateTable, testing::ValuesIn(gateCases),
                         [](auto& info) { return std::string(info.param.name); });

// The one answer the key gate, the focus watcher and the monitor take about the frontmost
// application, each reason first where several apply.
TEST(VimControllerGate, ServedNamesWhyAnApplicationIsLeftAlone) {
    struct Row {
        const char* name;
        std::function<void(Scene&)> setup;
        Served served;
    };
    const Row rows[] = {
        {"TextEdit", [](Scene&) {}, Served::yes},
        {"VimDisabledBeforeAllElse",
         [](Scene& s) {
             // Both settings apply at once, so expecting vimOff proves that the main switch is
             // tested before the ignore list.
             s.settings.set("vimEnabled", false);
             s.settings.set("ignoredBundles", {"com.apple.TextEdit"});
         },
         Served::vimOff},
        {"OwnWindows", [](Scene& s) { s.sim.desktop.activate(s.sim.ownPid); }, Served::ownApp},
        // Another process of our bundle (the self-test's host) is served like any application.
        {"AnotherProcessOfOurs",
         [](Scene& s) { TextFieldApps::launchEditor(s.sim.desktop, "com.kestrova.Kestrova", "x"); }, Served::yes},
        {"LoginWindow",
         [](Scene& s) { TextFieldApps::launchEditor(s.sim.desktop, "com.apple.loginwindow", "x"); },
         Served::securityUI},
        {"IgnoredBeforeItsStrategy",
         [](Scene& s) {
             // The same kind of overlap: the app is ignored and also set to off, and ignored must
             // be the reason given.
             s.settings.set("ignoredBundles", {"com.apple.TextEdit"});
             s.settings.set("appStrategies", {{"com.apple.TextEdit", "off"}});
         },
         Served::ignored},
        {"StrategyOff",
         [](Scene& s) {
             s.settings.set("appStrategies", {{"com.apple.TextEdit", "off"}});
         },
         Served::strategyOff},
        {"NoBundleIsServedAutomatically",
         [](Scene& s) { TextFieldApps::launchEditor(s.sim.desktop, std::nullopt, "x"); }, Served::yes},
    };
    for (auto& row : rows) {
        // A new Scene for each row keeps settings and launched applications from leaking into the
        // next one.
        Scene scene;
        row.setup(scene);
        auto front = Platform::workspace().frontmostApplication();
        ASSERT_TRUE(front) << row.name;
        EXPECT_EQ(served(*front), row.served) << row.name;
    }
}

TEST(VimControllerGate, EscapeModifierPostsABareEscThatPassesTheApplication) {
    Scene scene;
    ASSERT_TRUE(scene.controller->handle(esc(command)));
    // The bare Esc is posted, not returned, so the simulation must deliver it before the events
    // are read.
    scene.sim.settle();
    // Comparing the whole list shows that exactly one press arrived, with the Command flag gone.
    EXPECT_EQ(scene.keyDowns(), (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{KeyCode::escape, 0}}));
    EXPECT_EQ(scene.sim.desktop.text(scene.app.textArea)->value, u"abc");
}

TEST(VimControllerGate, LostFieldNoticeIsTakenByTheNextKey) {
    Scene scene;
    ASSERT_TRUE(scene.controller->handle(esc()));
    ASSERT_EQ(scene.controller->engine().mode, KsVim::Mode::normal);
    // The controller is in Normal mode here, so if the notice were ignored, x would be taken as a
    // command and handle would return true.
    scene.controller->setLostReason(LostReason::focusMoved);
    // The field is mirrored anew: a new field starts in Insert mode, where letters pass.
    EXPECT_FALSE(scene.controller->handle(letter('x', KeyCode::x)));
    EXPECT_EQ(scene.controller->engine().mode, KsVim::Mode::insert);
}

TEST(VimControllerGate, OpenMenuSendsKeysToListsOrPassesThem) {
    Scene scene;
    // The same Esc is consumed in an untouched Scene, so the open menu alone accounts for the
    // different result.
    scene.controller->setMenuIsOpen(true);
    EXPECT_FALSE(scene.controller->handle(esc()));
    EXPECT_FALSE(scene.controller->element());
}

// Esc decisions, fields and block cursors ---------------------------------------------------------

TEST(VimControllerEsc, DecisionNamesTheFieldKind) {
    Scene scene;
    // Built from the inside out, because push_back copies: the text area must be in the web area
    // before that goes into the window.
    auto web = [&] {
        ApplicationSpec spec;
        spec.bundleIdentifier = "com.apple.Safari";
        ElementSpec window;
        window.role = "AXWindow";
        ElementSpec area;
        area.role = "AXWebArea";
        area.children.push_back(Fixtures::textArea("note", {{0, 0}, {100, 40}}));
        window.children.push_back(area);
        spec.windows.push_back(window);
        auto pid = scene.sim.desktop.launch(spec);
        return scene.sim.desktop.findByRole(pid, "AXTextArea");
    }();
    auto multiValue = scene.focusNew(field("AXTextField"));
    // The newline alone changes the key from single to multi; the editor's own AXTextField, in the
    // second row, stays single.
    scene.sim.desktop.setText(multiValue, u"a\nb", 0);
    struct Row {
        Element element;
        EscLearning::Decision decision;
    };
    const Row rows[] = {
        {scene.app.textArea, {"com.apple.TextEdit|AXTextArea|-|multi|native", false, true}},
        {scene.app.field, {"com.apple.TextEdit|AXTextField|-|single|native", true, true}},
        {web, {"com.apple.Safari|AXTextArea|-|multi|web", false, true}},
        {multiValue, {"com.apple.TextEdit|AXTextField|-|multi|native", false, true}},
    };
    for (auto& row : rows)
        EXPECT_EQ(EscLearning::decision(row.element), row.decision) << row.decision.key;
}

TEST(VimControllerField, WhichElementsVimModeServes) {
    Scene scene;
    // An unknown role that still answers value and selection. It is served under the automatic
    // strategy and refused under the keyboard one.
    auto readableGroup = [] {
        ElementSpec spec;
        spec.role = "AXCustomEditor";
        spec.attributes["AXValue"] = std::string("t");
        spec.attributes["AXSelectedTextRange"] = Platform::Range{0, 0};
        return spec;
    };
    struct Row {
        const char* name;
        ElementSpec spec;
        TextStrategy strategy;
        bool served;
    };
    const Row rows[] = {
        {"TextArea", Fixtures::textArea("", {{0, 0}, {10, 10}}), TextStrategy::automatic, true},
        {"PasswordByRole", field("AXSecureTextField"), TextStrategy::automatic, false},
        {"PasswordBySubrole", field("AXTextField", "AXSecureTextField"), TextStrategy::automatic, false},
        {"Button", button(), TextStrategy::automatic, false},
        {"CustomRoleWithTextAndSelection", readableGroup(), TextStrategy::automatic, true},
        {"CustomRoleOnTheKeyboardStrategy", readableGroup(), TextStrategy::keyboard, false},
        {"NoRole", ElementSpec{}, TextStrategy::automatic, false},
    };
    for (auto& row : rows) {
        // isVimField takes the element and strategy as arguments, so nothing needs focus and one
        // Scene can serve all rows.
        auto element = scene.sim.desktop.add(scene.app.window, row.spec);
        EXPECT_EQ(FocusWatcher::isVimField(element, row.strategy), row.served) << row.name;
    }
}

TEST(VimControllerField, BlockCursorExceptInSearchFieldsOrWhenSwitchedOff) {
    Scene scene;
    auto search = field("AXSearchField");
    auto searchSubrole = field("AXTextField", "AXSearchField");
    EXPECT_EQ(VimController::blockCursor(scene.app.textArea), BlockCursor::on);
    EXPECT_EQ(VimController::blockCursor(scene.sim.desktop.add(scene.app.window, search)), BlockCursor::off);
    EXPECT_EQ(VimController::blockCursor(scene.sim.desktop.add(scene.app.window, searchSubrole)), BlockCursor::off);
    // The same text area gave on a moment ago, so the setting must be read at each call.
    scene.settings.set("blockCursor", false);
    EXPECT_EQ(VimController::blockCursor(scene.app.textArea), BlockCursor::off);
}

// The routing record ------------------------------------------------------------------------------

TEST(VimControllerRoute, SameDecisionWithinASecondKeepsItsTime) {
    Simulation sim;
    EngineRoute::note("com.a", "auto", "Accessibility", "r1");
    auto first = EngineRoute::last();
    sim.runFor(milliseconds(500));
    EngineRoute::note("com.a", "ax", "Accessibility", "r1"); // configured is not compared
    EXPECT_EQ(EngineRoute::last(), first);
    // Still only 500 ms after the first note, but the reason differs, so a new record with a later
    // time replaces it.
    EngineRoute::note("com.a", "auto", "Accessibility", "r2");
    EXPECT_EQ(EngineRoute::last()->reason, "r2");
    EXPECT_GT(EngineRoute::last()->at, first->at);
    sim.runFor(milliseconds(1100));
    EngineRoute::note(std::nullopt, "auto", "Keyboard", "r2");
    EXPECT_EQ(EngineRoute::last()->bundle, "?");
    // Taken at 1600 ms of simulated time; the identical note 1.1 seconds later must carry a later
    // time.
    auto third = EngineRoute::last();
    sim.runFor(seconds(1.1));
    EngineRoute::note(std::nullopt, "auto", "Keyboard", "r2"); // a second later: a new record
    EXPECT_GT(EngineRoute::last()->at, third->at);
}

// Host commands and the clipboard -----------------------------------------------------------------

TEST(VimControllerHost, TabCommandsRepeatAndWriteQuitWaits) {
    Scene scene;
    // Enters Normal mode first, since letters typed in Insert mode would pass to the application.
    ASSERT_TRUE(scene.controller->handle(esc()));
    for (char c : std::string("3gt"))
        scene.controller->handle(letter(c, c == '3' ? KeyCode::digit3 : c == 'g' ? KeyCode::g : KeyCode::t));
    scene.sim.settle();
    auto tabs = scene.keyDowns();
    // The count 3 turns gt into three Control-Tab presses. Matching the full list also proves that
    // Esc, 3, g and t never reached the editor.
    EXPECT_EQ(tabs, (std::vector<std::pair<std::uint16_t, std::uint64_t>>(3, {KeyCode::tab, control})));

    for (char c : std::string("ZZ"))
        scene.controller->handle(KeyInput(KeyCode::z, shift, std::string(1, c), "z"));
    // Stops between the two commands: Command-S is the latest press at 200 ms, and Command-W has
    // followed by 500 ms.
    scene.sim.runFor(milliseconds(200));
    EXPECT_EQ(scene.keyDowns().back(), (std::pair<std::uint16_t, std::uint64_t>{KeyCode::s, command})); // Command-S
    scene.sim.runFor(milliseconds(300));
    EXPECT_EQ(scene.keyDowns().back(), (std::pair<std::uint16_t, std::uint64_t>{KeyCode::w, command})); // Command-W
}

TEST(VimControllerHost, YankReachesThePasteboardOnlyWithTheUnnamedClipboard) {
    Scene scene;
    // A known value to begin with, so a yank that wrongly writes to the pasteboard shows up.
    Platform::generalPasteboard().setString("theirs");
    scene.settings.set("unnamedClipboard", false);
    ASSERT_TRUE(scene.controller->handle(esc()));
    scene.controller->handle(letter('y', KeyCode::y));
    scene.controller->handle(letter('y', KeyCode::y));
    EXPECT_EQ(Platform::generalPasteboard().string(), "theirs");
    scene.settings.set("unnamedClipboard", true);
    scene.controller->handle(letter('y', KeyCode::y));
    scene.controller->handle(letter('y', KeyCode::y));
    // The yank is linewise, so a newline is added although the field holds only "abc".
    EXPECT_EQ(Platform::generalPasteboard().string(), "abc\n");
}

} // namespace
