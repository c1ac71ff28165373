/*
 * Builds the feedback window on demand and holds it until the window reports its closing, which
 * drops the reference and lets the next request start afresh.
 */
#include "Kestrova/Settings/FeedbackWindowController.hpp"

#include "Kestrova/Indicator/Toolkit.hpp"
#include "Platform/Application.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

FeedbackWindowController& FeedbackWindowController::shared() {
    return Platform::shared<FeedbackWindowController>();
}

void FeedbackWindowController::show(FeedbackKind kind) {
    // The requested kind is ignored while a window is open; its model keeps the one it was built
    // with.
    if (window_) {
        Platform::application().activateIgnoringOtherApps();
        window_->makeKeyAndOrderFront();
        return;
    }
    auto model = std::make_shared<FeedbackModel>();
    model->kind = kind;
    using namespace Platform::WindowMask;
    auto window = Platform::Window::make({{0, 0}, {560, 600}}, titled | closable | fullSizeContentView);
    window->title = "Send Feedback";
    window->titlebarAppearsTransparent = true;
    window->releasedWhenClosed = false;
    window->delegate = weak_from_this();
    // Held weakly because the window owns the content, and a strong reference in the content's
    // close action could keep both alive.
    std::weak_ptr<Platform::Window> weakWindow = window;
    auto content = Toolkit::current().feedbackContent(model, [weakWindow] {
        if (auto open = weakWindow.lock()) open->performClose();
    });
    window->setContentView(content);
    window->setContentSize(content->fittingSize());
    // Centring depends on the size, so it follows the fitting.
    window->center();
    model_ = model;
    window_ = std::move(window);
    Platform::application().activateIgnoringOtherApps();
    window_->makeKeyAndOrderFront();
}

} // namespace Kestrova
