// The Esc tip against the simulated desktop: when it is due, where it stands, how long it stays,
// and that the Hyper key's Esc puts it away for good.

#include "SettingsStore.hpp"
#include "TextFieldSession.hpp"

#include "Kestrova/VimMode/VimController.hpp"
#include "Kestrova/Support/OnboardingState.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Indicator/EscTip.hpp"
#include "Kestrova/Keys/HyperKey.hpp"
#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Platform/Sim/ClickFixtures.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Platform::Sim;
using Platform::milliseconds;
using Platform::seconds;

namespace {

// Hyper on Caps Lock, onboarding done: every other setting as shipped.
struct EscTipScenario : testing::Test {
    Simulation sim;
    EscTip& tip = EscTip::shared();

    EscTipScenario() {
        Prefs::shared().set(Settings::onboardingDone, true);
        Prefs::shared().set(Settings::hyperKey, "capsLock");
    }
    void set(const std::string& key, nlohmann::json value) { Testing::settingsStore().set(key, std::move(value)); }
    long long counter() { return Prefs::shared()[Settings::hyperEscTipShown]; }
    bool visible() { return tip.shown() && tip.shown()->visible; }
    // A window with one text area; its caret at the end of "hello".
    Platform::Element field(Platform::Rect frame, ApplicationKnobs knobs = {}) {
        auto window = Fixtures::windowWith(sim.desktop, {Fixtures::textArea("hello", frame)}, knobs);
        return sim.desktop.findByRole(window.pid, "AXTextArea");
    }
    void showNear(Platform::Element element) {
        tip.show(element, [element] { return TextBridge::caretBounds(element); });
        sim.runFor(milliseconds(1));
    }
};

} // namespace

TEST_F(EscTipScenario, ShowsOnlyWhenEveryConditionHoldsAndCountsOnlyWhatItShows) {
    auto near = field({{300, 300}, {400, 200}});
    struct Case {
        const char* why;
        const char* key;
        nlohmann::json value;
    };
    const Case cases[] = {
        {"no Hyper key", "hyperKey", "none"},
        {"a Hyper key that is no key", "hyperKey", "tab"},
        {"onboarding not finished", "onboardingDone", false},
        {"Hyper Esc off", "hyperEscEnabled", false},
        {"an Esc key that is no key", "hyperEscKey", "nothing"},
        {"already used once", "hyperEscTipDone", true},
        {"shown five times", "hyperEscTipShown", 5},
    };
    for (auto& row : cases) {
        auto before = Testing::settingsStore().object(row.key);
        set(row.key, row.value);
        auto count = counter();
        showNear(near);
        EXPECT_FALSE(tip.shown()) << row.why;
        EXPECT_EQ(counter(), count) << row.why;
        if (before)
            Testing::settingsStore().set(row.key, *before);
        else
            Testing::settingsStore().remove(row.key);
    }
    OnboardingState::shared().active = true;
    showNear(near);
    EXPECT_FALSE(tip.shown()) << "onboarding open";
    OnboardingState::shared().active = false;

    for (int entry = 1; entry <= 6; ++entry) {
        showNear(near);
        EXPECT_EQ(visible(), entry <= 5) << entry;
        EXPECT_EQ(counter(), std::min(entry, 5)) << entry;
        sim.runFor(seconds(7));
        EXPECT_FALSE(visible()) << entry;
    }
    EXPECT_EQ(sim.desktop.ownWindows().size(), 1u); // one panel, reused
}

TEST_F(EscTipScenario, ShowsTheHyperCapAndTheEscKeyOnALevel25PanelThatLetsClicksThrough) {
    // With Shift in the Hyper key the shortcut names Shift too, and the one cap still holds it.
    const std::pair<bool, std::vector<std::string>> cases[] = {
        {false, {"✦", "Space"}},
        {true, {"✦", "Space"}},
    };
    auto near = field({{300, 300}, {400, 200}});
    for (auto& [includeShift, caps] : cases) {
        set("hyperIncludeShift", includeShift);
        showNear(near);
        ASSERT_TRUE(tip.shown());
        EXPECT_EQ(tip.shown()->caps, caps);
    }
    auto windows = sim.desktop.ownWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].panelStyle,
              (Platform::WindowStyle{25, Platform::MouseEvents::PassThrough, Platform::Spaces::All}));
}

