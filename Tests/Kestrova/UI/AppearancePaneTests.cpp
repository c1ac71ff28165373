// The Appearance pane driven as a person uses it, the written defaults read back: the rows that
// are disabled or hidden by the settings, the sliders that store whole numbers and survive their
// own writes, the reset in order with pickers built again, a pane that writes nothing by being
// shown, the one preview timer; and its faces in both looks in $KS_RENDER_DIR.

#include "PaneTestSupport.hpp"

#include "Kestrova/Settings/SettingsNav.hpp"
#include "Kestrova/UI/AppearancePane.hpp"
#include "Kestrova/UI/Controls.hpp"
#include "Kestrova/UI/SettingsRoot.hpp"
#include "Kestrova/UI/ThemeTile.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/NotificationCenter.hpp"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <chrono>
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using UI::AppearancePane;
using UI::IslandPreview;
using Placement = IndicatorPlacement;
using namespace std::chrono_literals;

// Every value written to the store, in order, as (key, value): the store is compared with what it
// held before at each change notice, which the writer's `set` posts at once.
struct DefaultsRecorder {
    Platform::Defaults& store;
    // Taken when the recorder is built, so whatever a test stored earlier does not count as a
    // write.
    nlohmann::json before = store.persistentValues();
    std::vector<std::pair<std::string, nlohmann::json>> writes;
    // The token is the last member, so the store, the snapshot and the list are ready before the
    // first notice can arrive. The lambda holds this, which ties the observer to the recorder's
    // address.
    Platform::ObserverToken token = Platform::NotificationCenter::shared().addObserver(
        Platform::Notifications::defaultsChanged, [this](const Platform::Notification&) {
            // Only differences are recorded: setting a key to the value it already has leaves no
            // entry, and neither does removing a key, since the loop walks the keys present now.
            auto now = store.persistentValues();
            for (auto& [key, value] : now.items())
                if (!before.contains(key) || before[key] != value) writes.emplace_back(key, value);
            // Moving the snapshot forward after each notice keeps one write from being reported
            // again at the next.
            before = std::move(now);
        });
    explicit DefaultsRecorder(Platform::Defaults& store) : store(store) {}
    // The observer must go with the recorder, or a later notice would run the lambda on a
    // destroyed object.
    ~DefaultsRecorder() { Platform::NotificationCenter::shared().removeObserver(token); }
};

// The pane is built by open() and not by the constructor, so a test can first store the defaults
// the pane should find. The helpers that read parts() need an open pane.
struct AppearancePaneTest : PaneScenario {
    std::unique_ptr<AppearancePane> pane;
    AppearancePaneTest() {
        // Mid-tick, so a look at the preview does not depend on when in a tick the test runs.
        sim.setWallClock(std::chrono::sys_seconds(978307200s) + 650ms);
    }
    AppearancePane& open() {
        // On a second call the new pane is built before the assignment destroys the old one, so
        // for a moment both exist.
        pane = std::make_unique<AppearancePane>();
        return show(pane);
    }
    const AppearancePane::Parts& parts() const { return pane->parts(); }
    void runOn(const std::string& version) { sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version}); }
    // Lets the preview finish its motion before timers are counted or pictures taken. The wait
    // ends after two seconds at the latest, and its result is not checked here.
    void rest() {
        sim.runUntil([&] { return !parts().preview->animating(); }, Platform::seconds(2));
    }

    // Where the knob stands for a value in the setting's own units.
    static QPointF pointFor(const UI::Slider& slider, double value) {
        // The sliders count in hundredths: 12.5 becomes 1250 and 0.55 becomes 55. Rounding is
        // needed because a product can fall just short, as 0.29 * 100 does, and a plain cast would
        // then lose a step.
        return slider.pointOf(static_cast<int>(std::lround(value * 100)));
    }
    void mouse(UI::Slider& slider, QEvent::Type type, QPointF at) {
        // Qt reports the buttons still down after the event, so a release carries none while a
        // press and a drag carry the left one.
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, slider.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        // The event is delivered before sendEvent returns; settle() then lets the work it queued
        // finish, so callers can check the store and the widgets at once.
        QApplication::sendEvent(&slider, &event);
        settle();
    }

    // Returns a list and not one index, so that no selection gives an empty list and two checked
    // segments at once would fail a comparison.
    static std::vector<int> checked(UI::SegmentedControl& control) {
        std::vector<int> on;
        for (size_t index = 0; index < control.segments().size(); ++index)
            if (control.segments()[index]->isChecked()) on.push_back(int(index));
        return on;
    }
};

