/*
 * Plays Safari's part for a scenario: setters store what Safari is to answer, and the installed
 * service reads those settings when the program asks. They sit in one Model behind one lock,
 * shared by the scenario's calls, the program's calls and the replies on Safari's queue. A state
 * question is counted, takes a copy of the current answer, and then goes to the queue at once,
 * after the delay, or into the held list until releaseAnswers. SafariRules turns the container and
 * disk access settings into yes or no for file paths, and treats a world without a SafariSystem as
 * unrestricted.
 */
#include "Platform/Sim/SimSafari.hpp"

#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Files.hpp"
#include "Platform/Lock.hpp"
#include "Platform/SafariServices.hpp"

#include <mutex>

namespace Platform::Sim {

struct SafariSystem::Model {
    Lock lock;
    Container container = Container::Present;
    Grant fullDiskAccess = Grant::Granted;
    Answer answer;
    std::optional<std::string> showPreferencesError;
    // Goes up when a question is asked, while `answered` goes up just before its completion runs;
    // the difference is what is still outstanding.
    int stateQueries = 0;
    int answered = 0;
    Duration answerDelay{};
    bool hold = false;
    // Replies parked while `hold` is set, in the order asked. They are destroyed uncalled if the
    // model goes first.
    std::vector<std::function<void()>> held;
    std::vector<std::string> preferencesShown;
    // Safari's own thread, where its answers come from.
    std::shared_ptr<Queue> queue = Queue::serial("com.apple.Safari.extension-manager");
};

SafariSystem::SafariSystem() : model(std::make_shared<Model>()) {}
SafariSystem::~SafariSystem() = default;

SafariSystem& SafariSystem::current() {
    return shared<SafariSystem>();
}

void SafariSystem::setContainer(Container container) {
    std::lock_guard held(model->lock);
    model->container = container;
}

void SafariSystem::setFullDiskAccess(Grant grant) {
    std::lock_guard held(model->lock);
    model->fullDiskAccess = grant;
}

void SafariSystem::setExtensionAnswer(Answer answer) {
    std::lock_guard held(model->lock);
    // Affects later questions only, because each question copies the answer when it is asked.
    model->answer = std::move(answer);
}

void SafariSystem::setShowPreferencesError(std::optional<std::string> error) {
    std::lock_guard held(model->lock);
    model->showPreferencesError = std::move(error);
}

void SafariSystem::setAnswerDelay(Duration delay) {
    std::lock_guard held(model->lock);
    model->answerDelay = delay;
}

void SafariSystem::holdAnswers(bool hold) {
    std::lock_guard held(model->lock);
    // Passing false lets later questions through but leaves the replies already held where they
    // are; releaseAnswers sends those.
    model->hold = hold;
}

void SafariSystem::releaseAnswers() {
    std::vector<std::function<void()>> answers;
    {
        std::lock_guard held(model->lock);
        model->hold = false;
        // Taken out under the lock and queued after it is released. Released replies go out
        // without the answer delay, and the serial queue keeps them in order.
        answers.swap(model->held);
    }
    for (auto& answer : answers)
        model->queue->async(std::move(answer));
}

int SafariSystem::outstandingQueries() {
    std::lock_guard held(model->lock);
    // Three questions asked and one answered gives 2; held and delayed ones both count as
    // outstanding.
    return model->stateQueries - model->answered;
}

int SafariSystem::stateQueries() {
    std::lock_guard held(model->lock);
    return model->stateQueries;
}

std::vector<std::string> SafariSystem::preferencesShown() {
    std::lock_guard held(model->lock);
    return model->preferencesShown;
}

SafariSystem::Container SafariSystem::container() {
    std::lock_guard held(model->lock);
    return model->container;
}

SafariSystem::Grant SafariSystem::fullDiskAccess() {
    std::lock_guard held(model->lock);
    return model->fullDiskAccess;
}

namespace {

bool under(const std::string& path, const std::string& folder) {
    // The character after the folder must be a slash or the end, so "/h/Library/Safari/x" is under
    // "/h/Library/Safari" but "/h/Library/SafariOld" is not.
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// A question about files never makes the world's Safari: without one, the machine's defaults hold.
SafariSystem::Container containerKnob() {
    auto system = existing<SafariSystem>();
    return system ? system->container() : SafariSystem::Container::Present;
}

class SimSafariServices final : public SafariServices {
  public:
    void getStateOfSafariExtension(
        const std::string&,
        std::function<void(std::optional<SafariExtensionState>, std::optional<std::string>)> completion) override {
        auto model = SafariSystem::current().model;
        std::unique_lock held(model->lock);
        ++model->stateQueries;
        auto answer = model->answer;
        auto queue = model->queue;
        // The reply may be stored in the model's own held list, so a strong pointer here would
        // form a cycle and keep the model alive forever. If the model is gone the completion still
        // runs, just uncounted.
        std::function<void()> reply = [weak = std::weak_ptr<SafariSystem::Model>(model), answer,
                                       completion = std::move(completion)] {
            if (auto alive = weak.lock()) {
                // This lock ends with the if block, so the completion below runs without it and
                // may call SafariSystem again.
                std::lock_guard counted(alive->lock);
                ++alive->answered;
            }
            using Kind = SafariSystem::Answer::Kind;
            switch (answer.kind) {
            case Kind::Enabled:
                return completion(SafariExtensionState{true}, std::nullopt);
            case Kind::Disabled:
                return completion(SafariExtensionState{false}, std::nullopt);
            case Kind::Error:
                return completion(std::nullopt, answer.message);
            case Kind::Nothing:
                return completion(std::nullopt, std::nullopt);
            }
        };
        // Holding wins over the delay: a held reply waits for releaseAnswers however short the
        // delay is.
        if (model->hold) {
            model->held.push_back(std::move(reply));
            return;
        }
        auto delay = model->answerDelay;
        held.unlock();
        if (delay > Duration::zero())
            queue->asyncAfter(delay, std::move(reply));
        else
            queue->async(std::move(reply));
    }
    void showPreferencesForExtension(const std::string& identifier,
                                     std::function<void(std::optional<std::string>)> completion) override {
        auto model = SafariSystem::current().model;
        std::unique_lock held(model->lock);
        // Noted even when an error is set. The hold and delay settings do not apply here; the
        // completion is always queued at once, with the error as it stood at the time of the call.
        model->preferencesShown.push_back(identifier);
        auto error = model->showPreferencesError;
        auto queue = model->queue;
        held.unlock();
        queue->async([error, completion = std::move(completion)] { completion(error); });
    }
};

} // namespace

namespace SafariRules {

std::optional<std::string> groupContainer(const std::string& appGroup) {
    if (containerKnob() == SafariSystem::Container::None) return std::nullopt;
    return Files::machineGroupContainer(appGroup);
}

bool mayRead(const std::string& path) {
    auto system = existing<SafariSystem>();
    // Without a SafariSystem reads are allowed everywhere; with access denied, just the paths at
    // or below Library/Safari are refused.
    if (!system || system->fullDiskAccess() == SafariSystem::Grant::Granted) return true;
    return !under(path, Files::join(Files::home(), "Library/Safari"));
}

bool mayWrite(const std::string& path) {
    if (containerKnob() != SafariSystem::Container::ReadOnly) return true;
    return !under(path, Files::join(Files::home(), "Library/Group Containers"));
}

} // namespace SafariRules

void installSimulatedSafari() {
    installSafariServices(std::make_shared<SimSafariServices>());
}

} // namespace Platform::Sim