// The main display is 1512 × 982 with a visible frame above y = 0 (window coordinates) and 944 high.
TEST_F(EscTipScenario, StandsBelowTheCaretElseAboveAndKeepsEightPointsFromTheEdges) {
    enum class Expect { Below, Above, AgainstRightEdge };
    struct Case {
        const char* why;
        Platform::Rect frame;
        ApplicationKnobs knobs;
        Expect expect;
        bool fromFrame; // no caret bounds: the field's own frame
    };
    ApplicationKnobs noBounds;
    noBounds.zeroSizeBounds = true;
    const Case cases[] = {
        {"caret mid-screen", {{300, 300}, {400, 200}}, {}, Expect::Below, false},
        {"no caret bounds", {{300, 300}, {400, 200}}, noBounds, Expect::Below, true},
        {"caret near the bottom", {{300, 955}, {400, 22}}, {}, Expect::Above, false},
        {"caret near the right edge", {{1480, 300}, {30, 200}}, {}, Expect::AgainstRightEdge, false},
    };
    for (auto& row : cases) {
        auto near = field(row.frame, row.knobs);
        auto source = row.fromFrame ? AX::frame(near) : TextBridge::caretBounds(near);
        ASSERT_TRUE(source) << row.why;
        EXPECT_EQ(row.fromFrame, !TextBridge::caretBounds(near)) << row.why;
        auto r = AX::toCocoa(*source);
        showNear(near);
        ASSERT_TRUE(visible()) << row.why;
        auto frame = tip.shown()->frame;
        switch (row.expect) {
        case Expect::Below:
            EXPECT_EQ(frame.origin, (Platform::Point{r.origin.x, r.origin.y - frame.size.height - 8})) << row.why;
            break;
        case Expect::Above:
            EXPECT_EQ(frame.origin, (Platform::Point{r.origin.x, r.origin.y + r.size.height + 8})) << row.why;
            break;
        case Expect::AgainstRightEdge:
            EXPECT_EQ(frame.origin.x, 1512 - frame.size.width - 8) << row.why;
            break;
        }
        sim.runFor(seconds(7));
    }
    // A field whose geometry cannot be read at all gets no tip.
    auto gone = field({{300, 300}, {400, 200}});
    sim.desktop.destroy(gone);
    auto count = counter();
    showNear(gone);
    EXPECT_FALSE(visible());
    EXPECT_EQ(counter(), count);
}

TEST_F(EscTipScenario, FadesInStaysSixSecondsFromTheLastShowAndFadesOut) {
    auto near = field({{300, 300}, {400, 200}});
    showNear(near);
    EXPECT_NEAR(tip.shown()->alpha, 0, 0.01);
    sim.runFor(seconds(0.1));
    EXPECT_NEAR(tip.shown()->alpha, 0.5, 0.05);
    sim.runFor(seconds(0.15));
    EXPECT_DOUBLE_EQ(tip.shown()->alpha, 1);
    sim.runFor(seconds(3.75)); // 4 s after the first show
    showNear(near);
    sim.runFor(seconds(5.5)); // 9.5 s after the first, 5.5 s after the second
    EXPECT_TRUE(visible());
    sim.runFor(seconds(0.6));
    EXPECT_TRUE(visible()); // fading out
    EXPECT_LT(tip.shown()->alpha, 1);
    sim.runFor(seconds(0.2));
    EXPECT_FALSE(visible());

    // Shown again while it fades out: the fade's end does not take the new tip away.
    showNear(near);
    sim.runFor(seconds(1));
    tip.hide();
    sim.runFor(seconds(0.1));
    showNear(near);
    sim.runFor(seconds(1));
    EXPECT_TRUE(visible());
    EXPECT_DOUBLE_EQ(tip.shown()->alpha, 1);
}

namespace {

struct EscTipSession : TextFieldSession {
    void SetUp() override {
        set("onboardingDone", true);
        set("hyperKey", "capsLock");
        TextFieldSession::SetUp();
    }
};

} // namespace

