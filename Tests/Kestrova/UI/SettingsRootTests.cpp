// The settings window's content drawn: the sidebar picks panes, the detail area builds the chosen
// one afresh, and the shell's pane hook works only once the root has appeared.

#include "UITestSupport.hpp"

#include "Kestrova/Settings/SettingsNavBridge.hpp"
#include "Kestrova/Settings/SettingsWindowController.hpp"
#include "Kestrova/UI/SettingsRoot.hpp"

#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

struct SettingsWindowRootTest : DrawingScenario {
    SettingsWindowController& controller = SettingsWindowController::shared();
    ~SettingsWindowRootTest() override { Platform::Defaults::standard().remove("NSWindow Frame KestrovaSettings2"); }
    UI::SettingsRoot& root() {
        auto* root = dynamic_cast<UI::SettingsRoot*>(UI::contentWidget(*controller.window()));
        EXPECT_TRUE(root);
        return *root;
    }
    void clickRow(Pane pane) {
        auto panes = UI::SettingsRoot::sidebarPanes();
        auto row = static_cast<int>(std::find(panes.begin(), panes.end(), pane) - panes.begin());
        auto* list = root().sidebar();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
};

TEST_F(SettingsWindowRootTest, TheHookWaitsForTheRootToAppear) {
    UI::SettingsRoot unseen;
    SettingsNavBridge::select(Pane::vim);
    EXPECT_EQ(unseen.navigation()->current, Pane::general);

    controller.show();
    SettingsNavBridge::select(Pane::keyboard);
    auto& shown = root();
    EXPECT_EQ(shown.navigation()->current, Pane::keyboard);
    EXPECT_EQ(shown.sidebar()->currentItem()->text(), "Keyboard");
    EXPECT_EQ(unseen.navigation()->current, Pane::general);
}

TEST_F(SettingsWindowRootTest, ClickingTheSidebarGoesThereAndBuildsThePaneAgain) {
    controller.show();
    auto& shown = root();
    auto builds = shown.paneView()->builds();
    clickRow(Pane::moves);
    EXPECT_EQ(shown.navigation()->current, Pane::moves);
    EXPECT_EQ(shown.navigation()->back, std::vector<Pane>{Pane::general});
    EXPECT_EQ(shown.paneView()->builds(), builds + 1);
    clickRow(Pane::moves); // the same pane is no move
    EXPECT_EQ(shown.paneView()->builds(), builds + 1);
    clickRow(Pane::apps);
    EXPECT_EQ(shown.navigation()->back, (std::vector<Pane>{Pane::general, Pane::moves}));
    EXPECT_EQ(shown.sidebar()->selectedItems().size(), 1);
    EXPECT_EQ(shown.sidebar()->selectedItems().front()->text(), "Apps");
}

TEST_F(SettingsWindowRootTest, TheWindowDrawsAtItsSizeWithNothingFocused) {
    controller.show();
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
    ASSERT_NE(shown.focusWidget(), nullptr);
    EXPECT_TRUE(window->hasFocusedControl());
    sim.runFor(Platform::milliseconds(1));
    EXPECT_EQ(shown.focusWidget(), nullptr);
    EXPECT_FALSE(window->hasFocusedControl());

    clickRow(Pane::apps);
    EXPECT_EQ(shown.focusWidget(), shown.sidebar());
    EXPECT_TRUE(window->hasFocusedControl());
    shown.sidebar()->clearFocus();
    EXPECT_FALSE(window->hasFocusedControl());
}

} // namespace
} // namespace Kestrova::Testing
