// The settings window's frame as a user meets it: keys from the hardware keyboard through the
// session tap into the window, clicks on the sidebar, the header's history buttons and the search,
// the permission card following the system, and the panes left behind ending with their timers.

#include "UITestSupport.hpp"

#include "Kestrova/Settings/SettingsNavBridge.hpp"
#include "Kestrova/Settings/SettingsWindowController.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/DebugPane.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/SettingsPanes.hpp"
#include "Kestrova/UI/SettingsRoot.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/KeyCodes.hpp"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using Platform::Sim::ModifierKey;
using Panes = std::vector<Pane>;

// Drives the settings window the way a user would. The fixture starts the engine, a test shows the
// shared controller's window, and simulated keys, mouse clicks or hook calls then act on it. The
// helpers that act let simulated time run afterwards, so queued work has finished before a test
// reads the navigation state, the sidebar rows, the header or the live panes. Helpers that need
// the root fetch it from the controller's window, so show() has to come before them.
struct SettingsFrameScenario : DrawingScenario {
    SettingsWindowController& controller = SettingsWindowController::shared();

    SettingsFrameScenario() { Engine::shared().start(); }
    // Advances the simulated clock instead of waiting. The default 50 ms covers queued interface
    // work; tests that depend on the permission probe pass whole seconds.
    void settle(Platform::Duration time = Platform::milliseconds(50)) { sim.runFor(time); }
    // Once this returns, the queued step that takes the focus off the first control has run, so a
    // test starts with nothing focused. Tests about the moment of opening call controller.show()
    // themselves.
    UI::SettingsRoot& open() {
        controller.show();
        settle();
        return root();
    }
    // Looked up again at each call, so it follows whatever the window holds now. The check is an
    // EXPECT because gtest's ASSERT macros work only in functions that return void.
    UI::SettingsRoot& root() {
        auto* root = dynamic_cast<UI::SettingsRoot*>(UI::contentWidget(*controller.window()));
        EXPECT_TRUE(root);
        return *root;
    }
    // The ASSERT leaves this helper but not the calling test. Clicking the row of an unlisted pane
    // therefore records a failure, because row() gives null for it, and the test goes on.
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void clickRow(Pane pane) { click(root().sidebar()->row(pane)); }
    // Goes in through the simulated keyboard with left Command held, not through QTest, so the
    // chord takes the same way into the window as a real one.
    void command(std::uint16_t key) {
        sim.keyboard.chord({ModifierKey::LeftCommand}, key);
        settle();
    }
    void type(std::string_view text) {
        sim.keyboard.type(text);
        settle();
    }
    // Keeps the order of the sidebar, so comparing the result checks the order of the rows as well
    // as which ones are listed.
    Panes rowPanes() {
        Panes panes;
        for (auto* row : root().sidebar()->rows())
            panes.push_back(row->pane());
        return panes;
    }
    // The panes alive under the detail area: one, unless an old one was left behind.
    template <class View> static std::vector<View*> within(QWidget& top) {
        // Searches all descendants of top, but not top itself. The dynamic_cast finds a View even
        // if its class lacks the Q_OBJECT macro, which findChildren<View*> would need.
        std::vector<View*> found;
        for (auto* widget : top.findChildren<QWidget*>())
            if (auto* view = dynamic_cast<View*>(widget)) found.push_back(view);
        return found;
    }
    template <class View> int alive() { return static_cast<int>(within<View>(root()).size()); }
    // Counts only scroll areas directly under the pane view, so one nested inside a pane's content
    // does not add to it. A count of 1 means that the pane before has really been deleted and not
    // just hidden.
    int paneViews() {
        return static_cast<int>(
            root().paneView()->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly).size());
    }
    void look(const std::string& state) { keep(UI::Render::widget(root()), "settings-frame-" + state); }
    // How strong the darkest ink of a widget is, drawn on a clear ground.
    static int strongestInk(QWidget& widget) {
        // The ground is transparent, so a pixel's alpha is the strength of the ink drawn there,
        // from 0 for nothing to 255 for opaque. Taking the maximum ignores the softer antialiased
        // edges.
        auto image = UI::Render::widget(widget);
        int strongest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
        return strongest;
    }
};

// The derived fixtures add no state. Their names sort the tests into groups that a gtest filter
// can pick.
struct DetailHeaderTest : SettingsFrameScenario {};
struct SettingsSidebarTest : SettingsFrameScenario {};