// The text area starts in Insert mode with the tip showing; Hyper plus Space leaves Insert mode,
// takes the tip away at once and for good.
TEST_F(EscTipSession, HyperSpaceHidesTheTipForGood) {
    start(app.textArea, "hello", 5);
    sim.runFor(seconds(1));
    auto& tip = EscTip::shared();
    ASSERT_TRUE(tip.shown() && tip.shown()->visible);
    sim.keyboard.hold(ModifierKey::CapsLock);
    sim.keyboard.press(Platform::KeyCode::space);
    sim.keyboard.release(ModifierKey::CapsLock);
    sim.settle();
    sim.runFor(seconds(0.2));
    EXPECT_FALSE(tip.shown()->visible);
    EXPECT_EQ(Engine::shared().vim().engine().mode, KsVim::Mode::normal);
    EXPECT_TRUE(Prefs::shared()[Settings::hyperEscTipDone]);
    auto shown = Prefs::shared()[Settings::hyperEscTipShown];
    keys("i");
    sim.runFor(seconds(0.5));
    EXPECT_FALSE(tip.shown()->visible);
    EXPECT_EQ(Prefs::shared()[Settings::hyperEscTipShown], shown);
    EXPECT_EQ(text(app.textArea), "hello");
}

// Settings written on real threads at once, as the settings window, the tap (Hyper's Esc),
// the focus watcher (the tip's counter) and Esc learning (the Esc key) do: every write runs the
// Hyper key's sync on its own thread, and none may wait on another.
TEST(EscTipThreads, SettingWritesFromFourThreadsAtOnceNeverDeadlock) {
    // The real world has no keyboard; this one holds the Hyper key down throughout.
    struct HyperHeld final : Platform::EventSystem {
        void post(Platform::TapLocation, const Platform::Event&) override {}
        std::shared_ptr<Platform::EventTap> createTap(Platform::TapLocation, Platform::TapPlacement,
                                                      Platform::TapOptions, std::uint64_t,
                                                      Platform::TapCallback) override {
            return nullptr;
        }
        bool preflightListenAccess() override { return false; }
        Platform::Point pointerLocation() override { return {}; }
        std::uint64_t currentFlags() override { return 0; }
        bool hardwareKeyDown(std::uint16_t code) override { return code == Platform::KeyCode::f18; }
    };
    Platform::installEvents(std::make_shared<HyperHeld>());
    auto* defaults = &Testing::settingsStore();
    defaults->set("onboardingDone", true);
    defaults->set("hyperKey", "capsLock");
    HyperKey::shared().start();
    constexpr int rounds = 200;
    // Hyper plus Space as the tap sees it: the setting written from inside `process`.
    auto escapes = std::make_shared<std::atomic<int>>(0);
    auto tap = [defaults, escapes] {
        auto press = [](std::uint16_t code, bool down) {
            auto event = Platform::Event::keyboard(code, down);
            HyperKey::shared().process(code, down, event);
            return event.keyCode();
        };
        for (int i = 0; i < rounds; ++i) {
            press(Platform::KeyCode::f18, true);
            if (press(Platform::KeyCode::space, true) == Platform::KeyCode::escape) ++*escapes;
            press(Platform::KeyCode::space, false);
            press(Platform::KeyCode::f18, false);
            defaults->set("hyperEscTipDone", false);
        }
    };
    auto watcher = [defaults] {
        for (int i = 0; i < rounds; ++i) {
            EscTip::shared().show(Platform::Element{}, {});
            defaults->set("hyperEscTipShown", i % 5);
        }
    };
    auto learning = [defaults] {
        for (int i = 0; i < rounds; ++i)
            defaults->set("hyperEscKey", i % 2 ? "space" : "j");
    };
    auto settings = [defaults] {
        for (int i = 0; i < rounds; ++i) {
            defaults->set("hyperIncludeShift", i % 2 == 0);
            defaults->set("hyperKey", i % 3 ? "capsLock" : "rightOption");
        }
    };
    // Detached, so that a deadlock fails the run instead of hanging it.
    auto finished = std::make_shared<std::atomic<int>>(0);
    std::function<void()> works[] = {settings, tap, watcher, learning};
    for (auto& work : works)
        std::thread([work, finished] {
            work();
            ++*finished;
        }).detach();
    // Each write goes to disk: on a loaded machine the rounds take many seconds, and only a
    // deadlock takes five minutes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (*finished < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (*finished < 4) {
        ADD_FAILURE() << "setting writes deadlocked";
        std::abort(); // the stuck threads hold locks every later test needs
    }
    EXPECT_GT(*escapes, 0);
    Platform::installEvents(nullptr);
    for (auto key : {"onboardingDone", "hyperKey", "hyperEscTipDone", "hyperEscTipShown", "hyperEscKey",
                     "hyperIncludeShift"})
        defaults->remove(key);
}
