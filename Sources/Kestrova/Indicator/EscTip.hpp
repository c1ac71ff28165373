#pragma once
// The Esc tip: a small capsule below the caret reading "Tip", the key caps of Hyper plus the Esc
// key, and "= Esc", shown when a field enters Insert mode until the user has once left Insert mode
// that way, at most five times in all. It fades in, goes after 6 seconds or when another mode is
// shown, and at once when the combination is used.

#include "Kestrova/Indicator/Panel.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Dispatch.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kestrova {

class EscTip : public std::enable_shared_from_this<EscTip> {
  public:
    static EscTip& shared();

    // Decides on the caller's thread (settings, the field's geometry, the counter); the tip itself
    // is put up on the main thread. `caret` is asked only once the settings let the tip show, as it
    // costs the field a question. Any thread.
    void show(Platform::Element near, const std::function<std::optional<Platform::Rect>()>& caret);
    // Any thread; the work runs on the main thread.
    void hide();

    // Main thread: the tip as it stands, absent before it was first shown.
    struct Shown {
        bool visible = false;
        Rect frame; // window coordinates
        std::vector<std::string> caps;
        double alpha = 0;
    };
    std::optional<Shown> shown() const;
    const Panel* panel() const { return panel_.get(); }

    static constexpr int kLevel = 25; // the status-window level

  private:
    void present(std::vector<std::string> caps, Rect at);
    std::atomic<bool> escHooked_ = false;
    void fadeTo(double alpha, Platform::Duration over);

    // Main thread only, all of them.
    std::unique_ptr<Panel> panel_;
    EscTipSurface* surface_ = nullptr; // the panel's
    std::shared_ptr<Platform::Cancellable> hideWork_;
    std::shared_ptr<Platform::Cancellable> orderOutWork_; // ends a fade-out
    std::vector<std::string> caps_;
    Fade fade_{0, 0};
};

} // namespace Kestrova