struct SettingsWindowRootTest : SettingsFrameScenario {};

TEST_F(SettingsWindowRootTest, TheWindowDrawsAtItsSizeWithNothingFocused) {
    controller.show();
    // One millisecond is enough for the queued step that clears the first focus, so the window is
    // checked as early as possible after it shows.
    sim.runFor(Platform::milliseconds(1));
    auto& shown = root();
    EXPECT_EQ(shown.size(), QSize(1000, 720));
    EXPECT_EQ(shown.focusWidget(), nullptr);
    EXPECT_FALSE(controller.window()->hasFocusedControl());
    keep(UI::Render::widget(shown), "settings-window");
}

TEST_F(SettingsWindowRootTest, TheWindowHearsWhereTheToolkitPutsTheFocus) {
    controller.show();
    auto& shown = root();
    auto window = controller.window();
    // The toolkit activates the window and focuses its first control, before the queued step.
    QCoreApplication::processEvents();
    // Only Qt's own events have been processed, so the first control still has the focus here. The
    // millisecond of simulated time below runs the step that takes it away.
    ASSERT_NE(shown.focusWidget(), nullptr);
    EXPECT_TRUE(window->hasFocusedControl());
    sim.runFor(Platform::milliseconds(1));
    EXPECT_EQ(shown.focusWidget(), nullptr);
    EXPECT_FALSE(window->hasFocusedControl());

    click(shown.sidebar()->searchField());
    EXPECT_EQ(shown.focusWidget(), shown.sidebar()->searchField());
    EXPECT_TRUE(window->hasFocusedControl());
    // No time runs between this call and the check, so the window must learn of the lost focus at
    // once and not from a later queued step.
    shown.sidebar()->searchField()->clearFocus();
    EXPECT_FALSE(window->hasFocusedControl());
}

TEST_F(SettingsWindowRootTest, ClickingTheSidebarGoesThereAndBuildsThePaneAgain) {
    auto& shown = open();
    // Opening has already built the General pane, so the test counts from this number and not from
    // zero.
    auto builds = shown.paneView()->builds();
    clickRow(Pane::moves);
    EXPECT_EQ(shown.navigation()->current, Pane::moves);
    EXPECT_EQ(shown.navigation()->back, Panes{Pane::general});
    EXPECT_EQ(shown.paneView()->builds(), builds + 1);
    clickRow(Pane::moves); // the same pane is no move
    EXPECT_EQ(shown.paneView()->builds(), builds + 1);
    clickRow(Pane::apps);
    EXPECT_EQ(shown.navigation()->back, (Panes{Pane::general, Pane::moves}));
    // Adds up the isCurrent() flags, each 0 or 1. A sum of 1 rules out both a stale highlight on
    // the row left behind and no highlight at all.
    int current = 0;
    for (auto* row : shown.sidebar()->rows()) current += row->isCurrent();
    EXPECT_EQ(current, 1);
    EXPECT_TRUE(shown.sidebar()->row(Pane::apps)->isCurrent());
}

