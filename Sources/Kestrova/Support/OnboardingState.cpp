/*
 * Hands out the one OnboardingState that Platform::shared keeps.
 */
#include "Kestrova/Support/OnboardingState.hpp"

#include "Platform/Components.hpp"

namespace Kestrova {

OnboardingState& OnboardingState::shared() {
    return Platform::shared<OnboardingState>();
}

} // namespace Kestrova
