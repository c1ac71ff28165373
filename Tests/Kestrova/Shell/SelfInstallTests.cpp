/*
 * Covers a launch from a mounted disk image, where the app installs itself instead of starting. It
 * puts an older copy in the Trash, copies its own bundle to Applications, asks other instances to
 * quit, opens the installed copy, ejects the volume and exits. If trashing or copying fails, it
 * shows an alert and stays up without its menu or timers. The tests tell the copies apart by the
 * text in their executable, "old" or "new", and read the rest from the simulated desktop's
 * records.
 */
#include "AgentScenario.hpp"

#include "Kestrova/Shell/SelfInstall.hpp"
#include "Kestrova/Shell/StatusMenu.hpp"

#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Kestrova::Testing;
using Platform::milliseconds;
using nlohmann::json;
using Strings = std::vector<std::string>;
namespace Files = Platform::Files;

// The volume is what gets ejected, so it must not depend on how deep the bundle lies in it. Empty
// components don't count: "/Volumes//Disk/Kestrova.app" gives "/Volumes/Disk". A space in the name
// is kept.
TEST(SelfInstallVolume, FirstTwoComponentsOfTheBundlePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"/Volumes/Kestrova/Kestrova.app", "/Volumes/Kestrova"},
        {"/Volumes/Installer/Sub/Kestrova.app", "/Volumes/Installer"},
        {"/Volumes/Kestrova 2/Kestrova.app", "/Volumes/Kestrova 2"},
        {"/Volumes//Disk/Kestrova.app", "/Volumes/Disk"},
    };
    for (auto& [bundle, volume] : cases)
        EXPECT_EQ(SelfInstall::volumePath(bundle), volume) << bundle;
}

namespace {

struct DiskImage : AgentScenario {
    // Files are written below this folder, while the app sees paths without it: "/Applications"
    // stands for root + "/Applications".
    std::string root = sim.desktop.systemRoot();

    // A bundle on a mounted image, with one file inside so a copy can be told apart.
    void mount(const std::string& bundle) {
        Files::createDirectories(root + bundle + "/Contents/MacOS");
        Files::writeAtomically(root + bundle + "/Contents/MacOS/Kestrova", "new");
        sim.desktop.setBundle({bundle, "com.kestrova.Kestrova", bundle + "/Contents/MacOS/Kestrova", json::object()});
    }
    void olderCopy() {
        Files::createDirectories(root + "/Applications/Kestrova.app/Contents/MacOS");
        Files::writeAtomically(root + "/Applications/Kestrova.app/Contents/MacOS/Kestrova", "old");
    }
    // Empty when there is no installed copy, which is a different result from an old one still in
    // place.
    std::optional<std::string> installed() {
        return Files::read(root + "/Applications/Kestrova.app/Contents/MacOS/Kestrova");
    }
    Strings diskutil() {
        Strings calls;
        // Other tools may have been run too, so only the calls to diskutil are kept.
        for (auto& call : sim.desktop.toolInvocations())
            if (call.starts_with("/usr/sbin/diskutil")) calls.push_back(call);
        return calls;
    }
    // Nothing of the agent came up.
    void expectNoAgent() {
        // The status item, the timers and the launch line in the log belong to a normal start, and
        // an install must end before any of them.
        EXPECT_FALSE(StatusMenu::shared().item());
        EXPECT_FALSE(delegate->timersRunning());
        EXPECT_EQ(countLogged("Kestrova launched"), 0);
    }
};

} // namespace

using SelfInstallLaunch = DiskImage;

