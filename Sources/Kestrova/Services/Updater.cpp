/*
 * Decides whether this copy may update itself, runs the update framework if so, and answers the
 * framework's calls as its delegate. start passes the checks of disabledReason and keeps the
 * controller only once it has started, so a null controller_ means that no updater runs; a check
 * then opens the download page and feedURL reads the bundle. The dev switch lives in the
 * preferences, where allowedChannels reads it at each call.
 */
#include "Kestrova/Services/Updater.hpp"

#include "Kestrova/Services/Analytics.hpp"
#include "Kestrova/Support/BuildSettings.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Application.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/CodeSigning.hpp"
#include "Platform/Components.hpp"
#include "Platform/ProcessInfo.hpp"
#include "Platform/Workspace.hpp"

#include <nlohmann/json.hpp>

namespace Kestrova {

namespace {

// A short pause lets the framework finish what the switch interrupted.
constexpr auto kResetDelay = Platform::seconds(1);

bool present(const std::optional<std::string>& value) {
    return value && !value->empty();
}

} // namespace

Updater& Updater::shared() {
    return Platform::shared<Updater>();
}

// Tests in turn the environment, the identifier, the feed with its key and the signature; the
// first that fails is the reason for the log. No value means that updates may run, and a variable
// set to anything but "1" disables nothing.
std::optional<std::string> Updater::disabledReason() {
    auto environment = Platform::ProcessInfo::current().environment;
    if (auto found = environment.find("KS_DISABLE_UPDATES"); found != environment.end() && found->second == "1")
        return "KS_DISABLE_UPDATES=1";
    auto bundle = Platform::Bundle::main();
    if (bundle.bundleIdentifier != BuildSettings::bundleIdentifier)
        return "bundle ID " + bundle.bundleIdentifier.value_or("-");
    if (!present(bundle.infoString(UpdateFramework::feedURLKey)) ||
        !present(bundle.infoString(UpdateFramework::publicKeyKey)))
        return "no feed in Info.plist";
    if (!Platform::codeSigning().isValid(bundle.bundlePath,
                                         Platform::developerIDRequirement(BuildSettings::teamIdentifier)))
        return "not Developer ID signed";
    return std::nullopt;
}

bool Updater::isDevBuild() {
    // The mark may stand anywhere: "2.1-dev.3" is a dev build, "2.1" is not, nor is a bundle
    // without a version.
    return Platform::Bundle::main().infoString("CFBundleShortVersionString").value_or("").find("-dev") !=
           std::string::npos;
}

void Updater::start() {
    if (controller_) return;
    if (auto reason = disabledReason()) {
        Log::write("updates disabled: " + *reason);
        return;
    }
    // Weak references, since this object owns the controller; strong ones would keep both alive.
    auto controller = std::make_unique<UpdateFramework::StandardUpdaterController>(weak_from_this(), weak_from_this());
    // On an error the local controller is dropped and controller_ stays null, so a later start
    // tries again.
    if (auto error = controller->startUpdater()) {
        Log::write("updater failed to start: " + error->localizedDescription);
        return;
    }
    controller_ = std::move(controller);
    controller_->updater().observeCanCheckForUpdates([weak = weak_from_this()](bool value) {
        auto self = weak.lock();
        if (!self) return;
        if (self->canCheck_ == value) return;
        self->canCheck_ = value;
        self->observers_.notify();
    });
    auto& updater = controller_->updater();
    Log::write("updater started, feed " + updater.feedURL().value_or("-") + ", auto checks " +
               (updater.automaticallyChecksForUpdates() ? "true" : "false"));
}

void Updater::checkForUpdates() {
    if (!controller_) {
        Platform::workspace().openURL(BuildSettings::downloadPage);
        return;
    }
    Platform::application().activateIgnoringOtherApps();
    controller_->checkForUpdates();
}

bool Updater::devBuilds() const {
    return Prefs::shared()[Settings::devBuilds];
}

void Updater::setDevBuilds(bool enabled) {
    // allowedChannels reads this preference, so it must be stored before the check below starts.
    Prefs::shared().set(Settings::devBuilds, enabled);
    Log::write(std::string("dev builds ") + (enabled ? "on" : "off"));
    Analytics::shared().track("dev_builds_changed", {{"enabled", enabled}});
    announce();
    if (enabled) {
        // Without a controller this opens the download page; switching off then does nothing more.
        checkForUpdates();
        return;
    }
    if (!controller_) return;
    Platform::Queue::main()->asyncAfter(kResetDelay, [weak = weak_from_this()] {
        auto self = weak.lock();
        // The updater may be gone a second later, hence the weak reference and both tests.
        if (self && self->controller_) self->controller_->updater().resetUpdateCycle();
    });
}

// An empty entry is no feed, as `disabledReason` judges it: shown as "-", not as nothing.
std::string Updater::feedURL() const {
    if (controller_)
        if (auto url = controller_->updater().feedURL(); present(url)) return *url;
    auto entry = Platform::Bundle::main().infoString(UpdateFramework::feedURLKey);
    return present(entry) ? *entry : "-";
}

std::set<std::string> Updater::allowedChannels() {
    if (devBuilds()) return {"dev"};
    return {};
}

void Updater::didFinishUpdateCycle(const std::optional<UpdateFramework::Error>& error) {
    // Finding no update also ends a cycle with an error, but it is a normal result and is not
    // logged as a failure.
    if (error && error->code != UpdateFramework::noUpdateError)
        Log::write("update check failed: " + error->localizedDescription);
}

void Updater::willInstallUpdate(const UpdateFramework::Item& item) {
    Log::write("installing update " + item.displayVersion + " (" + std::to_string(item.version) + ")");
    Analytics::shared().track("update_installing", {{"version", item.displayVersion}});
}

void Updater::willHandleShowingUpdate() {
    Platform::application().activateIgnoringOtherApps();
}

} // namespace Kestrova
