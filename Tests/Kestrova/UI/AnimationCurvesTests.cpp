// The animated values in virtual time: springs of every damping come to rest without a NaN, the
// timed curves pass through their points, a repeating value turns back, and the ticker's timer runs
// only while a shown view moves; with animations off each stands at its end at once.

#include "UITestSupport.hpp"

#include "Kestrova/UI/Animation.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using UI::Curve;
using UI::Spring;
using UI::Timed;

// Tests never wait for an animation here: they retarget at t0 and then ask for the value at any
// offset from it, so at(0.25) is a quarter of a second after the start and samples can be taken in
// any density.
struct AnimationCurvesTest : DrawingScenario {
    Platform::Clock::time_point t0 = Platform::Clock::now();
    Platform::Clock::time_point at(double seconds) const {
        return t0 + std::chrono::duration_cast<Platform::Duration>(std::chrono::duration<double>(seconds));
    }
};

// Damping below, at and above 1 are three different motions. The usual closed forms divide by the
// square root of |1 - damping²|, which is 0 at exactly 1, so the middle case is the one most
// likely to give a NaN.
TEST_F(AnimationCurvesTest, SpringsOfEveryDampingSettleWithoutNaN) {
    struct Case {
        double damping;
        bool overshoots;
    };
    for (auto [damping, overshoots] : {Case{0.5, true}, Case{1, false}, Case{1.5, false}}) {
        Spring spring(0.35, damping, 0);
        spring.retarget(1, t0);
        double highest = 0;
        std::optional<double> restedAt;
        // Frames 0 to 600 at 60 a second cover ten seconds, far past the three allowed for
        // settling, so a value that breaks down after coming to rest is caught too.
        for (int frame = 0; frame <= 600; ++frame) {
            double value = spring.value(at(frame / 60.0));
            ASSERT_TRUE(std::isfinite(value)) << damping << " at frame " << frame;
            highest = std::max(highest, value);
            if (!restedAt && spring.settled(at(frame / 60.0))) restedAt = frame / 60.0;
        }
        ASSERT_TRUE(restedAt) << damping;
        EXPECT_LT(*restedAt, 3) << damping;
        // The comparison is exact on purpose: once settled, a spring must return its target
        // itself, not a decaying remainder close to it.
        EXPECT_EQ(spring.value(at(10)), 1) << damping;
        // From rest, damping 0.5 should peak about exp(-π·0.5/√0.75) = 16% past the target, so
        // 1.05 leaves ample room. The other two approach from below and may not pass 1 at all.
        if (overshoots)
            EXPECT_GT(highest, 1.05) << damping;
        else
            EXPECT_LE(highest, 1.0) << damping;
    }
}

TEST_F(AnimationCurvesTest, ACriticalSpringRetargetedInFlightKeepsItsWayAndStaysFinite) {
    Spring spring(0.35, 1, 0);
    spring.retarget(100, t0);
    double midway = spring.value(at(0.1));
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 100);
    // The new target is set at the very time of the last sample, so the same instant is read
    // before and after and must give the same position.
    spring.retarget(40, at(0.1));
    EXPECT_NEAR(spring.value(at(0.1)), midway, 1e-9) << "retargeting does not jump";
    // Frame 6 is 0.1 s, the moment of the retarget, so the samples start where the new motion
    // does.
    for (int frame = 6; frame <= 300; ++frame)
        ASSERT_TRUE(std::isfinite(spring.value(at(frame / 60.0))));
    EXPECT_TRUE(spring.settled(at(5)));
    EXPECT_EQ(spring.value(at(5)), 40);

    // A response of zero stands at its target.
    Spring instant(0, 0.8, 3);
    // With no response time there is no frequency to compute, so the value must already be 7 at
    // t0, without any time passing.
    instant.retarget(7, t0);
    EXPECT_EQ(instant.value(t0), 7);
    EXPECT_TRUE(instant.settled(t0));
}

TEST_F(AnimationCurvesTest, TimedCurvesPassThroughTheirPoints) {
    struct Case {
        Curve curve;
        double at, value;
    };
    // The points follow the quadratic curves: easeOut at 0.25 is 1 - 0.75² = 0.4375, and easeInOut
    // is 2·0.25² = 0.125 at 0.25 and 1 - 2·0.25² = 0.875 at 0.75. Time 2 lies past the end and
    // must hold at 100.
    for (auto [curve, time, expected] :
         {Case{Curve::linear, 0.25, 25}, Case{Curve::linear, 1, 100}, Case{Curve::easeOut, 0.5, 75},
          Case{Curve::easeOut, 0.25, 43.75}, Case{Curve::easeInOut, 0.25, 12.5},
          Case{Curve::easeInOut, 0.5, 50}, Case{Curve::easeInOut, 0.75, 87.5},
          Case{Curve::easeInOut, 2, 100}}) {
        Timed value(1, curve, 0);
        value.retarget(100, t0);
        EXPECT_NEAR(value.value(at(time)), expected, 1e-9) << static_cast<int>(curve) << " at " << time;
        // The end itself counts as settled: at time 1 of a one-second curve the answer is already
        // true.
        EXPECT_EQ(value.settled(at(time)), time >= 1);
    }
    Timed none(0, Curve::easeInOut, 5);
    none.retarget(9, t0);
    EXPECT_EQ(none.value(t0), 9);
    EXPECT_TRUE(none.settled(t0));

    UI::EaseOut eased(1, 0);
    eased.retarget(10, t0);
    EXPECT_NEAR(eased.value(at(0.5)), 7.5, 1e-9);
}

