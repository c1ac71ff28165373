/*
 * Runs the updater from feed to installed bundle, with a simulated desktop and clock but real tar
 * archives and Ed25519 signatures. makeArchive packs a bundle, serveFeed signs it and offers it on
 * a local server, and check() starts the updater, accepts an offer and waits for the end. Tests
 * then read the outcome from the log, the window's model and the executable on disk. An
 * UpdateWorld has to exist before Updater is used, because it supplies the feed address, the
 * public key and the installed build 5.
 */
#include "AnalyticsScenario.hpp"

#include "Kestrova/Services/UpdateWindow.hpp"
#include "Kestrova/Services/Updater.hpp"
#include "Kestrova/Support/BuildSettings.hpp"
#include "Platform/FileManager.hpp"
#include "Platform/Process.hpp"

#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Kestrova::Testing;
using Platform::milliseconds;
using Platform::seconds;
using Platform::Sim::ScriptedReply;
using Strings = std::vector<std::string>;

namespace {

// The path as the program sees it. Code that touches the disk passes it through the file manager's
// resolve first.
constexpr const char* kBundle = "/Applications/Kestrova.app";

// Each instance is a new key pair, so a signature made by one does not verify with another. The
// tests use this to sign a feed with the wrong key.
struct Keys {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    Keys() {
        // sodium_init returns 1 when the library is already set up, so only a negative result is a
        // failure and making several Keys is fine.
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(publicKey, secretKey);
    }
    static std::string base64(const unsigned char* bytes, size_t length) {
        // The encoded length includes a terminating zero: a 32-byte key gives 44 characters plus
        // one, 45 in all. The last one is cut off below, or it would become part of the text.
        std::string text(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(text.data(), text.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
        text.resize(text.size() - 1); // the terminating zero
        return text;
    }
    std::string publicBase64() const { return base64(publicKey, sizeof publicKey); }
    std::string sign(const std::string& bytes) const {
        unsigned char signature[crypto_sign_BYTES];
        // A detached signature has a fixed size, so the length output is not asked for and null is
        // passed.
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             secretKey);
        return base64(signature, sizeof signature);
    }
};

// Every file under the bundle, by relative path and contents.
std::string treeHash(const std::string& resolved) {
    std::vector<std::string> entries;
    std::error_code ignored;
    // With the error code given, a missing directory yields no entries and does not throw.
    for (auto& entry : std::filesystem::recursive_directory_iterator(resolved, ignored)) {
        auto relative = std::filesystem::relative(entry.path(), resolved).string();
        // Directories are listed too, marked with "/", so a stray empty directory also changes the
        // result. A file that cannot be read shows as "?".
        entries.push_back(relative + "=" + (entry.is_regular_file() ? Platform::Files::read(entry.path().string()).value_or("?") : "/"));
    }
    // Directory iteration has no defined order, so without sorting two equal trees could compare
    // as different.
    std::sort(entries.begin(), entries.end());
    std::string joined;
    for (auto& entry : entries)
        joined += entry + "\n";
    return joined;
}

// A tar archive of a bundle whose executable says `marker`, plus any further members.
std::string makeArchive(const std::string& marker, const Strings& extraMembers = {}) {
    // The process number keeps test programs that run side by side apart. Within one process the
    // directory is reused, which is why it is emptied first.
    auto work = std::filesystem::temp_directory_path() / ("ks-archive-" + std::to_string(::getpid()));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work / "inner/Kestrova.app/Contents/MacOS");
    // The executable is nothing but the marker text. Reading it back after an update tells which
    // version is in place.
    Platform::Files::writeAtomically((work / "inner/Kestrova.app/Contents/MacOS/Kestrova").string(), marker);
    // This file lies next to the directory tar works in, so the member name "../escaped" refers to
    // something that exists.
    Platform::Files::writeAtomically((work / "escaped").string(), "outside");
    auto archive = (work / "out.tar").string();
    // -P keeps member names as given, so that "../escaped" reaches the archive as it is.
    Strings arguments{"-cPf", archive, "-C", (work / "inner").string(), "Kestrova.app"};
    arguments.insert(arguments.end(), extraMembers.begin(), extraMembers.end());
    auto made = Platform::runProcess({"/usr/bin/tar", arguments}, seconds(120)); // only a hang
    // The bytes must be read before the working directory is removed. If tar failed, the check
    // below records it and the caller still gets whatever was read.
    auto bytes = Platform::Files::read(archive).value_or("");
    std::filesystem::remove_all(work);
    EXPECT_EQ(made.status, 0) << made.errorOutput;
    return bytes;
}

// One entry of the feed together with the ways to spoil it. The rows fill it by position, so a new
// field belongs at the end.
struct FeedItem {
    long long version;
    std::string displayVersion;
    std::optional<std::string> channel;
    std::string archive;
    bool signedArchive = true;
    // Added to the stated length only. With +10 the download looks cut short, with -10 it is
    // longer than promised; the served bytes do not change.
    long long lengthChange = 0;
    // Spoils the served bytes but not the signature or the stated length, so only the signature
    // check can notice.
    bool tamper = false;
};

// The server is declared first and therefore destroyed last, after the simulation whose updater
// talks to it. It and the keys also have to be ready before the constructor's body calls
// setBundle.
struct UpdateWorld {
    Platform::Sim::TestHttpServer server;
    Platform::Sim::Simulation sim;
    Keys keys;

