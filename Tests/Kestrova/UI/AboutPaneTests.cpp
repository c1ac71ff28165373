// The About pane as a person sees and drives it: seven clicks on the version line showing and
// hiding the Debug pane, the manual-update row of a copy that does not update itself, the update
// controls over a running updater (a signed bundle and a loopback feed), the feedback buttons, and
// a pane gone that the updater no longer calls.

#include "PaneTestSupport.hpp"

#include "Kestrova/Services/Updater.hpp"
#include "Kestrova/Settings/FeedbackWindowController.hpp"
#include "Kestrova/Support/BuildSettings.hpp"
#include "Kestrova/UI/AboutPane.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Sim/TestHttpServer.hpp"

#include <nlohmann/json.hpp>
#include <QLabel>

#include <sodium.h>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using Platform::milliseconds;
using Platform::seconds;
using UI::AboutPane;

// An update key pair and a feed signed with it.
struct FeedKeys {
    // The public half goes into the bundle's info and the secret half signs the feed, so both must
    // come from the same FeedKeys object.
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    FeedKeys() {
        // sodium_init has to come before the key pair is made. It returns 1 when the library is
        // already set up, as for the second fixture in a process, so only a negative result is a
        // failure.
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(publicKey, secretKey);
    }
    static std::string base64(const unsigned char* bytes, size_t length) {
        // The encoded length counts the closing zero byte, which sodium writes too. A 32-byte key
        // needs 45 bytes here and ends as 44 characters once the last one is cut off below.
        std::string text(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(text.data(), text.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
        text.resize(text.size() - 1);
        return text;
    }
    std::string publicBase64() const { return base64(publicKey, sizeof publicKey); }
    std::string signedFeed(const nlohmann::json& items) const {
        // The items are serialized once, and that exact string is both signed and sent. It travels
        // as a JSON string, not as a nested object, because writing the object out again could
        // change its bytes and break the signature.
        auto payload = nlohmann::json{{"items", items}}.dump();
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(payload.data()),
                             payload.size(), secretKey);
        return nlohmann::json{{"payload", payload}, {"signature", base64(signature, sizeof signature)}}
            .dump();
    }
};

// Settings the tests change through the switches, the checks and the version clicks. The
// destructor removes them so that the next test starts from the defaults.
constexpr const char* kFrameworkKeys[] = {UpdateFramework::automaticChecksKey,
                                          UpdateFramework::automaticDownloadsKey,
                                          UpdateFramework::lastCheckKey, "debugMenuEnabled"};

// Starts each test on the About pane's place in the navigation, with a bundle that cannot update
// itself; a test that needs the updater calls startUpdater before it opens the pane. The server
// and the keys are declared ahead of the pane because setBundle reads them.
struct AboutPaneTest : PaneScenario {
    Platform::Sim::TestHttpServer server;
    FeedKeys keys;
    std::shared_ptr<SettingsNav> navigation = std::make_shared<SettingsNav>();
    std::unique_ptr<AboutPane> pane;

