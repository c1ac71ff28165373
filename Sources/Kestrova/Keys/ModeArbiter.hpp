#pragma once
// Whether a mode that takes the whole keyboard (Click mode, Scroll mode) is on. The Vim
// controller's focus timers hold still meanwhile; they ask here rather than reaching up to the
// modes themselves.

#include "Kestrova/Keys/KeyHandler.hpp"
#include "Platform/Lock.hpp"

#include <memory>
#include <vector>

namespace Kestrova {

class ModeArbiter {
  public:
    // The world's arbiter.
    static ModeArbiter& shared();

    // Held weakly: a mode that is gone is off.
    void add(std::weak_ptr<const KeyHandler> mode);
    // Any thread.
    bool modeActive() const;

  private:
    mutable Platform::Lock lock_;
    std::vector<std::weak_ptr<const KeyHandler>> modes_;
};

} // namespace Kestrova
