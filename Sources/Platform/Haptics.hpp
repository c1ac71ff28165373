#pragma once
// Haptics: the default haptic feedback performer of the trackpad. A pattern is played at once and
// never fails towards the caller; a machine without a trackpad plays nothing. Main thread.

#include <memory>

namespace Platform {

enum class HapticPattern { generic, alignment, levelChange };

class Haptics {
  public:
    virtual ~Haptics() = default;
    virtual void perform(HapticPattern pattern) = 0;
};

// The world's performer: a simulation's, or one that plays nothing.
Haptics& haptics();
void installHaptics(std::shared_ptr<Haptics> implementation);

} // namespace Platform
