#pragma once
// Animated values sampled from the platform's clock, so that a view animates in virtual time
// under a simulation exactly as it does on the real clock. A value is retargeted when the model
// changes and read at paint time; what it gives is always a finite number.

#include "Platform/Dispatch.hpp"
#include "Platform/Time.hpp"

#include <functional>
#include <memory>

namespace Kestrova::UI {

// While one of these lives, every animation stands at its end: a spring, an ease or a fade
// answers its target and counts as settled, a repeating one stands where a whole cycle ends, and
// tickers stop. Made where a picture must show the state a change leads to, not a moment on the
// way (the offscreen renderer). Scopes nest; main thread.
class AnimationsOff {
  public:
    AnimationsOff();
    ~AnimationsOff();
    AnimationsOff(const AnimationsOff&) = delete;
    AnimationsOff& operator=(const AnimationsOff&) = delete;
    static bool active();
};

// A damped spring, given as the time of one undamped oscillation (`response`) and the fraction
// of critical damping: below 1 it swings about the target, at 1 or more it comes in without
// passing it. Retargeting keeps the current position and velocity.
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

enum class Curve { linear, easeOut, easeInOut };
// Progress along a curve, both in [0, 1].
double eased(Curve curve, double progress);

// Moves along a curve from the value it had when retargeted to the target over a fixed duration;
// a duration of zero stands at the target at once.
class Timed {
  public:
    Timed(double seconds, Curve curve, double initial);
    void retarget(double target, Platform::Clock::time_point now);
    double value(Platform::Clock::time_point now) const;
    bool settled(Platform::Clock::time_point now) const;
    double target() const { return target_; }

  private:
    Platform::Duration duration_;
    Curve curve_;
    double from_, target_;
    Platform::Clock::time_point start_{};
};

// Eases out over a fixed duration.
class EaseOut : public Timed {
  public:
    EaseOut(double seconds, double initial) : Timed(seconds, Curve::easeOut, initial) {}
};

// Eases in and out over a fixed duration: the toolkit's default animation for views that come
// and go takes `kDefaultAnimation` seconds.
class EaseInOut : public Timed {
  public:
    EaseInOut(double seconds, double initial) : Timed(seconds, Curve::easeInOut, initial) {}
};

inline constexpr double kDefaultAnimation = 0.35;

// Runs from `from` to `to` along a curve, again and again from `start` on; a reversing one comes
// back along the same curve before it starts again. It never settles; with animations off it
// stands at the end of a cycle (`to`, or `from` for a reversing one).
class Repeating {
  public:
    enum class Reverses { No, Yes };
    Repeating(double seconds, Curve curve, double from, double to, Reverses reverses,
              Platform::Clock::time_point start);
    double value(Platform::Clock::time_point now) const;

  private:
    double seconds_;
    Curve curve_;
    double from_, to_;
    Reverses reverses_;
    Platform::Clock::time_point start_;
};

// Repaints a view at 60 Hz on the platform's timer while it is shown and something in it moves;
// the timer ends as soon as either stops, and `kick` starts it again after a change. With
// animations off it stops after one frame.
class Ticker {
  public:
    static constexpr auto kFrame = Platform::Duration(Platform::seconds(1.0 / 60));

    // `frame` repaints; `moving` and `shown` are asked at each kick and each tick.
    Ticker(std::function<void()> frame, std::function<bool()> moving, std::function<bool()> shown);
    void kick();
    void stop();
    bool running() const { return timer_ != nullptr; }

  private:
    void tick();

    std::function<void()> frame_;
    std::function<bool()> moving_, shown_;
    std::unique_ptr<Platform::Timer> timer_;
};

} // namespace Kestrova::UI