TEST_F(AnimationCurvesTest, ARepeatingValueRunsForeverAndAReversingOneTurnsBack) {
    UI::Repeating reversing(1, Curve::linear, 0, 10, UI::Repeating::Reverses::Yes, t0);
    UI::Repeating looping(1, Curve::linear, 0, 10, UI::Repeating::Reverses::No, t0);
    struct Case {
        double at, reversing, looping;
    };
    // A reversing value takes two seconds for a full cycle. At 1.25 it is a quarter of the way
    // back, 10 - 2.5 = 7.5, while the looping one has started again at 2.5. The time 1001.5 shows
    // that many cycles do not add up to drift.
    for (auto [time, back, again] : {Case{0, 0, 0}, Case{0.25, 2.5, 2.5}, Case{1.25, 7.5, 2.5},
                                     Case{1.75, 2.5, 7.5}, Case{2.5, 5, 5}, Case{1001.5, 5, 5}}) {
        EXPECT_NEAR(reversing.value(at(time)), back, 1e-6) << time;
        EXPECT_NEAR(looping.value(at(time)), again, 1e-6) << time;
    }
}

TEST_F(AnimationCurvesTest, TheTickerRunsOnlyWhileAShownViewMoves) {
    bool moving = true, shown = true;
    int frames = 0;
    auto before = Platform::Timer::live();
    // The two conditions capture by reference, so the test stops the ticker by changing a variable
    // and never calls a stop.
    UI::Ticker ticker([&] { ++frames; }, [&] { return moving; }, [&] { return shown; });
    ticker.kick();
    ticker.kick();
    // The second kick must find the running timer and not add another. Counts are compared with
    // the number before, as other timers may be alive.
    EXPECT_EQ(Platform::Timer::live(), before + 1);
    sim.runFor(Platform::milliseconds(100));
    // A 60 Hz timer fires about six times in 100 ms; one either way is allowed for where the first
    // and last ticks fall.
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 7);

    moving = false;
    sim.runFor(Platform::milliseconds(50));
    EXPECT_FALSE(ticker.running());
    EXPECT_EQ(Platform::Timer::live(), before);
    auto still = frames;
    sim.runFor(Platform::milliseconds(100));
    EXPECT_EQ(frames, still);

    moving = true;
    ticker.kick();
    EXPECT_EQ(Platform::Timer::live(), before + 1);
    shown = false;
    sim.runFor(Platform::milliseconds(50));
    EXPECT_EQ(Platform::Timer::live(), before);
    // The value still claims to move here, so being hidden is the only reason for the kick to be
    // refused.
    ticker.kick();
    EXPECT_FALSE(ticker.running()) << "a hidden view does not start it";
}

TEST_F(AnimationCurvesTest, WithAnimationsOffEachStandsAtItsEndAndStaysThere) {
    Spring spring(0.35, 0.5, 0);
    Timed timed(1, Curve::easeInOut, 0);
    Spring inFlight(0.35, 1, 0);
    // This one is set moving before the scope opens, to show that switching animations off also
    // reaches motion already begun.
    inFlight.retarget(10, t0);
    UI::Repeating reversing(1, Curve::linear, 2, 8, UI::Repeating::Reverses::Yes, t0);
    UI::Repeating looping(1, Curve::linear, 2, 8, UI::Repeating::Reverses::No, t0);
    int frames = 0;
    UI::Ticker ticker([&] { ++frames; }, [] { return true; }, [] { return true; });
    {
        UI::AnimationsOff off;
        EXPECT_TRUE(UI::AnimationsOff::active());
        spring.retarget(1, t0);
        timed.retarget(100, t0);
        EXPECT_EQ(spring.value(t0), 1);
        EXPECT_TRUE(spring.settled(t0));
        EXPECT_EQ(timed.value(t0), 100);
        EXPECT_TRUE(timed.settled(t0));
        EXPECT_EQ(inFlight.value(at(0.05)), 10) << "one already moving lands too";
        // A reversing cycle of 2 to 8 ends back at 2, a looping one at 8, so the two rest at
        // opposite ends.
        EXPECT_EQ(reversing.value(at(0.5)), 2) << "a reversing one stands where a cycle ends";
        EXPECT_EQ(looping.value(at(0.5)), 8);
        { UI::AnimationsOff nested; }
        // The inner scope has already ended at this point; its destructor must restore the outer
        // state instead of switching animations back on.
        EXPECT_TRUE(UI::AnimationsOff::active()) << "scopes nest";
        ticker.kick();
        sim.runFor(Platform::milliseconds(100));
        EXPECT_EQ(frames, 1) << "something that would move forever is drawn once";
        EXPECT_FALSE(ticker.running());
    }
    EXPECT_FALSE(UI::AnimationsOff::active());
    // What jumped while they were off does not set off again afterwards.
    EXPECT_EQ(spring.value(at(0.05)), 1);
    EXPECT_EQ(timed.value(at(0.05)), 100);
    // Repeating values have no end to stay at, so with animations on they are computed from t0
    // again: halfway from 2 to 8 is 5.
    EXPECT_NEAR(reversing.value(at(0.5)), 5, 1e-6);
}

} // namespace
} // namespace Kestrova::Testing
