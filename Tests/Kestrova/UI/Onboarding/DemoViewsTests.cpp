// The three demo pages as drawn, driven by hardware keys through the real tap into the onboarding
// window: the Click chips over the Mail window, the Scroll panes at the model's offsets with their
// outlines and badges, the Vim editor with its mode, selection and pending keys; and one pass by
// keys alone from the first demo to the Hyper step.

#include "OnboardingScenario.hpp"

#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Onboarding/ClickDemo.hpp"
#include "Kestrova/UI/Onboarding/DemoParts.hpp"
#include "Kestrova/UI/Onboarding/OnboardingWidgets.hpp"
#include "Kestrova/UI/Onboarding/ScrollDemo.hpp"
#include "Kestrova/UI/Onboarding/VimDemo.hpp"
#include "Platform/InputSources.hpp"

#include <QTest>

namespace Kestrova::Testing {
namespace {

using nlohmann::json;
using Step = OnboardingStep;
using Platform::milliseconds;
using Platform::seconds;
using Platform::Sim::ModifierKey;
namespace Code = Platform::KeyCode;

// Common ground for the Click, Scroll and Vim tests, which use it under aliases. The destructor
// puts back the keyboard layout and the label settings that some tests change, and it runs even
// when a failed ASSERT leaves a test early, so the next test starts from the usual labels.
struct DemoViewTest : OnboardingScenario {
    ~DemoViewTest() override {
        Platform::inputSources().select("com.apple.keylayout.US");
        for (auto key : {"hintAlphabet", "labelTheme", "labelFontSize"})
            Platform::Defaults::standard().remove(key);
    }
    void look(const std::string& name) { keep(UI::Render::widget(root()), name); }
    // Opens the mode by its real shortcut, Command-Shift-Space, then waits 200 ms so that callers
    // find the chips in place.
    void openClick() {
        chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, Code::space);
        settle(milliseconds(200));
    }
    void openScroll() {
        chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, Code::j);
        settle(milliseconds(200));
    }
};

// Click ----------------------------------------------------------------------------------------------

using ClickDemoViewTest = DemoViewTest;

// Keeps the order of chips(), so a test can compare the whole list and not only its members.
std::vector<std::string> chipIds(UI::ClickDemo& demo) {
    std::vector<std::string> ids;
    for (auto& [id, chip] : demo.chips())
        ids.push_back(id);
    return ids;
}

TEST_F(ClickDemoViewTest, NineChipsOnlyWhileActiveAtTheirElementsCorners) {
    show(json{{"step", 0}});
    auto* demo = page<UI::ClickDemo>();
    ASSERT_TRUE(demo);
    // The frames are known before the mode opens, since the chips are placed from them as soon as
    // it does.
    EXPECT_EQ(demo->frames().size(), 9u) << "every element told where it is";
    EXPECT_TRUE(demo->chips().empty());
    look("onboarding-click-inactive");
    openClick();
    auto chips = demo->chips();
    ASSERT_EQ(chips.size(), 9u);
    for (auto& [id, chip] : chips) {
        SCOPED_TRACE(id);
        auto frame = demo->frames().at(id);
        // QRect::center() works in whole pixels and can fall up to a pixel short of the true
        // middle, hence the tolerance of 1.5 around the point 4 right of and 8 below the element's
        // corner.
        QPointF anchor = chip->geometry().center();
        EXPECT_NEAR(anchor.x(), frame.left() + 4, 1.5);
        EXPECT_NEAR(anchor.y(), frame.top() + 8, 1.5);
        EXPECT_EQ(chip->on(), id == "share") << "only Share pulses";
    }
    // Equal size hints stand for equal text, style and font size: "S" at 11 points with no
    // character typed.
    EXPECT_EQ(chips[0].second->content().sizeHint(),
              UI::LabelChip("S", UI::demoLabelStyle(), 11, 0).sizeHint());
    // Gives the pulse time to swing, so that Share is caught enlarged while its neighbour stays at
    // exactly 1 with no glow.
    settle(milliseconds(400));
    auto* share = demo->chips()[1].second;
    EXPECT_TRUE(share->up());
    EXPECT_GT(share->scale(), 1);
    EXPECT_EQ(demo->chips()[0].second->scale(), 1);
    EXPECT_EQ(demo->chips()[0].second->glowOpacity(), 0);
    look("onboarding-click-active");
    press(Code::escape);
    settle(milliseconds(200));
    EXPECT_TRUE(demo->chips().empty()) << "faded out with the mode";
    expectAppUntouched();
}

