#pragma once
// The feedback window's owner: one window while it is open, brought forward (with its form as it
// stands) when asked again; after it closes, the next request builds a fresh window and model. It
// leaves the Dock icon alone. Main thread only.

#include "Kestrova/Services/FeedbackModel.hpp"
#include "Platform/Window.hpp"

#include <memory>

namespace Kestrova {

class FeedbackWindowController : public Platform::WindowDelegate,
                                 public std::enable_shared_from_this<FeedbackWindowController> {
  public:
    static FeedbackWindowController& shared();

    void show(FeedbackKind kind);
    std::shared_ptr<Platform::Window> window() const { return window_; }
    // The open window's model (its form owns it); absent while none is open.
    std::shared_ptr<FeedbackModel> model() const { return model_.lock(); }

    void windowWillClose() override { window_.reset(); }

  private:
    std::shared_ptr<Platform::Window> window_;
    std::weak_ptr<FeedbackModel> model_;
};

} // namespace Kestrova
