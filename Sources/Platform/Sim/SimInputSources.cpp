// The input sources of the simulated machine: the installed keyboard layouts and the selection,
// whose change is announced on the main thread after `select` returns.

#include "Platform/Sim/DesktopModel.hpp"

#include <nlohmann/json.hpp>

namespace Platform::Sim {

namespace {

// Answers input source queries and layout changes from the shared desktop model. Each call reads
// or writes the model's source list and current identifier under the model's lock and hands back
// copies, so callers keep nothing that points into the model. Selecting first checks the
// identifier, then stores it, then posts the change once the lock is released.
class SimInputSources final : public InputSources {
  public:
    explicit SimInputSources(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}
    std::optional<InputSource> currentKeyboardInputSource() override {
        std::unique_lock held(model_->lock);
        if (auto* source = model_->currentLayoutSource()) return *source;
        return std::nullopt;
    }
    std::optional<InputSource> currentKeyboardLayoutInputSource() override {
        // Takes no lock here, because the delegated call takes it.
        return currentKeyboardInputSource();
    }
    std::vector<InputSource> list(bool includeAllInstalled) override {
        std::unique_lock held(model_->lock);
        std::vector<InputSource> result;
        for (auto& source : model_->sources)
            if (includeAllInstalled || source.enabled) result.push_back(source);
        return result;
    }
    bool select(const std::string& identifier) override {
        {
            std::unique_lock held(model_->lock);
            // Disabled sources count as known too; an unknown identifier leaves the selection as
            // it was and posts nothing.
            bool known = false;
            for (auto& source : model_->sources)
                known = known || source.identifier == identifier;
            if (!known) return false;
            model_->currentSource = identifier;
        }
        // Also posted when the identifier was already the current one.
        postOnMain(Notifications::inputSourceChanged, {{"identifier", identifier}}, Center::Distributed);
        return true;
    }
    std::uint32_t keyboardType() override { return 40; }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

} // namespace

std::shared_ptr<InputSources> makeInputSources(std::shared_ptr<Desktop::Model> model) {
    return std::make_shared<SimInputSources>(std::move(model));
}

} // namespace Platform::Sim
