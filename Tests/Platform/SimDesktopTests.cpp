/*
 * Checks the simulated desktop that stands in for the system: typing, accessibility, windows,
 * screens and notices. Most tests launch a text editor fixture, act on it with hardware keys,
 * posted events or accessibility calls, and compare what it holds afterwards. Input and notices
 * are not applied at once, so a test must settle or run the simulation before it looks. Reading
 * through accessibility() goes by the application's latency, hangs and stale reads, while
 * sim.desktop.text() shows the real text directly.
 */
#include "Platform/Accessibility.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Events.hpp"
#include "Platform/InputSources.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Thread.hpp"
#include "Platform/Workspace.hpp"
#include "Timing.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Platform;
using namespace Platform::Sim;

namespace {

// Reads as a client would, so it takes as long as the application's latency and gives "<error>"
// when the call fails. Meant for elements whose AXValue is a string.
std::string valueOf(Element element) {
    AXValue value;
    if (accessibility().copyAttribute(element, "AXValue", value) != AXError::Success) return "<error>";
    return *value.get<std::string>();
}

// Location and length in UTF-16 units. A failed read or a value of another type gives {-1, -1},
// which no real selection equals.
Range selectionOf(Element element) {
    AXValue value;
    accessibility().copyAttribute(element, "AXSelectedTextRange", value);
    auto* range = value.get<Range>();
    return range ? *range : Range{-1, -1};
}

} // namespace

TEST(SimTextEdit, HardwareTypingArrowsDeletionAndPaste) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop);
    sim.keyboard.type("Hello world");
    sim.settle();
    EXPECT_EQ(valueOf(app.textArea), "Hello world");
    EXPECT_EQ(selectionOf(app.textArea), (Range{11, 0}));

    // From 11 the caret goes to the start of "world" at 6, and two shifted steps select "wo",
    // hence {6, 2}.
    sim.keyboard.chord({ModifierKey::LeftOption}, KeyCode::left); // word left
    sim.keyboard.chord({ModifierKey::LeftShift}, KeyCode::right);
    sim.keyboard.chord({ModifierKey::LeftShift}, KeyCode::right);
    sim.settle();
    EXPECT_EQ(selectionOf(app.textArea), (Range{6, 2}));
    sim.keyboard.press(KeyCode::deleteKey);
    sim.settle();
    EXPECT_EQ(valueOf(app.textArea), "Hello rld");

    generalPasteboard().setString("W😀");
    sim.keyboard.chord({ModifierKey::LeftCommand}, 9); // Command+V
    sim.keyboard.press(KeyCode::returnKey);
    sim.keyboard.type("2!");
    sim.settle();
    // The caret was at 6. The paste adds three units, return one and "2!" two, which makes 12.
    EXPECT_EQ(valueOf(app.textArea), "Hello W😀\n2!rld");
    EXPECT_EQ(selectionOf(app.textArea), (Range{12, 0})); // UTF-16: the emoji counts two

    // The caret is in column 2 of the second line, and up keeps the column, so it lands on offset
    // 2.
    sim.keyboard.press(KeyCode::up);
    sim.settle();
    EXPECT_EQ(selectionOf(app.textArea), (Range{2, 0}));
    // Select all and copy are sent without settling between them, so they have to be applied in
    // the order typed. Either Command key works.
    sim.keyboard.chord({ModifierKey::LeftCommand}, 0);  // select all
    sim.keyboard.chord({ModifierKey::RightCommand}, 8); // copy
    sim.settle();
    EXPECT_EQ(generalPasteboard().string(), "Hello W😀\n2!rld");
}

TEST(SimTextEdit, LayoutDeadKeysCapsLockAndSingleLineField) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop);
    // A dead key types nothing by itself: the acute joins the e that follows, and the umlaut
    // before a space stands alone.
    sim.keyboard.chord({ModifierKey::LeftOption}, 14); // dead acute
    sim.keyboard.press(14);                            // e
    sim.keyboard.chord({ModifierKey::LeftOption}, 32); // dead umlaut
    sim.keyboard.press(KeyCode::space);
    // Each hold of Caps Lock toggles it, so the same key types "A" and then "a".
    sim.keyboard.hold(ModifierKey::CapsLock);
    sim.keyboard.press(0);
    sim.keyboard.hold(ModifierKey::CapsLock);
    sim.keyboard.press(0);
    sim.settle();
    EXPECT_EQ(valueOf(app.textArea), "é¨Aa");

    // The layout is looked up as keys are typed, so the change shows on the next key without
    // restarting the application.
    ASSERT_TRUE(inputSources().select("com.apple.keylayout.German"));
    sim.keyboard.press(16); // QWERTZ: the Y position types z
    sim.settle();
    EXPECT_EQ(valueOf(app.textArea), "é¨Aaz");

    sim.desktop.focus(app.field);
    sim.keyboard.type("ab");
    sim.keyboard.press(KeyCode::returnKey); // a field stays one line
    // In a single line, up goes to the start, so the "z" lands before "ab".
    sim.keyboard.press(KeyCode::up);
    sim.keyboard.type("z");
    sim.settle();
    EXPECT_EQ(valueOf(app.field), "zab");
}

