// The Dock icon held by name, and the settings window: its properties, its saved frame, the title
// bar's buttons and the Dock icon it holds while open.

#include "AgentScenario.hpp"

#include "Kestrova/Services/DockIcon.hpp"
#include "Kestrova/Settings/SettingsWindowController.hpp"
#include "Platform/Workspace.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using Platform::ActivationPolicy;
using Platform::WindowButton;
using Platform::seconds;

// The visible part starts at y = 25 and is 875 high. The window frames expected below are centred
// in that part, not in the full 900.
const Platform::Screen kScreen{{{0, 0}, {1440, 900}}, {{0, 25}, {1440, 875}}, 0, "Studio Display"};

struct DockIconTest : AgentScenario {
    // Starts without a Dock icon, so the first `acquire` is a real change of policy.
    DockIconTest() { Platform::workspace().setActivationPolicy(ActivationPolicy::Accessory); }
    // Leaves out the first recorded policy, so the record must hold at least one entry.
    std::vector<ActivationPolicy> changes() {
        auto all = sim.desktop.application().activationPolicies;
        return {all.begin() + 1, all.end()}; // after the agent's own start
    }
};

TEST_F(DockIconTest, TheIconStaysWhileAnyHolderRemainsInEitherOrder) {
    using Order = std::vector<std::string>;
    // Both orders are run because the icon must not depend on who came first or who leaves last.
    // "settings" is acquired twice but released once in each round, so a plain counter would leave
    // the icon up.
    for (auto releases : {Order{"settings", "onboarding"}, Order{"onboarding", "settings"}}) {
        DockIcon::acquire("settings");
        DockIcon::acquire("onboarding");
        DockIcon::acquire("settings"); // a set: held once
        EXPECT_EQ(Platform::workspace().activationPolicy(), ActivationPolicy::Regular);
        DockIcon::release(releases[0]);
        EXPECT_EQ(Platform::workspace().activationPolicy(), ActivationPolicy::Regular);
        DockIcon::release(releases[1]);
        EXPECT_EQ(Platform::workspace().activationPolicy(), ActivationPolicy::Accessory);
        EXPECT_TRUE(DockIcon::holders().empty());
    }
    // Only real changes reach the system.
    EXPECT_EQ(changes(), (std::vector<ActivationPolicy>{ActivationPolicy::Regular, ActivationPolicy::Accessory,
                                                       ActivationPolicy::Regular, ActivationPolicy::Accessory}));
    // A name that holds nothing changes nothing: the count stays at four, two changes for each
    // round above.
    DockIcon::release("unknown");
    EXPECT_EQ(changes().size(), 4u);
}

struct SettingsWindowTest : AgentScenario {
    SettingsWindowTest() { sim.desktop.setScreens({kScreen}); }
    SettingsWindowController& controller = SettingsWindowController::shared();

    // Returns the horizontal centres and checks the vertical ones along the way: 30 is the middle
    // of a bar 60 high.
    std::vector<double> buttonCentres() {
        std::vector<double> centres;
        for (auto kind : {WindowButton::Close, WindowButton::Miniaturize, WindowButton::Zoom}) {
            auto* button = controller.window()->standardWindowButton(kind);
            centres.push_back(button->frame.origin.x + button->frame.size.width / 2);
            EXPECT_EQ(button->frame.origin.y + button->frame.size.height / 2, 30);
        }
        return centres;
    }
    bool barIsSixtyHigh() {
        auto window = controller.window();
        // The bar is two levels above the close button. The origin is at the bottom left, so a bar
        // 60 high touches the window's top edge when its y is the window's height less 60.
        auto* bar = window->standardWindowButton(WindowButton::Close)->superview->superview;
        return bar->frame.size.height == 60 && bar->frame.origin.y == window->frame().size.height - 60;
    }
    const std::vector<double> kPlaced{28, 48, 68};
};

