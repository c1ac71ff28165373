#pragma once
// The engine: the program's one session event tap, on its own thread "kestrova.tap", and the
// routing of each key press to Click mode, Scroll mode or the Vim controller. A consumed key is
// swallowed and so is its release; everything else passes on unchanged.

#include "Kestrova/ClickMode.hpp"
#include "Kestrova/KeyInput.hpp"
#include "Kestrova/ScrollMode.hpp"
#include "Kestrova/VimController.hpp"
#include "Platform/Events.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

namespace Kestrova {

class Engine : public std::enable_shared_from_this<Engine> {
  public:
    // The world's engine (one per run of the program, or per simulated scenario).
    static Engine& shared();
    // Engines other than the shared one are for tests; make them with std::make_shared.
    Engine();

    // Starts the tap once; does nothing while it is running. Returns at once.
    void start();
    bool running() const { return running_; }

    VimController& vim() { return *vim_; }
    ClickMode& click() { return *click_; }
    ScrollMode& scroll() { return *scroll_; }

    // The mask of the tapped events: mouse downs (left, right, other), key downs and key ups.
    static constexpr std::uint64_t tapMask = 0x2000C0A;

  private:
    void runTap();
    std::optional<Platform::Event> handle(Platform::EventType type, Platform::Event& event);
    bool route(const KeyInput& key);

    const std::shared_ptr<VimController> vim_; // shared: work that runs later holds it weakly
    const std::shared_ptr<ClickMode> click_; // shared: its queued work holds it weakly
    const std::shared_ptr<ScrollMode> scroll_; // shared: its queued work holds it weakly
    std::shared_ptr<Platform::EventTap> tap_; // set and used on the tap thread only
    std::atomic<bool> running_ = false;
    std::set<std::int64_t> swallowedCodes_; // tap thread only
};

} // namespace Kestrova
