#pragma once
// The on-screen marks of Click mode and Scroll mode: one transparent panel per screen above every
// window (level 1000), letting clicks through, each showing the same marks. Panels are built by
// the first `show` for the screens present then and dropped by `hide`; both may be called from any
// thread and take effect on the main queue in the order they were made. Each mode owns one.

#include "Kestrova/Indicator/OverlayItem.hpp"
#include "Kestrova/Indicator/Panel.hpp"

#include <memory>
#include <vector>

namespace Kestrova {

class Overlay : public std::enable_shared_from_this<Overlay> {
  public:
    static constexpr int kLevel = 1000;

    // Shared, so that work queued for the main thread can tell whether the overlay still exists.
    static std::shared_ptr<Overlay> make();

    void show(std::vector<OverlayItem> items);
    void hide();

    // Main thread: the panels' window numbers, in screen order (empty before the first show).
    std::vector<long long> windowNumbers() const;
    // Main thread: what each panel shows, for the capture tools and the tests.
    struct Shown {
        Rect screenFrame; // window coordinates
        bool visible = false;
        std::vector<OverlayItem> items;
    };
    std::vector<Shown> shown() const;
    std::vector<const Panel*> panels() const;

    Overlay() = default; // use `make`
    ~Overlay();

  private:
    struct ScreenPanel;
    void build();
    void showNow(std::vector<OverlayItem> items);
    void hideNow();

    std::vector<std::unique_ptr<ScreenPanel>> panels_; // main thread only
};

} // namespace Kestrova
