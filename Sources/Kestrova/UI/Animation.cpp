/*
 * Computes animated values as pure functions of a start time, a start state and the time asked
 * for, so no value has to be stepped frame by frame. Retargeting samples the value at that moment
 * and makes it the new start, which keeps the movement continuous. The ticker adds the repaints:
 * it runs a timer only while its view is shown and moving. Springs, timed values, repeating ones
 * and tickers all consult the same count of AnimationsOff scopes.
 */
#include "Kestrova/UI/Animation.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace Kestrova::UI {

namespace {

// A time before the start counts as the start itself, so no curve is run backwards.
double secondsBetween(Platform::Clock::time_point from, Platform::Clock::time_point to) {
    return std::max(0.0, std::chrono::duration<double>(to - from).count());
}

// Used both as a distance from the target and as a speed per second.
constexpr double kSettledDistance = 0.01;
// Dampings this close to 1 take the critical form: the others divide by a vanishing root.
constexpr double kCriticalBand = 1e-6;

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

int animationsOff = 0; // scopes alive; main thread

} // namespace

// A count and not a flag: when an inner scope ends, 2 falls to 1 and animations stay off for the
// outer one.
AnimationsOff::AnimationsOff() {
    ++animationsOff;
}
AnimationsOff::~AnimationsOff() {
    --animationsOff;
}
bool AnimationsOff::active() {
    return animationsOff > 0;
}

// The response becomes an angular frequency: 0.5 seconds gives about 12.57 radians per second. A
// response of zero or less gives 0, which motion() takes as no movement.
Spring::Spring(double response, double damping, double initial)
    : omega_(response > 0 ? 2 * std::numbers::pi / response : 0), damping_(std::max(0.0, damping)),
      target_(finiteOr(initial, 0)) {}

// Solves the damped oscillator in closed form. The position returned is relative to the target,
// and at time zero each branch gives back `offset_` and `velocity_`.
Spring::Motion Spring::motion(Platform::Clock::time_point now) const {
    // No response time: the spring stands at its target at once.
    if (omega_ <= 0 || !std::isfinite(omega_)) return {0, 0};
    double t = secondsBetween(start_, now);
    double a = offset_, v0 = velocity_;
    double zeta = damping_, w = omega_;
    if (zeta < 1 - kCriticalBand) {
        double decay = zeta * w;
        double damped = w * std::sqrt(1 - zeta * zeta);
        // Chosen so that the starting velocity comes out right. With damping 0.8, a frequency of
        // 10, offset -1 and no velocity, decay is 8, `damped` 6 and `b` about -1.33, so the
        // velocity at zero is 8 - 8 = 0.
        double b = (v0 + decay * a) / damped;
        double envelope = std::exp(-decay * t), c = std::cos(damped * t), s = std::sin(damped * t);
        return {envelope * (a * c + b * s),
                envelope * ((-decay * a + b * damped) * c + (-decay * b - a * damped) * s)};
    }
    if (zeta <= 1 + kCriticalBand) {
        double b = v0 + w * a;
        double envelope = std::exp(-w * t);
        return {(a + b * t) * envelope, (b - w * (a + b * t)) * envelope};
    }
    // Overdamped: two falling exponentials, the slow one last to fade.
    double root = w * std::sqrt(zeta * zeta - 1);
    double fast = -zeta * w - root, slow = -zeta * w + root;
    // The two weights solve c1 + c2 = a and slow * c1 + fast * c2 = v0.
    double c2 = (v0 - slow * a) / (fast - slow), c1 = a - c2;
    double ef = std::exp(fast * t), es = std::exp(slow * t);
    return {c1 * es + c2 * ef, c1 * slow * es + c2 * fast * ef};
}

void Spring::retarget(double target, Platform::Clock::time_point now) {
    // Repeating the same target leaves the motion undisturbed, so callers may retarget on every
    // model change. A target that is not finite is ignored.
    if (!std::isfinite(target) || target == target_) return;
    if (AnimationsOff::active()) {
        // It jumps, so that nothing is left to move once animations are on again.
        offset_ = velocity_ = 0;
    } else {
        // Sampled before the target and start change, as motion() depends on both. At 0.4 on the
        // way from 0 to 1 the position is -0.6; a new target of 2 makes the offset -1.6, and the
        // value is still 0.4.
        auto current = motion(now);
        offset_ = finiteOr(target_ + current.position - target, 0);
        velocity_ = finiteOr(current.velocity, 0);
    }
    target_ = target;
    start_ = now;
}