TEST_F(ClickDemoViewTest, AThreeCharacterAlphabetNarrowsAndDims) {
    // Three letters cannot name nine elements singly, so labels become pairs, and 3 × 3 gives just
    // enough. Typing "a" then leaves the three labels that begin with it.
    Prefs::shared().set(Settings::hintAlphabet, "abc");
    show(json{{"step", 0}});
    auto* demo = page<UI::ClickDemo>();
    openClick();
    type("a");
    EXPECT_EQ(chipIds(*demo), (std::vector<std::string>{"new", "share", "trash"}));
    // The typed first character is dimmed to 0.45 and the one still to be typed stays at full
    // strength.
    for (auto& [id, chip] : demo->chips())
        EXPECT_EQ(chip->content().characterOpacities(), (std::vector<double>{0.45, 1.0})) << id;
    look("onboarding-click-narrowed");
    type("z");
    EXPECT_EQ(demo->chips().size(), 9u) << "a character that starts no label brings all back";
    // The stray "z" also cleared the "a" typed before it, so the label has to be typed from its
    // start, and "ab" picks Share.
    type("ab");
    EXPECT_EQ(model().click->flash(), "share");
    expectAppUntouched();
}

TEST_F(ClickDemoViewTest, OnTheFrenchLayoutTheKeyThatTypesAPicksA) {
    show(json{{"step", 0}});
    // The layout changes after the page is shown, so the labels have to be matched against the
    // layout in force when the key is pressed, not the one at opening.
    ASSERT_TRUE(Platform::inputSources().select("com.apple.keylayout.French"));
    settle();
    openClick();
    press(Code::q); // AZERTY: the key at the US Q types "a"
    EXPECT_EQ(model().click->flash(), "share") << "the second label, \"a\"";
}

TEST_F(ClickDemoViewTest, FlashLooksByKind) {
    show(json{{"step", 0}});
    // With the step marked as already advanced, the first click does not move the window on to the
    // next page.
    model().advanced.insert(Step::click); // several clicks on the page, which stays
    auto* demo = page<UI::ClickDemo>();
    // One label to type, the element it hits, and the look expected of that element while it
    // flashes.
    struct Row {
        const char* label;
        const char* id;
        double scale;
        double accent;
    };
    // Default labels: s new, a share, d trash, f search, j inbox.
    const Row rows[] = {{"s", "new", 0.95, 1}, {"j", "inbox", 1, 1}, {"f", "search", 1, 0}};
    for (auto& row : rows) {
        SCOPED_TRACE(row.id);
        openClick();
        type(row.label);
        // 150 ms is inside the flash and 700 ms more is past its end, so each row begins with no
        // flash left over from the one before.
        settle(milliseconds(150));
        auto* element = demo->element(row.id);
        EXPECT_TRUE(element->flashed());
        EXPECT_NEAR(element->scale(), row.scale, 1e-9);
        EXPECT_NEAR(element->accentShare(), row.accent, 1e-9);
        if (std::string(row.id) == "new") look("onboarding-click-flash");
        settle(milliseconds(700));
        EXPECT_FALSE(element->flashed());
    }
    // The log holds the latest click only, here that of the last row, which flashed with neither
    // shrinking nor accent.
    EXPECT_EQ(demo->log()->text(), "Clicked \u201CSearch\u201D");
}

TEST_F(ClickDemoViewTest, ANumericThemeDrawsTheDefaultLook) {
    // A number names no theme, so the look falls back to the default, while the font size stored
    // beside it still counts: the chip is measured at 15, not 11.
    Platform::Defaults::standard().set("labelTheme", 7);
    Platform::Defaults::standard().set("labelFontSize", 15);
    show(json{{"step", 0}});
    openClick();
    auto* demo = page<UI::ClickDemo>();
    ASSERT_FALSE(demo->chips().empty());
    auto& chip = demo->chips()[0].second->content();
    EXPECT_EQ(chip.sizeHint(),
              UI::LabelChip("S", LabelStyle::resolve("", Prefs::shared()), 15, 0).sizeHint());
    // Size hints cannot tell colours apart, so the background is compared on its own.
    EXPECT_EQ(UI::demoLabelStyle().background, LabelStyle::resolve("", Prefs::shared()).background);
}