    UpdateWorld() {
        resetStatisticsFiles();
        auto root = Platform::fileManager().resolve(kBundle);
        std::filesystem::create_directories(root + "/Contents/MacOS");
        // Build 5 is on disk with the text "v5", which matches the CFBundleVersion below. Feed
        // items numbered 4, 5 and 6 are therefore older, equal and newer.
        Platform::Files::writeAtomically(root + "/Contents/MacOS/Kestrova", "v5");
        setBundle(nlohmann::json::object());
        // With the expected team the copy counts as a signed release, so updates are enabled
        // unless a test takes something away.
        sim.desktop.setSigningTeam(BuildSettings::teamIdentifier);
    }
    ~UpdateWorld() { resetStatisticsFiles(); }

    // Changes apply to the standard values and not to those of an earlier call. A null removes its
    // key: {"KSUpdateFeedURL", nullptr} gives a bundle without a feed.
    void setBundle(nlohmann::json changes) {
        nlohmann::json info = {{"CFBundleIdentifier", BuildSettings::bundleIdentifier},
                               {"CFBundleShortVersionString", "1.0"},
                               {"CFBundleVersion", "5"},
                               {"KSUpdateFeedURL", server.url("/feed.json")},
                               {"KSUpdatePublicKey", keys.publicBase64()}};
        info.update(changes);
        // update() has stored the nulls as values, so they are erased afterwards. The loop walks
        // the changes and not the dictionary it erases from, which keeps its iterator valid.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            if (it->is_null()) info.erase(it.key());
        Platform::Bundle bundle{kBundle, std::nullopt, std::string(kBundle) + "/Contents/MacOS/Kestrova", info};
        // The separate identifier stays empty when the key was removed, so both places tell the
        // same story.
        if (info.contains("CFBundleIdentifier")) bundle.bundleIdentifier = info["CFBundleIdentifier"];
        sim.desktop.setBundle(bundle);
    }
    std::string bundleHash() { return treeHash(Platform::fileManager().resolve(kBundle)); }

