// The update framework's window as the user meets it: each thing a cycle shows (the update found
// with its notes, the download's progress, each outcome), and Install and Later pressed in the
// window of a real check against a loopback feed.

#include "PaneTestSupport.hpp"

#include "Kestrova/Services/UpdateWindow.hpp"
#include "Kestrova/Services/Updater.hpp"
#include "Kestrova/Support/BuildSettings.hpp"
#include "Kestrova/UI/QtToolkit.hpp"
#include "Kestrova/UI/UpdateView.hpp"
#include "Platform/Sim/TestHttpServer.hpp"

#include <nlohmann/json.hpp>
#include <QLabel>

#include <sodium.h>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using Platform::milliseconds;
using Platform::seconds;
using Model = UpdateFramework::UpdateWindowModel;
using Outcome = UpdateFramework::UserDriver::Outcome;

// Gives each test a simulated desktop holding version 1.4, build 52. The models are made by hand,
// so a phase can be shown without an updater, a feed or a download behind it.
struct UpdateViewTest : PaneScenario {
    UpdateViewTest() {
        sim.desktop.setBundle({"/Applications/Kestrova.app",
                               std::nullopt,
                               "/Applications/Kestrova.app/Contents/MacOS/Kestrova",
                               nlohmann::json{{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "52"}}});
    }
    // Fills the fields of every phase at once and lets the phase decide what the view shows. A
    // test for the result phase still has to set the outcome and its text itself.
    static std::shared_ptr<Model> model(Model::Phase phase) {
        auto made = std::make_shared<Model>();
        made->phase = phase;
        made->found.item.displayVersion = "1.5";
        made->found.item.version = 60;
        made->found.item.notes =
            "Click mode labels the Dock's folders.\nScroll mode keeps its place when a page grows.\n"
            "Fixes a crash when Safari quits during a link hint.";
        // Counted in bytes and shown in decimal megabytes: 7,300,000 of 18,400,000 reads "7.3 MB
        // of 18.4 MB", as the progress check below expects.
        made->expected = 18'400'000;
        made->received = 7'300'000;
        return made;
    }
    // Builds its own view on the shared model, apart from the one a test has checked. The view is
    // laid out and rendered on every run; only the writing of the PNG depends on the folder being
    // set.
    void keepView(const std::shared_ptr<Model>& shown, const std::string& name) {
        UI::UpdateView view(shown);
        // The hint is widened to at least kWidth. The 0 can't win against the hint's height, so
        // the height stays what the texts and buttons ask for.
        view.resize(view.sizeHint().expandedTo(QSize(UI::UpdateView::kWidth, 0)));
        view.show();
        settle();
        keep(UI::Render::widget(view), name);
    }
};

// Goes through the phases once per system version. A part that a phase doesn't use is a null
// pointer in parts(), not a hidden widget, and that is how the missing buttons are checked.
TEST_F(UpdateViewTest, EachPhaseShowsItsTextsAndButtons) {
    for (auto version : {"15.4", "26.0"}) {
        // Set before any view of this pass is built, so that the checked views and the rendered
        // ones are all made under the same system version.
        sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version});
        // The loop variable is a plain character pointer, so it becomes a string before the
        // comparison; comparing pointers would compare addresses. 15.4 gives "update-found-15.png"
        // and 26.0 gives "update-found.png", so neither pass overwrites the other's images.
        std::string suffix = std::string(version) == "26.0" ? "" : "-15";
        auto found = model(Model::Phase::found);
        {
            // The inner block ends this view before keepView makes a second one on the same model.
            UI::UpdateView view(found);
            EXPECT_EQ(view.parts().title->text(), "A new version of Kestrova is available");
            // Asserted, not just expected, because the next line reads through the pointer.
            ASSERT_TRUE(view.parts().notes);
            EXPECT_TRUE(view.parts().notes->text().startsWith("Click mode labels"));
            EXPECT_TRUE(view.parts().install && view.parts().later);
            EXPECT_EQ(view.parts().done, nullptr);
        }
        keepView(found, "update-found" + suffix);
        auto progress = model(Model::Phase::downloading);
        {
            UI::UpdateView view(progress);
            EXPECT_EQ(view.parts().message->text(), "7.3 MB of 18.4 MB");
            EXPECT_TRUE(view.parts().progress);
            EXPECT_EQ(view.parts().install, nullptr);
        }
        keepView(progress, "update-progress" + suffix);
        const std::pair<Outcome, const char*> outcomes[] = {{Outcome::upToDate, "up-to-date"},
                                                            {Outcome::failed, "failed"},
                                                            {Outcome::installing, "installing"},
                                                            {Outcome::installsAtQuit, "at-quit"}};
        // Every outcome must offer the done button, and the name streamed after the check tells
        // which one did not.
        for (auto [outcome, name] : outcomes) {
            auto result = model(Model::Phase::result);
            result->outcome = outcome;
            // The text means two things: the reason when the outcome is a failure, and the version
            // for the other three.
            result->resultText =
                outcome == Outcome::failed ? "the update 1.5 could not be downloaded" : "1.5";
            UI::UpdateView view(result);
            EXPECT_TRUE(view.parts().done) << name;
            if (outcome == Outcome::failed) {
                // The reason is stored as the middle of a sentence; the view gives it a capital
                // letter and a full stop.
                EXPECT_EQ(view.parts().message->text(), "The update 1.5 could not be downloaded.");
            }
            keepView(result, std::string("update-result-") + name + suffix);
        }
    }
}

