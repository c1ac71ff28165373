/*
 * Drives the onboarding from step to step and turns its choices into settings. `make` works in a
 * fixed order: presets, then any resumed values over them, then the key handler and the demo
 * subscriptions. Key-downs go through `keyHandler` to the demo of the current step; handled keys
 * and demo changes queue `checkAdvance`, which schedules `next` once the demo's goal is met. A
 * change of `step` reinstalls the handler, so the two stay in line. Nothing reaches the
 * preferences before `commit`.
 */
#include "Kestrova/Onboarding/OnboardingModel.hpp"

#include "Kestrova/Services/Analytics.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Dispatch.hpp"

#include <nlohmann/json.hpp>
#include <limits>

namespace Kestrova {

// Defined here alone, so other code cannot construct one and has to use `make`. That guarantees a
// `shared_ptr` owner, which `weak_from_this` needs.
struct OnboardingModel::Made {};

std::optional<OnboardingStep> OnboardingSteps::fromRaw(long long raw) {
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<OnboardingStep>(raw);
}

namespace {

// The step a resume dictionary names: an integer in 0…5 and nothing else (not true, not "2", not
// 2.0, not a number that only wraps into the range).
std::optional<OnboardingStep> resumedStep(const nlohmann::json& value) {
    // The unsigned case comes first because nlohmann's `is_number_integer` is true for unsigned
    // values as well. A parsed 4 is stored unsigned, while the `int` that `snapshot` writes is
    // stored signed, so both branches can occur. The range test precedes the cast, so a huge value
    // cannot turn negative.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > 5) return std::nullopt;
        return OnboardingSteps::fromRaw(static_cast<long long>(number));
    }
    if (value.is_number_integer()) return OnboardingSteps::fromRaw(value.get<std::int64_t>());
    return std::nullopt;
}

// A missing key or a value of another type leaves the field as it was, so a partial dictionary
// still restores what it can.
void restoreBool(Observable::Published<bool>& field, const nlohmann::json& resume, const char* key) {
    auto found = resume.find(key);
    if (found != resume.end() && found->is_boolean()) field = found->get<bool>();
}

void restoreString(Observable::Published<std::string>& field, const nlohmann::json& resume, const char* key) {
    auto found = resume.find(key);
    if (found != resume.end() && found->is_string()) field = found->get<std::string>();
}

} // namespace

std::shared_ptr<OnboardingModel> OnboardingModel::make(std::optional<Platform::JsonBox> resume) {
    auto model = std::make_shared<OnboardingModel>(Made{});
    // The demos listen for the shipped shortcuts whatever the user picks on the Hyper step.
    model->click->shortcut = [] { return std::string("cmd+shift+space"); };
    model->scroll->shortcut = [] { return std::string("cmd+shift+j"); };
    model->applyPresets();
    if (resume) model->restore(*resume);
    // Needed even after `restore`: assigning a step equal to the initial `click` is no change, so
    // the callback that installs the handler does not run.
    model->installHandler();
    model->subscribeToDemos();
    return model;
}

OnboardingModel::~OnboardingModel() {
    // A demo can outlive the model if something else shares it, so the observers are removed
    // explicitly.
    for (auto& [demo, token] : cancellables_)
        if (auto alive = demo.lock()) alive->removeObserver(token);
}

void OnboardingModel::subscribeToDemos() {
    std::weak_ptr<OnboardingModel> weak = weak_from_this();
    // Delivered on the main queue, so the check sees the demo after its change is complete.
    auto deliver = [weak] {
        Platform::Queue::main()->async([weak] {
            if (auto model = weak.lock()) model->checkAdvance();
        });
    };
    std::shared_ptr<Observable> demos[] = {click, scroll, vim};
    for (auto& demo : demos)
        cancellables_.emplace_back(demo, demo->observe(deliver));
}

// Overwrites both shortcuts from the Hyper choices: with Hyper on and Shift left out they become
// "ctrl+opt+cmd+f" and "ctrl+opt+cmd+j". Other values are lost, so `make` calls it before
// `restore` and not after.
void OnboardingModel::applyPresets() {
    if (hyperOn()) {
        std::string prefix = includeShift() ? "ctrl+opt+cmd+shift+" : "ctrl+opt+cmd+";
        clickShortcut = prefix + "f";
        scrollShortcut = prefix + "j";
        return;
    }
    clickShortcut = "cmd+shift+space";
    scrollShortcut = "cmd+shift+j";
}