TEST(SimTextEdit, PostedKeysTypeFromKeyCodeFlagsOrTheirSetString) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop);
    auto shifted = Event::keyboard(0, true); // string "a", fixed at creation
    // The flag changes what the application types but not the string the event carries, which
    // still reads "a". The text gets an "A", so without a string set by hand the key code and
    // flags decide.
    shifted.setFlags(EventFlags::shift);
    size_t length = 0;
    EXPECT_EQ(shifted.unicodeString(20, length), u"a");
    events().post(TapLocation::Session, shifted);
    auto explicitString = Event::keyboard(0, true);
    // A string set by hand wins over the key code, so this key types "xyz".
    explicitString.setUnicodeString(u"xyz");
    events().post(TapLocation::Session, explicitString);
    sim.settle();
    EXPECT_EQ(valueOf(app.textArea), "Axyz");

    auto knobs = sim.desktop.knobs(app.pid);
    // With this knob the very same event types "a", the character of its key code.
    knobs.ignoresEventStrings = true;
    sim.desktop.setKnobs(app.pid, knobs);
    events().post(TapLocation::Session, explicitString);
    sim.settle();
    EXPECT_EQ(valueOf(app.textArea), "Axyza");
}

TEST(SimTextEdit, KeysApplyAfterTheAppsLatencyAndWaitOutAHang) {
    Simulation sim;
    ApplicationKnobs knobs;
    knobs.keyLatency = milliseconds(40);
    auto app = Fixtures::textEdit(sim.desktop, "", knobs);
    auto start = Clock::now();
    sim.keyboard.press(0);
    // Polls the text directly, so the 40 ms measured are the key latency and not that of an
    // accessibility read.
    ASSERT_TRUE(sim.runUntil([&] { return !sim.desktop.text(app.textArea)->value.empty(); }));
    EXPECT_EQ(millisSince(start), 40);

    // Changing the local copy does nothing until setKnobs hands it over.
    knobs.hung = true;
    sim.desktop.setKnobs(app.pid, knobs);
    sim.keyboard.type("bc");
    // The keys stay queued through the hang, however long it lasts, and are applied once it is
    // over.
    sim.runFor(seconds(2));
    EXPECT_EQ(sim.desktop.text(app.textArea)->value, u"a"); // accessibility would time out now
    knobs.hung = false;
    sim.desktop.setKnobs(app.pid, knobs);
    sim.settle(milliseconds(500));
    EXPECT_EQ(valueOf(app.textArea), "abc"); // in order, nothing lost
}

TEST(SimEvent, UnicodeStringLimits) {
    Event event = Event::keyboard(0, true);
    // 26 characters are set but 20 kept: ten digits and ten letters, with "K" the first one
    // dropped. Asking for four still reports the full length of 20, so a caller can tell that its
    // buffer was too small.
    event.setUnicodeString(u"0123456789abcdefghijKLMNOP");
    size_t length = 0;
    EXPECT_EQ(event.unicodeString(4, length), u"0123");
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(event.unicodeString(100, length), u"0123456789abcdefghij");
    event.setIntegerField(EventField::EventSourceUserData, 0x4B53564D);
    EXPECT_EQ(event.integerField(EventField::EventSourceUserData), 0x4B53564D);
}