TEST_F(DetailHeaderTest, AFreshWindowHasNoHistoryAndCommandBracketsWalkIt) {
    auto& shown = open();
    auto* header = shown.header();
    auto* back = header->backButton();
    auto* forward = header->forwardButton();
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    EXPECT_EQ(back->toolTip(), "Back (⌘[)");
    EXPECT_EQ(forward->toolTip(), "Forward (⌘])");
    EXPECT_EQ(back->accessibleName(), "Back");
    EXPECT_EQ(back->size(), QSize(36, 32));
    // Measured while Back is still disabled; the same button is drawn again once it has a history,
    // and must then be clearly stronger.
    int disabledInk = strongestInk(*back);
    look("fresh");

    // Both histories are empty, so neither chord may move the pane or add an entry.
    command(Platform::KeyCode::leftBracket);
    command(Platform::KeyCode::rightBracket);
    EXPECT_EQ(shown.navigation()->current, Pane::general);
    EXPECT_TRUE(shown.navigation()->back.empty());

    clickRow(Pane::moves);
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    EXPECT_GT(strongestInk(*back), disabledInk + 60) << "primary when enabled, tertiary when not";
    EXPECT_EQ(header->titleLabel()->text(), "Moves");
    EXPECT_EQ(header->subtitleLabel()->text(), "Everything Vim mode understands");

    // The way so far is General, Moves, Apps. Two steps back end at General with nothing behind
    // it, which disables Back, and leave Moves and then Apps ahead. The chords and the buttons
    // then walk the same history: forward to Moves, forward to Apps, back to Moves, which leaves
    // Apps as the one entry ahead.
    clickRow(Pane::apps);
    command(Platform::KeyCode::leftBracket);
    EXPECT_EQ(shown.navigation()->current, Pane::moves);
    command(Platform::KeyCode::leftBracket);
    EXPECT_EQ(shown.navigation()->current, Pane::general);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(forward->isEnabled());
    command(Platform::KeyCode::rightBracket);
    EXPECT_EQ(shown.navigation()->current, Pane::moves);
    click(forward);
    EXPECT_EQ(shown.navigation()->current, Pane::apps);
    click(back);
    EXPECT_EQ(shown.navigation()->current, Pane::moves);
    EXPECT_EQ(shown.navigation()->forward, Panes{Pane::apps});

    // A pane chosen through the hook has to reach the header and the sidebar's highlight too, just
    // as a clicked row does.
    SettingsNavBridge::select(Pane::keyboard);
    settle();
    EXPECT_EQ(header->titleLabel()->text(), "Keyboard");
    EXPECT_EQ(header->subtitleLabel()->text(), "Remap keys, such as Caps Lock to Hyper");
    EXPECT_TRUE(shown.sidebar()->row(Pane::keyboard)->isCurrent());
    EXPECT_EQ(header->titleLabel()->textFormat(), Qt::PlainText);
}

TEST_F(DetailHeaderTest, TheHookReachesNothingBeforeARootAndTheLatestLiveRootAfter) {
    // No root exists yet. The call must be dropped and not kept for later, so the window still
    // opens on General.
    SettingsNavBridge::select(Pane::vim);
    auto& shown = open();
    EXPECT_EQ(shown.navigation()->current, Pane::general) << "a call before any root did nothing";
    {
        // A second root takes over the hook while it lives, and the end of this block destroys it.
        // The attribute lets Qt treat it as shown without putting a window on the screen.
        UI::SettingsRoot offscreen;
        offscreen.setAttribute(Qt::WA_DontShowOnScreen);
        offscreen.show();
        SettingsNavBridge::select(Pane::apps);
        EXPECT_EQ(offscreen.navigation()->current, Pane::apps);
        EXPECT_EQ(shown.navigation()->current, Pane::general);
    }
    SettingsNavBridge::select(Pane::keyboard);
    EXPECT_EQ(shown.navigation()->current, Pane::keyboard) << "the second root ended: back to the window's";

    // After closing and showing, the test asks root() again instead of using the earlier
    // reference, so it checks whatever root the window has now.
    controller.window()->performClose();
    controller.show();
    settle();
    SettingsNavBridge::select(Pane::moves);
    settle();
    EXPECT_EQ(root().navigation()->current, Pane::moves);
    EXPECT_EQ(root().header()->titleLabel()->text(), "Moves");
}

TEST_F(DetailHeaderTest, DebugIsShownThroughTheHistoryWhileUnlisted) {
    // Set before the window opens, so that the sidebar lists Debug from the start and its row can
    // be clicked.
    Prefs::shared().set(Settings::debugMenuEnabled, true);
    auto& shown = open();
    clickRow(Pane::debug);
    look("debug-listed");
    auto* debug = dynamic_cast<UI::DebugPane*>(shown.paneView()->paneContent());
    ASSERT_TRUE(debug);
    // Hide switches the setting off and moves on to About. The history now holds General and Debug
    // behind it, although Debug has lost its row.
    click(debug->hideButton());
    EXPECT_EQ(shown.navigation()->current, Pane::about);
    EXPECT_FALSE(Prefs::shared()[Settings::debugMenuEnabled]);
    EXPECT_FALSE(shown.sidebar()->row(Pane::debug)) << "the sidebar drops it";
    EXPECT_EQ(alive<UI::DebugPane>(), 0);

    // Back still leads to the unlisted pane: the history is not filtered by what the sidebar
    // lists. With no row for the pane, no row may be highlighted.
    command(Platform::KeyCode::leftBracket);
    EXPECT_EQ(shown.navigation()->current, Pane::debug);
    EXPECT_TRUE(dynamic_cast<UI::DebugPane*>(shown.paneView()->paneContent()));
    EXPECT_EQ(shown.header()->titleLabel()->text(), "Debug");
    EXPECT_FALSE(shown.sidebar()->row(Pane::debug));
    for (auto* row : shown.sidebar()->rows())
        EXPECT_FALSE(row->isCurrent()) << "no listed row is current";
}