// The strings must match exactly, in case and in blanks: "Large", "compact " and "menubar" are all
// unknown. Unknown or empty input falls back to 1.0, not compact, and Auto.
TEST(AppearancePaneRules, ScaleStyleAndPlacementFromTheirStrings) {
    const std::pair<std::string, double> scales[] = {{"small", 0.85}, {"medium", 1.0}, {"large", 1.3},
                                                     {"Large", 1.0},  {"", 1.0},       {"huge", 1.0}};
    for (auto& [size, scale] : scales)
        EXPECT_EQ(AppearancePane::scale(size), scale) << size;
    const std::pair<std::string, bool> styles[] = {
        {"compact", true}, {"full", false}, {"Compact", false}, {"", false}, {"compact ", false}};
    for (auto& [style, compact] : styles)
        EXPECT_EQ(AppearancePane::compact(style), compact) << style;
    const std::pair<std::string, Placement> placements[] = {
        {"auto", Placement::Auto},  {"notch", Placement::Notch}, {"menuBar", Placement::MenuBar},
        {"Notch", Placement::Auto}, {"", Placement::Auto},       {"menubar", Placement::Auto}};
    for (auto& [raw, placement] : placements)
        EXPECT_EQ(AppearancePane::placement(raw), placement) << raw;
}

TEST_F(AppearancePaneTest, WithTheIndicatorOffRowsThreeToSevenAreDisabledAndKeepTheirValues) {
    // Stored before opening, so the check further down can tell a kept choice from a control that
    // went back to its first segment.
    defaults().set("hudStyle", "compact");
    open();
    for (auto* row : parts().indicatorRows)
        EXPECT_TRUE(row->isEnabled());
    click(parts().showHUD);
    EXPECT_FALSE(defaults().boolean("showHUD"));
    const auto& rows = parts().indicatorRows;
    // Stops the test if the row count changes, since the loop's limits and rows[3] below depend on
    // the positions.
    ASSERT_EQ(rows.size(), 9u);
    // Indexes 2 to 6 are rows three to seven. The first two and the last two stay enabled; among
    // the first must be the switch itself, or the indicator could not be turned on again.
    for (size_t index = 0; index < rows.size(); ++index)
        EXPECT_EQ(rows[index]->isEnabled(), index < 2 || index > 6) << "row " << index + 1;
    EXPECT_TRUE(rows[3]->isVisible());
    EXPECT_EQ(checked(*parts().style), std::vector<int>{1}) << "compact still shown";
    // The preview is asked for what it draws, and the caption is derived from those fields, so
    // this checks that the switch reached the preview and not just the rows.
    auto fields = parts().preview->fields();
    EXPECT_FALSE(fields.visible);
    EXPECT_EQ(IslandPreview::caption(fields, parts().preview->shown().scene).text, "The mode is not shown");
    look(*pane, "appearance", "indicator-off-15");

    // Turning the indicator on again must bring every row back, not only those that happen to hold
    // a changed value.
    click(parts().showHUD);
    EXPECT_TRUE(defaults().boolean("showHUD"));
    for (auto* row : rows)
        EXPECT_TRUE(row->isEnabled());
}

TEST_F(AppearancePaneTest, TheMenuBarRowIsAbsentOnlyForNotch) {
    struct Row {
        std::string raw;
        bool menuBarRow;
        Placement previewed;
        std::vector<int> segment;
    };
    // The last two rows hold strings the pane does not know. They preview and describe themselves
    // as Auto but check no segment, so the control does not claim a choice that was never stored.
    const Row rows[] = {{"auto", true, Placement::Auto, {0}},
                        {"notch", false, Placement::Notch, {1}},
                        {"menuBar", true, Placement::MenuBar, {2}},
                        {"sideways", true, Placement::Auto, {}},
                        {"Notch", true, Placement::Auto, {}}};
    open();
    // Kept from before the loop and compared after each change: a row that was built again would
    // have another address.
    auto* row = parts().menuBarRow;
    for (const auto& test : rows) {
        defaults().set("indicatorPlacement", test.raw);
        settle();
        EXPECT_EQ(parts().menuBarRow, row) << "the same row, shown or hidden";
        EXPECT_EQ(row->isVisible(), test.menuBarRow) << test.raw;
        EXPECT_EQ(parts().placementHelp->text().toStdString(),
                  AppearancePane::placementDescription(test.previewed))
            << test.raw;
        EXPECT_EQ(parts().preview->fields().placement, test.previewed) << test.raw;
        EXPECT_EQ(checked(*parts().placement), test.segment) << test.raw;
        EXPECT_EQ(defaults().string("indicatorPlacement"), test.raw) << "an unknown value is left as it is";
    }
    // Segments stand in the order auto, notch, menuBar, so index 1 stores "notch" and index 2
    // "menuBar". Clicking covers the way from control to store; the loop covered the way back.
    click(parts().placement->segments()[1]);
    EXPECT_EQ(defaults().string("indicatorPlacement"), "notch");
    EXPECT_FALSE(row->isVisible());
    look(*pane, "appearance", "notch-15");
    click(parts().placement->segments()[2]);
    EXPECT_EQ(defaults().string("indicatorPlacement"), "menuBar");
    EXPECT_TRUE(row->isVisible());
}