    void serveFeed(const std::vector<FeedItem>& items, const Keys* feedSigner = nullptr) {
        auto list = nlohmann::json::array();
        for (size_t index = 0; index < items.size(); ++index) {
            auto& item = items[index];
            auto path = "/archive-" + std::to_string(index) + ".tar";
            // Working on a copy keeps item.archive as it was; its length and signature still
            // describe the untouched bytes.
            auto served = item.archive;
            // Flipping one bit in the middle leaves the size alone, so the length check passes and
            // the signature has to catch it.
            if (item.tamper) served[served.size() / 2] ^= 0x01;
            server.route(path, {200, served});
            nlohmann::json entry = {{"version", std::to_string(item.version)},
                                    {"displayVersion", item.displayVersion},
                                    {"url", server.url(path)},
                                    {"length", static_cast<long long>(item.archive.size()) + item.lengthChange}};
            if (item.channel) entry["channel"] = *item.channel;
            if (item.signedArchive) entry["signature"] = keys.sign(item.archive);
            list.push_back(entry);
        }
        // The items are turned into text once, and that text is both signed and sent as a string
        // inside the outer object. Signing the object and writing it again could change the
        // spacing and break the signature.
        auto payload = nlohmann::json{{"items", list}}.dump();
        // Another signer affects the feed's signature only; the archives are still signed with
        // this world's keys.
        auto signer = feedSigner ? feedSigner : &keys;
        server.route("/feed.json", {200, nlohmann::json{{"payload", payload}, {"signature", signer->sign(payload)}}.dump()});
    }

    // The framework's window while it offers an update the user has not answered.
    static std::shared_ptr<UpdateFramework::UpdateWindowModel> offer() {
        auto* controller = Updater::shared().controller();
        auto model = controller ? controller->userDriver().model() : nullptr;
        // Leaving out an answered model keeps check() from taking the offer it has just accepted
        // for a new one.
        return model && model->phase == UpdateFramework::UpdateWindowModel::Phase::found && !model->answered()
                   ? model
                   : nullptr;
    }
    // Starts the service, asks for a check, presses Install when an update is offered and waits
    // for the cycle to end.
    void check() {
        auto& updater = Updater::shared();
        // The updater becomes ready a little after start() returns, hence the short run before a
        // check is asked for.
        updater.start();
        sim.runFor(milliseconds(10));
        updater.checkForUpdates();
        sim.runFor(milliseconds(1)); // the check is out: canCheck turned false
        // The cycle's end: the program quits to install, or checking is possible again and the
        // line that tells the outcome is written (the flag alone holds before the cycle begins).
        auto ended = [&] {
            // The flag has to be tested before the log: "installing update" is written before the
            // archive is unpacked, and a bad member can still fail the cycle after it. The whole
            // log is searched, so an earlier cycle's line would count as this one's end; call
            // check() once per world.
            if (sim.desktop.application().exitStatus) return true;
            if (!updater.canCheck()) return false;
            for (auto& line : logLines())
                for (auto* outcome : {"update check failed", "update: ", "installing update"})
                    if (line.starts_with(outcome)) return true;
            return false;
        };
        // A check that fails or finds nothing ends without an offer, so either event stops the
        // wait. In that case the second wait below returns at once.
        sim.runUntil([&] { return ended() || offer(); }, seconds(20));
        if (auto model = offer()) model->install();
        sim.runUntil(ended, seconds(20));
        sim.runFor(milliseconds(50));
    }
};

// Lines are matched by their beginning, so a count also covers lines that go on with further
// details.
long countLines(const std::string& prefix) {
    auto lines = logLines();
    return std::count_if(lines.begin(), lines.end(), [&](auto& line) { return line.starts_with(prefix); });
}

} // namespace