TEST_F(DetailHeaderTest, TheWindowStopsAtItsMinimumAndTheSidebarKeepsItsWidth) {
    auto& shown = open();
    // 700 by 400 is below the minimum in both directions, so both sides of the frame must stop
    // early.
    controller.window()->userResize({700, 400});
    settle();
    EXPECT_GE(controller.window()->frame().size.width, 900);
    EXPECT_GE(controller.window()->frame().size.height, 600);
    EXPECT_EQ(shown.minimumSize(), QSize(900, 600));
    // At the smallest size the sidebar must still have its full 248, and the header must begin at
    // x = 248, exactly where the sidebar ends, so the width is taken from the detail area.
    shown.resize(900, 600);
    settle();
    EXPECT_EQ(shown.sidebar()->width(), 248);
    EXPECT_EQ(shown.header()->height(), 60);
    EXPECT_EQ(shown.header()->mapTo(&shown, QPoint(0, 0)).x(), 248);
}

TEST_F(SettingsSidebarTest, KeysTypedJustAfterOpeningReachNoField) {
    // The keys follow with no time in between, unlike after open(), so they arrive while the
    // toolkit may still be giving the search field its first focus.
    controller.show();
    type("vim");
    auto& shown = root();
    EXPECT_TRUE(shown.query().isEmpty());
    EXPECT_TRUE(shown.sidebar()->searchField()->text().isEmpty());
    EXPECT_EQ(shown.focusWidget(), nullptr);
    EXPECT_EQ(rowPanes().size(), 10u) << "the groups, unfiltered";
}

TEST_F(SettingsSidebarTest, TypingFiltersAtEachKeyAndAHitKeepsTheQuery) {
    auto& shown = open();
    auto* sidebar = shown.sidebar();
    EXPECT_EQ(rowPanes(), (Panes{Pane::general, Pane::vim, Pane::moves, Pane::click, Pane::scroll,
                                 Pane::safari, Pane::keyboard, Pane::appearance, Pane::apps, Pane::about}));
    EXPECT_FALSE(sidebar->clearButton()->isVisible());
    click(sidebar->searchField());
    type("t");
    EXPECT_TRUE(sidebar->clearButton()->isVisible()) << "from the first character on";
    EXPECT_EQ(shown.query(), "t");
    // Compares the sidebar with the search function itself, so the view may neither drop nor
    // reorder hits. The query "tab" below is checked against a fixed list as well.
    EXPECT_EQ(rowPanes(), paneHits("t"));
    EXPECT_GT(rowPanes().size(), 5u);
    type("a");
    EXPECT_EQ(rowPanes(), paneHits("ta"));
    type("b");
    EXPECT_EQ(rowPanes(), (Panes{Pane::vim, Pane::safari}));
    look("hits-tab");

    // Choosing a hit moves to its pane but leaves the query and the filtered rows standing, so the
    // user can try the next hit.
    clickRow(Pane::safari);
    EXPECT_EQ(shown.navigation()->current, Pane::safari);
    EXPECT_EQ(shown.query(), "tab");
    EXPECT_EQ(rowPanes(), (Panes{Pane::vim, Pane::safari}));
    EXPECT_TRUE(sidebar->row(Pane::safari)->isCurrent());
    auto* accessible = QAccessible::queryAccessibleInterface(sidebar->row(Pane::safari));
    ASSERT_TRUE(accessible);
    // The highlight has to reach assistive tools as well: the current row reports itself as
    // selected and the other hit does not.
    EXPECT_TRUE(accessible->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(sidebar->row(Pane::vim))->state().selected);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Safari");

    click(sidebar->searchField());
    // One press for each character of "tab", which empties the field by keyboard and not through
    // the clear button.
    for (int press = 0; press < 3; ++press) {
        sim.keyboard.press(Platform::KeyCode::deleteKey);
        settle();
    }
    EXPECT_TRUE(shown.query().isEmpty());
    EXPECT_FALSE(sidebar->clearButton()->isVisible()) << "emptied by hand";
    EXPECT_EQ(rowPanes().size(), 10u);

    // The trailing space belongs to the query: it is not trimmed before the search, and the
    // message quotes it as typed.
    type("click ");
    ASSERT_TRUE(sidebar->noResults());
    EXPECT_EQ(sidebar->noResults()->text(), "No results for “click ”");
    EXPECT_TRUE(rowPanes().empty());
    look("no-results");
    click(sidebar->clearButton());
    EXPECT_TRUE(shown.query().isEmpty());
    EXPECT_FALSE(sidebar->clearButton()->isVisible());
    EXPECT_FALSE(sidebar->noResults());
}