TEST_F(AppearancePaneTest, TheThemeSelectsItsTileAndOnlyCustomShowsItsRows) {
    struct Row {
        std::string theme;
        std::vector<bool> selected;
        bool customRows;
    };
    // The tiles stand in the order original, dark, light, custom. "neon" and "Custom" select none
    // of them. "dark" comes last so that the click below has a selected tile to clear.
    const Row rows[] = {{"original", {true, false, false, false}, false},
                        {"neon", {false, false, false, false}, false},
                        {"custom", {false, false, false, true}, true},
                        {"Custom", {false, false, false, false}, false},
                        {"dark", {false, true, false, false}, false}};
    open();
    for (const auto& test : rows) {
        defaults().set("labelTheme", test.theme);
        settle();
        std::vector<bool> selected;
        for (auto* tile : parts().tiles)
            selected.push_back(tile->selected());
        EXPECT_EQ(selected, test.selected) << test.theme;
        // The first two label rows show with every theme; those after them belong to the custom
        // look.
        for (size_t index = 0; index < parts().labelRows.size(); ++index)
            EXPECT_EQ(parts().labelRows[index]->isVisible(), index < 2 || test.customRows)
                << test.theme << " row " << index + 1;
    }
    // One click must do both halves: select the light tile and clear the dark one, which the last
    // table row left selected.
    click(parts().tiles[2]);
    EXPECT_EQ(defaults().string("labelTheme"), "light");
    EXPECT_TRUE(parts().tiles[2]->selected());
    EXPECT_FALSE(parts().tiles[1]->selected());
}

