/*
 * Maps each onboarding step to the functions that build its left and right sides, through one
 * constant table. The static_assert compares only the counts, so a repeated step would still
 * compile.
 */
#include "Kestrova/UI/Onboarding/StepPages.hpp"

#include "Kestrova/UI/Onboarding/ClickDemo.hpp"
#include "Kestrova/UI/Onboarding/HyperStep.hpp"
#include "Kestrova/UI/Onboarding/ScrollDemo.hpp"
#include "Kestrova/UI/Onboarding/VimDemo.hpp"

#include <iterator>

namespace Kestrova::UI {

namespace {

// In step order, one row a step.
// clang-format off
constexpr StepPage kPages[] = {
    {OnboardingStep::click,       makeClickCopy,   makeClickDemo},
    {OnboardingStep::scroll,      makeScrollCopy,  makeScrollDemo},
    {OnboardingStep::vim,         makeVimCopy,     makeVimDemo},
    {OnboardingStep::hyper,       hyperCopy,       hyperPanel},
    {OnboardingStep::permissions, permissionsCopy, permissionsPanel},
    {OnboardingStep::ready,       readyCopy,       readyArt},
};
// clang-format on
static_assert(std::size(kPages) == OnboardingSteps::all.size());

} // namespace

// The first match wins, and a step without a row gets the click page. The reference points into
// the static table, so it stays valid.
const StepPage& stepPage(OnboardingStep step) {
    for (auto& page : kPages)
        if (page.step == step) return page;
    return kPages[0];
}

} // namespace Kestrova::UI
