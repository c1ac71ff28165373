#pragma once
// The engine: the world's modes and the tap that hands them keys. Keys go first to a mode that is
// on (Click, then Scroll), then to the Click and Scroll shortcuts, then to the Vim controller.

#include <atomic>
#include <memory>

namespace Kestrova {

class ClickMode;
class KeyTap;
class ScrollMode;
class VimController;

class Engine : public std::enable_shared_from_this<Engine> {
  public:
    // The world's engine (one per run of the program, or per simulated scenario).
    static Engine& shared();
    // Engines other than the shared one are for tests; make them with std::make_shared.
    Engine();

    // Starts the tap once; does nothing while it is running. Returns at once.
    void start();
    bool running() const;

    VimController& vim() { return *vim_; }
    ClickMode& click() { return *click_; }
    ScrollMode& scroll() { return *scroll_; }

  private:
    const std::shared_ptr<VimController> vim_; // shared: work that runs later holds it weakly
    const std::shared_ptr<ClickMode> click_;   // shared: its queued work holds it weakly
    const std::shared_ptr<ScrollMode> scroll_; // shared: its queued work holds it weakly
    const std::shared_ptr<KeyTap> tap_;
    std::atomic<bool> starting_ = false;
};

} // namespace Kestrova
