/*
 * Asks for the restart, taking a snapshot only if the onboarding has a model; without one it
 * passes an empty JSON object, not null.
 */
#include "Kestrova/Onboarding/Restart.hpp"

#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/Services/Resume.hpp"

#include <nlohmann/json.hpp>

namespace Kestrova {

void restartToApplyPermissions() {
    auto& onboarding = OnboardingController::shared();
    Resume::restart(onboarding.model ? onboarding.model->snapshot() : nlohmann::json::object());
}

} // namespace Kestrova
