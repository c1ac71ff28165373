#pragma once
// Stand-in: the onboarding window's owner, its model and its "open" flag, until the onboarding
// itself is built. It records its calls (StandIns.hpp).

#include "Platform/JsonBox.hpp"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <optional>

namespace Kestrova {

class OnboardingModel {
  public:
    explicit OnboardingModel(nlohmann::json state);
    // What a restart keeps: "step" and the choices made so far.
    nlohmann::json snapshot() const;

  private:
    Platform::JsonBox state_;
};

class OnboardingController {
  public:
    static OnboardingController& shared();

    // Main thread. Opens the window from `resume` (absent: from the first step), or only brings
    // an open one to the front.
    void show(std::optional<nlohmann::json> resume);
    // Present while the window is open.
    std::optional<OnboardingModel> model;
};

} // namespace Kestrova
