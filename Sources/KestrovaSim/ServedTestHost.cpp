/*
 * Puts the program's test host on the simulated desktop by building its window from elements and
 * giving the host a window object that reads and writes those elements. Control goes both ways:
 * the host acts on the desktop directly, while presses and closing come back through a shared,
 * locked binding and are queued onto the application's own thread. The elements must exist before
 * the application has a pid, and the queue and callbacks come later still, so the binding starts
 * empty and is filled in two steps, first the queue and then the callbacks.
 */
#include "KestrovaSim/ServedTestHost.hpp"

#include "Kestrova/SelfTest/TestHost.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Utf.hpp"
#include "Platform/Window.hpp"
#include "Platform/Workspace.hpp"

namespace Kestrova::Sim {

using Platform::Rect;
using Platform::Sim::Desktop;
using Platform::Sim::ElementSpec;
using Platform::Sim::ServedLaunch;

namespace {

constexpr double kTitlebar = Platform::Window::systemTitlebarHeight;
constexpr double kButtonWidth = 100, kButtonHeight = 28;
constexpr double kButtonX[] = {10, 120, 230};

// What the window's elements tell the host once it has made its window: on the host's thread.
struct Binding {
    // Guards both fields below, which are set at different times and may be read from the thread
    // that acts on an element.
    Platform::Lock lock;
    TestHostWindow::Callbacks callbacks;
    std::shared_ptr<Platform::Queue> queue;
};

template <class Call> void tell(const std::shared_ptr<Binding>& binding, Call call) {
    std::shared_ptr<Platform::Queue> target;
    {
        std::lock_guard held(binding->lock);
        target = binding->queue;
    }
    // Before the queue is known there is no host to tell, and the event is dropped.
    if (!target) return;
    target->async([binding, call] {
        // The callbacks are read when the task runs, not when it was queued, so ones set in
        // between are used. They are copied and called with the lock released, so a callback that
        // leads back here does not wait for a lock its own thread holds.
        TestHostWindow::Callbacks now;
        {
            std::lock_guard held(binding->lock);
            now = binding->callbacks;
        }
        call(now);
    });
}

ElementSpec hostWindow(const std::shared_ptr<Binding>& binding) {
    auto frame = servedHostFrame();
    // Turns content coordinates into screen coordinates, below the title bar: with the window at
    // (200, 300), the first button at (10, 4) lands at x 210 and y 304 plus the title bar's
    // height.
    auto content = [&](double x, double y, double width, double height) {
        return Rect{{frame.origin.x + x, frame.origin.y + kTitlebar + y}, {width, height}};
    };
    ElementSpec window;
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    window.title = TestHostWindow::title;
    window.frame = frame;
    // The elements do not keep the binding alive; once its last owner is gone, a press or a
    // closing does nothing.
    std::weak_ptr<Binding> weak = binding;
    window.willClose = [weak] {
        if (auto bound = weak.lock())
            tell(bound, [](const TestHostWindow::Callbacks& now) {
                if (now.willClose) now.willClose();
            });
    };
    ElementSpec close;
    close.role = "AXButton";
    close.subrole = "AXCloseButton";
    close.frame = {{frame.origin.x + 7, frame.origin.y + 6}, {14, 16}};
    close.actions = {"AXPress"};
    window.children.push_back(std::move(close));
    for (size_t i = 0; i < std::size(kButtonX); ++i) {
        ElementSpec button;
        button.role = "AXButton";
        button.title = TestHostWindow::buttonTitles[i];
        button.frame = content(kButtonX[i], 4, kButtonWidth, kButtonHeight);
        button.actions = {"AXPress"};
        // The title is copied into the handler because the button itself is moved into the window
        // just below.
        button.actionHandlers["AXPress"] = [weak, title = button.title] {
            if (auto bound = weak.lock())
                tell(bound, [title](const TestHostWindow::Callbacks& now) {
                    if (now.clicked) now.clicked(title);
                });
        };
        window.children.push_back(std::move(button));
    }
    auto textFrame = content(0, TestHostWindow::stripHeight, TestHostWindow::width,
                             TestHostWindow::height - TestHostWindow::stripHeight);
    ElementSpec scroll;
    scroll.role = "AXScrollArea";
    scroll.frame = textFrame;
    scroll.scroll = Platform::Sim::ScrollContent{textFrame.size, {0, 0}, true};
    ElementSpec text;
    text.role = "AXTextArea";
    text.frame = textFrame;
    text.text = Platform::Sim::TextState{};
    text.focused = true;
    scroll.children.push_back(std::move(text));
    window.children.push_back(std::move(scroll));
    return window;
}

class DesktopHostWindow final : public TestHostWindow {
  public:
    // The elements are looked up once, by role, which is enough because the window holds a single
    // one of each. The desktop is kept by reference and must outlive this object.
    DesktopHostWindow(Desktop& desktop, int pid) : desktop_(desktop), pid_(pid) {
        scrollArea_ = desktop_.findByRole(pid, "AXScrollArea");
        textArea_ = desktop_.findByRole(pid, "AXTextArea");
    }
    void bringForward() override { Platform::workspace().activate(pid_); }
    void focusText() override { desktop_.focus(textArea_); }
    std::string text() override {
        // The desktop's text is UTF-16 and the host's UTF-8. An element without text state reads
        // as empty, with its caret at 0.
        auto state = desktop_.text(textArea_);
        return state ? Platform::toUtf8(state->value) : std::string{};
    }
    long long caret() override {
        auto state = desktop_.text(textArea_);
        return state ? state->selection().location : 0;
    }
    void replaceText(const std::string& text, long long caret) override {
        desktop_.setText(textArea_, Platform::toUtf16(text), caret);
        // Undo can then not bring back the text from before the replacement.
        desktop_.clearUndo(textArea_);
    }
    std::optional<double> offset() override { return desktop_.scrollOffset(scrollArea_).y; }

