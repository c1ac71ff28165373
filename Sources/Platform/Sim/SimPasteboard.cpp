// The general pasteboard of the simulated machine.

#include "Platform/Sim/DesktopModel.hpp"

namespace Platform::Sim {

namespace {

class SimPasteboard final : public Pasteboard {
  public:
    explicit SimPasteboard(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}
    long long changeCount() override {
        std::unique_lock held(model_->lock);
        return model_->pasteboardCount;
    }
    // The count goes up by one per clear, say from 4 to 5, even when there was nothing to remove,
    // and the new count is returned.
    long long clearContents() override {
        std::unique_lock held(model_->lock);
        model_->pasteboard.clear();
        return ++model_->pasteboardCount;
    }
    // Appends to what is there and leaves the count alone, so a clear followed by several writes
    // reads as one change. Callers that want to replace the contents must clear first.
    bool writeItems(const std::vector<PasteboardItem>& items) override {
        std::unique_lock held(model_->lock);
        model_->pasteboard.insert(model_->pasteboard.end(), items.begin(), items.end());
        return true;
    }
    std::vector<PasteboardItem> items() override {
        std::unique_lock held(model_->lock);
        return model_->pasteboard;
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

} // namespace

std::shared_ptr<Pasteboard> makePasteboard(std::shared_ptr<Desktop::Model> model) {
    return std::make_shared<SimPasteboard>(std::move(model));
}

} // namespace Platform::Sim