TEST(SimAccessibility, ReadsWritesIdentityAndInvalidElements) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop, "one\ntwo");
    auto& ax = accessibility();
    AXValue first, second;
    ASSERT_EQ(ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement", first), AXError::Success);
    ASSERT_EQ(ax.copyAttribute(ax.application(app.pid), "AXFocusedUIElement", second), AXError::Success);
    // The system-wide and the application's element lead to the same focused element, and values
    // holding it compare equal.
    EXPECT_EQ(first, second);
    EXPECT_EQ(*first.get<Element>(), app.textArea);
    int pid = 0;
    EXPECT_EQ(ax.pid(app.textArea, pid), AXError::Success);
    EXPECT_EQ(pid, app.pid);

    EXPECT_EQ(ax.setAttribute(app.textArea, "AXValue", "replaced text"), AXError::Success);
    EXPECT_EQ(valueOf(app.textArea), "replaced text");
    // Writing the value puts the caret at the end, here after 13 characters.
    EXPECT_EQ(selectionOf(app.textArea), (Range{13, 0}));
    EXPECT_EQ(ax.setAttribute(app.textArea, "AXSelectedTextRange", Range{0, 8}), AXError::Success);
    // Writing the selected text replaces just the selection: the first 8 characters, "replaced",
    // become "new".
    EXPECT_EQ(ax.setAttribute(app.textArea, "AXSelectedText", "new"), AXError::Success);
    EXPECT_EQ(valueOf(app.textArea), "new text");
    AXValue line;
    EXPECT_EQ(ax.copyParameterizedAttribute(app.textArea, "AXStringForRange", Range{4, 4}, line),
              AXError::Success);
    EXPECT_EQ(*line.get<std::string>(), "text");
    // The text is 8 long, so a range reaching 44 is refused rather than cut to fit.
    EXPECT_EQ(ax.copyParameterizedAttribute(app.textArea, "AXStringForRange", Range{4, 40}, line),
              AXError::IllegalArgument);
    // An attribute or action the element does not have gets its own error, different from that of
    // an element that is gone.
    EXPECT_EQ(ax.copyAttribute(app.window, "AXValue", line), AXError::AttributeUnsupported);
    EXPECT_EQ(ax.setAttribute(app.window, "AXTitle", "x"), AXError::AttributeUnsupported);
    EXPECT_EQ(ax.performAction(app.window, "AXRaise"), AXError::Success);
    EXPECT_EQ(ax.performAction(app.window, "AXPress"), AXError::ActionUnsupported);

    AXValue frame;
    // Read before the replacement, as the old element no longer answers afterwards.
    ax.copyAttribute(app.field, "AXPosition", frame);
    // Does what an application does when it rebuilds a view: the successor has the same place but
    // another identity, and the old handle goes stale. Finding it by position then gives the new
    // one.
    auto replacement = sim.desktop.replace(app.field);
    EXPECT_NE(replacement, app.field);
    EXPECT_EQ(ax.copyAttribute(app.field, "AXRole", line), AXError::InvalidElement);
    AXValue newFrame;
    EXPECT_EQ(ax.copyAttribute(replacement, "AXPosition", newFrame), AXError::Success);
    EXPECT_EQ(frame, newFrame);
    Element hit;
    EXPECT_EQ(ax.elementAtPosition(ax.application(app.pid), {300, 160}, hit), AXError::Success);
    EXPECT_EQ(hit, replacement);
    // Ending the application makes its elements invalid too.
    sim.desktop.terminate(app.pid);
    EXPECT_EQ(ax.copyAttribute(app.textArea, "AXValue", line), AXError::InvalidElement);
}

TEST(SimAccessibility, LatencyHangIgnoredWritesStaleReadsAndPermission) {
    Simulation sim;
    ApplicationKnobs slow;
    slow.accessibilityLatency = milliseconds(200);
    auto app = Fixtures::textEdit(sim.desktop, "abc", slow);
    auto& ax = accessibility();
    auto start = Clock::now();
    EXPECT_EQ(valueOf(app.textArea), "abc");
    // One read costs the latency exactly once.
    EXPECT_EQ(millisSince(start), 200);

    auto knobs = slow;
    knobs.hung = true;
    sim.desktop.setKnobs(app.pid, knobs);
    // Set on the application, the timeout also covers the text area inside it. The hung call takes
    // 500 ms in all, with the 200 ms of latency not added on top.
    ax.setMessagingTimeout(ax.application(app.pid), 0.5);
    AXValue value;
    start = Clock::now();
    EXPECT_EQ(ax.copyAttribute(app.textArea, "AXValue", value), AXError::CannotComplete);
    EXPECT_EQ(millisSince(start), 500);

    // Back to the defaults first, so neither the hang nor the latency plays a part in what
    // follows.
    knobs = {};
    knobs.ignoresValueWrites = true;
    knobs.staleReads = milliseconds(100);
    sim.desktop.setKnobs(app.pid, knobs);
    // The write claims success although the text stays as it was, so a client has to read back to
    // know.
    EXPECT_EQ(ax.setAttribute(app.textArea, "AXValue", "xyz"), AXError::Success);
    EXPECT_EQ(sim.desktop.text(app.textArea)->value, u"abc");
    // The real text changes at once, but reads through accessibility lag 100 ms behind. The 150 ms
    // below are enough to get past that.
    sim.desktop.setText(app.textArea, u"fresh", 5);
    EXPECT_EQ(valueOf(app.textArea), "abc"); // the application has not caught up yet
    sim.runFor(milliseconds(150));
    EXPECT_EQ(valueOf(app.textArea), "fresh");

    // With the first permission off, reads fail with APIDisabled, even for an element that worked
    // a moment ago.
    sim.desktop.setPermissions({false, true});
    EXPECT_FALSE(ax.isProcessTrusted());
    EXPECT_EQ(ax.copyAttribute(app.textArea, "AXValue", value), AXError::APIDisabled);
}