TEST(UpdaterScenario, OnlyASignedNewerAllowedArchiveIsInstalledAndEveryFailureLeavesTheBundleAlone) {
    auto good = makeArchive("v6");
    // The same archive is offered as 4, 5 and 6, so the number in the feed decides and not the
    // contents. For the lengths, a stated size of ten bytes too many is found after the download,
    // while ten too few makes the download itself fail, which gives two different messages.
    struct Row {
        const char* why;
        std::vector<FeedItem> items;
        bool devBuilds = false;
        bool installs = false;
        std::string logged; // the one line a failure leaves
        bool wrongFeedKey = false;
        nlohmann::json bundleChanges = nlohmann::json::object();
    } rows[] = {
        {"good", {{6, "1.1", std::nullopt, good}}, false, true, "installing update 1.1 (6)"},
        {"tampered archive", {{6, "1.1", std::nullopt, good, true, 0, true}}, false, false,
         "update check failed: the update 1.1's signature does not verify"},
        {"unsigned item", {{6, "1.1", std::nullopt, good, false}}, false, false,
         "update check failed: the update 1.1 is not signed"},
        {"feed signed by another key", {{6, "1.1", std::nullopt, good}}, false, false,
         "update check failed: the update feed's signature does not verify", true},
        {"malformed key", {{6, "1.1", std::nullopt, good}}, false, false,
         "update check failed: the update key is missing or malformed", false, {{"KSUpdatePublicKey", "c2hvcnQ="}}},
        {"downgrade", {{4, "0.9", std::nullopt, good}}, false, false, "update: nothing newer than build 5"},
        {"same version", {{5, "1.0", std::nullopt, good}}, false, false, "update: nothing newer than build 5"},
        {"dev item, dev builds off", {{6, "1.1-dev1", "dev", good}}, false, false, "update: nothing newer than build 5"},
        {"dev item, dev builds on", {{6, "1.1-dev1", "dev", good}}, true, true, "installing update 1.1-dev1 (6)"},
        {"truncated download", {{6, "1.1", std::nullopt, good, true, 10}}, false, false,
         "update check failed: the update 1.1 does not have its stated length"},
        {"longer than stated", {{6, "1.1", std::nullopt, good, true, -10}}, false, false,
         "update check failed: the update 1.1 could not be downloaded"},
        {"unsafe member", {{6, "1.1", std::nullopt, makeArchive("v6", {"../escaped"})}}, false, false,
         "update check failed: the update archive holds an unsafe member: ../escaped"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.why);
        UpdateWorld world;
        Prefs::shared().set(Settings::devBuilds, row.devBuilds);
        world.setBundle(row.bundleChanges);
        // A second key pair is made for each row but signs the feed only where the row asks for
        // it. That signature is well formed and simply belongs to another key.
        Keys other;
        world.serveFeed(row.items, row.wrongFeedKey ? &other : nullptr);
        // Taken after the bundle is set up and before the check, so that a failed update can be
        // shown to have left each file and directory as it was.
        auto before = world.bundleHash();
        world.check();
        EXPECT_EQ(countLines(row.logged), 1);
        auto executable = Platform::Files::read(Platform::fileManager().resolve(kBundle) + "/Contents/MacOS/Kestrova");
        if (!row.installs) {
            EXPECT_EQ(world.bundleHash(), before);
            EXPECT_FALSE(world.sim.desktop.application().exitStatus);
            // The will-install notice comes once the archive has passed, before it is unpacked.
            EXPECT_EQ(countLines("installing update "), std::string(row.why) == "unsafe member" ? 1 : 0);
            EXPECT_TRUE(Updater::shared().canCheck()); // the cycle ended
            continue;
        }
        // The marker comes from the archive, so this proves that the files were exchanged and not
        // just that the log says so.
        EXPECT_EQ(executable, "v6");
        EXPECT_EQ(world.sim.desktop.application().exitStatus, 0); // relaunched by the shell
        auto tools = world.sim.desktop.toolInvocations();
        EXPECT_TRUE(std::any_of(tools.begin(), tools.end(), [](auto& call) { return call.starts_with("/bin/sh"); }));
        auto parent = Platform::fileManager().resolve("/Applications");
        EXPECT_EQ(Platform::Files::list(parent), Strings{"Kestrova.app"}); // no staging left behind
    }
}

