#pragma once
// Animated values sampled from the platform's clock, so that a view animates in virtual time
// under a simulation exactly as it does on the real clock. A value is retargeted when the model
// changes and read at paint time.

#include "Platform/Time.hpp"

namespace Kestrova::UI {

// A damped spring, given as the time of one undamped oscillation (`response`) and the fraction
// of critical damping. Retargeting keeps the current position and velocity.
class Spring {
  public:
    Spring(double response, double damping, double initial);
    void retarget(double target, Platform::Clock::time_point now);
    double value(Platform::Clock::time_point now) const;
    bool settled(Platform::Clock::time_point now) const;
    double target() const { return target_; }

  private:
    struct Motion {
        double position, velocity;
    };
    Motion motion(Platform::Clock::time_point now) const;

    double omega_, damping_;
    double target_;
    double offset_ = 0, velocity_ = 0; // from the target, when the motion started
    Platform::Clock::time_point start_{};
};

// Eases out from the value it had when retargeted to the target over a fixed duration.
class EaseOut {
  public:
    EaseOut(double seconds, double initial);
    void retarget(double target, Platform::Clock::time_point now);
    double value(Platform::Clock::time_point now) const;
    bool settled(Platform::Clock::time_point now) const;
    double target() const { return target_; }

  private:
    Platform::Duration duration_;
    double from_, target_;
    Platform::Clock::time_point start_{};
};

} // namespace Kestrova::UI
