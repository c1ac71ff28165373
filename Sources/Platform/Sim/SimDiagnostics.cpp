// The simulated machine's code signing and crash diagnostics: both answer from the scenario.

#include "Platform/CodeSigning.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/ProcessInfo.hpp"
#include "Platform/Sim/DesktopModel.hpp"

namespace Platform::Sim {

namespace {

class SimCodeSigning final : public CodeSigning {
  public:
    explicit SimCodeSigning(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}
    // The path is ignored. The answer is true only if a team is set and the requirement is,
    // character for character, the text developerIDRequirement builds for it; without a team
    // nothing is valid.
    bool isValid(const std::string&, const std::string& requirement) override {
        std::unique_lock held(model_->lock);
        return model_->signingTeam && requirement == developerIDRequirement(*model_->signingTeam);
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

// Hands over on a background queue. The weak pointer is tried when the task runs, so a subscriber
// destroyed by then gets nothing, and a living one is kept alive for the length of the call.
void deliver(std::weak_ptr<MetricSubscriber> weak, std::vector<DiagnosticPayload> payloads) {
    Queue::global()->async([weak, payloads = std::move(payloads)] {
        if (auto subscriber = weak.lock()) subscriber->didReceive(payloads);
    });
}

class SimMetricManager final : public MetricManager {
  public:
    explicit SimMetricManager(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}
    void installCrashCatcher(const std::string& folder, const std::string&) override {
        std::unique_lock held(model_->lock);
        // The first folder stays; later installations change nothing.
        if (!model_->crashCatcherFolder) model_->crashCatcherFolder = folder;
    }
    void add(std::shared_ptr<MetricSubscriber> subscriber) override {
        std::vector<DiagnosticPayload> waiting;
        {
            std::unique_lock held(model_->lock);
            // Registering and taking the backlog happen under one lock, so payloads injected at
            // the same moment are either in the backlog or find this subscriber. The swap empties
            // the backlog: a second subscriber does not get it again.
            model_->metricSubscribers.push_back(subscriber);
            waiting.swap(model_->diagnostics);
        }
        if (!waiting.empty()) deliver(subscriber, std::move(waiting));
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

} // namespace

std::shared_ptr<CodeSigning> makeCodeSigning(std::shared_ptr<Desktop::Model> model) {
    return std::make_shared<SimCodeSigning>(std::move(model));
}

std::shared_ptr<MetricManager> makeMetricManager(std::shared_ptr<Desktop::Model> model) {
    return std::make_shared<SimMetricManager>(std::move(model));
}

void Desktop::setTimeZone(std::string name) {
    installTimeZone(std::move(name));
}

void Desktop::setSigningTeam(std::optional<std::string> team) {
    std::unique_lock held(model_->lock);
    model_->signingTeam = std::move(team);
}

void Desktop::injectDiagnostics(std::vector<DiagnosticPayload> payloads) {
    std::vector<std::weak_ptr<MetricSubscriber>> subscribers;
    {
        std::unique_lock held(model_->lock);
        // Dead subscribers go first, so that an empty list really means nobody is listening and
        // the payloads are stored for the next add.
        std::erase_if(model_->metricSubscribers, [](auto& weak) { return weak.expired(); });
        subscribers = model_->metricSubscribers;
        if (subscribers.empty()) {
            model_->diagnostics.insert(model_->diagnostics.end(), payloads.begin(), payloads.end());
            return;
        }
    }
    // Every living subscriber receives its own copy of the payloads.
    for (auto& subscriber : subscribers)
        deliver(subscriber, payloads);
}

std::optional<std::string> Desktop::crashCatcherFolder() {
    std::unique_lock held(model_->lock);
    return model_->crashCatcherFolder;
}

} // namespace Platform::Sim
