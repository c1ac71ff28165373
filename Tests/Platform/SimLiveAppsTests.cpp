// The live lab's applications as the Esc and focus experiments meet them: Finder's windows and
// search field, the browsers' address bars and pages, TextEdit's find bar, Save sheet, context
// menu and title bar, hiding with Command+H, and fields that give up the focus after Esc presses.
// Keys come from the hardware keyboard; nothing of the program runs.

#include "Platform/Accessibility.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Events.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Process.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/LiveApps.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"
#include "Platform/Workspace.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace Platform;
using namespace Platform::Sim;

namespace {

// A failed read and a value that isn't a string both come back as "-". That is why focus() gives
// "AXOutline/-" for an element with no readable subrole, and why the expected strings below
// contain the dash.
std::string attribute(Element element, const char* name) {
    AXValue value;
    if (accessibility().copyAttribute(element, name, value) != AXError::Success) return "-";
    auto* text = value.get<std::string>();
    return text ? *text : "-";
}

struct LiveDesktop {
    Simulation sim;
    // The knobs are handed over once, at installation, so a test that needs other behaviour builds
    // another LiveDesktop. The millisecond of virtual time lets work started by the installation
    // run before the test looks at the desktop.
    explicit LiveDesktop(LiveAppKnobs knobs = {}) {
        installLiveApps(sim.desktop, knobs);
        sim.runFor(milliseconds(1));
    }

    // "/usr/bin/open" with these arguments, on a background thread as the lab runs it.
    int open(std::vector<std::string> arguments, const std::string& bundle) {
        // The flag is shared with the background block rather than kept on this stack: if the wait
        // below runs out, open() returns while the block may still have to set it.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // runProcess blocks its caller until the command ends, so it runs on the global queue
        // while this thread keeps the simulation moving in runUntil.
        Queue::global()->async([arguments = std::move(arguments), done] {
            runProcess({"/usr/bin/open", arguments}, seconds(5));
            *done = true;
        });
        // Ten seconds is longer than the five given to runProcess, so a command that hangs reaches
        // its own limit first. After a failure the function goes on and returns 0 if the bundle
        // has no process; callers check for that.
        EXPECT_TRUE(sim.runUntil([&] { return done->load(); }, seconds(10)));
        sim.settle();
        return livePid(sim.desktop, bundle).value_or(0);
    }
    // The document has to exist before the command names it. Its text, "hello", is what the find
    // bar and Save sheet test expects to find unchanged at the end.
    int textEdit() {
        auto document = Files::join(sim.desktop.systemRoot(), "note.txt");
        Files::writeAtomically(document, "hello");
        return open({"-a", "TextEdit", document}, "com.apple.TextEdit");
    }
    int finder() { return livePid(sim.desktop, "com.apple.finder").value_or(0); }

    // Settling after the chord means a caller can check the result on its next line. The chord
    // names no process, so the application meant to receive it must already be in front.
    void command(std::uint16_t key) {
        sim.keyboard.chord({ModifierKey::LeftCommand}, key);
        sim.settle();
    }
    void press(std::uint16_t key) {
        sim.keyboard.press(key);
        sim.settle();
    }
    // Any button other than the left one is sent as a right click. Down and up are posted at the
    // same point with nothing run between them, and only then does the desktop settle.
    void click(Point at, MouseButton button = MouseButton::Left) {
        auto down = button == MouseButton::Left ? EventType::LeftMouseDown : EventType::RightMouseDown;
        auto up = button == MouseButton::Left ? EventType::LeftMouseUp : EventType::RightMouseUp;
        for (auto type : {down, up})
            events().post(TapLocation::HID, Event::mouse(type, at, button));
        sim.settle();
    }

