// Fields that need special treatment: a field announcing a suggestion list or with a results list
// near it walks that list with j and k in Normal mode; an open menu sends keys to the navigator.

#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/ClickFixtures.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/ListFixtures.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;
using Platform::AXValue;
using Platform::Element;
using Platform::milliseconds;

namespace {

// One simulated desktop with the engine running and a field to type in. Tests build a new scene
// for each case, so taps delivered in one case are not counted in the next.
struct FieldScene {
    Simulation sim;
    int pid = 0;
    Element field;

    FieldScene() {
        // The steps run in this order so that the engine starts with a fresh log and a rebuilt
        // layout, and is already running when `open` shows a window.
        Platform::Files::remove(Log::url());
        Layout::rebuild();
        Engine::shared().start();
        sim.runFor(milliseconds(1));
    }
    // A window holding `children`; the field whose subtree holds the focus is the one to type in.
    void open(std::vector<ElementSpec> children) {
        pid = Fixtures::windowWith(sim.desktop, std::move(children)).pid;
        // The field is taken from the focus and not from the specs, so exactly one of `children`
        // or their descendants should be marked focused, as `field` does.
        field = sim.desktop.focusedElement(pid);
    }
    // Esc then j: true when the j went to a list (a Down tap reached the application).
    bool jWalksAList() {
        // The desktop's list of delivered events keeps growing, so the count before the keys is
        // compared with the count after them. That lets one test ask several times in the same
        // scene.
        auto before = downTaps();
        sim.keyboard.press(KeyCode::escape);
        EXPECT_TRUE(sim.keyboard.type("j"));
        // The tap is sent in answer to the j and needs simulated time to reach the application;
        // counting straight after typing could miss it.
        sim.settle(milliseconds(200));
        return downTaps() > before;
    }
    // Counts key-down events alone, so one tap is not counted twice, and requires the mark of
    // synthesized events, so a Down arrow pressed on the keyboard would not pass for a walk
    // through the list.
    std::size_t downTaps() {
        std::size_t taps = 0;
        for (auto& delivered : sim.desktop.delivered())
            if (delivered.event.type() == Platform::EventType::KeyDown && Synth::isMarked(delivered.event) &&
                delivered.event.keyCode() == KeyCode::down)
                ++taps;
        return taps;
    }
};

// Focused from the start, which is what `open` needs to pick it up. The role is replaced after the
// text area is built, so a combo box here has the same text and frame as a text field.
ElementSpec field(std::string role = "AXTextField") {
    auto spec = Fixtures::textArea("query", {{120, 120}, {300, 22}}, false);
    spec.role = std::move(role);
    spec.focused = true;
    return spec;
}

// Rows are 20 high and start at the table's top edge, y 160, so the third is at 200. The table
// lies just below `field`, which ends at y 142. With 0 rows the table is still there, only empty.
ElementSpec table(int rows) {
    ElementSpec spec;
    spec.role = "AXTable";
    spec.frame = {{120, 160}, {300, 200}};
    for (int index = 0; index < rows; ++index) {
        ElementSpec row;
        row.role = "AXRow";
        row.title = "Result " + std::to_string(index + 1);
        row.frame = {{120, 160 + 20.0 * index}, {300, 20}};
        spec.children.push_back(std::move(row));
    }
    return spec;
}

ElementSpec group(std::string role, std::vector<ElementSpec> children) {
    ElementSpec spec;
    spec.role = std::move(role);
    spec.frame = {{110, 110}, {600, 400}};
    spec.children = std::move(children);
    return spec;
}

} // namespace

TEST(SpecialFields, SuggestionListsAreAnnouncedByRoleOrAttribute) {
    struct Case {
        const char* name;
        std::string role;
        std::map<std::string, AXValue> attributes;
        bool list;
    } cases[] = {
        {"combo box", "AXComboBox", {}, true},
        {"has pop-up", "AXTextField", {{"AXHasPopup", AXValue(true)}}, true},
        {"pop-up false", "AXTextField", {{"AXHasPopup", AXValue(false)}}, false},
        {"listbox", "AXTextField", {{"AXPopupValue", AXValue(std::string("listbox"))}}, true},
        {"menu", "AXTextField", {{"AXPopupValue", AXValue(std::string("menu"))}}, true},
        {"grid", "AXTextField", {{"AXPopupValue", AXValue(std::string("grid"))}}, false},
        {"autocomplete list", "AXTextField", {{"AXAutocompleteValue", AXValue(std::string("list"))}}, true},
        {"autocomplete both", "AXTextField", {{"AXAutocompleteValue", AXValue(std::string("both"))}}, true},
        {"autocomplete inline",
         "AXTextField",
         {{"AXAutocompleteValue", AXValue(std::string("inline"))}},
         false},
        {"plain search field", "AXTextField", {}, false},
    };
    // A scene per row keeps an answer remembered for one field from deciding the next.
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        FieldScene scene;
        auto spec = field(row.role);
        // Every row is a search field, so the last one, which has nothing else, shows that this
        // subrole alone does not announce a list.
        spec.subrole = "AXSearchField";
        spec.attributes = row.attributes;
        scene.open({std::move(spec)});
        EXPECT_EQ(scene.jWalksAList(), row.list);
    }
}

