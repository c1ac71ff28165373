/*
 * Builds the settings window on the first show and reuses it after that. Showing takes a hold on
 * the Dock icon and closing gives it back under the same name. The button layout is applied at
 * once, again a turn of the main queue later, and on the window's resize, key and full-screen-exit
 * events, as the frames set here last only until the title bar is next laid out.
 */
#include "Kestrova/Settings/SettingsWindowController.hpp"

#include "Kestrova/Services/DockIcon.hpp"
#include "Kestrova/Indicator/Toolkit.hpp"
#include "Platform/Application.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"

namespace Kestrova {

namespace {

constexpr const char* kDockHolder = "settings";

} // namespace

SettingsWindowController& SettingsWindowController::shared() {
    return Platform::shared<SettingsWindowController>();
}

void SettingsWindowController::show() {
    if (!window_) build();
    DockIcon::acquire(kDockHolder);
    Platform::application().activateIgnoringOtherApps();
    window_->makeKeyAndOrderFront();
    placeTrafficLights();
    // Once the content has settled in: no search field or control starts with the focus.
    std::weak_ptr<SettingsWindowController> weak = weak_from_this();
    Platform::Queue::main()->async([weak] {
        auto controller = weak.lock();
        if (!controller || !controller->window_) return;
        controller->window_->makeFirstResponder(nullptr);
        controller->placeTrafficLights();
    });
}

void SettingsWindowController::build() {
    using namespace Platform::WindowMask;
    auto window = Platform::Window::make({{0, 0}, {1000, 720}},
                                         titled | closable | miniaturizable | resizable | fullSizeContentView);
    window->title = "Kestrova Settings";
    window->titleVisible = false;
    window->titlebarAppearsTransparent = true;
    window->titlebarSeparator = false;
    // The window object survives its closing, so window_ stays valid and the next show brings back
    // the same one.
    window->releasedWhenClosed = false;
    window->minSize = {900, 600};
    window->setContentView(Toolkit::current().settingsContent());
    // A frame saved by an earlier run brings its size back; centring then places it.
    window->setFrameAutosaveName("KestrovaSettings2");
    window->delegate = weak_from_this();
    window->center();
    window_ = std::move(window);
}

void SettingsWindowController::placeTrafficLights() {
    if (!window_ || window_->isFullScreen()) return;
    auto* close = window_->standardWindowButton(Platform::WindowButton::Close);
    auto* titlebar = close ? close->superview : nullptr;
    auto* container = titlebar ? titlebar->superview : nullptr;
    if (!container) return;
    // Pins the container to the top edge, with y counted from the bottom: in a window 720 points
    // high it starts at 660.
    container->frame = {{container->frame.origin.x, window_->frame().size.height - kTitlebarHeight},
                        {container->frame.size.width, kTitlebarHeight}};
    titlebar->frame = container->bounds();
    constexpr Platform::WindowButton buttons[] = {Platform::WindowButton::Close, Platform::WindowButton::Miniaturize,
                                                  Platform::WindowButton::Zoom};
    // Centres lie at x 28, 48 and 68: buttons 14 points wide and high get their origins at x 21,
    // 41 and 61, with y 23.
    double offset = 0;
    for (auto kind : buttons) {
        if (auto* button = window_->standardWindowButton(kind))
            button->frame.origin = {kFirstButtonCentre - button->frame.size.width / 2 + offset,
                                    (kTitlebarHeight - button->frame.size.height) / 2};
        // Advances for a missing button too, so the others keep their places.
        offset += kButtonSpacing;
    }
}

void SettingsWindowController::windowWillClose() {
    DockIcon::release(kDockHolder);
}

} // namespace Kestrova
