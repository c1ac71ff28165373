#pragma once
// System Settings ("com.apple.systempreferences") on the simulated desktop: a link of its scheme
// ("x-apple.systempreferences:…?<anchor>") launches it with one ordinary (layer 0) window, or
// brings it forward when it runs, showing that anchor's list. Main thread only, as the links are
// opened there.

#include "Platform/Sim/Desktop.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Sim::Fixtures {

class SystemSettings {
  public:
    static constexpr const char* bundleIdentifier = "com.apple.systempreferences";

    // `frame`: its window's, in the window list's top-left coordinates.
    SystemSettings(Desktop& desktop, Rect frame);
    ~SystemSettings();
    SystemSettings(const SystemSettings&) = delete;
    SystemSettings& operator=(const SystemSettings&) = delete;

    // Launches it without a link (as the user might), in front.
    void launch();
    std::optional<int> pid() const;
    // The anchor of every link it was opened with, in order.
    std::vector<std::string> anchors() const;
    // Moves its window (and the window of the next launch).
    void setFrame(Rect frame);
    void quit();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

} // namespace Platform::Sim::Fixtures