TEST(SimWorkspace, ActivationNoticeOnMainWindowsScreensAndInputSourceChange) {
    Simulation sim;
    auto editor = Fixtures::textEdit(sim.desktop);
    ApplicationSpec other;
    other.name = "NoBundle";
    other.windows.push_back({});
    other.windows.back().frame = {{0, 0}, {100, 100}};
    int otherPid = sim.desktop.launch(other);
    sim.runFor(milliseconds(1)); // the launch and first activation notices

    // Each observer notes the thread it runs on, so one list shows order and place of delivery.
    std::vector<std::string> notices;
    auto& center = NotificationCenter::workspace();
    auto activation = center.addObserver(Notifications::applicationActivated, [&](const Notification& note) {
        notices.push_back(currentThreadName() + ":" + note.userInfo->dump());
    });
    auto inputSource = NotificationCenter::distributed().addObserver(
        Notifications::inputSourceChanged,
        [&](const Notification&) { notices.push_back(currentThreadName() + ":input"); });
    // The changes are made off the main thread on purpose: the notices must still arrive on
    // "main", in the order they were caused.
    startThread("worker", [&] {
        workspace().activate(otherPid);
        inputSources().select("com.apple.keylayout.German");
    });
    sim.runFor(milliseconds(1));
    center.removeObserver(activation);
    NotificationCenter::distributed().removeObserver(inputSource);
    EXPECT_EQ(notices,
              (std::vector<std::string>{"main:{\"pid\":" + std::to_string(otherPid) + "}", "main:input"}));

    auto front = workspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, otherPid);
    // The launch gave no bundle identifier, so callers must cope with an application that has
    // none.
    EXPECT_FALSE(front->bundleIdentifier);
    auto windows = workspace().windowList();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].ownerPid, otherPid); // front to back
    EXPECT_EQ(windows[1].ownerPid, editor.pid);
    EXPECT_EQ(workspace().screens().at(0).frame.size.height, 982);
    EXPECT_EQ(workspace().currentPid(), sim.ownPid);

    // A window of the program itself is listed with the others, under its own pid and the layer
    // asked for.
    auto panel = workspace().publishWindow("island", {{700, 0}, {120, 38}}, 25);
    auto listed = workspace().windowList();
    // Found by number, since its place in the list depends on the other windows and their layers.
    auto own = std::find_if(listed.begin(), listed.end(),
                            [&](auto& window) { return window.windowNumber == panel; });
    ASSERT_NE(own, listed.end());
    EXPECT_EQ(own->ownerPid, sim.ownPid);
    EXPECT_EQ(own->layer, 25);
    AXValue ownWindows;
    // The program's own window can also be seen through accessibility, like one of any other
    // application.
    accessibility().copyAttribute(accessibility().application(sim.ownPid), "AXWindows", ownWindows);
    EXPECT_EQ(ownWindows.get<AXArray>()->size(), 1u);
    workspace().withdrawWindow(panel);
    EXPECT_EQ(workspace().windowList().size(), 2u);
    EXPECT_EQ(inputSources().currentKeyboardInputSource()->identifier, "com.apple.keylayout.German");
}