    AboutPaneTest() {
        navigation->go(Pane::about);
        setBundle(false);
    }
    ~AboutPaneTest() override {
        // The pane goes first, so that it is no longer alive while its settings are removed.
        pane.reset();
        for (auto* key : kFrameworkKeys)
            defaults().remove(key);
    }
    // A release bundle, signed and with a feed when `updating`.
    void setBundle(bool updating) {
        nlohmann::json info = {{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "52"}};
        // Identifier, feed address, public key and signing team are set together; without
        // `updating` the bundle carries none of them.
        if (updating) {
            info["CFBundleIdentifier"] = BuildSettings::bundleIdentifier;
            info["KSUpdateFeedURL"] = server.url("/feed.json");
            info["KSUpdatePublicKey"] = keys.publicBase64();
            sim.desktop.setSigningTeam(BuildSettings::teamIdentifier);
        }
        Platform::Bundle bundle{"/Applications/Kestrova.app", std::nullopt,
                                "/Applications/Kestrova.app/Contents/MacOS/Kestrova", info};
        if (updating) bundle.bundleIdentifier = BuildSettings::bundleIdentifier;
        sim.desktop.setBundle(bundle);
    }
    // The bundle and the route must be in place before start, which finds its feed through them.
    // The feed is validly signed but lists no items, so a check ends without an update to offer. A
    // feedDelay keeps a check running long enough for a test to look at it.
    void startUpdater(Platform::Duration feedDelay = {}) {
        setBundle(true);
        server.route("/feed.json", {200, keys.signedFeed(nlohmann::json::array()), feedDelay});
        Updater::shared().start();
        sim.runFor(milliseconds(10));
        ASSERT_TRUE(Updater::shared().hasUpdater());
    }
    // Replaces the pane of an earlier call, so widgets taken from parts() before it must not be
    // used afterwards.
    AboutPane& open() {
        pane = std::make_unique<AboutPane>(navigation);
        return show(pane);
    }
    const AboutPane::Parts& parts() { return pane->parts(); }
    // Keeps the last label found in the control's row, so a title that comes earlier is
    // overwritten by the subtitle. The control itself is left out because it may be a label too.
    std::string subtitleOf(QWidget* control) {
        auto* row = control->parentWidget();
        std::string text;
        for (auto* label : row->findChildren<QLabel*>())
            if (label != control) text = label->text().toStdString();
        return text;
    }
    // Counts the openings instead of looking for one, so a click that opened the page twice would
    // fail the test.
    long opened(const std::string& url) {
        auto urls = sim.desktop.application().openedURLs;
        return std::count(urls.begin(), urls.end(), url);
    }
    void clickVersion(int times) {
        // The label is fetched anew for every click, in case the pane has replaced it since the
        // last one.
        for (int click = 0; click < times; ++click)
            PaneScenario::click(parts().version);
    }
};

TEST_F(AboutPaneTest, SevenClicksWithTheDebugPaneHiddenShowItAndOpenIt) {
    sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, "26.0"});
    open();
    EXPECT_EQ(parts().version->text(), "Version 1.4 (52)");
    std::vector<std::string> notes;
    // The first three clicks say nothing; from the fourth on the note counts down, 7 - 4 = 3 more.
    for (int click = 1; click <= 6; ++click) {
        clickVersion(1);
        notes.push_back(pane->debugNote().value_or(""));
    }
    EXPECT_EQ(notes,
              (std::vector<std::string>{"", "", "", "3 more clicks…", "2 more clicks…", "1 more click…"}));
    // Gives the note time to fade in fully before its picture is taken.
    sim.runFor(milliseconds(400));
    EXPECT_DOUBLE_EQ(pane->noteOpacity(), 1);
    look(*pane, "about", "note-26");
    clickVersion(1);
    EXPECT_TRUE(defaults().boolean("debugMenuEnabled"));
    EXPECT_EQ(loggedStartingWith("debug pane enabled"), 1u);
    EXPECT_FALSE(pane->debugNote());
    EXPECT_EQ(navigation->current, Pane::debug);
    // The count starts over once the pane is shown, so hiding it takes seven new clicks.
    EXPECT_EQ(pane->versionClicks(), 0);
}

TEST_F(AboutPaneTest, SevenClicksWithTheDebugPaneShownHideItAndStay) {
    // Set before the pane opens, so the seventh click finds the Debug pane shown and hides it.
    defaults().set("debugMenuEnabled", true);
    sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, "15.4"});
    open();
    clickVersion(7);
    EXPECT_FALSE(defaults().boolean("debugMenuEnabled"));
    EXPECT_EQ(loggedStartingWith("debug pane hidden"), 1u);
    EXPECT_EQ(pane->debugNote(), "Debug hidden.");
    EXPECT_EQ(navigation->current, Pane::about);
    sim.runFor(milliseconds(400));
    look(*pane, "about", "note-15");
    clickVersion(3); // the eighth to tenth leave the note
    EXPECT_EQ(pane->debugNote(), "Debug hidden.");
    // The eleventh click is the fourth of a new round, so the countdown replaces the old note;
    // three more complete the seven.
    clickVersion(1);
    EXPECT_EQ(pane->debugNote(), "3 more clicks…");
    clickVersion(3);
    EXPECT_TRUE(defaults().boolean("debugMenuEnabled"));
    EXPECT_EQ(loggedStartingWith("debug pane enabled"), 1u);
    EXPECT_EQ(navigation->current, Pane::debug);
}

