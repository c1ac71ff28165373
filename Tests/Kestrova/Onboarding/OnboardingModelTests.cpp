// The onboarding's model: what a resume dictionary restores, the Hyper presets, what finishing
// writes and in which order, and the step machine's self-advance in virtual time.

#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/Services/Analytics.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace Kestrova {
namespace {

using nlohmann::json;
using Phase = OnboardingModel::Phase;
using Step = OnboardingStep;
using Platform::milliseconds;
using Platform::seconds;
namespace Code = Platform::KeyCode;
namespace Flag = Platform::EventFlags;

// Command+Shift+Space is the click preset without Hyper. The demo takes it here although the
// models it is sent to start with Hyper on, where the saved shortcut would be ctrl+opt+cmd+f.
const KeyInput kClickShortcut{Code::space, Flag::command | Flag::shift, " ", " "};
const KeyInput kS{Code::s, 0, "s", "s"};

struct OnboardingModelTest : testing::Test {
    // As a fixture member the simulation outlives every model a test makes as a local, so work a
    // model queues always has a clock to run on. Time passes only when a test runs it.
    Platform::Sim::Simulation sim;
    // Finishes the Click demo by its keys: the shortcut, then the first label.
    static void clickOnce(OnboardingModel& model) {
        // An empty handler must not be called. ASSERT leaves only this helper, which therefore
        // returns void; the calling test goes on.
        ASSERT_TRUE(model.keyHandler);
        EXPECT_TRUE(model.keyHandler(kClickShortcut));
        EXPECT_TRUE(model.keyHandler(kS));
    }
};

// Each row makes a model from one resume value and checks everything that value decides. A field
// that is absent or of the wrong type falls back on its own, without spoiling the others.
TEST_F(OnboardingModelTest, ResumeTable) {
    struct Row {
        const char* name;
        // No value and an empty dictionary differ: nullopt starts with the video, while a value of
        // whatever shape goes straight to the steps, even the array in the last row.
        std::optional<json> resume;
        Phase phase;
        Step step;
        bool hyperOn;
        std::string clickShortcut, scrollShortcut;
    };
    // What the model holds when nothing usable was saved: the presets for Hyper on without Shift.
    const std::string hyperF = "ctrl+opt+cmd+f", hyperJ = "ctrl+opt+cmd+j";
    // A step counts only when it is an integer in range: 0 gives click, 2 gives vim and 3 gives
    // hyper. The numbers 7 and -1, the string "2", true and the floating 2.0 all land on
    // permissions, which is also where a dictionary without a step resumes.
    const Row rows[] = {
        {"none", std::nullopt, Phase::video, Step::click, true, hyperF, hyperJ},
        {"empty", json::object(), Phase::steps, Step::permissions, true, hyperF, hyperJ},
        {"step 2", json{{"step", 2}}, Phase::steps, Step::vim, true, hyperF, hyperJ},
        {"step 0", json{{"step", 0}}, Phase::steps, Step::click, true, hyperF, hyperJ},
        {"step 7", json{{"step", 7}}, Phase::steps, Step::permissions, true, hyperF, hyperJ},
        {"step -1", json{{"step", -1}}, Phase::steps, Step::permissions, true, hyperF, hyperJ},
        {"step \"2\"", json{{"step", "2"}}, Phase::steps, Step::permissions, true, hyperF, hyperJ},
        {"step true", json{{"step", true}}, Phase::steps, Step::permissions, true, hyperF, hyperJ},
        {"step 2.0", json{{"step", 2.0}}, Phase::steps, Step::permissions, true, hyperF, hyperJ},
        // Wrapped into 32 bits it would be 0, the first step.
        {"step 2^32", json{{"step", 4294967296LL}}, Phase::steps, Step::permissions, true, hyperF, hyperJ},
        {"step 2^64 - 1", json{{"step", 18446744073709551615ULL}}, Phase::steps, Step::permissions, true,
         hyperF, hyperJ},
        {"hyperOn \"yes\"", json{{"hyperOn", "yes"}}, Phase::steps, Step::permissions, true, hyperF, hyperJ},
        {"hyperOn 0", json{{"hyperOn", 0}}, Phase::steps, Step::permissions, true, hyperF, hyperJ},
        // Restored shortcuts stay as they were saved, even against the Hyper choice.
        {"saved shortcuts",
         json{{"step", 3}, {"hyperOn", false}, {"clickShortcut", "cmd+k"}, {"scrollShortcut", "opt+j"}},
         Phase::steps, Step::hyper, false, "cmd+k", "opt+j"},
        {"shortcut of the wrong type", json{{"clickShortcut", 5}}, Phase::steps, Step::permissions, true,
         hyperF, hyperJ},
        {"not a dictionary", json::array({1, 2}), Phase::steps, Step::permissions, true, hyperF, hyperJ},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = OnboardingModel::make(row.resume);
        EXPECT_EQ(model->phase(), row.phase);
        EXPECT_EQ(model->step(), row.step);
        EXPECT_EQ(model->hyperOn(), row.hyperOn);
        EXPECT_EQ(model->clickShortcut(), row.clickShortcut);
        EXPECT_EQ(model->scrollShortcut(), row.scrollShortcut);
        // Keys are taken on the demo steps alone. The first row shows that the phase plays no
        // part: during the video the step is already click and its handler is set.
        EXPECT_EQ(static_cast<bool>(model->keyHandler), OnboardingSteps::isDemo(row.step));
    }
}

TEST_F(OnboardingModelTest, SnapshotRestoresAsItWasTaken) {
    auto model = OnboardingModel::make(json{{"step", 1}});
    model->hyperSource = "rightCommand";
    model->includeShift = true;
    model->hyperEsc = false;
    model->hyperEscKey = "tab";
    // The shortcuts are built from hyperOn and includeShift, so this call has to follow the
    // assignments above; the "shift" in the two expected shortcuts comes from here.
    model->applyPresets();
    auto saved = model->snapshot();
    // The whole dictionary is compared, so a key added to the snapshot has to be added here too.
    // The phase and the set of advanced steps are not saved.
    EXPECT_EQ(saved, (json{{"step", 1},
                           {"hyperOn", true},
                           {"hyperSource", "rightCommand"},
                           {"includeShift", true},
                           {"hyperEsc", false},
                           {"hyperEscKey", "tab"},
                           {"clickShortcut", "ctrl+opt+cmd+shift+f"},
                           {"scrollShortcut", "ctrl+opt+cmd+shift+j"}}));
    // A key that make ignored would come back as its default, for example includeShift as false,
    // and the second snapshot would differ from the first.
    EXPECT_EQ(OnboardingModel::make(saved)->snapshot(), saved);
}

TEST_F(OnboardingModelTest, Presets) {
    struct Row {
        bool hyperOn, includeShift;
        std::string click, scroll;
    };
    // Shift matters only together with Hyper. With Hyper off both rows give cmd+shift+space and
    // cmd+shift+j, whatever includeShift says.
    const Row rows[] = {
        {true, false, "ctrl+opt+cmd+f", "ctrl+opt+cmd+j"},
        {true, true, "ctrl+opt+cmd+shift+f", "ctrl+opt+cmd+shift+j"},
        {false, true, "cmd+shift+space", "cmd+shift+j"},
        {false, false, "cmd+shift+space", "cmd+shift+j"},
    };
    // One model serves all rows, so applyPresets must also replace the shortcuts the row before it
    // left behind.
    auto model = OnboardingModel::make(std::nullopt);
    for (auto& row : rows) {
        model->hyperOn = row.hyperOn;
        model->includeShift = row.includeShift;
        model->applyPresets();
        // A failure prints the two flags as digits, so 10 means Hyper on without Shift.
        EXPECT_EQ(model->clickShortcut(), row.click) << row.hyperOn << row.includeShift;
        EXPECT_EQ(model->scrollShortcut(), row.scroll) << row.hyperOn << row.includeShift;
    }
}

TEST(OnboardingModelCommit, WritesTheSevenKeysInOrderThenReports) {
    struct Row {
        bool hyperOn;
        std::string hyperKey;
    };
    // With Hyper off the key is written as "none", although the model still has leftOption as its
    // source.
    for (auto row : {Row{true, "leftOption"}, Row{false, "none"}}) {
        SCOPED_TRACE(row.hyperOn);
        // Each row has a simulation of its own. The second row writes the same Shift and Esc
        // values as the first, so the observer can see them as changes only in a store that starts
        // over.
        Platform::Sim::Simulation world;
        auto& store = Platform::Defaults::standard();
        std::vector<std::string> order;
        auto before = store.persistentValues();
        // The order of writing is found by comparing the store with its last known state at each
        // notification. This needs one notification per write: if one diff found several keys,
        // they would come in the object's own order and not in the order of writing. A key written
        // with the value it already had would not show up.
        auto token = Platform::NotificationCenter::shared().addObserver(
            Platform::Notifications::defaultsChanged, [&](const Platform::Notification&) {
                auto now = store.persistentValues();
                for (auto& [key, value] : now.items())
                    if (!before.contains(key) || before[key] != value) order.push_back(key);
                // Moving the baseline forward keeps a key from being reported again at the next
                // notification.
                before = now;
            });
        auto model = OnboardingModel::make(std::nullopt);
        model->hyperSource = "leftOption";
        model->hyperOn = row.hyperOn;
        model->includeShift = true;
        model->hyperEsc = false;
        model->hyperEscKey = "return";
        model->commit();
        // The observer refers to this row's locals, so it has to go before they do.
        Platform::NotificationCenter::shared().removeObserver(token);
        // onboardingDone comes last, so whoever sees it set finds the other six values already in
        // place.
        EXPECT_EQ(order,
                  (std::vector<std::string>{"hyperKey", "hyperIncludeShift", "hyperEscEnabled", "hyperEscKey",
                                            "clickShortcut", "scrollShortcut", "onboardingDone"}));
        auto& prefs = Prefs::shared();
        EXPECT_EQ(prefs[Settings::hyperKey], row.hyperKey);
        EXPECT_TRUE(prefs[Settings::hyperIncludeShift]);
        EXPECT_FALSE(prefs[Settings::hyperEscEnabled]);
        EXPECT_EQ(prefs[Settings::hyperEscKey], "return");
        EXPECT_EQ(prefs[Settings::clickShortcut], model->clickShortcut());
        EXPECT_EQ(prefs[Settings::scrollShortcut], model->scrollShortcut());
        EXPECT_TRUE(prefs[Settings::onboardingDone]);
        std::optional<Analytics::DebugInfo> info;
        // The answer comes through a callback, possibly later, so the simulation runs until it has
        // arrived.
        Analytics::shared().debugInfo([&](Analytics::DebugInfo given) { info = given; });
        world.runUntil([&] { return info.has_value(); });
        ASSERT_TRUE(info);
        EXPECT_EQ(std::count(info->recent.begin(), info->recent.end(), "onboarding_completed"), 1);
    }
}

TEST_F(OnboardingModelTest, ACompletedDemoAdvancesOnce1point4SecondsLater) {
    auto model = OnboardingModel::make(json{{"step", 0}});
    clickOnce(*model);
    // The two runs bracket the delay: 1350 ms is just short of 1.4 s, and 100 ms more makes 1450
    // ms, just past it.
    sim.runFor(milliseconds(1350));
    EXPECT_EQ(model->step(), Step::click) << "not before 1.4 s";
    sim.runFor(milliseconds(100));
    EXPECT_EQ(model->step(), Step::scroll);
    EXPECT_EQ(model->step.transition(), Transition::easeInOut(0.25));
    EXPECT_EQ(model->advanced, std::set<Step>{Step::click});

    // Going back leaves click in the advanced set, so finishing the demo again schedules nothing.
    model->back();
    clickOnce(*model);
    sim.runFor(seconds(3));
    EXPECT_EQ(model->step(), Step::click) << "a step advances by itself once";
    // The demo counted both clicks, so the model stayed because of the advanced set and not
    // because the second round of keys was lost.
    EXPECT_EQ(model->click->clicks(), 2);
}

TEST_F(OnboardingModelTest, BackWithinTheDelayCancelsTheAdvance) {
    auto model = OnboardingModel::make(json{{"step", 1}});
    auto& scroll = *model->scroll;
    // The shortcut and the label 1 come first; the three j presses after them are the three
    // scrolls counted below.
    const KeyInput keys[] = {{Code::j, Flag::command | Flag::shift, "j", "j"},
                             {Code::digit1, 0, "1", "1"},
                             {Code::j, 0, "j", "j"},
                             {Code::j, 0, "j", "j"},
                             {Code::j, 0, "j", "j"}};
    for (auto& key : keys)
        EXPECT_TRUE(model->keyHandler(key));
    sim.runFor(milliseconds(10));
    EXPECT_EQ(scroll.scrolls(), 3);
    EXPECT_TRUE(model->stepDone(Step::scroll));
    // About 710 ms after the demo was done, half of the 1.4 s delay. The two seconds after going
    // back run well past the moment the advance was due.
    sim.runFor(milliseconds(700));
    model->back();
    sim.runFor(seconds(2));
    EXPECT_EQ(model->step(), Step::click) << "the scheduled check found another step";
    // The step is entered when its demo is done, not when the model moves on, so an advance that
    // came to nothing is not tried again.
    EXPECT_TRUE(model->advanced.contains(Step::scroll));
}

TEST_F(OnboardingModelTest, NothingAdvancesInTheVideoPhaseOrOnTheLaterSteps) {
    auto model = OnboardingModel::make(std::nullopt);
    ASSERT_EQ(model->phase(), Phase::video);
    // The demo itself works during the video; it is the model that neither schedules an advance
    // nor enters the step as advanced.
    clickOnce(*model);
    sim.runFor(seconds(3));
    EXPECT_EQ(model->step(), Step::click);
    EXPECT_TRUE(model->advanced.empty());

    // Assigning the step directly must also swap the handler, so that a demo's keys are not taken
    // on a later step.
    for (auto step : {Step::hyper, Step::permissions, Step::ready}) {
        model->step = step;
        EXPECT_FALSE(model->keyHandler) << OnboardingSteps::raw(step);
    }
    // The ends hold: next on the last step and back on the first leave the step where it is.
    model->next();
    EXPECT_EQ(model->step(), Step::ready);
    model->step = Step::click;
    model->back();
    EXPECT_EQ(model->step(), Step::click);
    // From click this passes over scroll and vim to the first step that is no demo.
    model->skipTests();
    EXPECT_EQ(model->step(), Step::hyper);
    EXPECT_TRUE(model->advanced.empty()) << "skipping completes no demo";
}

TEST_F(OnboardingModelTest, AReleasedModelRunsNothingAfter) {
    auto model = OnboardingModel::make(json{{"step", 0}});
    std::weak_ptr<OnboardingModel> weak = model;
    std::weak_ptr<ClickDemoModel> demo = model->click;
    // This copy outlives the model, so it may not own the model: a strong reference inside it
    // would keep both weak pointers below alive.
    auto handler = model->keyHandler; // a key on its way as the window closes
    clickOnce(*model);                // the advance, the flash's end and a demo delivery are queued
    // This drops the only strong reference the test has. The model can expire here only if none of
    // the queued work holds one either.
    model.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(demo.expired());
    EXPECT_FALSE(handler(kClickShortcut)) << "the handler holds nothing";
    sim.runFor(seconds(3)); // every queued piece finds nothing (AddressSanitizer would tell)
}

} // namespace
} // namespace Kestrova