TEST(UpdaterScenario, DisabledReasonsComeInOrder) {
    struct Row {
        const char* why;
        std::map<std::string, std::string> environment;
        nlohmann::json bundleChanges;
        bool signedBundle;
        // The rows show which reason wins. The switch counts even for a signed release, but only
        // with the value "1". A copy with neither feed nor signature reports the feed. No value
        // means that updates are enabled.
        std::optional<std::string> reason;
    } rows[] = {
        {"switch on a signed release", {{"KS_DISABLE_UPDATES", "1"}}, nlohmann::json::object(), true, "KS_DISABLE_UPDATES=1"},
        {"switch with another value", {{"KS_DISABLE_UPDATES", "yes"}}, nlohmann::json::object(), true, std::nullopt},
        {"another bundle", {}, {{"CFBundleIdentifier", "com.other.App"}}, true, "bundle ID com.other.App"},
        {"no identifier", {}, {{"CFBundleIdentifier", nullptr}}, true, "bundle ID -"},
        {"no feed, unsigned", {}, {{"KSUpdateFeedURL", nullptr}}, false, "no feed in Info.plist"},
        {"no key", {}, {{"KSUpdatePublicKey", ""}}, true, "no feed in Info.plist"},
        {"unsigned", {}, nlohmann::json::object(), false, "not Developer ID signed"},
        {"signed release", {}, nlohmann::json::object(), true, std::nullopt},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.why);
        UpdateWorld world;
        // Replaces the process info so that the row's environment is the one the updater reads.
        world.sim.desktop.setProcessInfo({{"Kestrova"}, row.environment, 400, "14.5"});
        world.setBundle(row.bundleChanges);
        // Takes away the team that the world's constructor set, which makes the copy count as
        // unsigned.
        if (!row.signedBundle) world.sim.desktop.setSigningTeam(std::nullopt);
        EXPECT_EQ(Updater::disabledReason(), row.reason);
    }
}

TEST(UpdaterScenario, ADisabledCopyLogsWhyOnceAndItsCheckOpensTheDownloadPage) {
    UpdateWorld world;
    world.setBundle({{"CFBundleIdentifier", "com.kestrova.Kestrova.dev"}});
    auto& updater = Updater::shared();
    // A disabled copy logs its reason when it starts. The count of one below shows that the later
    // check does not log it again.
    updater.start();
    updater.checkForUpdates();
    world.sim.runFor(milliseconds(50));
    EXPECT_EQ(countLines("updates disabled: bundle ID com.kestrova.Kestrova.dev"), 1);
    EXPECT_FALSE(updater.canCheck());
    // The check is answered by opening the page, although canCheck is false, and the server gets
    // no request at all.
    EXPECT_EQ(world.sim.desktop.application().openedURLs, Strings{BuildSettings::downloadPage});
    EXPECT_TRUE(world.server.requests().empty());
}

TEST(UpdaterScenario, StartingLogsTheFeedAndFollowsTheCanCheckFlagOrFailsWithTheReason) {
    {
        // The block ends this world before the next one is built, since both set up the same
        // shared updater.
        UpdateWorld world;
        auto& updater = Updater::shared();
        std::vector<bool> seen;
        // The token has to stay alive for the whole block, or the changes would no longer be
        // heard.
        auto token = updater.observe([&] { seen.push_back(updater.canCheck()); });
        updater.start();
        world.sim.runFor(milliseconds(10));
        EXPECT_TRUE(updater.canCheck());
        EXPECT_EQ(countLines("updater started, feed " + world.server.url("/feed.json") + ", auto checks true"), 1);
        // The reply is held back for 200 ms, so at 20 ms the cycle is surely still out and the
        // false flag can be seen. The body is valid JSON but has no payload, which makes the feed
        // malformed.
        world.server.route("/feed.json", ScriptedReply(200, "{}", milliseconds(200)));
        updater.checkForUpdates();
        world.sim.runFor(milliseconds(20));
        EXPECT_FALSE(updater.canCheck()); // a cycle is out
        world.sim.runUntil([&] { return updater.canCheck(); }, seconds(5));
        // One entry for each change: ready after the start, busy during the check, ready again
        // after the failure.
        EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
        EXPECT_EQ(countLines("update check failed: the update feed is malformed"), 1);
        EXPECT_EQ(world.sim.desktop.application().activationsIgnoringOthers, 1);
    }
    UpdateWorld failing;
    failing.setBundle({{"KSUpdateFeedURL", "ftp://updates.invalid/feed"}});
    // The address is judged inside start(), so the failure is in the log without any simulated
    // time passing.
    Updater::shared().start();
    EXPECT_EQ(countLines("updater failed to start: the feed address \"ftp://updates.invalid/feed\" is not a web address"), 1);
    EXPECT_FALSE(Updater::shared().hasUpdater());
}

