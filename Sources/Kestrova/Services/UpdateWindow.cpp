/*
 * Runs one update window from offer to outcome. The driver's show calls write the phase and its
 * data into the shared model and then call changed, so that observers can read title and message
 * anew; the buttons go the other way, through the model's reply_ and close_. present makes window
 * and model together and windowWillClose drops them together, so the next window starts with a new
 * model. An offer is answered once: whoever answers first takes reply_ out and leaves it empty.
 */
#include "Kestrova/Services/UpdateWindow.hpp"

#include "Platform/Application.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Components.hpp"

#include <utility>
#include <cstdio>

namespace Kestrova::UpdateFramework {

namespace {

struct InstalledContent {
    UpdateWindowContentMaker maker;
};

// Holds the model as a drawn content would, at the size it is given.
class BlankContent final : public Platform::WindowContent {
  public:
    explicit BlankContent(std::shared_ptr<UpdateWindowModel> model) : model_(std::move(model)) {}
    Platform::Size fittingSize() override { return {460, 300}; }
    void setFrame(Platform::Rect) override {}
    void show() override {}
    void hide() override {}
    void clearFocus() override {}

  private:
    std::shared_ptr<UpdateWindowModel> model_;
};

// Decimal units, and whole KB are cut, not rounded: 1,234,567 gives "1.2 MB", 999,999 gives "999
// KB" and 999 gives "999 bytes".
std::string amount(long long bytes) {
    char text[32];
    if (bytes >= 1'000'000)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else if (bytes >= 1'000)
        std::snprintf(text, sizeof text, "%lld KB", bytes / 1000);
    else
        std::snprintf(text, sizeof text, "%lld bytes", bytes);
    return text;
}

// "the update feed could not be loaded" → "The update feed could not be loaded."
std::string sentence(std::string text) {
    if (text.empty()) return "Something went wrong.";
    if (text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    if (text.back() != '.') text += '.';
    return text;
}

} // namespace

// Read when a window is made: one already open keeps its content.
void installUpdateWindowContent(UpdateWindowContentMaker maker) {
    Platform::shared<InstalledContent>().maker = std::move(maker);
}

std::string UpdateWindowModel::title() const {
    auto& version = found.item.displayVersion;
    switch (phase) {
    case Phase::found:
        return "A new version of Kestrova is available";
    case Phase::downloading:
        return "Downloading Kestrova " + version + "…";
    case Phase::result:
        break;
    }
    // resultText changes its meaning with the outcome: the version for installing and
    // installsAtQuit, the error's words for failed, which message turns into a sentence. upToDate
    // does not use it.
    switch (outcome) {
    case UserDriver::Outcome::upToDate:
        return "Kestrova is up to date";
    case UserDriver::Outcome::failed:
        return "Kestrova could not update";
    case UserDriver::Outcome::installing:
        return "Kestrova " + resultText + " is installed";
    case UserDriver::Outcome::installsAtQuit:
        return "Kestrova " + resultText + " is downloaded";
    }
    return {};
}

std::string UpdateWindowModel::message() const {
    auto running = Platform::Bundle::main().infoString("CFBundleShortVersionString").value_or("0.1");
    switch (phase) {
    case Phase::found:
        return "Kestrova " + found.item.displayVersion + " is ready to install; you have " + running + "." +
               (found.installsAtQuit ? " Later downloads it now and installs it when Kestrova quits." : "");
    case Phase::downloading:
        return amount(received) + " of " + amount(expected);
    case Phase::result:
        break;
    }
    switch (outcome) {
    case UserDriver::Outcome::upToDate:
        return "Version " + running + " is the newest version available.";
    case UserDriver::Outcome::failed:
        return sentence(resultText);
    case UserDriver::Outcome::installing:
        return "Kestrova opens again in a moment.";
    case UserDriver::Outcome::installsAtQuit:
        return "It is installed when Kestrova quits.";
    }
    return {};
}

// The window stays open for the progress that follows. A second press finds reply_ empty and does
// nothing.
void UpdateWindowModel::install() {
    if (auto reply = std::exchange(reply_, nullptr)) reply(true);
}

void UpdateWindowModel::later() {
    // Taken out before the window closes: windowWillClose then finds the offer answered and does
    // not answer it again. With no reply left, this only closes the window.
    auto reply = std::exchange(reply_, nullptr);
    if (close_) close_();
    if (reply) reply(false);
}

void UpdateWindowModel::close() {
    later();
}

void StandardUserDriver::present(bool gentle) {
    if (!window_) {
        model_ = std::make_shared<UpdateWindowModel>();
        using namespace Platform::WindowMask;
        auto window = Platform::Window::make({{0, 0}, {460, 300}}, titled | closable | fullSizeContentView);
        window->title = "Software Update";
        window->titlebarAppearsTransparent = true;
        // window_ owns the window, so closing must not release it as well.
        window->releasedWhenClosed = false;
        window->delegate = weak_from_this();
        auto& maker = Platform::shared<InstalledContent>().maker;
        std::shared_ptr<Platform::WindowContent> content =
            maker ? maker(model_) : std::make_shared<BlankContent>(model_);
        window->setContentView(content);
        window->setContentSize(content->fittingSize());
        window->center();
        // Weak, because the window holds the content and the content may hold the model: a strong
        // reference here would close the circle and keep all three alive.
        std::weak_ptr<Platform::Window> weakWindow = window;
        model_->close_ = [weakWindow] {
            if (auto open = weakWindow.lock()) open->performClose();
        };
        window_ = std::move(window);
    }
    if (!gentle) {
        if (auto delegate = delegate_.lock()) delegate->willHandleShowingUpdate();
    }
    window_->makeKeyAndOrderFront();
}

void StandardUserDriver::showUpdateFound(const Found& found, std::function<void(bool install)> reply) {
    // Must come first: it makes model_ when no window is open. changed comes last, so observers
    // see phase, item and reply together.
    present(found.gentle);
    model_->phase = UpdateWindowModel::Phase::found;
    model_->found = found;
    model_->reply_ = std::move(reply);
    model_->changed();
}

void StandardUserDriver::showDownloadProgress(long long received, long long expected) {
    if (!window_) return; // a download the user did not ask to watch
    model_->phase = UpdateWindowModel::Phase::downloading;
    model_->received = received;
    model_->expected = expected;
    model_->changed();
}

void StandardUserDriver::showResult(Outcome outcome, const std::string& text) {
    // The user's own check brought the program forward already, or the window is in front.
    present(true);
    model_->phase = UpdateWindowModel::Phase::result;
    model_->outcome = outcome;
    model_->resultText = text;
    model_->changed();
}

void StandardUserDriver::windowWillClose() {
    // Both members are emptied before the reply runs, so a reply that shows something new gets a
    // window of its own, and model() already reports none.
    auto model = std::move(model_);
    window_.reset();
    // Closing the offer is Later.
    if (model && !model->answered()) {
        auto reply = std::exchange(model->reply_, nullptr);
        reply(false);
    }
}

} // namespace Kestrova::UpdateFramework