    Element focused(int pid) { return sim.desktop.focusedElement(pid); }
    // Role/subrole of the application's focused element, "none" without one.
    std::string focus(int pid) {
        // An element id of zero means that nothing has the focus. It is tested before the
        // attributes are read, so "none" can't be confused with "-/-", an element that answers
        // neither attribute.
        auto element = focused(pid);
        if (!element.id) return "none";
        return attribute(element, "AXRole") + "/" + attribute(element, "AXSubrole");
    }
    // A focused element without text, or no focused element, reads as an empty string. An empty
    // result therefore says little alone, and the Esc checks compare the focus as well.
    std::string value(int pid) { return toUtf8(sim.desktop.text(focused(pid)).value_or(TextState{}).value); }
    // An application that doesn't answer, or answers with something other than an array, counts as
    // having no windows.
    size_t windows(int pid) {
        AXValue list;
        accessibility().copyAttribute(accessibility().application(pid), "AXWindows", list);
        auto* array = list.get<AXArray>();
        return array ? array->size() : 0;
    }
};

// Position and size are separate attributes and both are needed; if either is missing the result
// is an empty rectangle at the origin.
Rect frameOf(Element element) {
    AXValue position, size;
    accessibility().copyAttribute(element, "AXPosition", position);
    accessibility().copyAttribute(element, "AXSize", size);
    auto* at = position.get<Point>();
    auto* extent = size.get<Size>();
    return at && extent ? Rect{*at, *extent} : Rect{};
}

Point centre(Rect rect) {
    return {rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
}

} // namespace

TEST(SimLiveApps, FinderRunsWithoutAWindowAndOpensSearchesAndClosesThem) {
    LiveDesktop desktop;
    auto finder = desktop.finder();
    ASSERT_NE(finder, 0);
    EXPECT_EQ(desktop.windows(finder), 0u);
    EXPECT_NE(desktop.sim.desktop.frontmostPid(), finder); // running is not being in front

    // Finder runs behind at first, as just checked, so it is brought to the front before any
    // shortcut is typed.
    desktop.sim.desktop.activate(finder);
    desktop.sim.settle();
    desktop.command(KeyCode::n);
    EXPECT_EQ(desktop.windows(finder), 1u);
    EXPECT_EQ(desktop.focus(finder), "AXOutline/-");
    desktop.command(KeyCode::f);
    EXPECT_EQ(desktop.focus(finder), "AXTextField/AXSearchField");
    desktop.sim.keyboard.type("abc");
    desktop.sim.settle();
    EXPECT_EQ(desktop.value(finder), "abc");

    // Esc clears the text first, then gives the focus to the file list.
    desktop.press(KeyCode::escape);
    EXPECT_EQ(desktop.focus(finder), "AXTextField/AXSearchField");
    EXPECT_EQ(desktop.value(finder), "");
    desktop.press(KeyCode::escape);
    EXPECT_EQ(desktop.focus(finder), "AXOutline/-");

    // The window opened earlier is still there, so this makes two. Each Command+W closes one, and
    // with the last window gone the focus is "none" rather than an element of a closed window.
    desktop.command(KeyCode::n);
    EXPECT_EQ(desktop.windows(finder), 2u);
    desktop.command(KeyCode::w);
    desktop.command(KeyCode::w);
    EXPECT_EQ(desktop.windows(finder), 0u);
    EXPECT_EQ(desktop.focus(finder), "none");
    // Command+F with no window open opens one to search in.
    desktop.command(KeyCode::f);
    EXPECT_EQ(desktop.windows(finder), 1u);
    EXPECT_EQ(desktop.focus(finder), "AXTextField/AXSearchField");
}

TEST(SimLiveApps, FinderCanBeLeftOut) {
    LiveAppKnobs knobs;
    // With the knob off, livePid finds no process for the bundle and finder() turns that into 0.
    knobs.finder = false;
    LiveDesktop desktop(knobs);
    EXPECT_EQ(desktop.finder(), 0);
}

TEST(SimLiveApps, EscLeavesAFieldAfterTheKnobsPresses) {
    struct Row {
        EscapeKey behaviour;
        int presses;
        std::string text;
        std::vector<std::string> focusAfterEach;
    };
    // Typed text costs one extra Esc, because the first press only clears it. With presses = 2 and
    // "abc", the first Esc empties the field, the second is the first one counted, and the third
    // moves the focus to the outline. In the Ignored row the focus stays put even after more
    // presses than the knob's 1.
    const Row rows[] = {
        {EscapeKey::LeavesField, 1, "", {"AXOutline/-"}},
        {EscapeKey::LeavesField, 2, "", {"AXTextField/AXSearchField", "AXOutline/-"}},
        {EscapeKey::LeavesField,
         2,
         "abc",
         {"AXTextField/AXSearchField", "AXTextField/AXSearchField", "AXOutline/-"}},
        {EscapeKey::Ignored, 1, "abc", {"AXTextField/AXSearchField", "AXTextField/AXSearchField"}},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.presses) + " '" + row.text + "'");
        LiveAppKnobs knobs;
        knobs.searchFieldsOnEscape = row.behaviour;
        knobs.escapesToLeave = row.presses;
        // Each row gets a desktop of its own, so no window, typed text or count of Esc presses
        // carries over from the row before.
        LiveDesktop desktop(knobs);
        auto finder = desktop.finder();
        desktop.sim.desktop.activate(finder);
        desktop.command(KeyCode::n);
        desktop.command(KeyCode::f);
        desktop.sim.keyboard.type(row.text);
        desktop.sim.settle();
        for (auto& expected : row.focusAfterEach) {
            desktop.press(KeyCode::escape);
            EXPECT_EQ(desktop.focus(finder), expected);
        }
    }
}

