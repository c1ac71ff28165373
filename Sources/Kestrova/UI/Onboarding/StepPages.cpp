#include "Kestrova/UI/Onboarding/StepPages.hpp"


#include <iterator>

namespace Kestrova::UI {

namespace {

// In step order, one row a step.
// clang-format off
constexpr StepPage kPages[] = {
    {OnboardingStep::click,       nullptr, nullptr},
    {OnboardingStep::scroll,      nullptr, nullptr},
    {OnboardingStep::vim,         nullptr, nullptr},
    {OnboardingStep::hyper,       nullptr, nullptr},
    {OnboardingStep::permissions, nullptr, nullptr},
    {OnboardingStep::ready,       nullptr, nullptr},
};
// clang-format on
static_assert(std::size(kPages) == OnboardingSteps::all.size());

} // namespace

const StepPage& stepPage(OnboardingStep step) {
    for (auto& page : kPages)
        if (page.step == step) return page;
    return kPages[0];
}

} // namespace Kestrova::UI
