/*
 * Turns a launch from under /Volumes into an installed copy in the Applications folder. The steps
 * depend on their order: other running instances are asked to quit, whatever occupies the target
 * goes to the trash, the bundle is copied, and the copy is opened. Only when the open request
 * reports back is the image ejected and this process ended. A trash or copy error stops the
 * sequence and shows an alert with the manual way.
 */
#include "Kestrova/Shell/SelfInstall.hpp"

#include "Kestrova/Support/Log.hpp"
#include "Platform/Application.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/FileManager.hpp"
#include "Platform/Files.hpp"
#include "Platform/Process.hpp"
#include "Platform/Workspace.hpp"

namespace Kestrova::SelfInstall {

std::string volumePath(const std::string& bundlePath) {
    // "/Volumes/Kestrova/Kestrova.app" gives "/Volumes/Kestrova": the leading slash yields an
    // empty component, which is skipped, then "Volumes" and "Kestrova" are taken and the loop
    // stops at two. Doubled slashes collapse the same way, and a shorter path gives what it has.
    std::string volume;
    int taken = 0;
    for (size_t start = 0; start < bundlePath.size() && taken < 2;) {
        auto end = bundlePath.find('/', start);
        if (end == std::string::npos) end = bundlePath.size();
        if (end > start) {
            volume += '/';
            volume += bundlePath.substr(start, end - start);
            ++taken;
        }
        start = end + 1;
    }
    return volume;
}

namespace {

// The image stays mounted and this process stays up, idle, once the alert is dismissed.
bool fail(const std::string& error) {
    Log::write("self install failed: " + error);
    auto& application = Platform::application();
    application.activateIgnoringOtherApps();
    application.runModalAlert({"Kestrova could not be installed automatically",
                               "Drag Kestrova onto the Applications folder in the installer window instead."});
    // True although the installation failed: it says that the launch came from an image, and
    // runIfOnDiskImage returns it unchanged.
    return true;
}

void quitOtherInstances(const Platform::Bundle& bundle) {
    auto& workspace = Platform::workspace();
    auto identifier = bundle.bundleIdentifier.value_or("");
    // This process carries the same bundle identifier, so only its pid keeps it from ending
    // itself.
    auto own = workspace.currentPid();
    for (auto& running : workspace.runningApplications())
        if (running.bundleIdentifier.value_or("") == identifier && running.pid != own)
            workspace.terminateApplication(running.pid); // nothing waits for them
}

} // namespace

bool runIfOnDiskImage() {
    auto bundle = Platform::Bundle::main();
    if (!bundle.bundlePath.starts_with("/Volumes/")) return false;
    auto volume = volumePath(bundle.bundlePath);
    Log::write(std::string("running from a disk image, installing to ") + installedLocation);
    quitOtherInstances(bundle);

    auto& files = Platform::fileManager();
    std::string error;
    // A link counts as occupying the place even when its target is gone; it has to be moved away
    // before the copy too.
    if (Platform::Files::exists(installedLocation) || Platform::Files::isLink(installedLocation))
        if (!files.trashItem(installedLocation, error)) return fail(error);
    if (!files.copyItem(bundle.bundlePath, installedLocation, error)) return fail(error);

    // The call returns before the completion runs, so the volume path is captured by value. A
    // failed open is only logged: the eject and the end of this process follow either way.
    Platform::workspace().openApplication(
        installedLocation, Platform::Instance::New, [volume](std::optional<std::string> openError) {
            if (openError) Log::write("open installed copy failed: " + *openError);
            auto eject = Platform::Process::launch({"/usr/sbin/diskutil", {"eject", volume}});
            if (eject) eject->detach(); // not waited for; a failure to start is ignored
            // Sent to the main queue because the completion may arrive on another thread.
            Platform::Queue::main()->async([] { Platform::application().terminate(); });
        });
    return true;
}

} // namespace Kestrova::SelfInstall