TEST(SimAccessibility, SystemWideCallsPayTheFrontmostApplicationsLatencyAndHangWithIt) {
    Simulation sim;
    ApplicationKnobs slow;
    slow.accessibilityLatency = milliseconds(30);
    auto app = Fixtures::textEdit(sim.desktop, "abc", slow);
    auto& ax = accessibility();
    AXValue focused;
    auto start = Clock::now();
    ASSERT_EQ(ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement", focused), AXError::Success);
    EXPECT_EQ(*focused.get<Element>(), app.textArea);
    EXPECT_EQ(millisSince(start), 30);

    auto hung = slow;
    hung.hung = true;
    sim.desktop.setKnobs(app.pid, hung);
    // The timeout belongs to the system-wide element here. Two calls into the hung application use
    // it up twice, 250 ms each, which gives the 500 below.
    ax.setMessagingTimeout(ax.systemWide(), 0.25);
    Element hit;
    start = Clock::now();
    EXPECT_EQ(ax.elementAtPosition(ax.systemWide(), {300, 300}, hit), AXError::CannotComplete);
    EXPECT_EQ(ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement", focused), AXError::CannotComplete);
    EXPECT_EQ(millisSince(start), 500);
}

TEST(SimAccessibility, FixtureAnswersRunOnTheApplicationsSideFoundByElementId) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop, "abc");
    // Filled in by the handlers with the name of the thread they run on. Both calls wait for their
    // handler, so the strings are set when the calls return.
    std::string answeredOn, pressedOn;
    ElementSpec button;
    button.role = "AXButton";
    button.frame = {{220, 100}, {60, 20}};
    button.actions = {"AXPress"};
    button.actionHandlers["AXPress"] = [&] { pressedOn = currentThreadName(); };
    button.parameterized["AXEcho"] = [&](const AXValue& parameter) -> std::optional<AXValue> {
        answeredOn = currentThreadName();
        return parameter;
    };
    auto element = sim.desktop.add(app.window, button);
    auto& ax = accessibility();
    AXValue value;
    ASSERT_EQ(ax.copyParameterizedAttribute(element, "AXEcho", "hello", value), AXError::Success);
    EXPECT_EQ(value, AXValue("hello"));
    ASSERT_EQ(ax.performAction(element, "AXPress"), AXError::Success);
    // Handlers run on a thread named after the application's pid, not on the caller's.
    auto side = "app." + std::to_string(app.pid) + ".ax";
    EXPECT_EQ(answeredOn, side);
    EXPECT_EQ(pressedOn, side);

    // An application whose side never answers leaves the call to its messaging timeout.
    ElementSpec stuck = button;
    stuck.parameterized["AXEcho"] = [](const AXValue&) -> std::optional<AXValue> {
        sleepFor(seconds(30));
        return std::nullopt;
    };
    auto slow = sim.desktop.add(app.window, stuck);
    // Set on this one element, so the others keep their own timeout.
    ax.setMessagingTimeout(slow, 0.5);
    auto start = Clock::now();
    EXPECT_EQ(ax.copyParameterizedAttribute(slow, "AXEcho", "x", value), AXError::CannotComplete);
    EXPECT_EQ(millisSince(start), 501); // its latency, then the timeout
}

TEST(SimTextEdit, SettleWaitsForKeysStillInTheApplicationsLatency) {
    Simulation sim;
    ApplicationKnobs knobs;
    knobs.keyLatency = milliseconds(100);
    auto app = Fixtures::textEdit(sim.desktop, "", knobs);
    sim.keyboard.type("abc");
    // The quiet time is zero, so it is the keys still waiting out their 100 ms that keep settle
    // from returning early.
    sim.settle(Duration::zero());
    EXPECT_EQ(sim.desktop.text(app.textArea)->value, u"abc");
    EXPECT_EQ(sim.desktop.pendingEvents(), 0u);
}