double Spring::value(Platform::Clock::time_point now) const {
    if (AnimationsOff::active() || settled(now)) return target_;
    return finiteOr(target_ + motion(now).position, target_);
}

bool Spring::settled(Platform::Clock::time_point now) const {
    if (AnimationsOff::active()) return true;
    auto current = motion(now);
    if (!std::isfinite(current.position) || !std::isfinite(current.velocity)) return true;
    // Both have to be small: a swinging spring passes its target at full speed, and one at the top
    // of a swing stands still away from it.
    return std::abs(current.position) < kSettledDistance && std::abs(current.velocity) < kSettledDistance;
}

double eased(Curve curve, double progress) {
    // Progress that is not finite counts as complete.
    double p = std::clamp(finiteOr(progress, 1), 0.0, 1.0);
    switch (curve) {
    case Curve::linear:
        return p;
    case Curve::easeOut:
        return 1 - (1 - p) * (1 - p);
    case Curve::easeInOut:
        // Two parabolas that meet at 0.5: a progress of 0.25 gives 0.125, and 0.75 gives 0.875.
        return p < 0.5 ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p);
    }
    return p;
}

Timed::Timed(double seconds, Curve curve, double initial)
    : duration_(Platform::seconds(std::max(0.0, finiteOr(seconds, 0)))), curve_(curve),
      from_(finiteOr(initial, 0)), target_(from_) {}

void Timed::retarget(double target, Platform::Clock::time_point now) {
    if (!std::isfinite(target) || target == target_) return;
    // Off, it jumps, so that nothing is left to move once animations are on again.
    from_ = AnimationsOff::active() ? target : value(now);
    target_ = target;
    start_ = now;
}

double Timed::value(Platform::Clock::time_point now) const {
    double length = std::chrono::duration<double>(duration_).count();
    if (length <= 0 || AnimationsOff::active()) return target_;
    return from_ + (target_ - from_) * eased(curve_, secondsBetween(start_, now) / length);
}

bool Timed::settled(Platform::Clock::time_point now) const {
    return AnimationsOff::active() || now - start_ >= duration_;
}

Repeating::Repeating(double seconds, Curve curve, double from, double to, Reverses reverses,
                     Platform::Clock::time_point start)
    : seconds_(std::max(0.0, finiteOr(seconds, 0))), curve_(curve), from_(finiteOr(from, 0)),
      to_(finiteOr(to, 0)), reverses_(reverses), start_(start) {}

double Repeating::value(Platform::Clock::time_point now) const {
    if (AnimationsOff::active()) return reverses_ == Reverses::Yes ? from_ : to_;
    if (seconds_ <= 0) return to_;
    double cycles = secondsBetween(start_, now) / seconds_;
    double whole = std::floor(cycles), part = cycles - whole;
    // Odd cycles run back, so there and back takes twice `seconds_`. At 1.25 cycles the progress
    // before easing is 0.75 for a reversing value and 0.25 for a plain one.
    bool backward = reverses_ == Reverses::Yes && static_cast<long long>(whole) % 2 == 1;
    double progress = eased(curve_, backward ? 1 - part : part);
    return from_ + (to_ - from_) * progress;
}

Ticker::Ticker(std::function<void()> frame, std::function<bool()> moving, std::function<bool()> shown)
    : frame_(std::move(frame)), moving_(std::move(moving)), shown_(std::move(shown)) {}

void Ticker::kick() {
    // A running timer is left alone, so repeated kicks neither add a second one nor delay the next
    // frame. A kick while hidden is lost; the view has to kick again once shown.
    if (timer_ || !shown_() || !moving_()) return;
    // The timer calls back through `this`, so a running ticker must stay at its address.
    timer_ = Platform::Timer::repeating(Platform::Queue::main(), kFrame, kFrame, [this] { tick(); });
}

void Ticker::stop() {
    // Safe from its own tick: the firing holds the timer's state until the handler returns.
    timer_.reset();
}

void Ticker::tick() {
    if (!timer_) return;
    if (!shown_()) return stop();
    // The frame comes before the question whether anything moves, so the resting state is painted
    // too before the timer ends.
    frame_();
    if (!moving_() || AnimationsOff::active()) stop();
}

} // namespace Kestrova::UI
