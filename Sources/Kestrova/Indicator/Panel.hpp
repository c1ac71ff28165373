#pragma once
// One of the program's own panels: published to the desktop like any application's window (its
// level, whether clicks pass through it, on which Spaces it shows, whether it is ordered in) and
// painted by the toolkit's surface when one is installed. Main thread only.

#include "Kestrova/Indicator/Toolkit.hpp"
#include "Platform/Workspace.hpp"

#include <memory>
#include <string>

namespace Kestrova {

class Panel {
  public:
    // Joins all Spaces, stays put while Spaces change, and shows beside full-screen windows.
    static constexpr unsigned kAllSpacesStationaryAuxiliary = 0x111;

    Panel(std::string title, Size size, Platform::WindowStyle style, std::unique_ptr<PanelSurface> surface);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    void setFrame(Rect frame); // window coordinates
    Rect frame() const { return frame_; }
    void orderFront();
    void orderOut();
    bool isVisible() const { return visible_; }
    long long windowNumber() const { return window_; }
    PanelSurface* surface() const { return surface_.get(); }
    // The world's panel with this window number, while it exists.
    static const Panel* withNumber(long long window);

  private:
    Rect frame_;
    bool visible_ = false;
    long long window_ = 0;
    std::unique_ptr<PanelSurface> surface_;
};

} // namespace Kestrova
