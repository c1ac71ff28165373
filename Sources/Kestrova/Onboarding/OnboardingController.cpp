/*
 * Runs the onboarding window from first display to teardown, treating the window, model and key
 * monitor as one session. `show` builds the session and installs a monitor whose key-downs pass
 * through `takeKey` to the model's current handler. The model's `onFinish` saves the choices and
 * then enters `close`, while a window closed by the user reaches `close` without saving. The
 * callbacks made in `show` hold the controller weakly.
 */
#include "Kestrova/Onboarding/OnboardingController.hpp"

#include "Kestrova/Indicator/Toolkit.hpp"
#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/Services/DockIcon.hpp"
#include "Kestrova/Support/OnboardingState.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"

namespace Kestrova {

namespace {
// `show` acquires the Dock icon under this name and `close` releases it under the same one, so the
// two calls stay paired.
constexpr const char* kDockHolder = "onboarding";
}

OnboardingController& OnboardingController::shared() {
    return Platform::shared<OnboardingController>();
}

bool OnboardingController::active() {
    return OnboardingState::shared().active;
}

void OnboardingController::show(std::optional<Platform::JsonBox> resume) {
    if (window) {
        window->makeKeyAndOrderFront();
        return;
    }
    auto made = OnboardingModel::make(std::move(resume));
    std::weak_ptr<OnboardingController> weak = weak_from_this();
    made->onFinish = [weak] {
        auto controller = weak.lock();
        if (!controller) return;
        // Held here: committing and closing release the controller's own hold on it.
        if (auto finishing = controller->model) finishing->commit();
        controller->close();
    };
    model = made;

    using namespace Platform::WindowMask;
    auto madeWindow = Platform::Window::make({{0, 0}, kContentSize}, titled | closable | fullSizeContentView);
    madeWindow->title = "Welcome to Kestrova";
    madeWindow->titleVisible = false;
    madeWindow->titlebarAppearsTransparent = true;
    // The shared pointer owns the window, so AppKit must not release it as well when it closes.
    madeWindow->releasedWhenClosed = false;
    madeWindow->movableByWindowBackground = true;
    madeWindow->setBackgroundColor(
        Platform::RGBA{background.red, background.green, background.blue, background.alpha});
    madeWindow->setAppearance(Platform::Appearance::Mode::Dark);
    madeWindow->delegate = weak;
    madeWindow->setContentView(Toolkit::current().onboardingContent(made));
    madeWindow->center();
    window = std::move(madeWindow);

    OnboardingState::shared().active = true;
    DockIcon::acquire(kDockHolder);
    monitor = Toolkit::current().addKeyDownMonitor([weak](const WindowKeyDown& key) {
        auto controller = weak.lock();
        return controller && controller->takeKey(key.window.get(), key.record);
    });
    Platform::application().activateIgnoringOtherApps();
    window->makeKeyAndOrderFront();
}

// Answers true only when the handler used the key; false lets the key go on to the window, as
// happens throughout the intro and while `recording` is set.
bool OnboardingController::takeKey(const Platform::Window* target, const Platform::Event* record) {
    auto current = model; // the handler may finish the onboarding
    if (!current || !window) return false;
    if (current->recording()) return false;
    if (current->phase() != OnboardingModel::Phase::steps) return false;
    // Keys typed into another of the program's windows (settings, feedback) are theirs.
    if (target != window.get()) return false;
    // A copy, so the running function stays alive even if a step change makes `installHandler`
    // replace `keyHandler` during the call.
    auto handler = current->keyHandler;
    if (!record || !handler) return false;
    return handler(KeyInput(*record));
}

void OnboardingController::close() {
    if (!window && !model && !monitor) return; // nothing open
    if (monitor) Toolkit::current().removeKeyDownMonitor(*monitor);
    monitor.reset();
    OnboardingState::shared().active = false;
    DockIcon::release(kDockHolder);
    // Moving the members out first makes a nested `windowWillClose` find no window and do nothing.
    auto closing = std::move(window);
    auto released = std::move(model);
    window.reset();
    model.reset();
    if (closing) {
        closing->delegate.reset();
        closing->orderOut();
    }
    // The click or key that finished may still be running inside the content and the model.
    Platform::Queue::main()->async([closing = std::move(closing), released = std::move(released)]() mutable {
        if (closing) closing->setContentView(nullptr);
        closing.reset();
        released.reset();
    });
}

void OnboardingController::windowWillClose() {
    if (window) close();
}

} // namespace Kestrova