TEST(SimLiveApps, BrowserAddressBarTakesCommandLAndEscGoesToThePage) {
    LiveDesktop desktop;
    auto page = "data:text/html,<html><body><input id=in type=text></body></html>";
    for (auto [name, bundle] :
         {std::pair{"Safari", "com.apple.Safari"}, {"Google Chrome", "com.google.Chrome"}}) {
        SCOPED_TRACE(name);
        auto pid = desktop.open({"-a", name, page}, bundle);
        ASSERT_NE(pid, 0);
        desktop.command(KeyCode::l);
        auto bar = desktop.focused(pid);
        EXPECT_EQ(desktop.focus(pid), "AXTextField/-");
        EXPECT_EQ(attribute(bar, "AXDescription"), "Address and Search");
        desktop.sim.keyboard.type("abc");
        desktop.sim.settle();
        EXPECT_EQ(desktop.value(pid), "abc");
        desktop.press(KeyCode::escape);
        // The bar held "abc", so the first Esc leaves the focus on the very same element; it takes
        // a second one to reach the page.
        EXPECT_EQ(desktop.focused(pid), bar);
        desktop.press(KeyCode::escape);
        EXPECT_EQ(desktop.focus(pid), "AXWebArea/-");

        // The page's own input takes its Esc as a page does: nothing happens.
        auto input = desktop.sim.desktop.find(pid, [](const ElementSpec& s) {
            // The address bar is an AXTextField too. Only the page's input is expected to carry a
            // DOM identifier, from the id in the HTML above, so the role alone could pick the
            // wrong field.
            return s.role == "AXTextField" && s.attributes.count("AXDOMIdentifier");
        });
        // The focus is put on the input directly, because the Esc presses above left it on the web
        // area.
        desktop.sim.desktop.focus(input);
        desktop.press(KeyCode::escape);
        EXPECT_EQ(desktop.focused(pid), input);

        // A click on an empty part of the page gives the page the focus.
        auto area = desktop.sim.desktop.findByRole(pid, "AXWebArea");
        auto rect = frameOf(area);
        // The point is halfway across and 20 above the bottom edge: an area at (0, 100) measuring
        // 800 by 600 would be clicked at (400, 680). The input had the focus until now, so the
        // check below can't pass on a leftover state.
        desktop.click({rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height - 20});
        EXPECT_EQ(desktop.focused(pid), area);
    }
}

TEST(SimLiveApps, TextEditFindBarAndSaveSheetCloseOnEsc) {
    LiveDesktop desktop;
    auto pid = desktop.textEdit();
    ASSERT_NE(pid, 0);
    // The element itself is kept, not just its role, so that the later checks prove the focus
    // returns to this same text view.
    auto text = desktop.focused(pid);
    EXPECT_EQ(desktop.focus(pid), "AXTextArea/-");

    desktop.command(KeyCode::f);
    EXPECT_EQ(desktop.focus(pid), "AXTextField/AXSearchField");
    desktop.press(KeyCode::escape);
    EXPECT_EQ(desktop.focused(pid), text);
    EXPECT_FALSE(
        desktop.sim.desktop.find(pid, [](const ElementSpec& s) { return s.subrole == "AXFindBar"; }).id);

    desktop.command(KeyCode::s);
    EXPECT_EQ(desktop.focus(pid), "AXTextField/-");
    EXPECT_EQ(attribute(desktop.focused(pid), "AXDescription"), "Save As:");
    EXPECT_EQ(desktop.value(pid), "TextEdit");
    desktop.press(KeyCode::escape);
    EXPECT_EQ(desktop.focused(pid), text);
    EXPECT_FALSE(desktop.sim.desktop.findByRole(pid, "AXSheet").id);

    // The sheet's buttons close it too, and the text has the focus again.
    desktop.command(KeyCode::s);
    // The button is found by its title and pressed through accessibility, which covers a way out
    // of the sheet that uses neither Esc nor the mouse.
    auto cancel = desktop.sim.desktop.find(pid, [](const ElementSpec& s) { return s.title == "Cancel"; });
    EXPECT_EQ(accessibility().performAction(cancel, "AXPress"), AXError::Success);
    desktop.sim.settle();
    EXPECT_FALSE(desktop.sim.desktop.findByRole(pid, "AXSheet").id);
    EXPECT_EQ(desktop.focused(pid), text);
    EXPECT_EQ(toUtf8(desktop.sim.desktop.text(text)->value), "hello"); // Esc in the text changes nothing
}