TEST_F(SettingsWindowTest, ShowBuildsOneCentredWindowHoldingTheDockIconOnce) {
    controller.show();
    auto window = controller.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, "Kestrova Settings");
    EXPECT_FALSE(window->titleVisible);
    EXPECT_TRUE(window->titlebarAppearsTransparent);
    EXPECT_FALSE(window->titlebarSeparator);
    // The controller shows the same window again after a close, so closing must not release it.
    EXPECT_FALSE(window->releasedWhenClosed);
    // Centred in the visible area: x = (1440 - 1000) / 2 = 220 and y = 25 + (875 - 720) / 2 =
    // 102.5.
    EXPECT_EQ(window->frame(), (Platform::Rect{{220, 102.5}, {1000, 720}}));
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(buttonCentres(), kPlaced);
    EXPECT_TRUE(barIsSixtyHigh());

    controller.show();
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(DockIcon::holders(), std::set<std::string>{"settings"});
    // Each `show` brings the application to the front, even when the window is already open, while
    // the Dock icon is still held once.
    EXPECT_EQ(sim.desktop.application().activationsIgnoringOthers, 2);

    // Closing the window gives up the Dock icon, and as no one else holds it, the application goes
    // back to Accessory.
    window->performClose();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(DockIcon::holders().empty());
    EXPECT_EQ(Platform::workspace().activationPolicy(), ActivationPolicy::Accessory);
    controller.show(); // the same window again
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(SettingsWindowTest, ASavedFrameGivesTheSizeAndTheWindowStillOpensCentred) {
    // The saved text is x, y, width and height. The size 1200 by 800 is kept and the origin 10, 10
    // is not: centring gives x = 120 and y = 25 + (875 - 800) / 2 = 62.5.
    Platform::Defaults::standard().set("NSWindow Frame KestrovaSettings2", "10 10 1200 800");
    controller.show();
    EXPECT_EQ(controller.window()->frame(), (Platform::Rect{{120, 62.5}, {1200, 800}}));
    // Smaller than the window allows, so it stops at 900 by 600. The new frame is saved straight
    // away, without waiting for a close.
    controller.window()->userResize({400, 300});
    EXPECT_EQ(controller.window()->frame().size, (Platform::Size{900, 600}));
    EXPECT_EQ(Platform::Defaults::standard().string("NSWindow Frame KestrovaSettings2"), "120 62.5 900 600");
}

TEST_F(SettingsWindowTest, TheButtonsComeBackAfterEveryChangeButNotInFullScreen) {
    controller.show();
    auto window = controller.window();
    window->userResize({1100, 760});
    EXPECT_EQ(buttonCentres(), kPlaced);
    EXPECT_TRUE(barIsSixtyHigh());
    // Losing and regaining key status are checked separately from resizing, because the buttons
    // must be back in place after each of them.
    window->resignKey();
    EXPECT_EQ(buttonCentres(), kPlaced);
    window->makeKeyAndOrderFront();
    EXPECT_EQ(buttonCentres(), kPlaced);

    window->toggleFullScreen();
    window->userResize({1300, 800}); // the system's own layout stands
    auto* close = window->standardWindowButton(WindowButton::Close);
    // In full screen the controller leaves the buttons alone: the close button starts at x = 7
    // here, while outside it is centred on 28. Leaving full screen must place them again without a
    // further resize.
    EXPECT_EQ(close->frame.origin.x, 7);
    window->toggleFullScreen();
    EXPECT_EQ(buttonCentres(), kPlaced);
}

TEST_F(SettingsWindowTest, NothingHasTheFocusOnceShown) {
    controller.show();
    controller.window()->noteFocusedControl(true); // the search field took it as the view appeared
    // The focus is taken away shortly after `show` and not within it, so that a control which
    // grabs it as the view appears loses it too. Without this run the check would come too early.
    sim.runFor(seconds(0.01));
    EXPECT_FALSE(controller.window()->hasFocusedControl());
}

} // namespace
} // namespace Kestrova::Testing