// A signed bundle whose loopback feed offers 1.5 with the archive that `archive` serves.
struct UpdateCheckTest : UpdateViewTest {
    Platform::Sim::TestHttpServer server;
    // A new key pair for each test. The public half goes into the bundle's information, and the
    // secret half signs both the feed and the archive.
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];

    UpdateCheckTest() {
        // sodium_init returns 1 when the library is already set up, as it is from the second test
        // on, so only a negative result is a failure. It has to come before the key pair is made.
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(publicKey, secretKey);
        // Replaces the bundle that the base constructor set. The build stays at 52, so the feed's
        // 60 counts as newer, and the feed address and key are added for the updater to read.
        nlohmann::json info = {{"CFBundleIdentifier", BuildSettings::bundleIdentifier},
                               {"CFBundleShortVersionString", "1.4"},
                               {"CFBundleVersion", "52"},
                               {"KSUpdateFeedURL", server.url("/feed.json")},
                               {"KSUpdatePublicKey", base64(publicKey, sizeof publicKey)}};
        Platform::Bundle bundle{"/Applications/Kestrova.app", BuildSettings::bundleIdentifier,
                                "/Applications/Kestrova.app/Contents/MacOS/Kestrova", info};
        sim.desktop.setBundle(bundle);
        sim.desktop.setSigningTeam(BuildSettings::teamIdentifier);
    }
    // Removes what a check or a choice may have stored, so that the next test doesn't start with
    // this one's last check time or automatic settings.
    ~UpdateCheckTest() override {
        for (auto* key : {UpdateFramework::automaticChecksKey, UpdateFramework::automaticDownloadsKey,
                          UpdateFramework::lastCheckKey})
            defaults().remove(key);
    }
    // The encoded length counts the closing NUL, which the last resize drops. A 32-byte key needs
    // 45 characters of room and ends as 44; left in, the NUL would become part of the JSON text.
    static std::string base64(const unsigned char* bytes, size_t length) {
        std::string text(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(text.data(), text.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
        text.resize(text.size() - 1);
        return text;
    }
    std::string sign(const std::string& bytes) {
        unsigned char signature[crypto_sign_BYTES];
        // No place for the length is passed, since a detached signature always fills
        // crypto_sign_BYTES.
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()),
                             bytes.size(), secretKey);
        return base64(signature, sizeof signature);
    }
    // The archive is signed as `signedBytes` but served as `served`.
    void serve(const std::string& signedBytes, const std::string& served) {
        server.route("/archive.tar", {200, served});
        // The length is that of the served bytes, so an exchanged archive still has the size the
        // feed promises and differs only in its signature. The 5000 letters of notes are there to
        // be cut.
        nlohmann::json items = nlohmann::json::array({{{"version", 60},
                                                       {"displayVersion", "1.5"},
                                                       {"notes", std::string(5000, 'n')},
                                                       {"url", server.url("/archive.tar")},
                                                       {"length", static_cast<long long>(served.size())},
                                                       {"signature", sign(signedBytes)}}});
        // Serialised once and embedded as a string, so that the signature covers exactly the bytes
        // the feed carries. Nesting the object itself would leave the signed bytes to depend on
        // how it is written out again.
        auto payload = nlohmann::json{{"items", items}}.dump();
        server.route("/feed.json",
                     {200, nlohmann::json{{"payload", payload}, {"signature", sign(payload)}}.dump()});
    }
    // Looked up afresh at each use, because the window comes and goes during a check. Null means
    // there is no window or that its content is another widget.
    UI::UpdateView* view() {
        auto window = Updater::shared().controller()->userDriver().window();
        return window ? dynamic_cast<UI::UpdateView*>(UI::contentWidget(*window)) : nullptr;
    }
};

// Runs two checks on one updater: the first ends with Later, and the second goes through Install
// to a failed signature.
TEST_F(UpdateCheckTest, InstallInTheWindowDownloadsAndTellsTheOutcomeAndLaterInstallsNothing) {
    serve("the signed archive", std::string(200'000, 'x')); // served bytes fail their signature
    auto& updater = Updater::shared();
    updater.start();
    sim.runFor(milliseconds(10));
    updater.checkForUpdates();
    // The window appears only once the feed has been answered, so view() is tested before its
    // parts are read. The install button marks the found phase.
    ASSERT_TRUE(sim.runUntil([&] { return view() && view()->parts().install; }, seconds(10)));
    // Long notes are cut, plain text.
    EXPECT_EQ(view()->parts().notes->text().size(),
              static_cast<qsizetype>(UpdateFramework::kLongestReleaseNotes + 1));
    click(view()->parts().later);
    EXPECT_FALSE(updater.controller()->userDriver().window());
    EXPECT_TRUE(updater.canCheck());
    // The one request is the feed's; fetching the archive would have made a second.
    EXPECT_EQ(server.requests().size(), 1u); // nothing downloaded

    updater.checkForUpdates();
    ASSERT_TRUE(sim.runUntil([&] { return view() && view()->parts().install; }, seconds(10)));
    click(view()->parts().install);
    // The found phase has no done button, so its appearance means that the window has moved on to
    // the result.
    ASSERT_TRUE(sim.runUntil([&] { return view() && view()->parts().done; }, seconds(10)));
    EXPECT_EQ(view()->parts().title->text(), "Kestrova could not update");
    EXPECT_EQ(view()->parts().message->text(), "The update 1.5's signature does not verify.");
    // An empty exit status means the application is still running: the failed update did not quit
    // it.
    EXPECT_FALSE(sim.desktop.application().exitStatus);
    keep(UI::Render::widget(*view()), "update-result-in-window"); // laid out again in place
    click(view()->parts().done);
    EXPECT_FALSE(updater.controller()->userDriver().window());
}

} // namespace
} // namespace Kestrova::Testing