TEST_F(AppearancePaneTest, SliderSurvivesItsOwnWritesAndStoresWholeNumbers) {
    open();
    // A QPointer turns null when its widget is destroyed, so it can tell whether a write made the
    // pane replace the slider in mid-drag.
    QPointer<UI::Slider> slider = parts().fontSize;
    // The press alone already stores a value; the slider does not wait for the release.
    mouse(*slider, QEvent::MouseButtonPress, pointFor(*slider, 11));
    EXPECT_EQ(defaults().integer("labelFontSize"), 11);
    mouse(*slider, QEvent::MouseMove, pointFor(*slider, 12.5));
    EXPECT_EQ(defaults().integer("labelFontSize"), 13) << "12.5 rounds half away from zero";
    ASSERT_TRUE(slider) << "the write did not replace the slider under the pointer";
    EXPECT_EQ(parts().fontSize, slider.data());
    // No new press comes before this move. If the previous write had rebuilt or reset the slider,
    // the drag would be lost and 13 would stay stored.
    mouse(*slider, QEvent::MouseMove, pointFor(*slider, 15.2));
    EXPECT_EQ(defaults().integer("labelFontSize"), 15) << "the same drag takes the next step";
    mouse(*slider, QEvent::MouseButtonRelease, pointFor(*slider, 15.2));
    // The pointer was let go at 1520, but 15 is stored, so the knob must move back to 1500.
    EXPECT_EQ(slider->value(), 1500) << "let go, the knob shows what is stored";

    // The wheel scrolls the pane past the slider and changes nothing.
    QWheelEvent wheel(pointFor(*slider, 15), slider->mapToGlobal(pointFor(*slider, 15)), {}, {0, 120},
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the slider directly, with an upward turn of one notch, the amount a plain Qt slider
    // would act on.
    QApplication::sendEvent(slider, &wheel);
    settle();
    EXPECT_EQ(slider->value(), 1500);
    EXPECT_EQ(defaults().integer("labelFontSize"), 15);

    // The corner radius rounds too; the opacity is stored as it is.
    defaults().set("labelTheme", "custom");
    // The custom theme has to take effect before the radius and opacity sliders are used, since
    // their rows are hidden under the other themes.
    settle();
    auto& radius = *parts().radius;
    // 6.5 is stored as 7: the knob stands at 650 hundredths, and the half rounds up as it does for
    // the font size.
    mouse(radius, QEvent::MouseButtonPress, pointFor(radius, 6.5));
    mouse(radius, QEvent::MouseButtonRelease, pointFor(radius, 6.5));
    EXPECT_EQ(defaults().integer("labelRadius"), 7);
    auto& opacity = *parts().opacity;
    mouse(opacity, QEvent::MouseButtonPress, pointFor(opacity, 0.55));
    mouse(opacity, QEvent::MouseButtonRelease, pointFor(opacity, 0.55));
    // The value passes through the slider's 55 hundredths on its way to the store, so it is
    // compared with a small tolerance.
    EXPECT_NEAR(defaults().number("labelOpacity"), 0.55, 1e-9);
}

TEST_F(AppearancePaneTest, ShowingWritesNothingAndOutsideValuesStayStored) {
    defaults().set("labelTheme", "custom");
    defaults().set("labelFontSize", 30);
    defaults().set("labelRadius", 40);
    defaults().set("labelOpacity", 0.1);
    // Placed after the four settings and before open(), so the list holds exactly what building,
    // showing and refreshing the pane would write.
    DefaultsRecorder recorder(defaults());
    open();
    rest();
    defaults().set("showHintBar", false); // every bound control refreshes
    settle();
    // One entry means that only the test's own write was seen. A slider that stored its limited
    // value on refresh would add a second, such as a font size of 22.
    ASSERT_EQ(recorder.writes.size(), 1u) << recorder.writes.front().first;
    EXPECT_EQ(recorder.writes[0].first, "showHintBar");
    EXPECT_EQ(defaults().integer("labelFontSize"), 30);
    EXPECT_EQ(defaults().integer("labelRadius"), 40);
    EXPECT_EQ(defaults().number("labelOpacity"), 0.1);
    // The knob is limited to the slider's range: 30 shows as 22, the radius of 40 as 12 and the
    // opacity of 0.1 as 0.4, while the store keeps the original numbers.
    EXPECT_EQ(parts().fontSize->value(), 2200) << "shown at the nearer end";
    EXPECT_EQ(parts().radius->value(), 1200);
    EXPECT_EQ(parts().opacity->value(), 40);

    auto& slider = *parts().fontSize;
    // Showing a limited value must not block real input: a drag to 20 replaces the stored 30.
    mouse(slider, QEvent::MouseButtonPress, pointFor(slider, 20));
    mouse(slider, QEvent::MouseButtonRelease, pointFor(slider, 20));
    EXPECT_EQ(defaults().integer("labelFontSize"), 20) << "the user's move writes";
}

TEST_F(AppearancePaneTest, ResetWritesTheCustomLookInOrderAndBuildsThePickersAgain) {
    // Each of the five values that reset writes starts out different from its target, because the
    // recorder would not list a write that changes nothing. The theme and the font size are set to
    // show that reset leaves them alone.
    defaults().set("labelTheme", "custom");
    defaults().set("labelFontSize", 15);
    defaults().set("labelOpacity", 0.6);
    defaults().set("labelRadius", 9);
    defaults().set("labelTextColor", "#112233");
    defaults().set("labelBackgroundColor", "#445566");
    defaults().set("labelBorderColor", "#778899");
    open();
    ASSERT_EQ(parts().pickers.size(), 3u);
    EXPECT_EQ(hexString(parts().pickers[1]->color()), "#445566") << "pickers start from the stored colours";
    // Weak pointers to the first pickers, kept so the test can later see both that new ones took
    // their place and that the old ones were deleted.
    std::vector<QPointer<UI::HexColorPicker>> before(parts().pickers.begin(), parts().pickers.end());
    QPointer<QWidget> row = parts().pickerRow;

    DefaultsRecorder recorder(defaults());
    click(parts().reset);
    const std::vector<std::pair<std::string, nlohmann::json>> expected = {{"labelOpacity", 0.97},
                                                                          {"labelRadius", 4},
                                                                          {"labelTextColor", "#000000"},
                                                                          {"labelBackgroundColor", "#FFDB33"},
                                                                          {"labelBorderColor", "#000000"}};
    // The comparison covers order as well as content, so an extra write, a missing one or two
    // swapped ones all fail.
    EXPECT_EQ(recorder.writes, expected);
    EXPECT_EQ(defaults().string("labelTheme"), "custom");
    EXPECT_EQ(defaults().integer("labelFontSize"), 15);

    // One build came from opening the pane and the second from the reset. Pickers do not follow
    // the store by themselves, so building them again is how they get the reset colours.
    EXPECT_EQ(pane->pickerBuilds(), 2);
    ASSERT_EQ(parts().pickers.size(), 3u);
    std::vector<std::string> colours;
    for (size_t index = 0; index < 3; ++index) {
        // A destroyed picker reads as null here, so an address that the allocator reuses for the
        // new one cannot be mistaken for the old.
        EXPECT_NE(parts().pickers[index], before[index].data()) << "picker " << index << " built again";
        colours.push_back(hexString(parts().pickers[index]->color()));
    }
    EXPECT_EQ(colours, (std::vector<std::string>{"#000000", "#FFDB33", "#000000"}));
    for (auto& old : before)
        EXPECT_FALSE(old) << "the old pickers are gone";
    // Replacing the whole row would disturb the layout around it; the row must survive while its
    // three children change.
    EXPECT_EQ(parts().pickerRow, row.data()) << "only the pickers in the row are new";
    for (auto* picker : parts().pickers)
        EXPECT_TRUE(picker->isVisible());
}

// A picker writes its key, another writer too: the custom tile shows both, with its own radius
// and opacity; the picker keeps its own colour when someone else writes.
TEST_F(AppearancePaneTest, TheCustomTileFollowsAPickerAndAnotherWriter) {
    defaults().set("labelTheme", "custom");
    // Both values differ from the 4 and 0.97 expected of the chips below, so a tile that took the
    // stored radius or opacity would be noticed.
    defaults().set("labelRadius", 10);
    defaults().set("labelOpacity", 0.5);
    open();
    auto* custom = parts().tiles[3];
    ASSERT_EQ(custom->id(), "custom");
    // Picker 1 is the background colour. Setting it must pass through the store to reach the
    // chips, so both ends are checked.
    parts().pickers[1]->setColor(Prefs::color("#FF0000"));
    settle();
    EXPECT_EQ(defaults().string("labelBackgroundColor"), "#FF0000");
    for (auto* chip : custom->chips()) {
        EXPECT_EQ(chip->style().background, "#FF0000");
        EXPECT_EQ(chip->style().radius, 4);
        EXPECT_EQ(chip->style().opacity, 0.97);
    }
    // Written past the picker: the tile reads the store and shows green, while picker 0 keeps the
    // black it was built with.
    defaults().set("labelTextColor", "#00FF00");
    settle();
    EXPECT_EQ(custom->chips()[0]->style().text, "#00FF00");
    EXPECT_EQ(hexString(parts().pickers[0]->color()), "#000000") << "a picker does not follow other writers";
    // The first tile shows a fixed theme, so the custom colours just written must not leak into
    // it.
    EXPECT_EQ(parts().tiles[0]->chips()[0]->style(), LabelStyle::resolve("original", Prefs::shared()));
}

// Flipping every setting leaves the one preview with its one timer; leaving the pane, none.
TEST_F(AppearancePaneTest, OneTimerWhateverChanges) {
    // Counted before the pane exists, so the difference is what the pane adds.
    long baseline = Platform::Timer::live();
    open();
    rest();
    EXPECT_EQ(Platform::Timer::live(), baseline + 1);
    QPointer<IslandPreview> preview = parts().preview;
    // For a key that appears more than once the last value counts. That leaves the indicator
    // shown, compact, at 1.3 for "large", without keys, and with the unknown placement "x" read as
    // Auto, as the fields below expect.
    const std::pair<std::string, nlohmann::json> flips[] = {{"showHUD", false},
                                                            {"showHUD", true},
                                                            {"indicatorPlacement", "notch"},
                                                            {"indicatorPlacement", "menuBar"},
                                                            {"indicatorPlacement", "x"},
                                                            {"hudStyle", "compact"},
                                                            {"hudSize", "small"},
                                                            {"hudSize", "large"},
                                                            {"hudShowKeys", false},
                                                            {"showHintBar", false},
                                                            {"scrollPulse", false},
                                                            {"labelTheme", "custom"},
                                                            {"labelFontSize", 14},
                                                            {"labelRadius", 6},
                                                            {"labelOpacity", 0.8},
                                                            {"labelTextColor", "#FFFFFF"},
                                                            {"labelBackgroundColor", "#202020"},
                                                            {"labelBorderColor", "#FFFFFF"},
                                                            {"labelTheme", "dark"}};
    for (auto& [key, value] : flips) {
        defaults().set(key, value);
        settle();
        // Checked after every single flip, so a failure names the key that made the pane replace
        // its preview.
        EXPECT_EQ(parts().preview, preview.data()) << key;
    }
    rest();
    EXPECT_EQ(Platform::Timer::live(), baseline + 1);
    // Changing theme and colours from outside builds no pickers; opening the pane did so once.
    EXPECT_EQ(pane->pickerBuilds(), 1);
    EXPECT_EQ(preview->fields(), (IslandPreview::Fields{true, true, 1.3, false, Placement::Auto}));
    // Destroying the pane must stop the preview's timer with it, or each visit to the settings
    // would leave one running.
    pane.reset();
    settle();
    EXPECT_EQ(Platform::Timer::live(), baseline);
}

TEST_F(AppearancePaneTest, LeavingThePaneInTheWindowLeavesNoTimer) {
    auto navigation = std::make_shared<SettingsNav>();
    // Another pane is shown first, so the baseline holds whatever the window itself needs and only
    // the Appearance pane can add to it.
    navigation->go(Pane::moves);
    UI::PaneView view(navigation);
    view.resize(720, 1100);
    view.show();
    settle();
    long baseline = Platform::Timer::live();
    navigation->go(Pane::appearance);
    settle();
    // Confirms that the navigation really built the pane; otherwise the timer counts would say
    // nothing about it.
    ASSERT_TRUE(dynamic_cast<AppearancePane*>(view.paneContent()));
    EXPECT_EQ(Platform::Timer::live(), baseline + 1);
    navigation->go(Pane::moves);
    settle();
    // Here the pane is left through navigation and not destroyed by the test, so the view has to
    // let go of its old content.
    EXPECT_EQ(Platform::Timer::live(), baseline);
}

TEST_F(AppearancePaneTest, FacesInBothLooks) {
    for (auto [version, face] : {std::pair{"15.4", "15"}, std::pair{"26.0", "26"}}) {
        // The version is set before the pane is built, so that everything in it is made for the
        // look being drawn.
        runOn(version);
        // The first round ends with the notch placement and the custom theme stored. Removing the
        // keys lets the second round start from the defaults again.
        defaults().remove("labelTheme");
        defaults().remove("indicatorPlacement");
        defaults().remove("showHUD");
        open();
        rest();
        look(*pane, "appearance", std::string("defaults-") + face);
        expectUnclipped(*parts().fontSize, *pane);
        defaults().set("showHUD", false);
        settle();
        look(*pane, "appearance", std::string("indicator-off-") + face);
        // The indicator comes back on before the notch picture, so that picture shows enabled rows
        // and a visible indicator.
        defaults().set("showHUD", true);
        defaults().set("indicatorPlacement", "notch");
        settle();
        look(*pane, "appearance", std::string("notch-") + face);
        defaults().set("labelTheme", "custom");
        settle();
        look(*pane, "appearance", std::string("custom-") + face);
        // The reset button and the pickers can be measured only now, as the custom theme has
        // brought their rows into view.
        expectUnclipped(*parts().reset, *pane);
        for (auto* picker : parts().pickers)
            expectUnclipped(*picker, *pane);
    }
    // In the window, in both appearances: the glyphs of the menu-bar row take the dark inks too.
    for (auto [mode, name] : {std::pair{Platform::Appearance::Mode::Light, "light"},
                              std::pair{Platform::Appearance::Mode::Dark, "dark"}}) {
        // The appearance changes before the window is made, and a millisecond of virtual time lets
        // the change spread, so the window is built in the right inks from the start.
        Platform::Appearance::change(mode);
        sim.runFor(Platform::milliseconds(1));
        UI::SettingsRoot root;
        root.resize(960, 700);
        root.show();
        root.navigation()->go(Pane::appearance);
        settle();
        ASSERT_TRUE(dynamic_cast<AppearancePane*>(root.paneView()->paneContent()));
        sim.runFor(Platform::milliseconds(600)); // as the renderer lets a page settle
        // The last round of the loop above left version 26.0 in force, which is why both window
        // pictures carry 26 in their names.
        keep(UI::Render::widget(root), std::string("window-appearance-26-") + name);
    }
    // The appearance does not belong to a window or a pane of this test, so it is put back by hand
    // for whatever runs next.
    Platform::Appearance::change(Platform::Appearance::Mode::Light);
}

} // namespace
} // namespace Kestrova::Testing
