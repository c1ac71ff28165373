#pragma once
// The model behind the onboarding window: the phase (intro movie or steps), the current step of
// six, the Hyper key and shortcut choices, the three demos, the key handler the window's key
// monitor feeds, and the finish action. It advances by itself 1.4 s after a demo was completed
// (once per step in its life), keeps a snapshot that survives a restart, and writes the choices to
// the settings only when the user finishes. One per open window; everything it schedules holds it
// weakly, so releasing it ends all of it. Main thread only.

#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/Onboarding/DemoModels.hpp"
#include "Kestrova/Onboarding/Observable.hpp"
#include "Platform/JsonBox.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Kestrova {

enum class OnboardingStep { click = 0, scroll = 1, vim = 2, hyper = 3, permissions = 4, ready = 5 };

namespace OnboardingSteps {
inline constexpr std::array<OnboardingStep, 6> all{OnboardingStep::click,       OnboardingStep::scroll,
                                                   OnboardingStep::vim,         OnboardingStep::hyper,
                                                   OnboardingStep::permissions, OnboardingStep::ready};
inline int raw(OnboardingStep step) {
    return static_cast<int>(step);
}
// Absent for any number outside 0…5.
std::optional<OnboardingStep> fromRaw(long long raw);
// Whether the step is one of the three demos.
inline bool isDemo(OnboardingStep step) {
    return raw(step) <= raw(OnboardingStep::vim);
}
} // namespace OnboardingSteps

class OnboardingModel final : public Observable, public std::enable_shared_from_this<OnboardingModel> {
  public:
    enum class Phase { video, steps };
    using Resume = nlohmann::json; // an object of String keys
    static constexpr double kAdvanceDelay = 1.4;
    static Transition stepTransition() { return Transition::easeInOut(0.25); }

    // Absent: a fresh start in the video phase; any dictionary (an empty one too) is restored.
    static std::shared_ptr<OnboardingModel> make(std::optional<Platform::JsonBox> resume);
    struct Made; // only `make` builds one
    explicit OnboardingModel(const Made&) {}
    ~OnboardingModel() override;

    Published<Phase> phase{*this, Phase::video};
    Published<OnboardingStep> step{*this, OnboardingStep::click, [this] { installHandler(); }};
    Published<bool> recording{*this, false};
    Published<bool> hyperOn{*this, true};
    Published<std::string> hyperSource{*this, "capsLock"};
    Published<bool> includeShift{*this, false};
    Published<bool> hyperEsc{*this, true};
    Published<std::string> hyperEscKey{*this, "space"};
    Published<std::string> clickShortcut{*this, "cmd+shift+space"};
    Published<std::string> scrollShortcut{*this, "cmd+shift+j"};
    const std::shared_ptr<ClickDemoModel> click = std::make_shared<ClickDemoModel>();
    const std::shared_ptr<ScrollDemoModel> scroll = std::make_shared<ScrollDemoModel>();
    const std::shared_ptr<VimDemoModel> vim = std::make_shared<VimDemoModel>();
    // Every key-down of the window in the steps phase; true: the key was used.
    std::function<bool(const KeyInput&)> keyHandler;
    std::function<void()> onFinish;
    // Steps that advanced by themselves; never emptied.
    std::set<OnboardingStep> advanced;

    void applyPresets();
    void installHandler();
    bool stepDone(OnboardingStep step) const;
    void checkAdvance();
    void next();
    void back();
    void skipTests();
    Resume snapshot() const;
    void restore(const Resume& resume);
    // Writes the choices, then reports "onboarding_completed".
    void commit();

  private:
    void subscribeToDemos();

    std::vector<std::pair<std::weak_ptr<Observable>, Token>> cancellables_;
};

} // namespace Kestrova
