#pragma once
// Whether the onboarding window is open. The tap lets keys pass and the Esc tip stays away while
// it is; onboarding sets it, and nothing below onboarding needs to know more of it.

#include <atomic>

namespace Kestrova {

struct OnboardingState {
    // The world's state.
    static OnboardingState& shared();

    // True from the moment the onboarding window is shown until it is closed (any thread).
    std::atomic<bool> active = false;
};

} // namespace Kestrova
