#pragma once
// Scroll mode: the scrollable areas of the frontmost window are outlined (and numbered when there
// are several); the user picks one from the keyboard and scrolls it smoothly with the direction
// keys, half pages, pages, top and bottom. Esc or a long enough pause ends it.
//
// `activate`, `deactivate`, `handle` and `release` run on the caller's thread (the tap thread,
// the main thread) and only flip `active` and queue work; everything else — discovery, keys, the
// idle timer, redraws and the motion — runs one step at a time on the serial queue
// "kestrova.scroll", which owns the state. Each activation has a number of its own, so that a
// discovery started for an earlier one never draws for a later one.

#include "Kestrova/Indicator/Display.hpp"
#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/Indicator/Overlay.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Time.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kestrova {

class ScrollMode : public std::enable_shared_from_this<ScrollMode> {
  public:
    // A scrollable region in accessibility coordinates; no element for the whole-window fallback.
    // Two areas are the same area when their frames are equal.
    struct Area {
        std::optional<Platform::Element> element;
        Rect frame;
        bool operator==(const Area&) const = default;
    };

    // A held key's motion: the speed rises to `vmax` over `ramp` seconds, and after the key-up
    // falls from `vRelease` to zero.
    struct Hold {
        std::uint16_t keyCode = 0;
        double dirX = 0, dirY = 0;
        double vmax = 0;
        double ramp = 0;
        Platform::Clock::time_point start, lastEvent;
        std::optional<Platform::Clock::time_point> releasedAt;
        double vRelease = 0;
    };

    // A fixed vertical distance along an ease-in-out curve; with a bar, the bar's value moves
    // instead and no wheel event is sent.
    struct Bar {
        Platform::Element element;
        double from = 0, to = 0;
    };
    struct Eased {
        Platform::Clock::time_point start;
        double duration = 0;
        double totalY = 0;
        double emitted = 0;
        std::optional<Bar> bar;
    };

    // The scroll areas of the application's current window, in tree pre-order. Blocks while the
    // walk runs (at most about 0.7 s plus one call's time-out).
    static std::vector<Area> findAreas(int pid);

    ScrollMode();
    // Shared: work queued for later holds the mode weakly.
    static std::shared_ptr<ScrollMode> make() { return std::make_shared<ScrollMode>(); }

    void activate();
    void deactivate();
    // A key-down while active; the caller swallows it in any case.
    void handle(const KeyInput& key);
    // Every key-up while active: it ends the hold of that key.
    void release(std::uint16_t keyCode);

    const std::shared_ptr<Platform::Queue>& queue() const { return queue_; }
    const std::shared_ptr<Overlay>& overlay() const { return overlay_; }

    std::atomic<bool> active = false;

  private:
    using Generation = std::uint64_t;
    void reset(Generation generation);
    void discover(Generation generation, int pid);
    void process(const KeyInput& key);
    void scrollKey(const KeyInput& key, const std::string& ch, const std::string& lc);
    void select(int index);
    void step(int by);
    int selectedIndex() const; // of the first area equal to the selected one; -1 when none
    void record(const KeyInput& key);
    void redraw(bool pulse);
    void pulse();
    void idleCheck();

    // Motion (the queue's too).
    void startHold(std::uint16_t keyCode, const Area& area, double dirX, double dirY, double vmax, double ramp);
    void releaseHold(std::uint16_t keyCode);
    void longScroll(const Area& area, double dy, double duration);
    void scrollToEdge(const Area& area, bool top);
    void pointAt(const Area& area);
    void startAnimation();
    void stopAnimation();
    void tick();
    void flush(double dx, double dy);

    const std::shared_ptr<Platform::Queue> queue_;
    const std::shared_ptr<Overlay> overlay_;
    std::atomic<Generation> generation_ = 0; // the latest activation's
    // The rest belongs to the queue.
    std::vector<Area> areas_;
    std::optional<Area> selected_;
    bool ready_ = false;
    Platform::Clock::time_point lastActivity_;
    bool pendingG_ = false;
    std::unique_ptr<Platform::Timer> timer_;
    std::vector<KeyInput> queuedKeys_;
    std::unique_ptr<Platform::Timer> animTimer_;
    double carryX_ = 0, carryY_ = 0;
    Platform::Clock::time_point animLast_;
    std::optional<Eased> eased_;
    std::optional<Hold> hold_;
    std::vector<std::string> pressed_;
};

} // namespace Kestrova