TEST_F(ClickDemoViewTest, OpenClickModeIsDoneOnlyWhileActiveUntilTheFirstClick) {
    show(json{{"step", 0}});
    auto* copy = page<UI::ClickCopy>();
    ASSERT_TRUE(copy);
    // Reads the row afresh at each call, because the same task goes from open to done, back to
    // open and then to done for good.
    auto done = [&] { return copy->tasks()->rows()[0]->state().done; };
    EXPECT_FALSE(done());
    openClick();
    EXPECT_TRUE(done());
    // Leaving without a click takes the tick back. After the click on "a" below, the same Escape
    // leaves it standing.
    press(Code::escape);
    EXPECT_FALSE(done());
    EXPECT_FALSE(copy->note()->isVisibleTo(copy));
    openClick();
    type("a");
    press(Code::escape);
    EXPECT_TRUE(done()) << "after a click both stay done";
    EXPECT_TRUE(copy->tasks()->rows()[1]->state().done);
    EXPECT_TRUE(copy->note()->isVisibleTo(copy));
}

TEST_F(ClickDemoViewTest, ABadgeGoneBeforeItsQueuedPulseStartsIsLetBe) {
    // The test holds the model itself, so the model outlives the view and can still be changed
    // after the view is gone.
    auto demo = std::make_shared<ClickDemoModel>();
    auto view = std::make_unique<UI::ClickDemo>(demo);
    view->resize(680, 420);
    view->show();
    settle();
    demo->active = true; // the Share chip's pulse is queued for the next turn
    ASSERT_EQ(view->chips().size(), 9u);
    // Nothing may run between setting active and this reset, or the queued pulse would start while
    // its chip still exists and the case would be missed.
    view.reset(); // and the page goes in this same turn
    // There is no expectation here: the test passes if neither the queued pulse nor the model's
    // last change reaches the deleted view.
    settle(milliseconds(800));
    demo->active = false;
}

// Scroll ---------------------------------------------------------------------------------------------

using ScrollDemoViewTest = DemoViewTest;

TEST_F(ScrollDemoViewTest, OutlinesAndBadgesFollowTheSelection) {
    show(json{{"step", 1}});
    auto* demo = page<UI::ScrollDemo>();
    ASSERT_TRUE(demo);
    auto* folders = demo->pane(0);
    auto* messages = demo->pane(1);
    EXPECT_FALSE(folders->outlined() || messages->outlined());
    EXPECT_FALSE(folders->badge()->isVisible());
    look("onboarding-scroll-inactive");
    openScroll();
    struct Expect {
        bool highlighted;
        double badgeOpacity;
        bool pulsing;
    };
    // Holds for both panes whenever the mode is open: the outline is there whatever is selected,
    // and the badge is drawn as untyped.
    auto check = [&](UI::DemoPane* pane, Expect expect) {
        EXPECT_TRUE(pane->outlined());
        EXPECT_EQ(pane->highlighted(), expect.highlighted);
        EXPECT_EQ(pane->badgeOpacity(), expect.badgeOpacity);
        EXPECT_EQ(pane->badge()->on(), expect.pulsing);
        EXPECT_EQ(pane->badge()->content().characterOpacities(), std::vector<double>{1.0}) << "typed 0";
    };
    // With nothing selected both badges pulse at full strength, inviting a choice. Choosing pane 2
    // stops both pulses and fades only the other badge, to 0.7.
    check(folders, {false, 1, true});
    check(messages, {false, 1, true});
    look("onboarding-scroll-nothing-selected");
    type("2");
    check(folders, {false, 0.7, false});
    check(messages, {true, 1, false});
    type("j");
    // The glow is short, so it is looked for after 60 ms and must be gone 300 ms later.
    settle(milliseconds(60));
    EXPECT_GT(messages->glowOpacity(), 0);
    look("onboarding-scroll-pane-2-glow");
    settle(milliseconds(300));
    EXPECT_EQ(messages->glowOpacity(), 0) << "the pulse is over";
    EXPECT_EQ(page<UI::ScrollCopy>()->tasks()->rows()[1]->state().done, true);
    press(Code::escape);
    EXPECT_FALSE(messages->outlined());
    // One "j" moved the pane by 70, and leaving the mode does not scroll it back.
    EXPECT_EQ(messages->offset(), 70) << "the offset stays";
    expectAppUntouched();
}