TEST(UpdaterScenario, DevBuildsSwitchChannelsChecksAtOnceOrResetsTheCycle) {
    UpdateWorld world;
    // Version 4 is older than the installed build, so each check ends with nothing to offer and
    // the archive's contents do not matter.
    world.serveFeed({{4, "0.9", std::nullopt, "x"}});
    auto& updater = Updater::shared();
    updater.start();
    world.sim.runFor(milliseconds(10));
    EXPECT_EQ(updater.allowedChannels(), std::set<std::string>{});
    // Switching on widens the allowed channels and also sends a check without waiting for the
    // schedule.
    updater.setDevBuilds(true);
    EXPECT_EQ(updater.allowedChannels(), std::set<std::string>{"dev"});
    world.sim.runUntil([&] { return !world.server.requests().empty(); }, seconds(2));
    EXPECT_EQ(world.server.requests().size(), 1u); // the check went out at once
    // Gives the check that went out time to finish before the switch is turned back.
    world.sim.runFor(milliseconds(100));
    updater.setDevBuilds(false);
    world.sim.runFor(seconds(2));
    EXPECT_TRUE(updater.allowedChannels().empty());
    EXPECT_FALSE(Prefs::shared()[Settings::devBuilds]);
    EXPECT_EQ(countLines("dev builds on"), 1);
    EXPECT_EQ(countLines("dev builds off"), 1);
    auto info = std::optional<Analytics::DebugInfo>();
    Analytics::shared().debugInfo([&](Analytics::DebugInfo given) { info = given; });
    // The debug information comes through a callback, so the simulation has to run until it has
    // arrived. The event is expected once for each turn of the switch.
    world.sim.runUntil([&] { return info.has_value(); });
    EXPECT_EQ(std::count(info->recent.begin(), info->recent.end(), "dev_builds_changed"), 2);
}

TEST(UpdaterScenario, ADevVersionStringMarksADevBuild) {
    const std::pair<const char*, bool> rows[] = {{"1.4-dev3", true}, {"1.4", false}, {"", false}};
    for (auto& [version, dev] : rows) {
        UpdateWorld world;
        // Only the version text is changed; the build number stays 5, so the text alone decides.
        world.setBundle({{"CFBundleShortVersionString", version}});
        EXPECT_EQ(Updater::isDevBuild(), dev) << version;
    }
}

TEST(UpdaterScenario, TheDailyCheckRunsWithoutTheUser) {
    UpdateWorld world;
    world.serveFeed({{4, "0.9", std::nullopt, "x"}});
    Updater::shared().start();
    // One second past a full day brings the scheduled check due. The wait after it covers the
    // request's way to the server.
    world.sim.runFor(std::chrono::hours(24) + seconds(1));
    world.sim.runUntil([&] { return !world.server.requests().empty(); }, seconds(2));
    EXPECT_EQ(world.server.requests().size(), 1u);
    EXPECT_EQ(world.server.requests()[0].path, "/feed.json");
}

