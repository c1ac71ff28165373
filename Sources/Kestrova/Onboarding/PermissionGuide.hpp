#pragma once
// The floating permission guide: a small panel beside System Settings that walks the user through
// the two grants, opens the right Privacy & Security list, polls the grants four times a second,
// moves on to the next missing one by itself, offers a restart when a grant is on but this process
// cannot use it, and closes once everything works or System Settings has gone. Main thread only.

#include "Kestrova/Indicator/Display.hpp"
#include "Kestrova/Support/PublishedModel.hpp"
#include "Platform/Time.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class Timer;
}

namespace Kestrova {

class Panel;
class PermissionGuideSurface;

// The two grants, in the order missing ones are asked for.
enum class PermissionKind { accessibility, inputMonitoring };

// What the guide's panel shows. Every property is published: a change tells the observers, and
// the view redraws from the new values.
class PermissionGuideModel : public PublishedModel {
  public:
    Published<PermissionKind> current{*this, PermissionKind::accessibility};
    Published<bool> finished{*this, false}; // every grant works: the success line
    Published<int> position{*this, 1};      // the current step, from 1
    Published<int> total{*this, 1};         // grants missing when the guide began (and any revoked since)
    Published<bool> offerRestart{*this, false};
    Published<bool> restartLikely{*this, false}; // on, but only a new process can use it
};

class PermissionGuide : public std::enable_shared_from_this<PermissionGuide> {
  public:
    using Kind = PermissionKind;
    using Model = PermissionGuideModel;

    static constexpr Platform::Duration kTick = Platform::milliseconds(250);
    static constexpr Platform::Duration kReopenAfter = Platform::milliseconds(800);
    static constexpr Platform::Duration kCloseAfter = Platform::seconds(2);
    static constexpr Platform::Duration kRestartAfterAllGranted = Platform::seconds(5);
    static constexpr Platform::Duration kRestartAfterStep = Platform::seconds(12);
    // The reset tool is waited for on the main thread: never longer than this.
    static constexpr Platform::Duration kToolTimeout = Platform::seconds(5);
    static constexpr int kMostMissedTicks = 12;
    static constexpr int kLevel = 3; // floating
    static constexpr const char* kSettingsIdentifier = "com.apple.systempreferences";

    PermissionGuide();
    ~PermissionGuide();
    static PermissionGuide& shared();

    // "Accessibility", "Input Monitoring".
    static std::string displayName(Kind kind);
    // The System Settings link that shows the kind's Privacy & Security list.
    static std::string settingsLink(Kind kind);
    // Whether the grant is usable by this process now (asked afresh each time).
    static bool granted(Kind kind);
    // The largest System Settings window on screen, in window coordinates; absent when none.
    static std::optional<Rect> settingsWindow();

    // Starts, or starts over, with the grants missing now; a missing `first` is asked for first.
    // Nothing happens when nothing is missing.
    void begin(std::optional<Kind> first);
    // Removes the program's entry for the grant from the privacy database and opens its list
    // again; a panel shown keeps showing.
    void resetEntry(Kind kind);
    // Stops the polling and drops the panel.
    void close();

    const std::shared_ptr<Model>& model() const { return model_; }
    Panel* panel() const { return panel_.get(); }
    const std::vector<Kind>& queue() const { return queue_; }

  private:
    void open(Kind kind);
    void tick();
    void buildPanel();
    void place(std::optional<Rect> next);
    void fit();

    std::shared_ptr<Model> model_;
    std::unique_ptr<Panel> panel_;
    PermissionGuideSurface* surface_ = nullptr; // the panel's, while it lives
    std::unique_ptr<Platform::Timer> timer_;
    std::vector<Kind> queue_;
    bool seenSettings_ = false;
    int missingTicks_ = 0;
    bool closing_ = false;
    Platform::Clock::time_point stepStarted_;
    std::optional<Platform::Clock::time_point> allGrantedSince_;
    // Each `begin` starts a new run; the delayed re-open and close of an earlier run do nothing.
    unsigned long long run_ = 0;
};

} // namespace Kestrova