TEST_F(ScrollDemoViewTest, GReachesTheLastRowAt0point45SecondsWithNoGapBelow) {
    Prefs::shared().set(Settings::hintAlphabet, "xyz"); // the badges read 1 and 2 whatever the alphabet
    show(json{{"step", 1}});
    auto* demo = page<UI::ScrollDemo>();
    openScroll();
    EXPECT_EQ(demo->pane(1)->badge()->content().sizeHint(),
              UI::LabelChip("2", UI::demoLabelStyle(), UI::demoLabelFontSize(), 0).sizeHint());
    auto* messages = demo->pane(1);
    // The end of the scroll follows from this height: 1380 less a viewport of 300 gives the offset
    // 1080 expected below.
    EXPECT_EQ(messages->column()->height(), 1380) << "the content is the model's";
    EXPECT_EQ(demo->pane(0)->column()->height(), 684);
    auto firstRow = messages->rows().front();
    EXPECT_EQ(firstRow->mapTo(messages, QPoint(0, 0)).y(), 0) << "offset 0 shows the first row at the top";
    type("2");
    chord({ModifierKey::LeftShift}, Code::g);
    // The first look comes at 300 ms, while the pane is still moving, and the second at 500 ms,
    // just past the end of the animation.
    settle(milliseconds(300));
    EXPECT_GT(messages->offset(), 0);
    EXPECT_LT(messages->offset(), 1080) << "not before 0.45 s";
    settle(milliseconds(200));
    EXPECT_EQ(messages->offset(), 1080);
    auto* last = messages->rows().back();
    QRect place(last->mapTo(messages, QPoint(0, 0)), last->size());
    // QRect::bottom() is the last row of pixels inside, hence the + 1. The row starts at 1334 in
    // the content, so at offset 1080 it covers 254 to 300 of the viewport.
    EXPECT_EQ(place.bottom() + 1, UI::DemoPane::kViewport) << "the last row ends at the viewport's bottom";
    EXPECT_EQ(place.height(), 46);
    // Its text is drawn within the viewport: some pixel of the last row's line is lit.
    QImage drawn = UI::Render::widget(*messages, 1);
    // The picture is drawn at scale 1, so positions in the pane serve directly as pixel positions.
    bool lit = false;
    for (int y = place.top(); y < UI::DemoPane::kViewport && !lit; ++y)
        for (int x = 0; x < drawn.width() && !lit; ++x)
            lit = qGray(drawn.pixel(x, y)) > 100 && qAlpha(drawn.pixel(x, y)) > 100;
    EXPECT_TRUE(lit);
    look("onboarding-scroll-bottom");
    // The folders are a shorter column of 684, so the same key must stop at that pane's own end
    // and not at the offset of the messages.
    type("1");
    chord({ModifierKey::LeftShift}, Code::g);
    settle(milliseconds(500));
    auto* lastFolder = demo->pane(0)->rows().back();
    EXPECT_EQ(lastFolder->mapTo(demo->pane(0), QPoint(0, 0)).y() + lastFolder->height(),
              UI::DemoPane::kViewport);
}

TEST_F(ScrollDemoViewTest, PickAnAreaIsDoneAfterAScrollWithNothingSelected) {
    show(json{{"step", 1}});
    openScroll();
    type("1j");
    press(Code::escape);
    // Opening again clears both the selection and the scroll count, so the scroll made in the
    // first round no longer ticks the task.
    openScroll(); // selection none, yet a scroll happened before
    auto* copy = page<UI::ScrollCopy>();
    EXPECT_EQ(model().scroll->selected(), std::nullopt);
    EXPECT_EQ(model().scroll->scrolls(), 0) << "counted afresh on opening";
    EXPECT_FALSE(copy->tasks()->rows()[1]->state().done);
    type("1");
    type("j");
    // Escape clears the selection but not the count, and it is the count that keeps the task
    // ticked.
    press(Code::escape);
    EXPECT_EQ(model().scroll->selected(), std::nullopt);
    EXPECT_TRUE(copy->tasks()->rows()[1]->state().done) << "a scroll counts though nothing is selected now";
}