TEST_F(SelfInstallLaunch, InstallsOpensANewInstanceEjectsAndQuits) {
    // The extra folder shows that the whole volume is ejected and not the folder around the
    // bundle.
    mount("/Volumes/Installer/Sub/Kestrova.app");
    olderCopy();
    // Shares the app's bundle identifier, so it is asked to quit; Mail, with another one, must not
    // be.
    int other = sim.desktop.launch({"com.kestrova.Kestrova", "Kestrova", std::nullopt, {}, {}, {}, 0, {}, {}, {}});
    int unrelated = sim.desktop.launch({"com.apple.mail", "Mail", std::nullopt, {}, {}, {}, 0, {}, {}, {}});
    launch({"--testhost"}); // self-install comes before every switch
    EXPECT_EQ(installed(), "new");
    // The older copy is moved to the Trash and not overwritten, so the user can still get it back.
    EXPECT_EQ(Files::read(root + "/.Trash/Kestrova.app/Contents/MacOS/Kestrova"), "old");
    auto record = sim.desktop.application();
    EXPECT_EQ(record.quitRequests, std::vector<int>{other});
    (void)unrelated;
    ASSERT_EQ(record.openedApplications.size(), 1u);
    EXPECT_EQ(record.openedApplications[0].first, "/Applications/Kestrova.app");
    // The app on the image is still running under the same identifier. A plain open would bring
    // that one forward and not start the installed copy.
    EXPECT_EQ(record.openedApplications[0].second, Platform::Instance::New);
    // The eject and the exit come shortly after launch() returns, not within it.
    sim.runFor(milliseconds(20));
    EXPECT_EQ(diskutil(), Strings{"/usr/sbin/diskutil eject /Volumes/Installer"});
    EXPECT_EQ(exitStatus(), 0);
    EXPECT_EQ(logLines().front(), "running from a disk image, installing to /Applications/Kestrova.app");
    EXPECT_EQ(sim.desktop.standardOutput(), ""); // no test host said READY
    expectNoAgent();
}

TEST_F(SelfInstallLaunch, AFailedOpenIsLoggedAndStillEjectsAndQuits) {
    mount("/Volumes/Kestrova/Kestrova.app");
    // The fourth field is the message an open fails with; the copy itself succeeds.
    sim.desktop.setFileFailures({false, false, false, "The application cannot be opened."});
    launch();
    sim.runFor(milliseconds(20));
    EXPECT_EQ(countLogged("open installed copy failed: The application cannot be opened."), 1);
    EXPECT_EQ(diskutil(), Strings{"/usr/sbin/diskutil eject /Volumes/Kestrova"});
    EXPECT_EQ(exitStatus(), 0);
}

TEST_F(SelfInstallLaunch, TrashOrCopyFailureShowsTheAlertAndStaysUpIdle) {
    for (bool trashFails : {true, false}) {
        SCOPED_TRACE(trashFails ? "trash" : "copy");
        // A fresh simulation for each round, so that alerts, open requests and the exit status of
        // one don't show up in the other.
        Platform::Sim::Simulation scenario;
        resetShellFiles();
        auto scenarioRoot = scenario.desktop.systemRoot();
        // The file helpers work below root, so it has to point to this round's folder before they
        // are called.
        root = scenarioRoot;
        mount("/Volumes/Kestrova/Kestrova.app");
        olderCopy();
        // Exactly one of the two steps fails in each round, trashing in the first and copying in
        // the second.
        scenario.desktop.setFileFailures({trashFails, !trashFails, false, std::nullopt});
        auto own = std::make_shared<AppDelegate>();
        scenario.desktop.setProcessInfo({{"Kestrova"}, {}, 400, "14.5"});
        Platform::application().launch(own);
        // Long enough for an exit or a started timer to show, if there were one.
        scenario.runFor(Platform::seconds(3));
        auto record = scenario.desktop.application();
        ASSERT_EQ(record.alerts.size(), 1u);
        EXPECT_EQ(record.alerts[0].messageText, "Kestrova could not be installed automatically");
        EXPECT_EQ(record.alerts[0].informativeText,
                  "Drag Kestrova onto the Applications folder in the installer window instead.");
        EXPECT_EQ(record.activationsIgnoringOthers, 1);
        // Staying up keeps the alert on screen and the image mounted, which the user needs in
        // order to drag the app across.
        EXPECT_FALSE(record.exitStatus);
        EXPECT_TRUE(record.openedApplications.empty());
        EXPECT_EQ(countLogged("self install failed: You don't have permission"), 1);
        // A copy that could not be trashed stays; one that was trashed is not brought back.
        EXPECT_EQ(installed(), trashFails ? std::optional<std::string>("old") : std::nullopt);
        EXPECT_FALSE(StatusMenu::shared().item());
        EXPECT_FALSE(own->timersRunning());
    }
}

TEST_F(SelfInstallLaunch, OutsideVolumesNothingHappens) {
    // The first component must be exactly "Volumes"; "/VolumesX" shares its letters and is still
    // no mounted image.
    for (auto bundle : {"/Applications/Kestrova.app", "/home/dev/build/Kestrova.app", "/VolumesX/Kestrova.app"}) {
        sim.desktop.setBundle({bundle, "com.kestrova.Kestrova", std::nullopt, json::object()});
        EXPECT_FALSE(SelfInstall::runIfOnDiskImage()) << bundle;
    }
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(sim.desktop.application().openedApplications.empty());
}
