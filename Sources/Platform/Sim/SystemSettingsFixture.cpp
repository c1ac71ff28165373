/*
 * Simulates the settings application by registering a URL handler on the desktop. Links and direct
 * launches meet in bringForward, which launches the application if needed and then activates it.
 * The handler and the fixture work on one shared state, which refers to the desktop by plain
 * pointer, so the desktop must outlive the fixture.
 */
#include "Platform/Sim/SystemSettingsFixture.hpp"

#include "Platform/Sim/DesktopModel.hpp"

namespace Platform::Sim::Fixtures {

namespace {
constexpr const char* kScheme = "x-apple.systempreferences";
}

struct SystemSettings::State {
    Desktop* desktop;
    Rect frame;
    std::optional<int> pid;
    std::vector<std::string> anchors;

    // A stored pid isn't enough, since the application may have ended by other means; the desktop
    // must still have an element for it.
    bool running() { return pid && desktop->applicationElement(*pid); }
    void bringForward() {
        if (!running()) {
            ElementSpec window;
            window.role = "AXWindow";
            window.subrole = "AXStandardWindow";
            window.title = "Privacy & Security";
            window.frame = frame;
            ApplicationSpec app;
            app.bundleIdentifier = bundleIdentifier;
            app.name = "System Settings";
            app.windows.push_back(std::move(window));
            pid = desktop->launch(std::move(app));
        }
        desktop->activate(*pid);
    }
};

SystemSettings::SystemSettings(Desktop& desktop, Rect frame) : state_(std::make_shared<State>()) {
    state_->desktop = &desktop;
    state_->frame = frame;
    // The handler holds the state weakly, so a registration on the desktop doesn't keep it alive.
    std::weak_ptr<State> weak = state_;
    desktop.handleURLs(kScheme, [weak](const std::string& url) {
        auto state = weak.lock();
        if (!state) return;
        auto query = url.find('?');
        // Everything after the first question mark is the anchor: "scheme:pane?List" records
        // "List". A link without one records an empty string, keeping one entry per link.
        state->anchors.push_back(query == std::string::npos ? std::string() : url.substr(query + 1));
        state->bringForward();
    });
}

SystemSettings::~SystemSettings() {
    state_->desktop->handleURLs(kScheme, nullptr);
}

void SystemSettings::launch() {
    state_->bringForward();
}

std::optional<int> SystemSettings::pid() const {
    return state_->running() ? state_->pid : std::nullopt;
}

std::vector<std::string> SystemSettings::anchors() const {
    return state_->anchors;
}

void SystemSettings::setFrame(Rect frame) {
    // Stored first, so a call made while nothing runs still shapes the next launch.
    state_->frame = frame;
    if (!state_->running()) return;
    auto window = state_->desktop->findByRole(*state_->pid, "AXWindow");
    auto& model = state_->desktop->model();
    std::unique_lock held(model.lock);
    if (auto* node = model.node(window.id)) node->spec.frame = frame;
}

void SystemSettings::quit() {
    if (state_->running()) state_->desktop->terminate(*state_->pid);
    state_->pid.reset();
}

} // namespace Platform::Sim::Fixtures
