#pragma once
// The Hyper key: one modifier key of the user's choice, mapped by the system's HID tool to F18, a
// key ordinary keyboards lack. The tap swallows F18, remembers whether it is held, and adds
// Control, Option and Command (and Shift, as set) to every other key meanwhile; Hyper plus the
// chosen Esc key becomes Esc. The settings take effect through the defaults-changed notice.

#include "Platform/Events.hpp"
#include "Platform/Lock.hpp"
#include "Platform/NotificationCenter.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <string>

namespace Kestrova {

class HyperKey : public std::enable_shared_from_this<HyperKey> {
  public:
    static HyperKey& shared();
    HyperKey();
    ~HyperKey();

    // Installs the observers and synchronises once; later calls do nothing.
    void start();
    // Reads the four settings and applies them. Any thread: it takes only the lock, and hands the
    // mapping to the tool's queue without waiting for it.
    void sync();
    // True when the tap must swallow the event; may change the event in place. Tap thread.
    bool process(std::int64_t keyCode, bool isDown, Platform::Event& event);
    // The tap was switched off: releases that passed meanwhile never reached `process`.
    void tapDisabled();
    // Runs `action` on the tap thread each time Hyper's Esc is pressed (the Esc tip goes then);
    // a later call replaces it.
    void whenEscUsed(std::function<void()> action);

    // The text handed to the HID tool: F18 for the source's usage, or the empty mapping.
    static std::string mappingText(std::optional<std::uint32_t> usage);

  private:
    struct Applied {
        std::optional<std::uint32_t> usage;
        bool includeShift = false;
        bool operator==(const Applied&) const = default;
    };
    // Queues a run of the tool for the mapping last wanted.
    void hidutil();
    void runTool();
    void clearAtQuit();

    Platform::Lock lock_;
    std::function<void()> escUsed_;
    bool held_ = false;
    bool active_ = false;
    bool includeShift_ = false;
    std::optional<Applied> applied_;
    std::atomic<bool> observing_ = false;
    std::int64_t escCode_ = -1;
    bool escDown_ = false;
    // The tool's runs, one at a time in the order asked: each run hands the mapping wanted when it
    // starts, so a burst of changes ends on the last one whatever the tool's speed.
    std::string wanted_;
    std::uint64_t wantedGeneration_ = 0, handedGeneration_ = 0;
    Platform::Condition handed_;
    std::shared_ptr<Platform::Queue> queue_;
    Platform::ObserverToken defaultsToken_ = 0, terminateToken_ = 0;
};

} // namespace Kestrova