TEST_F(SettingsSidebarTest, ATypedQueryIsShownAsPlainText) {
    auto& shown = open();
    auto* sidebar = shown.sidebar();
    sidebar->searchField()->setText("<img src=\"/etc/x.png\"><b>bold</b>");
    settle();
    ASSERT_TRUE(sidebar->noResults());
    // By default a QLabel guesses whether its text is markup and would render these tags. Plain
    // text shows them letter for letter.
    EXPECT_EQ(sidebar->noResults()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sidebar->noResults()->text(), "No results for “<img src=\"/etc/x.png\"><b>bold</b>”");

    // The same query is answered twice. While the setting is off Debug is no hit; once it is on,
    // the list must update without another key. The capitals show that case does not matter.
    sidebar->searchField()->setText("DEBUG");
    settle();
    EXPECT_TRUE(sidebar->noResults());
    Prefs::shared().set(Settings::debugMenuEnabled, true);
    settle();
    EXPECT_EQ(rowPanes(), Panes{Pane::debug});
}

TEST_F(SettingsSidebarTest, TheListFollowsTheDebugSetting) {
    auto& shown = open();
    EXPECT_FALSE(shown.sidebar()->row(Pane::debug));
    Prefs::shared().set(Settings::debugMenuEnabled, true);
    settle();
    // Debug comes last, after About, so looking at the last row is enough to tell whether it is
    // listed.
    EXPECT_EQ(rowPanes().back(), Pane::debug);
    Prefs::shared().set(Settings::debugMenuEnabled, false);
    settle();
    EXPECT_EQ(rowPanes().back(), Pane::about);
}

TEST_F(SettingsSidebarTest, ARevokedPermissionShowsWithinTwoSecondsAndTheCardOpensGeneral) {
    auto& shown = open();
    auto* sidebar = shown.sidebar();
    auto* card = sidebar->status();
    EXPECT_TRUE(sidebar->permissionsOK());
    EXPECT_EQ(card->firstLine(), "Kestrova is running");
    EXPECT_EQ(card->secondLine(), "All permissions granted");
    EXPECT_FALSE(sidebar->row(Pane::general)->showsWarning());
    // Moves away from General first. Otherwise a card that wrongly opened General could not be
    // told from one that does nothing.
    clickRow(Pane::keyboard);
    click(card);
    EXPECT_EQ(shown.navigation()->current, Pane::keyboard) << "all granted: the card is inert";

    // Only the named permission is withdrawn; the fields left out keep their granted default, as
    // the empty braces further down show by restoring everything.
    sim.desktop.setPermissions({.accessibility = false});
    settle(Platform::seconds(2));
    EXPECT_FALSE(sidebar->permissionsOK());
    EXPECT_EQ(card->dotColor(), UI::Look::color(SystemColors::orange));
    EXPECT_EQ(card->firstLine(), "Permissions needed");
    EXPECT_EQ(card->secondLine(), "Open General to grant them");
    EXPECT_TRUE(sidebar->row(Pane::general)->showsWarning());
    EXPECT_FALSE(sidebar->row(Pane::keyboard)->showsWarning());
    look("permissions-needed");
    click(card);
    EXPECT_EQ(shown.navigation()->current, Pane::general);

    sim.desktop.setPermissions({});
    settle(Platform::seconds(2));
    EXPECT_TRUE(sidebar->permissionsOK());
    EXPECT_FALSE(sidebar->row(Pane::general)->showsWarning());
}

