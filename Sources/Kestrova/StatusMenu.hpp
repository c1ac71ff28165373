#pragma once
// Stand-in: the status menu and its status item in the menu bar, until the menu itself is built.
// It keeps the item's visibility and the indicator it was last given, and records its calls.

#include "Platform/Lock.hpp"

#include <optional>
#include <string>

namespace Kestrova {

// The menu-bar status item: only its visibility so far.
class StatusItem {
  public:
    bool isVisible() const;
    void setVisible(bool visible);

  private:
    mutable Platform::Lock lock_;
    bool visible_ = true;
};

class StatusMenu {
  public:
    static StatusMenu& shared();

    // Main thread: creates the status item (visible) and its menu; later calls do nothing.
    void install();
    // Main thread: makes the status item visible.
    void show();
    // The status item; absent before `install`.
    StatusItem* item();

    // The visibility last asked for by the menu-bar icon rule; absent until it first runs.
    std::optional<bool> requestedVisible;

    // Any thread: the mode indicator placed in the menu bar shows this mode and detail.
    void setIndicator(std::optional<std::string> mode, std::optional<std::string> detail);
    struct Indicator {
        std::optional<std::string> mode, detail;
        bool operator==(const Indicator&) const = default;
    };
    Indicator indicator() const;

  private:
    mutable Platform::Lock lock_;
    std::optional<StatusItem> item_;
    Indicator indicator_;
};

} // namespace Kestrova