TEST_F(AboutPaneTest, WithoutAnUpdaterOnlyTheManualRowShowsAndDownloadOpensTheDownloadPage) {
    for (auto version : {"15.4", "26.0"}) {
        sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version});
        // Opened again after the system version is set, so each picture shows a pane built under
        // that version.
        open();
        ASSERT_TRUE(parts().manualRow);
        EXPECT_EQ(parts().checkNow, nullptr);
        EXPECT_EQ(parts().automaticChecks, nullptr);
        EXPECT_EQ(parts().automaticDownloads, nullptr);
        EXPECT_EQ(parts().website->text().toStdString(), BuildSettings::websiteHost);
        EXPECT_EQ(subtitleOf(parts().download),
                  std::string("This copy does not update itself. Get the latest version from ") +
                      BuildSettings::websiteHost + ".");
        look(*pane, "about", std::string("manual-") + (std::string(version) == "26.0" ? "26" : "15"));
    }
    click(parts().download);
    EXPECT_EQ(opened(BuildSettings::downloadPage), 1);
    EXPECT_TRUE(std::string(BuildSettings::downloadPage).ends_with("/download"));
    click(parts().website);
    EXPECT_EQ(opened(BuildSettings::website), 1);
}

TEST_F(AboutPaneTest, CheckNowWaitsForTheRunningCheckThenTellsWhenItChecked) {
    // The half-second answer keeps the check in flight while the button is seen disabled.
    startUpdater(milliseconds(500));
    open();
    EXPECT_EQ(subtitleOf(parts().checkNow), "Not checked yet.");
    ASSERT_TRUE(parts().checkNow->isEnabled());
    click(parts().checkNow);
    EXPECT_FALSE(parts().checkNow->isEnabled());
    sim.runUntil([&] { return Updater::shared().canCheck(); }, seconds(10));
    settle();
    EXPECT_TRUE(parts().checkNow->isEnabled());
    EXPECT_EQ(subtitleOf(parts().checkNow), "Last checked now.");
    for (auto version : {"15.4", "26.0"}) {
        sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version});
        open();
        look(*pane, "about", std::string("controller-") + (std::string(version) == "26.0" ? "26" : "15"));
    }
}

TEST_F(AboutPaneTest, TheSwitchesWriteTheFrameworksSettingsAndChecksOffStopTheDailyCheck) {
    startUpdater();
    open();
    // The framework's own values are read next to the switches, to show that a click reached it
    // and did not just move the switch.
    auto& framework = Updater::shared().controller()->updater();
    EXPECT_TRUE(parts().automaticChecks->isChecked());
    EXPECT_FALSE(parts().automaticDownloads->isChecked());
    click(parts().automaticDownloads);
    EXPECT_TRUE(framework.automaticallyDownloadsUpdates());
    click(parts().automaticChecks);
    EXPECT_FALSE(framework.automaticallyChecksForUpdates());
    EXPECT_FALSE(parts().automaticChecks->isChecked());
    EXPECT_FALSE(parts().automaticDownloads->isEnabled());
    EXPECT_TRUE(parts().automaticDownloads->isChecked()); // kept while disabled
    // Counted after checks are off; 25 hours is past the daily interval, so a check still
    // scheduled would add a request.
    auto before = server.requests().size();
    sim.runFor(std::chrono::hours(25));
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(AboutPaneTest, SuggestAFeatureWhileABugReportIsOpenBringsThatWindowForward) {
    open();
    click(parts().reportBug);
    auto window = FeedbackWindowController::shared().window();
    ASSERT_TRUE(window);
    // Takes the focus away first, so that being the key window below can only come from the second
    // click.
    window->resignKey();
    click(parts().suggestFeature);
    EXPECT_EQ(FeedbackWindowController::shared().window(), window);
    EXPECT_TRUE(window->isKeyWindow());
    // The open report keeps its kind; asking for a feature does not turn it into one.
    EXPECT_EQ(FeedbackWindowController::shared().model()->kind, FeedbackKind::bug);
    // The controller is shared, so a window left open would still be there for later tests.
    window->performClose();
}

TEST_F(AboutPaneTest, APaneGoneIsNotCalledWhenTheUpdaterChanges) {
    open();
    pane.reset();
    // A second pane on the same navigation serves as the control: its rebuilds prove that the
    // updater really sent out changes after the first pane was gone.
    auto live = std::make_unique<AboutPane>(navigation);
    show(live);
    // Taken before the updater starts, so the builds from opening the pane do not count.
    int before = live->builds();
    startUpdater(milliseconds(200));
    Updater::shared().checkForUpdates(); // canCheck flips twice
    sim.runUntil([&] { return Updater::shared().canCheck(); }, seconds(10));
    settle();
    EXPECT_GT(live->builds(), before); // the live pane heard it; the one gone was not called
}

} // namespace
} // namespace Kestrova::Testing