TEST_F(SettingsSidebarTest, AClosedWindowProbesNothingAndShowingAgainProbesAtOnce) {
    auto& shown = open();
    auto* sidebar = shown.sidebar();
    EXPECT_TRUE(sidebar->probing());
    // Counts the live timers of the whole process, the permission probe's among them, so the
    // number must fall when the window closes.
    auto live = Platform::Timer::live();
    controller.window()->performClose();
    settle();
    EXPECT_FALSE(sidebar->probing());
    EXPECT_LT(Platform::Timer::live(), live);

    sim.desktop.setPermissions({.listenEvents = false});
    // Longer than the two seconds within which an open window notices a change, so an unchanged
    // result means that no probe ran.
    settle(Platform::seconds(5));
    EXPECT_TRUE(sidebar->permissionsOK()) << "nothing probed while closed";
    controller.show();
    // No simulated time passes after show(), so the probe must happen inside that call and not at
    // the timer's next tick.
    EXPECT_FALSE(sidebar->permissionsOK()) << "probed as it shows";
    EXPECT_TRUE(sidebar->probing());
}

TEST_F(SettingsSidebarTest, LeavingAPaneAnyWayLeavesOnePaneAndNoneOfItsTimers) {
    auto& shown = open();
    ASSERT_EQ(alive<UI::GeneralPane>(), 1);
    // The baseline with General on show. Each way out and back must return to this same number; a
    // timer left running by an old pane would raise it.
    auto live = Platform::Timer::live();
    // Called with some pane other than General on show. It checks that the old General pane is
    // gone, returns there through the hook, and expects one pane, one GeneralPane and the baseline
    // timers again.
    auto backAtGeneral = [&](const char* way) {
        SCOPED_TRACE(way);
        settle();
        EXPECT_EQ(paneViews(), 1);
        EXPECT_EQ(alive<UI::GeneralPane>(), 0);
        SettingsNavBridge::select(Pane::general);
        settle();
        EXPECT_EQ(paneViews(), 1);
        EXPECT_EQ(alive<UI::GeneralPane>(), 1);
        EXPECT_EQ(Platform::Timer::live(), live);
    };

    clickRow(Pane::moves);
    backAtGeneral("by row");

    clickRow(Pane::apps);
    click(shown.header()->backButton());
    EXPECT_EQ(shown.navigation()->current, Pane::general);
    clickRow(Pane::moves);
    backAtGeneral("by Back");

    // Eight switches with no time between them: even counts choose Keyboard, odd ones General.
    // Panes are replaced before any queued work can run, which is when several could pile up.
    for (int select = 0; select < 8; ++select)
        SettingsNavBridge::select(select % 2 ? Pane::general : Pane::keyboard);
    SettingsNavBridge::select(Pane::vim);
    backAtGeneral("by the hook");

    SettingsNavBridge::select(Pane::vim);
    settle();
    auto links = within<UI::PaneLink>(*shown.paneView()->paneContent());
    ASSERT_FALSE(links.empty());
    // Read before the click, because following the link destroys the pane, and the link with it.
    auto target = links.front()->pane();
    click(links.front());
    EXPECT_EQ(shown.navigation()->current, target);
    EXPECT_EQ(alive<UI::VimPane>(), 0);
    backAtGeneral("by a link");

    Prefs::shared().set(Settings::debugMenuEnabled, true);
    SettingsNavBridge::select(Pane::debug);
    settle();
    click(dynamic_cast<UI::DebugPane*>(shown.paneView()->paneContent())->hideButton());
    EXPECT_EQ(alive<UI::DebugPane>(), 0);
    backAtGeneral("by Hide");
}

TEST_F(SettingsSidebarTest, TheDarkAppearanceDrawsTheFrameInItsInks) {
    Platform::Appearance::change(Platform::Appearance::Mode::Dark);
    settle();
    auto& shown = open();
    clickRow(Pane::vim);
    auto image = UI::Render::widget(shown);
    keep(image, "settings-frame-dark");
    // The sidebar's ground and the header's are dark, their titles light.
    QColor sidebarGround = image.pixelColor(image.width() / 2 / 4, image.height() * 3 / 4);
    // The sample lies an eighth of the way across and three quarters down. In a window 1000 wide
    // that is x = 125, well inside the sidebar's 248. Lightness runs from 0 to 255, so below 60 is
    // clearly dark.
    EXPECT_LT(sidebarGround.lightness(), 60);
    EXPECT_GT(UI::Look::ink(UI::Ink::primary).lightness(), 200);
}

} // namespace
} // namespace Kestrova::Testing
