#pragma once
// The one settings window: made on first use, brought forward on request, holding the Dock icon
// while it is open, with its close, minimise and zoom buttons laid out in a 60-point title bar.
// Closing only orders the window out; it lives as long as the program. Main thread only.

#include "Platform/Window.hpp"

#include <memory>

namespace Kestrova {

class SettingsWindowController : public Platform::WindowDelegate,
                                 public std::enable_shared_from_this<SettingsWindowController> {
  public:
    static SettingsWindowController& shared();

    void show();
    // Absent until the first `show`.
    std::shared_ptr<Platform::Window> window() const { return window_; }
    void placeTrafficLights();

    static constexpr double kTitlebarHeight = 60;
    static constexpr double kFirstButtonCentre = 28;
    static constexpr double kButtonSpacing = 20;

    void windowWillClose() override;
    void windowDidResize() override { placeTrafficLights(); }
    void windowDidEndLiveResize() override { placeTrafficLights(); }
    void windowDidBecomeKey() override { placeTrafficLights(); }
    void windowDidResignKey() override { placeTrafficLights(); }
    void windowDidExitFullScreen() override { placeTrafficLights(); }

  private:
    void build();
    std::shared_ptr<Platform::Window> window_;
};

} // namespace Kestrova
