// The onboarding's ready step: the artwork's breathing ring and bobbing arrow on the platform
// clock, in the glass and the material look, and the Safari card following the extension's state
// in Safari (at once, or after one refresh), its button, and a card that goes while Safari is
// still answering.

#include "PaneTestSupport.hpp"

#include "Kestrova/Safari/SafariBridge.hpp"
#include "Kestrova/Safari/SafariShared.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Onboarding/ReadyStep.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Sim/SimSafari.hpp"

#include <QPainter>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using UI::ReadyArt;
using UI::SafariOnboardingCard;
using Answer = Platform::Sim::SafariSystem::Answer;
using State = SafariBridge::ExtensionState::Case;

struct ReadyStepTest : PaneScenario {
    Platform::Sim::SafariSystem& safari() { return Platform::Sim::SafariSystem::current(); }
    void answer(Answer::Kind kind, std::string message = {}) {
        safari().setExtensionAnswer({kind, std::move(message)});
    }
    // The bridge's last known state, as start-up leaves it.
    void known(Answer::Kind kind) {
        answer(kind);
        SafariBridge::shared().refreshExtensionState();
        sim.runFor(Platform::milliseconds(10));
    }
};

TEST_F(ReadyStepTest, TheRingBreathesAndTheArrowBobsOnThePlatformClock) {
    ReadyArt art;
    EXPECT_EQ(art.ringScale(), 1.0); // nothing moves before it is on screen
    art.show();
    settle();
    EXPECT_NEAR(art.ringScale(), 1.0, 0.01);
    EXPECT_NEAR(art.arrowOffset(), 3, 0.1);
    sim.runFor(Platform::milliseconds(900));
    EXPECT_NEAR(art.ringScale(), 1.25, 0.01);
    EXPECT_NEAR(art.ringOpacity(), 0.35, 0.01);
    EXPECT_NEAR(art.arrowOffset(), -3, 0.1);
    sim.runFor(Platform::milliseconds(900));
    EXPECT_NEAR(art.ringScale(), 1.0, 0.01);
}

TEST_F(ReadyStepTest, TheArtworkInEachLook) {
    struct Case {
        const char* look;
        const char* system;
    };
    for (auto& row : {Case{"glass", "26.0"}, Case{"material", "14.5"}}) {
        SCOPED_TRACE(row.look);
        auto info = Platform::ProcessInfo::current();
        info.osVersion = row.system;
        sim.desktop.setProcessInfo(info);
        ReadyArt art;
        art.show();
        sim.runFor(Platform::milliseconds(450)); // halfway into the breath
        keep(onDarkGround(art), std::string("onboarding-ready-") + row.look);
        EXPECT_EQ(UI::currentLook(),
                  std::string(row.look) == "glass" ? UI::GlassLook::Glass : UI::GlassLook::Material);
    }
}

TEST_F(ReadyStepTest, TheCardShowsAKnownStateAtOnceAndANewOneWithinARefresh) {
    known(Answer::Kind::Enabled);
    {
        SafariOnboardingCard card;
        EXPECT_TRUE(card.onInSafari());
        EXPECT_FALSE(card.turnOn());
    }
    known(Answer::Kind::Disabled);
    SafariOnboardingCard card;
    card.resize(504, 70);
    card.show();
    settle();
    EXPECT_TRUE(card.turnOn());
    keep(onDarkGround(card), "onboarding-ready-card-off");
    answer(Answer::Kind::Enabled); // the user turns it on in Safari
    sim.runFor(SafariOnboardingCard::kRefreshInterval + Platform::milliseconds(50));
    EXPECT_EQ(card.state().state, State::enabled);
    EXPECT_TRUE(card.onInSafari());
    keep(onDarkGround(card), "onboarding-ready-card-on");
    answer(Answer::Kind::Disabled);
    sim.runFor(SafariOnboardingCard::kRefreshInterval + Platform::milliseconds(50));
    EXPECT_TRUE(card.turnOn());
    card.hide();
    EXPECT_FALSE(card.refreshing());
}

TEST_F(ReadyStepTest, TurnOnWritesTheSettingFirstEvenWhenSafariCannotShowIt) {
    known(Answer::Kind::Error);
    SafariOnboardingCard card;
    card.show();
    settle();
    EXPECT_EQ(card.state().state, State::unavailable);
    ASSERT_TRUE(card.turnOn());
    safari().setShowPreferencesError("The extension is missing");
    Prefs::shared().set(Settings::safariEnabled, false);
    click(card.turnOn());
    EXPECT_TRUE(Platform::Defaults::standard().boolean("safariEnabled"));
    EXPECT_EQ(safari().preferencesShown(),
              std::vector<std::string>{std::string(SafariShared::extensionBundleID)});
    sim.runFor(SafariOnboardingCard::kRefreshInterval * 2);
    EXPECT_TRUE(card.turnOn()); // still not on in Safari
}

TEST_F(ReadyStepTest, ACardDestroyedWhileSafariAnswersIsLeftAlone) {
    known(Answer::Kind::Disabled);
    auto card = std::make_unique<SafariOnboardingCard>();
    card->show();
    settle();
    int asked = safari().stateQueries();
    answer(Answer::Kind::Enabled);
    ASSERT_TRUE(sim.runUntil([&] { return safari().stateQueries() > asked; }, Platform::seconds(3)));
    card.reset(); // the completion is still to come
    sim.runFor(Platform::seconds(2));
    EXPECT_EQ(SafariBridge::shared().extensionState().state, State::enabled);
}

} // namespace
} // namespace Kestrova::Testing
