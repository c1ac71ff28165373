// The Debug pane's model in virtual time: diagnostics lines as titled rows, the last regular
// application of another bundle as the workspace's activations tell it, the engine written per
// application with the ignored list in step, the statistics snapshot answered later, the Safari
// use record good, missing or corrupt, and a refresh every 1.5 s while the model lives and none
// after it.

#include "AgentScenario.hpp"
#include "SafariFiles.hpp"

#include "Kestrova/LiveLab/LiveLab.hpp"
#include "Kestrova/Safari/SafariShared.hpp"
#include "Kestrova/Settings/DebugModel.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Dispatch.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <set>

namespace Kestrova::Testing {
namespace {

using Platform::ActivationPolicy;
using Platform::seconds;
using Rows = std::vector<DebugModel::Signal>;

struct DebugModelTest : AgentScenario {
    DebugModelTest() { SafariFiles::clear(); }
    // `setStrategy` writes both of these preferences, and they live in a shared store, so an entry
    // left behind would show up in the next test's lists. The Safari files are cleared at both
    // ends, so a record left by an earlier run can't pass for this test's own.
    ~DebugModelTest() override {
        SafariFiles::clear();
        Prefs::shared().remove(Settings::appStrategies);
        Prefs::shared().remove(Settings::ignoredBundles);
    }
    int launchApp(std::optional<std::string> bundle, std::string name,
                  ActivationPolicy policy = ActivationPolicy::Regular) {
        Platform::Sim::ApplicationSpec spec;
        spec.bundleIdentifier = std::move(bundle);
        spec.name = std::move(name);
        spec.activationPolicy = policy;
        // The path comes from the name: "TextEdit" gives "/Applications/TextEdit.app", which the
        // icon check relies on. Without an identifier the application gets no path either.
        if (spec.bundleIdentifier) spec.bundleURL = "/Applications/" + spec.name + ".app";
        return sim.desktop.launch(std::move(spec));
    }
    // Lets 10 ms of virtual time pass, so that work set off by the activation can run before the
    // caller looks at the model.
    void activate(int pid) {
        sim.desktop.activate(pid);
        sim.runFor(Platform::milliseconds(10));
    }
    // Refreshes first, because an existing model would otherwise show a new activation only at its
    // next timed refresh.
    std::optional<std::string> lastAppId(DebugModel& model) {
        model.refresh();
        return model.lastApp() ? std::optional(model.lastApp()->id) : std::nullopt;
    }
};

// The line is cut at spaces, and each word at its first "=" or ":", so "x=1=2" gives "x" and
// "1=2", and "key:a=b" gives "key" and "a=b". A word with neither sign is dropped: "foo" goes, and
// so does "reply)", which leaves the value "unavailable(no". A key without a title stands as its
// own title, even when it is empty.
TEST(DebugModelPairs, DiagnosticsLinesBecomeTitledRowsInTheirOrder) {
    const std::pair<std::string, Rows> rows[] = {
        {"", {}},
        {"    ", {}},
        {"axTrusted=true  foo tapWorks=false",
         {{"Accessibility granted", "true"}, {"Event tap can be created", "false"}}},
        {"ext:unavailable(no reply) on:true", {{"Extension in Safari", "unavailable(no"}, {"Switched on in Kestrova", "true"}}},
        {"x=1=2 =lone on: key:a=b", {{"x", "1=2"}, {"", "lone"}, {"Switched on in Kestrova", ""}, {"key", "a=b"}}},
        {"axBlocked=false listenPreflight=true engineRunning=false active:false bookmarks:true container:ok",
         {{"Accessibility blocked for this process", "false"},
          {"Input Monitoring granted", "true"},
          {"Event tap running", "false"},
          {"Handles keys now", "false"},
          {"Bookmark search", "true"},
          {"App Group folder", "ok"}}},
    };
    for (auto& [line, expected] : rows)
        EXPECT_EQ(DebugModel::pairs(line), expected) << line;
    // The rows above use all ten titled keys. A title added to the table fails here until the
    // number is raised, which is the moment to give it a row as well.
    EXPECT_EQ(DebugModel::titles().size(), 10u);
}

TEST_F(DebugModelTest, TheLastAppIsTheLastRegularAppOfAnotherBundleThatBecameActive) {
    // Makes this application the active one before the model exists, so there is nothing suitable
    // to start from.
    activate(sim.ownPid);
    auto model = DebugModel::make();
    EXPECT_EQ(lastAppId(*model), std::nullopt) << "only this application was ever active";

    auto textEdit = launchApp("com.apple.TextEdit", "TextEdit");
    activate(textEdit);
    activate(sim.ownPid);
    EXPECT_EQ(lastAppId(*model), "com.apple.TextEdit") << "kept while this application is active again";
    EXPECT_EQ(model->lastApp()->name, "TextEdit");
    EXPECT_EQ(model->lastApp()->icon.file, "/Applications/TextEdit.app");

    // None of these is a regular application of another bundle.
    for (auto pid : {launchApp("com.example.Menulet", "Menulet", ActivationPolicy::Accessory),
                     launchApp("com.example.Daemon", "Daemon", ActivationPolicy::Prohibited),
                     launchApp(std::nullopt, "Nameless"), launchApp("com.kestrova.Kestrova", "Kestrova")}) {
        activate(pid);
        // The last of the four is a separate process with this application's own identifier, so
        // leaving out `sim.ownPid` alone would not be enough. All four are launched before the
        // first is activated, since the braced list is built before the loop runs.
        EXPECT_EQ(lastAppId(*model), "com.apple.TextEdit") << pid;
    }

    // A second start watches no twice and seeds nothing again; activations still count once.
    DebugModel::startWatching();
    auto notes = launchApp("com.apple.Notes", "Notes");
    activate(notes);
    EXPECT_EQ(lastAppId(*model), "com.apple.Notes");
}

TEST_F(DebugModelTest, TheFrontmostRegularAppSeedsTheWatcherAndAnAppShownKeepsItsFirstName) {
    auto textEdit = launchApp("com.apple.TextEdit", "TextEdit");
    activate(textEdit);
    auto model = DebugModel::make();
    // There is no refresh before this: TextEdit was active before `make`, and the new model
    // already knows it.
    EXPECT_EQ(model->lastApp()->id, "com.apple.TextEdit");
    // A copy, because the refresh below could replace what the model holds.
    auto first = *model->lastApp();
    // Another process with the same identifier but an empty name. The model compares identifiers,
    // so it keeps the entry it has instead of swapping a good name for a poorer one.
    auto nameless = launchApp("com.apple.TextEdit", "");
    activate(nameless);
    model->refresh();
    EXPECT_EQ(*model->lastApp(), first) << "the same identifier is not written again";

    // A new model has no earlier entry to keep, so it takes the nameless application and shows the
    // identifier in place of the name.
    auto other = DebugModel::make();
    EXPECT_EQ(other->lastApp()->name, "com.apple.TextEdit") << "a name absent reads as the identifier";
}

TEST_F(DebugModelTest, OffThenKeyboardKeepTheIgnoredListInStep) {
    auto model = DebugModel::make();
    int told = 0;
    auto token = model->observe([&] { ++told; });
    auto& prefs = Prefs::shared();
    // "com.a" stands for an application ignored independently of its engine. It has to survive
    // both "off", which adds "com.b" beside it, and "keyboard", which takes only "com.b" away.
    prefs.set(Settings::ignoredBundles, Settings::Strings{"com.a"});

    model->setStrategy("com.b", "off");
    EXPECT_EQ(*prefs[Settings::appStrategies], (nlohmann::json{{"com.b", "off"}}));
    EXPECT_EQ(*prefs[Settings::ignoredBundles], (Settings::Strings{"com.a", "com.b"}));
    model->setStrategy("com.b", "keyboard");
    EXPECT_EQ(*prefs[Settings::appStrategies], (nlohmann::json{{"com.b", "keyboard"}}));
    EXPECT_EQ(*prefs[Settings::ignoredBundles], (Settings::Strings{"com.a"}));
    // One announcement for each `setStrategy` call, though each call changed two preferences.
    EXPECT_EQ(told, 2) << "each write announces a change";

    // A stored value that is not a dictionary of strings gives way to the new entry alone.
    for (auto stored : {nlohmann::json{{"com.c", 3}, {"com.d", "ax"}}, nlohmann::json("auto"), nlohmann::json::array()}) {
        // Goes to the defaults directly, under the setting's raw key, to store shapes the setting
        // isn't meant to hold. In the first one the number under "com.c" spoils the whole
        // dictionary, so the valid "com.d" entry is lost too.
        Platform::Defaults::standard().set(std::string(Settings::appStrategies.key), stored);
        model->setStrategy("com.e", "ax");
        EXPECT_EQ(*prefs[Settings::appStrategies], (nlohmann::json{{"com.e", "ax"}})) << stored.dump();
    }
}

TEST_F(DebugModelTest, FieldsFollowTheirSourcesAndTheStatisticsAnswerComesLater) {
    auto model = DebugModel::make();
    EXPECT_EQ(model->analytics(), std::nullopt) << "the statistics service has not answered yet";
    EXPECT_EQ(model->route(), std::nullopt);
    // 100 ms is well short of the first 1.5 s refresh, so the answer must come from a request made
    // when the model was created.
    sim.runFor(Platform::milliseconds(100));
    ASSERT_TRUE(model->analytics());
    EXPECT_EQ(model->permissionSignals().front().first, "Accessibility granted");
    ASSERT_FALSE(model->safariSignals().empty());
    // With the prefix left on, `pairs` would cut the first word at the "=" after "safari" and the
    // row would lose its title.
    EXPECT_EQ(model->safariSignals().front().first, "Extension in Safari") << "\"safari=\" is taken off";
    EXPECT_FALSE(model->liveRunning());

    EngineRoute::note("com.apple.TextEdit", "auto", "Accessibility", "the text field reports its text and cursor");
    // Sets the shared flag by hand, without starting anything. It outlives the model, so it is put
    // back at the end.
    LiveLab::shared().running = true;
    model->refresh();
    ASSERT_TRUE(model->route());
    EXPECT_EQ(model->route()->bundle, "com.apple.TextEdit");
    EXPECT_TRUE(model->liveRunning());
    LiveLab::shared().running = false;
}

TEST_F(DebugModelTest, TheSafariUseRecordGoodMissingOrCorrupt) {
    auto model = DebugModel::make();
    EXPECT_EQ(model->safariUsage(), std::nullopt) << "missing";
    SafariShared::Usage usage{1'700'000'000, 14};
    ASSERT_TRUE(SafariShared::write(usage, SafariShared::usageFile));
    model->refresh();
    EXPECT_EQ(model->safariUsage(), usage);
    auto path = *SafariShared::url(SafariShared::usageFile);
    // An object cut short, valid JSON of the wrong type, and a field of the wrong type. The model
    // held a good record just before the first, so a refresh must drop the old value and not keep
    // it when reading fails.
    for (auto* corrupt : {"{\"lastUse\":1", "[]", "{\"lastUse\":\"x\",\"count\":1}"}) {
        ASSERT_TRUE(Platform::Files::writeAtomically(path, corrupt));
        model->refresh();
        EXPECT_EQ(model->safariUsage(), std::nullopt) << corrupt;
    }
}

TEST_F(DebugModelTest, RefreshesEvery1500MillisecondsWhileItLivesAndNeverAfter) {
    auto model = DebugModel::make();
    // Gets the first statistics answer out of the way before counting. It also shifts the rounds:
    // the refresh at 1.5 s falls 1.4 s after `start`, and 1400 / 100 gives 14. Being a set,
    // `rounds` counts several announcements within the same tenth once.
    sim.runFor(Platform::milliseconds(100));
    std::set<long long> rounds; // the tenths of a second at which the model was written
    auto start = Platform::Clock::now();
    auto token = model->observe([&] {
        rounds.insert(std::chrono::duration_cast<std::chrono::milliseconds>(Platform::Clock::now() - start).count() / 100);
    });
    sim.runFor(seconds(4.55));
    EXPECT_EQ(rounds, (std::set<long long>{14, 29, 44})) << "1.5, 3.0 and 4.5 s after it was made";

    // Compared as a difference, since other parts of the running agent may have timers of their
    // own.
    auto timers = Platform::Timer::live();
    // Expires only if nothing else owns the model; a timer callback holding a strong reference
    // would keep it alive and refreshing.
    std::weak_ptr<DebugModel> weak = model;
    model.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(Platform::Timer::live(), timers - 1) << "its timer ends with it";
    rounds.clear();
    // Long enough for two more refreshes, had the timer survived.
    sim.runFor(seconds(3));
    EXPECT_TRUE(rounds.empty());
}

TEST_F(DebugModelTest, AnAnswerForAModelGoneIsDropped) {
    auto model = DebugModel::make();
    model->flushAnalytics();
    EXPECT_TRUE(model->flushing());
    std::weak_ptr<DebugModel> weak = model;
    // Dropped while two answers are still due: the snapshot asked for at creation and the end of
    // the upload. Neither may keep the model alive or touch it afterwards.
    model.reset();
    sim.runFor(seconds(2)); // the snapshot and the upload's end find no model
    EXPECT_TRUE(weak.expired());

    // The counterpart with a living model: `flushing` goes up at once and comes down when the
    // service calls back.
    auto kept = DebugModel::make();
    kept->flushAnalytics();
    sim.runFor(seconds(1));
    EXPECT_FALSE(kept->flushing()) << "the service called back";
}

} // namespace
} // namespace Kestrova::Testing