// A results table that fills in after the first look counts only once the cached answer is old.
TEST(SpecialFields, ResultsListFilledLaterCountsAfterTheCacheAges) {
    FieldScene scene;
    scene.open({field(), group("AXGroup", {table(0)})});
    // This first look does more than check the empty table: its "no" is the answer that gets
    // cached and that the next look must still see.
    EXPECT_FALSE(scene.jWalksAList());
    auto results = scene.sim.desktop.findByRole(scene.pid, "AXTable");
    ElementSpec row;
    row.role = "AXRow";
    row.title = "Result";
    // The row is added to the running application while the focus stays where it is, so no change
    // of field can renew the answer; only its age can.
    scene.sim.desktop.add(results, row);
    // Half a second later the old "no" still holds although the table now has a row. After a
    // further 1600 ms, at least 2.1 s from the first look, the table is searched again and the row
    // counts.
    scene.sim.runFor(milliseconds(500));
    EXPECT_FALSE(scene.jWalksAList());
    scene.sim.runFor(milliseconds(1600));
    EXPECT_TRUE(scene.jWalksAList());
}

// In a web page only the page itself is searched for results.
TEST(SpecialFields, ResultsListsInAWebPageStayInThePage) {
    struct Case {
        const char* name;
        bool tableInPage;
    } cases[] = {{"table beside the page", false}, {"table in the page", true}};
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        FieldScene scene;
        // The search stops at the web area: only what lies below it and above the field counts.
        std::vector<ElementSpec> form{group("AXGroup", {field()})};
        if (row.tableInPage) form.push_back(table(3));
        std::vector<ElementSpec> window{group("AXWebArea", {group("AXGroup", std::move(form))})};
        if (!row.tableInPage) window.push_back(table(3));
        scene.open(std::move(window));
        EXPECT_EQ(scene.jWalksAList(), row.tableInPage);
    }
}

TEST(SpecialFields, OpenMenusAreFoundWhereverTheyShow) {
    // The two foreign cases open the same menu and differ only in where the focus is: on a list,
    // the menu counts as open; in a text field, it does not.
    enum class Menu { none, menuBar, applicationMenu, foreignPopUp, foreignPopUpOverTextField };
    struct Case {
        const char* name;
        Menu menu;
        bool hung;
        bool open;
    } cases[] = {
        {"nothing open", Menu::none, false, false},
        {"menu-bar menu", Menu::menuBar, false, true},
        {"context menu", Menu::applicationMenu, false, true},
        {"another application's menu", Menu::foreignPopUp, false, true},
        {"another's menu over a text field", Menu::foreignPopUpOverTextField, false, false},
        {"hung application, another's menu", Menu::foreignPopUp, true, true},
        {"hung application", Menu::none, true, false},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        Simulation sim;
        ApplicationSpec app;
        app.bundleIdentifier = "com.example.Menus";
        app.name = "Menus";
        ElementSpec window;
        window.role = "AXWindow";
        window.frame = {{100, 100}, {800, 600}};
        auto list = table(3);
        // Keeps the focus on a single element: `field` is always marked focused, so the list must
        // not be when the field is added.
        list.focused = row.menu != Menu::foreignPopUpOverTextField;
        window.children.push_back(std::move(list));
        if (row.menu == Menu::foreignPopUpOverTextField) window.children.push_back(field());
        app.windows.push_back(std::move(window));
        ElementSpec bar, item;
        bar.role = "AXMenuBar";
        item.role = "AXMenuBarItem";
        item.title = "File";
        // The menu bar and its item exist in every case; a menu opened from the bar is told by
        // this attribute being true.
        item.attributes["AXSelected"] = AXValue(row.menu == Menu::menuBar);
        bar.children.push_back(item);
        app.menuBar = bar;
        app.knobs.hung = row.hung;
        int pid = sim.desktop.launch(app);
        sim.desktop.activate(pid);
        // Menus are opened after launch because they belong to a process and need its pid.
        if (row.menu == Menu::applicationMenu) Fixtures::openMenu(sim.desktop, pid, {"Copy", "Paste"});
        if (row.menu == Menu::foreignPopUp || row.menu == Menu::foreignPopUpOverTextField) {
            // The menu belongs to a second process, so asking only the application under `pid`
            // would miss it. It must be found even when that application hangs and answers
            // nothing.
            auto other = Fixtures::statusItems(sim.desktop, "Clock", {{{1300, 0}, {40, 22}}});
            Fixtures::openMenu(sim.desktop, other.pid, {"Open Clock"});
        }
        auto started = Platform::Clock::now();
        EXPECT_EQ(FocusWatcher::menuOpen(pid), row.open);
        // Every question to the application is cut short after 0.15 s.
        EXPECT_LT(Platform::Clock::now() - started, Platform::seconds(1));
    }
}