// Vim ------------------------------------------------------------------------------------------------

using VimDemoViewTest = DemoViewTest;

TEST_F(VimDemoViewTest, TasksModesSelectionAndPendingAsDrawn) {
    show(json{{"step", 2}});
    auto* demo = page<UI::VimDemo>();
    auto* copy = page<UI::VimCopy>();
    ASSERT_TRUE(demo && copy);
    EXPECT_EQ(demo->pill(), "INSERT");
    EXPECT_FALSE(demo->hint()->isVisibleTo(demo));
    look("onboarding-vim-start");
    // Adds up the ticks as 0 or 1 each, so the test follows how many tasks are done without tying
    // itself to which.
    auto doneTasks = [&] {
        int done = 0;
        for (auto* row : copy->tasks()->rows())
            done += row->state().done;
        return done;
    };
    press(Code::escape);
    EXPECT_EQ(demo->pill(), "NORMAL");
    EXPECT_TRUE(demo->hint()->isVisibleTo(demo));
    EXPECT_EQ(doneTasks(), 1);
    look("onboarding-vim-normal");
    // Goes to the start of the text first, so that "vl" selects exactly its first two characters:
    // the first shows as tinted and the second lies under the cursor block.
    type("gg");
    type("vl");
    EXPECT_EQ(demo->pill(), "VISUAL");
    EXPECT_EQ(demo->editor()->text().marked().substr(0, 6), "{M}[e]")
        << "the selection tinted but under the block";
    EXPECT_FALSE(demo->hint()->isVisibleTo(demo));
    look("onboarding-vim-visual");
    press(Code::escape);
    chord({ModifierKey::LeftShift}, Code::v);
    EXPECT_EQ(demo->pill(), "V-LINE");
    look("onboarding-vim-visual-line");
    press(Code::escape);
    type("/Vim");
    EXPECT_EQ(demo->pill(), "SEARCH");
    EXPECT_EQ(demo->pending()->text(), "/Vim");
    look("onboarding-vim-search");
    press(Code::returnKey);
    // A count and an operator with no motion yet, so the engine waits and shows what it has.
    // Escape then drops both and deletes nothing.
    type("2d");
    EXPECT_EQ(demo->pending()->text(), "2d");
    look("onboarding-vim-pending");
    press(Code::escape);
    EXPECT_EQ(demo->pending()->text(), "");
    // In order: a move left, a deleted line, a new line opened in Insert mode and a character
    // typed into it, which brings the finished tasks to four.
    type("hddox");
    EXPECT_EQ(doneTasks(), 4);
    // Reset has to undo everything at once: the ticks, the mode and the edited text.
    QTest::mouseClick(copy->reset(), Qt::LeftButton, {}, copy->reset()->rect().center());
    settle();
    EXPECT_EQ(doneTasks(), 0);
    EXPECT_EQ(demo->pill(), "INSERT");
    EXPECT_EQ(model().vim->engine.textString(), VimDemoModel::text);
    expectAppUntouched();
}

// One pass ---------------------------------------------------------------------------------------------

TEST_F(DemoViewTest, OnePassByKeysAloneFromTheFirstDemoToTheHyperStep) {
    // No step is given, so the window has to begin at the first demo by itself.
    show(std::nullopt);
    ASSERT_EQ(model().step(), Step::click);
    look("onboarding-pass-click");
    openClick();
    type("a");
    // The 1.5 s covers the page's own move to the next step. Each step is asserted before more
    // keys are sent, because keys meant for one demo would mean something else in another.
    settle(seconds(1.5));
    ASSERT_EQ(model().step(), Step::scroll);
    look("onboarding-pass-scroll");
    openScroll();
    type("2jjj");
    settle(seconds(1.5));
    ASSERT_EQ(model().step(), Step::vim);
    look("onboarding-pass-vim");
    press(Code::escape);
    // Up a line, one character deleted, then "!" typed at the end of the line: enough of the Vim
    // tasks to move on.
    type("kxA!");
    settle(seconds(1.5));
    ASSERT_EQ(model().step(), Step::hyper);
    look("onboarding-pass-hyper");
    expectAppUntouched();
}

} // namespace
} // namespace Kestrova::Testing
