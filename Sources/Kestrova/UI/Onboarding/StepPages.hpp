#pragma once
// The steps' pages, one row a step: the text column on the left (380 points wide) and the panel on
// the right, made afresh each time the step becomes current and deleted when it is left. A row
// whose maker is empty leaves that side blank. Each step's own files give its row its makers.

#include "Kestrova/Onboarding/OnboardingModel.hpp"

#include <memory>

class QWidget;

namespace Kestrova::UI {

using PageMaker = QWidget* (*)(const std::shared_ptr<OnboardingModel>& model, QWidget* parent);

struct StepPage {
    OnboardingStep step;
    PageMaker left = nullptr;
    PageMaker right = nullptr;
};

const StepPage& stepPage(OnboardingStep step);

} // namespace Kestrova::UI
