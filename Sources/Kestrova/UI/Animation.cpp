#include "Kestrova/UI/Animation.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace Kestrova::UI {

namespace {

double secondsBetween(Platform::Clock::time_point from, Platform::Clock::time_point to) {
    return std::max(0.0, std::chrono::duration<double>(to - from).count());
}

constexpr double kSettledDistance = 0.01;

} // namespace

Spring::Spring(double response, double damping, double initial)
    : omega_(2 * std::numbers::pi / response), damping_(damping), target_(initial) {}

Spring::Motion Spring::motion(Platform::Clock::time_point now) const {
    double t = secondsBetween(start_, now);
    double decay = damping_ * omega_;
    double damped = omega_ * std::sqrt(1 - damping_ * damping_);
    double a = offset_, b = (velocity_ + decay * offset_) / damped;
    double envelope = std::exp(-decay * t), c = std::cos(damped * t), s = std::sin(damped * t);
    double position = envelope * (a * c + b * s);
    double velocity = envelope * ((-decay * a + b * damped) * c + (-decay * b - a * damped) * s);
    return {position, velocity};
}

void Spring::retarget(double target, Platform::Clock::time_point now) {
    if (target == target_) return;
    auto current = motion(now);
    offset_ = target_ + current.position - target;
    velocity_ = current.velocity;
    target_ = target;
    start_ = now;
}

double Spring::value(Platform::Clock::time_point now) const {
    if (settled(now)) return target_;
    return target_ + motion(now).position;
}

bool Spring::settled(Platform::Clock::time_point now) const {
    auto current = motion(now);
    return std::abs(current.position) < kSettledDistance && std::abs(current.velocity) < kSettledDistance;
}

EaseOut::EaseOut(double seconds, double initial)
    : duration_(Platform::seconds(seconds)), from_(initial), target_(initial) {}

void EaseOut::retarget(double target, Platform::Clock::time_point now) {
    if (target == target_) return;
    from_ = value(now);
    target_ = target;
    start_ = now;
}

double EaseOut::value(Platform::Clock::time_point now) const {
    double progress = std::min(1.0, secondsBetween(start_, now) / std::chrono::duration<double>(duration_).count());
    double eased = 1 - (1 - progress) * (1 - progress);
    return from_ + (target_ - from_) * eased;
}

bool EaseOut::settled(Platform::Clock::time_point now) const {
    return now - start_ >= duration_;
}

} // namespace Kestrova::UI
