// The simulated machine's login items, open panel and application bundles on disk: a scenario
// decides how a registration and a panel are answered and which bundles the workspace finds.

#include "Platform/Files.hpp"
#include "Platform/Sim/DesktopModel.hpp"

namespace Platform::Sim {

namespace {

class SimLoginItems final : public LoginItems {
  public:
    explicit SimLoginItems(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}
    LoginItemStatus status() override {
        std::unique_lock held(model_->lock);
        return model_->loginItemStatus;
    }
    // The scenario's chosen answer decides the outcome. Waiting for approval also returns true, so
    // a caller has to look at status() to tell it from enabled.
    bool registerMainApp(std::string& error) override {
        std::unique_lock held(model_->lock);
        switch (model_->loginItemAnswer) {
        case LoginItemAnswer::Registers:
            model_->loginItemStatus = LoginItemStatus::enabled;
            return true;
        case LoginItemAnswer::AwaitsApproval:
            model_->loginItemStatus = LoginItemStatus::requiresApproval;
            return true;
        // The earlier status stays as it was; only the error text and the false result tell of the
        // refusal.
        case LoginItemAnswer::Refuses:
            break;
        }
        error = "Operation not permitted";
        return false;
    }
    bool unregisterMainApp(std::string& error) override {
        std::unique_lock held(model_->lock);
        // An item still waiting for approval counts as registered here and can be removed; a
        // second removal in a row fails.
        if (model_->loginItemStatus == LoginItemStatus::notRegistered) {
            error = "The application is not registered";
            return false;
        }
        model_->loginItemStatus = LoginItemStatus::notRegistered;
        return true;
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

class SimOpenPanel final : public OpenPanel {
  public:
    explicit SimOpenPanel(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}
    std::optional<std::string> runModal(const OpenPanelOptions& options) override {
        std::unique_lock held(model_->lock);
        // The options are kept before an answer is looked up, so panels nobody prepared an answer
        // for are listed too.
        model_->openPanels.push_back(options);
        // An empty queue gives the same result as a queued nullopt: no path chosen. The call never
        // blocks waiting for an answer.
        if (model_->openPanelAnswers.empty()) return std::nullopt;
        auto answer = model_->openPanelAnswers.front();
        // Each answer serves one panel, first in, first out: with "a" and "b" queued, the first
        // panel gets "a", the second "b" and a third nothing.
        model_->openPanelAnswers.pop_front();
        return answer;
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

// Goes through the text once, character by character, so the ampersands it writes itself are not
// escaped again. Quotes pass unchanged, which is fine for text between tags but not for attribute
// values.
std::string escapedXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::shared_ptr<LoginItems> makeLoginItems(std::shared_ptr<Desktop::Model> model) {
    return std::make_shared<SimLoginItems>(std::move(model));
}

std::shared_ptr<OpenPanel> makeOpenPanel(std::shared_ptr<Desktop::Model> model) {
    return std::make_shared<SimOpenPanel>(std::move(model));
}

void Desktop::setLoginItemAnswer(LoginItemAnswer answer) {
    std::unique_lock held(model_->lock);
    // Decides the next registration; the present status does not change until the program asks to
    // register or unregister.
    model_->loginItemAnswer = answer;
}

LoginItemStatus Desktop::loginItemStatus() {
    std::unique_lock held(model_->lock);
    return model_->loginItemStatus;
}

void Desktop::answerOpenPanel(std::optional<std::string> path) {
    std::unique_lock held(model_->lock);
    model_->openPanelAnswers.push_back(std::move(path));
}

std::vector<OpenPanelOptions> Desktop::openPanels() {
    std::unique_lock held(model_->lock);
    return model_->openPanels;
}

// Writes a minimal bundle to disk and then makes it known under its identifier. The names are
// escaped on their way into the property list, while the path and the icon's file name are used as
// given.
void Desktop::addApplicationBundle(const std::string& path, const std::string& bundleIdentifier,
                                   const std::string& name, std::optional<BundleIcon> icon) {
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<plist version=\"1.0\"><dict>"
                        "<key>CFBundleIdentifier</key><string>" +
                        escapedXml(bundleIdentifier) + "</string><key>CFBundleName</key><string>" +
                        escapedXml(name) + "</string>";
    // The list names the icon by `named`, while the image is written under `file`, so a scenario
    // can make the two differ.
    if (icon) plist += "<key>CFBundleIconFile</key><string>" + escapedXml(icon->named) + "</string>";
    plist += "</dict></plist>\n";
    Files::createDirectories(Files::join(path, "Contents"));
    if (icon) {
        Files::createDirectories(Files::join(path, "Contents/Resources"));
        Files::writeAtomically(Files::join(path, "Contents/Resources/" + icon->file), icon->bytes);
    }
    Files::writeAtomically(Files::join(path, "Contents/Info.plist"), plist);
    // Taken only after the files are written: file work stays outside the lock, and a lookup in
    // the model cannot find a bundle whose Info.plist is not there yet.
    std::unique_lock held(model_->lock);
    // A later bundle with the same identifier takes over the entry; the earlier one's files stay
    // on disk.
    model_->applicationBundles[bundleIdentifier] = path;
}

} // namespace Platform::Sim