  private:
    Desktop& desktop_;
    int pid_;
    Platform::Element scrollArea_, textArea_;
};

void runHost(Desktop& desktop, const ServedLaunch& launch) {
    auto bundle = Platform::Bundle::main();
    Platform::Sim::ApplicationSpec spec;
    spec.bundleIdentifier = bundle.bundleIdentifier;
    spec.name = bundle.infoString("CFBundleName").value_or("Kestrova");
    spec.activationPolicy = Platform::ActivationPolicy::Regular;
    // Made before the launch because the window's handlers need it, though the queue it will hold
    // belongs to a pid that only the launch gives.
    auto binding = std::make_shared<Binding>();
    spec.windows.push_back(hostWindow(binding));
    int pid = desktop.launch(std::move(spec));
    launch.runsAs(pid);
    auto queue = desktop.applicationQueue(pid);
    {
        std::lock_guard held(binding->lock);
        binding->queue = queue;
    }
    auto host = std::make_shared<TestHost>(TestHost::Setup{
        launch.streams,
        queue,
        [&desktop, pid, binding](TestHostWindow::Callbacks callbacks) -> std::unique_ptr<TestHostWindow> {
            {
                std::lock_guard held(binding->lock);
                binding->callbacks = std::move(callbacks);
            }
            return std::make_unique<DesktopHostWindow>(desktop, pid);
        },
        launch.exit,
        {},
        launch.ended,
    });
    // Started on the application's own thread, and only after the binding has its queue; the task
    // keeps the host alive until the start has run.
    queue->async([host] { host->start(); });
}

} // namespace

Rect servedHostFrame() {
    // The title bar is added to the content height here, and the same height is the offset used to
    // place the content, so the text area ends exactly at the window's lower edge.
    return {{200, 300}, {TestHostWindow::width, TestHostWindow::height + kTitlebar}};
}

void serveTestHost(Desktop& desktop) {
    desktop.serveProgram(
        [](const Platform::ProcessSpec& spec) {
            // Looked up at each launch, so the bundle may be set after this registration. Without
            // an executable path nothing matches, and one argument more or less leaves the launch
            // unserved.
            auto executable = Platform::Bundle::main().executablePath;
            return executable && spec.path == *executable &&
                   spec.arguments == std::vector<std::string>{"--testhost"};
        },
        [&desktop](const ServedLaunch& launch) { runHost(desktop, launch); });
}

} // namespace Kestrova::Sim
