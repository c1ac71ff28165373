#pragma once
// The program's one session event tap, on its own thread "kestrova.tap": the filters every event
// passes (onboarding, our own posted events, the edit barrier, the Hyper key), then the key
// handlers it was given, in order. A consumed key is swallowed and so is its release; everything
// else passes on unchanged.

#include "Kestrova/Keys/KeyHandler.hpp"
#include "Platform/Dispatch.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Platform {
class Event;
class EventTap;
enum class EventType : std::uint32_t;
} // namespace Platform

namespace Kestrova {

class KeyTap : public std::enable_shared_from_this<KeyTap> {
  public:
    // `handlers` in the order a key is offered to them. Make it with std::make_shared.
    explicit KeyTap(std::vector<std::shared_ptr<KeyHandler>> handlers);

    // Starts the tap once; does nothing while it is running. Returns at once.
    void start();
    bool running() const { return running_; }
    // Whether any tap of this world is running (the permission probe's question).
    static bool anyRunning();

    // The mask of the tapped events: mouse downs (left, right, other), key downs and key ups.
    static constexpr std::uint64_t tapMask = 0x2000C0A;
    // How long the tap waits for a key's work before the work goes on behind the edit barrier:
    // inside the system's one-second timeout with room to spare, and past what a slow key of an
    // application that answers does on the tap.
    static constexpr Platform::Duration keyBudget = Platform::milliseconds(650);

  private:
    void runTap(std::shared_ptr<Platform::EventTap> tap);
    std::optional<Platform::Event> handle(Platform::EventType type, Platform::Event& event);
    bool route(const KeyInput& key);
    // Routes the key on the key-work queue and waits for the answer at most `keyBudget`; past it
    // the key is swallowed for now, its work goes on with the next keys held, and a key the work
    // lets through reaches the application afterwards. The tap never overruns the system's
    // timeout because of our own work or a hung application.
    bool routeWithinBudget(const KeyInput& key, const Platform::Event& event);

    const std::vector<std::shared_ptr<KeyHandler>> handlers_;
    std::shared_ptr<Platform::EventTap> tap_; // set and used on the tap thread only
    std::atomic<bool> running_ = false;
    std::set<std::int64_t> swallowedCodes_; // tap thread only
    // The handlers' work, one key at a time; while the tap waits for it, or behind the edit
    // barrier once it ran late, no other key is routed.
    std::shared_ptr<Platform::Queue> keyWork_;
};

} // namespace Kestrova