TEST(SimLiveApps, TextEditContextMenuAndTitleBarKeepTheFocus) {
    LiveDesktop desktop;
    auto pid = desktop.textEdit();
    auto text = desktop.focused(pid);
    auto area = frameOf(text);

    desktop.click(centre(area), MouseButton::Right);
    auto menu = desktop.sim.desktop.findByRole(pid, "AXMenu");
    ASSERT_TRUE(menu.id);
    EXPECT_EQ(desktop.focused(pid), text);
    // The menu must also show up in the window list, under a number equal to its element id and on
    // layer 101. The results are or-ed together so that windows listed after the menu don't undo
    // the match.
    bool listed = false;
    for (auto& window : workspace().windowList())
        listed |= window.windowNumber == static_cast<long long>(menu.id) && window.layer == 101;
    EXPECT_TRUE(listed);
    desktop.press(KeyCode::escape);
    EXPECT_FALSE(desktop.sim.desktop.findByRole(pid, "AXMenu").id);

    // A press elsewhere closes the menu and goes no further.
    desktop.click(centre(area), MouseButton::Right);
    desktop.click({area.origin.x + 5, area.origin.y + 5});
    EXPECT_FALSE(desktop.sim.desktop.findByRole(pid, "AXMenu").id);
    EXPECT_EQ(desktop.focused(pid), text);

    // The focus is set again so that the title bar click starts from a known state, whatever the
    // menu steps did.
    desktop.sim.desktop.focus(text);
    // This is a fixed screen point, not one worked out from a frame, so it depends on where the
    // simulated TextEdit places its window.
    desktop.click({400, 130}); // the title bar
    EXPECT_EQ(desktop.focused(pid), text);
    EXPECT_EQ(desktop.sim.desktop.frontmostPid(), pid);
}

TEST(SimLiveApps, CommandHHidesAndActivationShowsAgain) {
    LiveDesktop desktop;
    auto pid = desktop.textEdit();
    // Command+H acts on the application in front, so the rest means nothing unless TextEdit is
    // there.
    ASSERT_EQ(desktop.sim.desktop.frontmostPid(), pid);
    desktop.command(KeyCode::h);
    EXPECT_TRUE(desktop.sim.desktop.hidden(pid));
    EXPECT_EQ(desktop.sim.desktop.frontmostPid(), desktop.finder());
    // A hidden application's windows may stay in the list, but then they must be marked as off
    // screen. Windows of other processes don't matter here.
    for (auto& window : workspace().windowList())
        if (window.ownerPid == pid) {
            EXPECT_FALSE(window.onScreen);
        }
    AXValue hidden;
    accessibility().copyAttribute(accessibility().application(pid), "AXHidden", hidden);
    EXPECT_EQ(hidden, AXValue(true));

    // Activation alone has to undo the hiding: nothing else is called to show the application
    // before the flag, the front process and the windows are checked.
    desktop.sim.desktop.activate(pid);
    desktop.sim.settle();
    EXPECT_FALSE(desktop.sim.desktop.hidden(pid));
    EXPECT_EQ(desktop.sim.desktop.frontmostPid(), pid);
    for (auto& window : workspace().windowList())
        if (window.ownerPid == pid) {
            EXPECT_TRUE(window.onScreen);
        }
}
