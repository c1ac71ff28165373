// Scroll mode's motion: a stream of small wheel events, about 125 a second, or an animated scroll
// bar value, so that content glides rather than jumps. Everything here runs on the mode's queue.

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Scroll/ScrollMode.hpp"
#include "Kestrova/Support/Synth.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Kestrova {

namespace {

constexpr auto kFrame = Platform::milliseconds(8);
constexpr double kLongestStep = 0.05;
constexpr double kDecay = 0.1;
constexpr auto kLostKeyUp = Platform::milliseconds(2500);
constexpr double kEdgeDuration = 0.45;
constexpr double kEdgeDistance = 30000;
// A key let go early decays from no less than the speed this far into its ramp (30 ms of a
// direction key's, about the shortest tap a person makes): a key posted by a program is down for a
// few milliseconds only, and would otherwise move the content by a fraction of a point, nothing.
constexpr double kShortestTap = 0.12;

double seconds(Platform::Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Smoothstep: the speed of a hold `t` of the way through its ramp.
double ramped(double vmax, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return vmax * (3 * t * t - 2 * t * t * t);
}

double easeInOut(double t) {
    if (t >= 1) return 1;
    if (t < 0.5) return 4 * t * t * t;
    return 1 - std::pow(2 - 2 * t, 3) / 2;
}

// Whole points, towards zero, within what one wheel event can carry.
std::int32_t wholePoints(double value) {
    constexpr double low = std::numeric_limits<std::int32_t>::min(), high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), low, high));
}

} // namespace

void ScrollMode::pointAt(const Area& area) {
    Synth::moveMouse({area.frame.origin.x + area.frame.size.width / 2, area.frame.origin.y + area.frame.size.height / 2});
}

void ScrollMode::startHold(std::uint16_t keyCode, const Area& area, double dirX, double dirY, double vmax,
                           double ramp) {
    auto now = Platform::Clock::now();
    if (hold_ && hold_->keyCode == keyCode && !hold_->releasedAt) { // a repeat of the held key
        hold_->lastEvent = now;
        pulse();
        return;
    }
    if (eased_) return; // a half page or page runs to its end first
    pointAt(area);
    hold_ = Hold{keyCode, dirX, dirY, vmax, ramp, now, now, std::nullopt, 0};
    pulse();
    startAnimation();
}

void ScrollMode::releaseHold(std::uint16_t keyCode) {
    if (!hold_ || hold_->keyCode != keyCode || hold_->releasedAt) return;
    auto now = Platform::Clock::now();
    hold_->vRelease = ramped(hold_->vmax, std::max(seconds(now - hold_->start) / hold_->ramp, kShortestTap));
    hold_->releasedAt = now;
}

void ScrollMode::longScroll(const Area& area, double dy, double duration) {
    bool invert = Prefs::shared()[Settings::scrollInvert];
    pointAt(area);
    eased_ = Eased{Platform::Clock::now(), duration, invert ? -dy : dy, 0, std::nullopt};
    pulse();
    startAnimation();
}

void ScrollMode::scrollToEdge(const Area& area, bool top) {
    pointAt(area);
    Eased edge{Platform::Clock::now(), kEdgeDuration, 0, 0, std::nullopt};
    if (area.element)
        if (auto bar = AX::value(*area.element, "AXVerticalScrollBar"))
            if (auto* element = bar->get<Platform::Element>())
                if (auto value = AX::value(*element, "AXValue"))
                    if (auto* number = value->get<double>()) edge.bar = Bar{*element, *number, top ? 0.0 : 1.0};
    // A bar knows where the ends are, so the setting does not apply to it.
    if (!edge.bar) {
        edge.totalY = top ? kEdgeDistance : -kEdgeDistance;
        if (Prefs::shared()[Settings::scrollInvert]) edge.totalY = -edge.totalY;
    }
    eased_ = edge;
    pulse();
    startAnimation();
}

void ScrollMode::startAnimation() {
    if (animTimer_) return;
    animLast_ = Platform::Clock::now();
    animTimer_ = Platform::Timer::repeating(queue_, Platform::Duration::zero(), kFrame, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->tick();
    });
}

void ScrollMode::stopAnimation() {
    if (animTimer_) animTimer_->cancel();
    animTimer_.reset();
    carryX_ = carryY_ = 0;
    eased_.reset();
    hold_.reset();
}

void ScrollMode::tick() {
    if (!active) return stopAnimation();
    auto now = Platform::Clock::now();
    double stepX = 0, stepY = 0;
    if (hold_) {
        double dt = seconds(now - animLast_);
        if (!hold_->releasedAt && now - hold_->lastEvent > kLostKeyUp) releaseHold(hold_->keyCode);
        double speed = 0;
        if (!hold_->releasedAt) {
            speed = ramped(hold_->vmax, seconds(now - hold_->start) / hold_->ramp);
        } else {
            double r = seconds(now - *hold_->releasedAt) / kDecay;
            if (r >= 1) return stopAnimation();
            speed = (1 - r) * (1 - r) * hold_->vRelease;
        }
        double h = std::min(dt, kLongestStep);
        stepX = h * speed * hold_->dirX;
        stepY = h * speed * hold_->dirY;
    } else if (eased_) {
        double t = seconds(now - eased_->start) / eased_->duration;
        double f = easeInOut(t);
        if (eased_->bar) {
            auto& bar = *eased_->bar;
            auto& ax = Platform::accessibility();
            if (t >= 1) {
                ax.setAttribute(bar.element, "AXValue", Platform::AXValue(bar.to));
                eased_.reset();
                flush(0, 0);
                return stopAnimation();
            }
            ax.setAttribute(bar.element, "AXValue", Platform::AXValue(bar.from + f * (bar.to - bar.from)));
        } else {
            double target = f * eased_->totalY;
            double d = target - eased_->emitted;
            eased_->emitted = target;
            if (t >= 1) {
                eased_.reset();
                carryY_ += d;
                flush(0, 0);
                return stopAnimation();
            }
            stepY = d;
        }
    } else {
        return stopAnimation();
    }
    animLast_ = now;
    flush(stepX, stepY);
}

void ScrollMode::flush(double dx, double dy) {
    carryX_ += dx;
    carryY_ += dy;
    auto ix = wholePoints(carryX_), iy = wholePoints(carryY_);
    carryX_ -= ix;
    carryY_ -= iy;
    if (ix != 0 || iy != 0) Synth::scrollNoMove(ix, iy);
}

} // namespace Kestrova
