#include "Kestrova/Onboarding/OnboardingController.hpp"

#include "Kestrova/Support/OnboardingState.hpp"
#include "Kestrova/Support/StandIns.hpp"
#include "Platform/Components.hpp"

#include <nlohmann/json.hpp>

namespace Kestrova {

OnboardingModel::OnboardingModel(nlohmann::json state) : state_(std::move(state)) {}

nlohmann::json OnboardingModel::snapshot() const {
    auto kept = state_->is_object() ? *state_ : nlohmann::json::object();
    if (!kept.contains("step")) kept["step"] = 0;
    return kept;
}

OnboardingController& OnboardingController::shared() {
    return Platform::shared<OnboardingController>();
}

void OnboardingController::show(std::optional<nlohmann::json> resume) {
    StandIns::record("OnboardingController.show " + (resume ? resume->dump() : std::string("-")));
    if (model) return;
    model.emplace(resume.value_or(nlohmann::json::object()));
    OnboardingState::shared().active = true;
}

} // namespace Kestrova