// Goes through two cycles in one world: the first offer is put off, the second is accepted.
TEST(UpdaterScenario, AnOfferedUpdateWaitsForInstallAndLaterInstallsNothing) {
    auto good = makeArchive("v6");
    UpdateWorld world;
    world.serveFeed({{6, "1.1", std::nullopt, good}});
    auto before = world.bundleHash();
    auto& updater = Updater::shared();
    updater.start();
    world.sim.runFor(milliseconds(10));
    updater.checkForUpdates();
    world.sim.runUntil([&] { return UpdateWorld::offer() != nullptr; }, seconds(20));
    auto model = UpdateWorld::offer();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title(), "A new version of Kestrova is available");
    EXPECT_EQ(model->message(), "Kestrova 1.1 is ready to install; you have 1.0.");
    EXPECT_FALSE(updater.canCheck()); // the cycle waits for the user
    // Half a minute without an answer shows that no timer accepts or drops the offer.
    world.sim.runFor(seconds(30));
    EXPECT_EQ(world.bundleHash(), before);
    EXPECT_EQ(world.server.requests().size(), 1u); // the feed only: nothing downloads before Install
    // Putting the update off ends the cycle, so checking is possible again and the window is gone.
    model->later();
    world.sim.runFor(milliseconds(50));
    EXPECT_TRUE(updater.canCheck());
    EXPECT_EQ(world.bundleHash(), before);
    EXPECT_FALSE(updater.controller()->userDriver().window());

    // Asked again, Install downloads with its progress, says so and installs.
    updater.checkForUpdates();
    // The version that was put off is offered again when the user asks, so Later does not skip it
    // for good.
    world.sim.runUntil([&] { return UpdateWorld::offer() != nullptr; }, seconds(20));
    model = UpdateWorld::offer();
    ASSERT_TRUE(model);
    std::vector<long long> progress;
    auto token = model->observe([&] {
        // Observers are told about other phases too. Filtering keeps the amounts to the download,
        // whose first report must be 0.
        if (model->phase == UpdateFramework::UpdateWindowModel::Phase::downloading)
            progress.push_back(model->received);
    });
    model->install();
    world.sim.runUntil([&] { return world.sim.desktop.application().exitStatus.has_value(); }, seconds(20));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    // The total equals the archive's size, as the feed states it for an item without a length
    // change.
    EXPECT_EQ(model->expected, static_cast<long long>(good.size()));
    // The model reaches its result before the process ends, so the user could still read that the
    // update is in.
    EXPECT_EQ(model->phase, UpdateFramework::UpdateWindowModel::Phase::result);
    EXPECT_EQ(model->title(), "Kestrova 1.1 is installed");
    EXPECT_EQ(Platform::Files::read(Platform::fileManager().resolve(kBundle) + "/Contents/MacOS/Kestrova"),
              "v6");
}

TEST(UpdaterScenario, AUserCheckTellsItsOutcomeInTheWindow) {
    // Neither row leads to an offer, so check() presses nothing. The second text is the reason
    // from the log, written as a sentence with a capital and a full stop.
    const std::pair<std::vector<FeedItem>, std::pair<const char*, const char*>> rows[] = {
        {{{4, "0.9", std::nullopt, "x"}},
         {"Kestrova is up to date", "Version 1.0 is the newest version available."}},
        {{{6, "1.1", std::nullopt, "x", false}},
         {"Kestrova could not update", "The update 1.1 is not signed."}},
    };
    for (auto& [items, texts] : rows) {
        UpdateWorld world;
        world.serveFeed(items);
        world.check();
        // The model outlives the cycle, since the window stays to show the outcome.
        auto model = Updater::shared().controller()->userDriver().model();
        ASSERT_TRUE(model);
        EXPECT_EQ(model->title(), texts.first);
        EXPECT_EQ(model->message(), texts.second);
    }
}

TEST(UpdaterScenario, TheFrameworksSettingsAreKeptAndHonoured) {
    UpdateWorld world;
    world.serveFeed({{4, "0.9", std::nullopt, "x"}});
    auto& updater = Updater::shared();
    updater.start();
    auto& framework = updater.controller()->updater();
    EXPECT_TRUE(framework.automaticallyChecksForUpdates());
    EXPECT_FALSE(framework.automaticallyDownloadsUpdates());
    EXPECT_FALSE(framework.lastUpdateCheckDate());

    framework.setAutomaticallyChecksForUpdates(false);
    // The choice is written to the defaults, so it holds for later launches too.
    EXPECT_FALSE(Platform::Defaults::standard().boolean(UpdateFramework::automaticChecksKey));
    // An hour more than the daily interval, so a check that was still scheduled would have shown
    // up.
    world.sim.runFor(std::chrono::hours(25));
    EXPECT_TRUE(world.server.requests().empty()); // no scheduled check while off
    EXPECT_FALSE(framework.lastUpdateCheckDate());

    auto asked = Platform::WallClock::now();
    updater.checkForUpdates();
    // The flag turns false a moment after the request. Without this step the wait for true would
    // end before the check had begun.
    world.sim.runFor(milliseconds(1));
    world.sim.runUntil([&] { return updater.canCheck(); }, seconds(20));
    ASSERT_TRUE(framework.lastUpdateCheckDate());
    EXPECT_GE(*framework.lastUpdateCheckDate(), asked - seconds(1));

    // A feed that cannot be loaded is no answer: the date stays.
    auto last = framework.lastUpdateCheckDate();
    world.server.route("/feed.json", {500, "down"});
    // Moves the clock on, so a date wrongly written by the failing check would differ from the one
    // kept.
    world.sim.runFor(seconds(5));
    updater.checkForUpdates();
    world.sim.runFor(milliseconds(1));
    world.sim.runUntil([&] { return updater.canCheck(); }, seconds(20));
    EXPECT_EQ(framework.lastUpdateCheckDate(), last);
}

