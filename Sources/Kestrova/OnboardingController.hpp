#pragma once
// Stand-in: the onboarding window's "open" flag, until the onboarding itself is built.

#include <atomic>

namespace Kestrova {

struct OnboardingController {
    // True from the moment the onboarding window is shown until it is closed.
    static inline std::atomic<bool> active = false;
};

} // namespace Kestrova