TEST(SimDesktop, ScreensSpacesPointerAndTheGlobalDomain) {
    Simulation sim;
    std::vector<std::string> notices;
    NotificationCenter::shared().addObserver(Notifications::screenParametersChanged, [&](const Notification&) {
        notices.push_back(isMainThread() ? "main:screens" : "elsewhere:screens");
    });
    NotificationCenter::workspace().addObserver(Notifications::activeSpaceChanged,
                                                [&](const Notification&) { notices.push_back("space"); });
    auto builtIn = workspace().screens().at(0);
    // The built-in screen has a strip at the top that is not fully usable, with a free area on
    // either side of it.
    EXPECT_GT(builtIn.safeAreaTop, 0);
    ASSERT_TRUE(builtIn.auxiliaryTopLeftArea && builtIn.auxiliaryTopRightArea);
    // Lies to the left of the built-in screen, so its x runs from -1920 to 0. Code that takes
    // coordinates as positive would go wrong here.
    Screen external{{{-1920, 0}, {1920, 1080}}, {{-1920, 25}, {1920, 1055}}, 0, "External"};
    sim.desktop.setScreens({builtIn, external});
    sim.desktop.switchSpace();
    EXPECT_TRUE(notices.empty()); // delivered on the main thread, as the system does
    sim.runFor(milliseconds(1));
    EXPECT_EQ(notices, (std::vector<std::string>{"main:screens", "space"}));

    auto screens = workspace().screens();
    EXPECT_EQ(screens.at(0).displayId, builtIn.displayId); // the same display keeps its identity
    // A screen new to the desktop gets an identifier of its own, neither zero nor one in use.
    EXPECT_NE(screens.at(1).displayId, 0);
    EXPECT_NE(screens.at(1).displayId, builtIn.displayId);
    EXPECT_EQ(workspace().mainScreen()->displayId, builtIn.displayId);
    // The main screen is chosen by its index in the list, and there may be none at all, so callers
    // have to check.
    sim.desktop.setMainScreen(1);
    EXPECT_EQ(workspace().mainScreen()->name, "External");
    sim.desktop.setMainScreen(std::nullopt);
    EXPECT_FALSE(workspace().mainScreen());

    // This point is on the external screen, as its x is negative.
    sim.desktop.movePointer({-500, 300});
    EXPECT_EQ(events().pointerLocation(), (Point{-500, 300}));

    auto& global = Defaults::domain(Defaults::globalDomain);
    // The setting is read through the ordinary defaults, the way a program would, and reads false
    // until it is set.
    EXPECT_FALSE(global.boolean("_HIHideMenuBar"));
    sim.desktop.setMenuBarHidesAutomatically(true);
    EXPECT_TRUE(global.boolean("_HIHideMenuBar"));
}

TEST(SimDesktop, TheGlobalDomainIsPutBackAsTheScenarioEnds) {
    {
        // The first scenario changes a domain that the next one reads as well. Without the restore
        // at its end, the setting would leak into later tests.
        Simulation sim;
        sim.desktop.setMenuBarHidesAutomatically(true);
    }
    Simulation sim;
    EXPECT_FALSE(Defaults::domain(Defaults::globalDomain).boolean("_HIHideMenuBar"));
}

TEST(SimDesktop, OwnPanelsAreOrderedInAndOutAndMayLetClicksThrough) {
    Simulation sim;
    auto editor = Fixtures::textEdit(sim.desktop);
    // Inside the editor's window and inside both panels, which span 300 to 600 across and 200 to
    // 500 down. Who gets the click therefore depends on order and style alone.
    Point onEditor{400, 300};
    auto panel = workspace().publishPanel("overlay", {{300, 200}, {300, 300}},
                                          {1000, MouseEvents::PassThrough, Spaces::All});
    auto solid = workspace().publishPanel("guide", {{300, 200}, {300, 300}}, {3, MouseEvents::Accepted, Spaces::Current});
    auto own = sim.desktop.ownWindows();
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].panelStyle, (WindowStyle{1000, MouseEvents::PassThrough, Spaces::All}));
    EXPECT_FALSE(own[0].orderedIn); // a panel starts ordered out

    // Clicks once and gives the pid that received the last event, or 0 if nothing new was
    // delivered. Comparing the counts keeps an earlier click from being taken for this one.
    auto press = [&] {
        auto before = sim.desktop.delivered().size();
        sim.desktop.postHardware(Event::mouse(EventType::LeftMouseDown, onEditor, MouseButton::Left));
        sim.desktop.postHardware(Event::mouse(EventType::LeftMouseUp, onEditor, MouseButton::Left));
        sim.settle();
        auto delivered = sim.desktop.delivered();
        return delivered.size() > before ? delivered.back().pid : 0;
    };
    workspace().orderWindow(panel, WindowOrder::Front);
    EXPECT_EQ(press(), editor.pid); // clicks pass through
    // The overlay is still ordered in at its higher level, so the click goes through it and stops
    // at the guide, which accepts clicks.
    workspace().orderWindow(solid, WindowOrder::Front);
    EXPECT_EQ(press(), sim.ownPid);
    workspace().orderWindow(solid, WindowOrder::Out);
    EXPECT_EQ(press(), editor.pid);
    auto listed = workspace().windowList();
    auto guide = std::find_if(listed.begin(), listed.end(), [&](auto& window) { return window.windowNumber == solid; });
    ASSERT_NE(guide, listed.end());
    // A panel ordered out stays in the list, so being listed does not mean being visible.
    EXPECT_FALSE(guide->onScreen);
}