TEST(UpdaterScenario, AScheduledFindIsOfferedGentlyAndInstallsNothingOnItsOwn) {
    auto good = makeArchive("v6");
    UpdateWorld world;
    world.serveFeed({{6, "1.1", std::nullopt, good}});
    auto before = world.bundleHash();
    Updater::shared().start();
    // Nobody asks for this check; the daily schedule starts it and it finds version 6.
    world.sim.runFor(std::chrono::hours(24) + seconds(1));
    world.sim.runUntil([&] { return UpdateWorld::offer() != nullptr; }, seconds(20));
    ASSERT_TRUE(UpdateWorld::offer());
    EXPECT_TRUE(UpdateWorld::offer()->found.gentle);
    EXPECT_EQ(world.sim.desktop.application().activationsIgnoringOthers, 0); // not brought forward
    // A minute without an answer must neither download nor install: the bundle is the same and the
    // feed is still the only request.
    world.sim.runFor(seconds(60));
    EXPECT_EQ(world.bundleHash(), before);
    EXPECT_EQ(world.server.requests().size(), 1u);
}

TEST(UpdaterScenario, WithAutomaticDownloadsAScheduledFindGoesInAtQuitWithoutAsking) {
    auto good = makeArchive("v6");
    UpdateWorld world;
    world.serveFeed({{6, "1.1", std::nullopt, good}});
    auto& updater = Updater::shared();
    updater.start();
    auto& framework = updater.controller()->updater();
    // Set before the first scheduled check, so that check already downloads without asking.
    framework.setAutomaticallyDownloadsUpdates(true);
    world.sim.runFor(std::chrono::hours(24) + seconds(1));
    // This value appears once an update is ready to go in at quit. Until then the old executable
    // stays and no install is logged.
    world.sim.runUntil([&] { return framework.updateForQuit().has_value(); }, seconds(20));
    ASSERT_TRUE(framework.updateForQuit());
    EXPECT_FALSE(updater.controller()->userDriver().window()); // nothing was shown
    EXPECT_EQ(world.sim.desktop.application().alerts.size(), 0u);
    EXPECT_EQ(countLines("installing update "), 0);
    EXPECT_EQ(Platform::Files::read(Platform::fileManager().resolve(kBundle) + "/Contents/MacOS/Kestrova"),
              "v5");

    // The installation happens within this call: the new executable is on disk right after it,
    // with no further simulated time.
    Platform::application().terminate();
    EXPECT_EQ(countLines("installing update 1.1 (6)"), 1);
    EXPECT_EQ(Platform::Files::read(Platform::fileManager().resolve(kBundle) + "/Contents/MacOS/Kestrova"),
              "v6");
}

TEST(UpdaterScenario, ObserversHearChangesUntilTheirTokenIsDropped) {
    UpdateWorld world;
    auto& updater = Updater::shared();
    int kept = 0, dropped = 0;
    auto keep = updater.observe([&] { ++kept; });
    {
        // The token dies at the end of the block, which removes the observer before anything is
        // announced.
        auto gone = updater.observe([&] { ++dropped; });
    }
    updater.start();
    world.sim.runFor(milliseconds(10));
    updater.announce();
    EXPECT_EQ(kept, 2); // canCheck turned true, then the announcement
    EXPECT_EQ(dropped, 0);
}