void OnboardingModel::installHandler() {
    // Cleared first, so the steps without a demo return below with no handler, and `takeKey` lets
    // their keys through.
    keyHandler = nullptr;
    std::function<bool(const KeyInput&)> demo;
    switch (step()) {
    case OnboardingStep::click:
        demo = [click = std::weak_ptr(click)](const KeyInput& key) {
            auto alive = click.lock();
            return alive && alive->handle(key);
        };
        break;
    case OnboardingStep::scroll:
        demo = [scroll = std::weak_ptr(scroll)](const KeyInput& key) {
            auto alive = scroll.lock();
            return alive && alive->handle(key);
        };
        break;
    case OnboardingStep::vim:
        demo = [vim = std::weak_ptr(vim)](const KeyInput& key) {
            auto alive = vim.lock();
            return alive && alive->handle(key);
        };
        break;
    case OnboardingStep::hyper:
    case OnboardingStep::permissions:
    case OnboardingStep::ready:
        return;
    }
    std::weak_ptr<OnboardingModel> weak = weak_from_this();
    keyHandler = [weak, demo](const KeyInput& key) {
        bool used = demo(key);
        Platform::Queue::main()->async([weak] {
            if (auto model = weak.lock()) model->checkAdvance();
        });
        return used;
    };
}

bool OnboardingModel::stepDone(OnboardingStep which) const {
    switch (which) {
    case OnboardingStep::click:
        return click->clicks() > 0;
    case OnboardingStep::scroll:
        return scroll->scrolls() > 2 && scroll->selected().has_value();
    case OnboardingStep::vim:
        return vim->allDone();
    default:
        return false;
    }
}

void OnboardingModel::checkAdvance() {
    if (phase() != Phase::steps || !stepDone(step()) || advanced.contains(step())) return;
    auto due = step();
    // Recorded before the delay, so further checks in those 1.4 s do not schedule a second
    // advance. A step visited again later does not advance by itself.
    advanced.insert(due);
    std::weak_ptr<OnboardingModel> weak = weak_from_this();
    Platform::Queue::main()->asyncAfter(Platform::seconds(kAdvanceDelay), [weak, due] {
        auto model = weak.lock();
        // A user who has already moved on by hand is not pushed a further step.
        if (model && model->step() == due) model->next();
    });
}

void OnboardingModel::next() {
    // After `ready` the number 6 has no step, so the call does nothing; `back` stops the same way
    // at -1.
    auto following = OnboardingSteps::fromRaw(OnboardingSteps::raw(step()) + 1);
    if (following) step.set(*following, stepTransition());
}

void OnboardingModel::back() {
    auto previous = OnboardingSteps::fromRaw(OnboardingSteps::raw(step()) - 1);
    if (previous) step.set(*previous, stepTransition());
}

void OnboardingModel::skipTests() {
    step.set(OnboardingStep::hyper, stepTransition());
}

OnboardingModel::Resume OnboardingModel::snapshot() const {
    return {{"step", OnboardingSteps::raw(step())},
            {"hyperOn", hyperOn()},
            {"hyperSource", hyperSource()},
            {"includeShift", includeShift()},
            {"hyperEsc", hyperEsc()},
            {"hyperEscKey", hyperEscKey()},
            {"clickShortcut", clickShortcut()},
            {"scrollShortcut", scrollShortcut()}};
}

void OnboardingModel::restore(const Resume& resume) {
    if (resume.is_object()) {
        restoreBool(hyperOn, resume, "hyperOn");
        restoreString(hyperSource, resume, "hyperSource");
        restoreBool(includeShift, resume, "includeShift");
        restoreBool(hyperEsc, resume, "hyperEsc");
        restoreString(hyperEscKey, resume, "hyperEscKey");
        restoreString(clickShortcut, resume, "clickShortcut");
        restoreString(scrollShortcut, resume, "scrollShortcut");
    }
    phase = Phase::steps;
    std::optional<OnboardingStep> saved;
    if (resume.is_object() && resume.contains("step")) saved = resumedStep(resume.at("step"));
    // Without a usable step the user lands on `permissions`, past the demos and the Hyper choices.
    step = saved.value_or(OnboardingStep::permissions);
}

void OnboardingModel::commit() {
    auto& prefs = Prefs::shared();
    // Switching Hyper off stores "none" in place of the source, so the chosen source key itself is
    // not written.
    prefs.set(Settings::hyperKey, hyperOn() ? hyperSource() : std::string("none"));
    prefs.set(Settings::hyperIncludeShift, includeShift());
    prefs.set(Settings::hyperEscEnabled, hyperEsc());
    prefs.set(Settings::hyperEscKey, hyperEscKey());
    prefs.set(Settings::clickShortcut, clickShortcut());
    prefs.set(Settings::scrollShortcut, scrollShortcut());
    prefs.set(Settings::onboardingDone, true);
    Analytics::shared().track("onboarding_completed");
}

} // namespace Kestrova
