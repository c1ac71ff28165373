// The Click pane's sample labels for the label characters, counted in characters as Click mode
// counts them, and the theme names its link row shows; the pane as a person uses it: the target
// tiles, the presets, the label field typed in, and the preview of labels drawn on its mock window.

#include "PaneTestSupport.hpp"

#include "Kestrova/Settings/SettingsNav.hpp"
#include "Kestrova/UI/ClickPane.hpp"
#include "Kestrova/UI/ClickPreview.hpp"
#include "Kestrova/UI/Controls.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/ShortcutRecorder.hpp"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using Labels = std::vector<std::string>;
using UI::ClickPane;

TEST(ClickPaneRulesTest, PreviewLabelsGraphemes) {
    // The characters are upper-cased, everything but letters and numbers is dropped, and repeats
    // are removed. The first one left is then paired with each that follows, up to seven labels:
    // "ssaa" leaves S and A and gives SA, and "abcdefghijk" stops at AH. A single character left
    // over is a label by itself.
    const std::pair<std::string, Labels> cases[] = {
        {"", {}},
        {" ,.!", {}},
        {"a", {"A"}},
        {"a!a", {"A"}},
        {"aaa", {"A"}},
        {"aA", {"A"}},
        {"ab", {"AB"}},
        {"ssaa", {"SA"}},
        {"sadfjklewcmpgh", {"SA", "SD", "SF", "SJ", "SK", "SL", "SE"}},
        {"abcdefghijk", {"AB", "AC", "AD", "AE", "AF", "AG", "AH"}},
        {"aoeuhtns", {"AO", "AE", "AU", "AH", "AT", "AN", "AS"}},
        {"ßa", {"SA"}}, // upper-cased first: ß becomes SS
        {"\u00e9e\u0301a", {"\u00c9A"}},           // composed and decomposed é are one character
        {"a\U0001F44D\U0001F3FDb", {"AB"}},        // an emoji is no letter, and goes whole
        {"1\u0416", {"1\u0416"}},                  // numbers and any script's letters
    };
    for (auto& [alphabet, labels] : cases)
        EXPECT_EQ(ClickPane::previewLabels(alphabet), labels) << alphabet;
}

TEST(ClickPaneRulesTest, ThemeTitles) {
    // The stored name has to match exactly, in lower case; "Dark", an unknown name and an empty
    // one all fall back to Original.
    const std::pair<const char*, const char*> cases[] = {{"original", "Original"}, {"dark", "Dark"},
                                                         {"light", "Light"},       {"custom", "Custom"},
                                                         {"Dark", "Original"},     {"neon", "Original"},
                                                         {"", "Original"}};
    for (auto& [theme, title] : cases)
        EXPECT_EQ(ClickPane::themeTitle(theme), title) << theme;
}

// The pane ----------------------------------------------------------------------------------------

struct ClickPaneTest : PaneScenario {
    // The name differs from the inherited look() on purpose of scope: a member with the same name
    // would hide the one called here.
    void look_(const std::string& state) { look(*pane, "click", state); }
    // Shared with the pane, so a test can read where a click on the link row has led.
    std::shared_ptr<SettingsNav> navigation = std::make_shared<SettingsNav>();
    std::unique_ptr<ClickPane> pane;
    ClickPane& open() {
        pane = std::make_unique<ClickPane>(navigation);
        return show(pane);
    }
    // Belongs to the pane open at the moment, so parts have to be fetched again after open()
    // rather than kept across it.
    const ClickPane::Parts& parts() { return pane->parts(); }
    std::vector<std::string> chipTexts() {
        std::vector<std::string> texts;
        for (auto* chip : parts().preview->chips())
            texts.push_back(chip->text());
        return texts;
    }
    // Takes effect for a pane opened afterwards, which is why the tests that photograph a pane set
    // the version first and then open it anew.
    void runOn(const std::string& version) { sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version}); }
    // Both looks: before version 26 under the state's name, from it on with "-26" after it.
    template <class Body> void inBothLooks(Body body) {
        // The desktop is left at version 26.0 when this returns, so whatever a test does next runs
        // under the newer one.
        for (auto [version, suffix] : {std::pair{"15.4", ""}, std::pair{"26.0", "-26"}}) {
            runOn(version);
            body(std::string(suffix));
        }
    }
};

TEST_F(ClickPaneTest, TilesToggleFromEveryPartAndFollowTheirKey) {
    open();
    auto* tile = parts().menuBar;
    ASSERT_TRUE(tile->isOn());
    // Title, subtitle, the empty middle, the check mark: each click flips it.
    const QPoint spots[] = {{60, 20},
                            {60, tile->height() - 18},
                            {tile->width() / 2 + 30, tile->height() / 2},
                            {tile->width() - 25, tile->height() / 2}};
    // Starts from the tile being on, as checked above, and turns with each click. After the four
    // clicks the setting is on again, which the later click on this tile relies on.
    bool expected = true;
    for (auto spot : spots) {
        QTest::mouseClick(tile, Qt::LeftButton, {}, spot);
        settle();
        expected = !expected;
        EXPECT_EQ(defaults().boolean("clickMenuBar"), expected) << spot.x() << "," << spot.y();
    }
    // Written elsewhere: the tile shows it, and says so to assistive tools.
    Prefs::shared().set(Settings::clickDock, true);
    settle();
    EXPECT_TRUE(parts().dock->isOn());
    auto* accessible = QAccessible::queryAccessibleInterface(parts().dock);
    ASSERT_TRUE(accessible);
    // The tile reports being on as the selected state, which has to follow the setting and not
    // only clicks.
    EXPECT_TRUE(accessible->state().selected);
    click(parts().menuBar);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(parts().menuBar)->state().selected);
    inBothLooks([&](const std::string& look) {
        // By now the Dock setting is on and the menu bar one has been clicked off, so the same
        // tile can be drawn in both states just by giving it one setting or the other.
        for (auto [setting, name] :
             {std::pair{Settings::clickDock, "on"}, std::pair{Settings::clickMenuBar, "off"}}) {
            UI::TargetTile tile("Dock", "Apps and folders", "dock.rectangle", setting);
            tile.resize(300, tile.sizeHint().height());
            keep(UI::Render::widget(tile), std::string("target-tile-") + name + look);
        }
    });
}

TEST_F(ClickPaneTest, APresetIsWrittenAndThePreviewFollowsInPlace) {
    open();
    EXPECT_EQ(chipTexts(), (Labels{"SA", "SD", "SF", "SJ", "SK", "SL", "SE"}));
    auto* field = parts().alphabet;
    // The menu's entries are used directly, without opening it on screen.
    auto* menu = UI::presetsMenu(*parts().presets);
    ASSERT_TRUE(menu);
    std::vector<std::string> names;
    for (auto* action : menu->actions())
        names.push_back(action->text().toStdString());
    EXPECT_EQ(names, (Labels{"Home row", "QWERTY home", "Dvorak home", "Colemak home"}));
    EXPECT_EQ(parts().presets->toolTip(), "Presets");
    // The third entry is "Dvorak home", whose characters are aoeuhtns.
    menu->actions()[2]->trigger();
    settle();
    EXPECT_EQ(defaults().string("hintAlphabet"), "aoeuhtns");
    EXPECT_EQ(chipTexts(), (Labels{"AO", "AE", "AU", "AH", "AT", "AN", "AS"}));
    // The same pointer means the field was updated in place; a new one would lose the focus and
    // the caret of a person typing.
    EXPECT_EQ(parts().alphabet, field) << "the field is never made again";
    EXPECT_EQ(field->text(), "aoeuhtns");
    inBothLooks([&](const std::string& look) {
        // The former pane is destroyed before the next is built; open() alone would have both
        // alive for a moment. The field pointer taken above is dead from here on.
        pane.reset();
        open();
        look_("dvorak" + look);
    });
}

TEST_F(ClickPaneTest, TypingInTheLabelFieldKeepsItsFocusAndCaret) {
    // An empty string is stored so that typing starts from an empty field rather than from the
    // default characters.
    defaults().set("hintAlphabet", "");
    open();
    auto* field = parts().alphabet;
    field->setFocus();
    settle();
    // Every key is written to the defaults at once, and the change coming back must neither
    // replace the field nor take its focus nor move the caret from the end.
    for (auto [key, typed] : {std::pair{'a', "a"}, std::pair{'b', "ab"}, std::pair{'c', "abc"}}) {
        QTest::keyClick(field, key);
        settle();
        EXPECT_EQ(defaults().string("hintAlphabet"), typed);
        EXPECT_EQ(parts().alphabet, field);
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->cursorPosition(), static_cast<int>(std::string(typed).size()));
    }
    // A is paired with each of the two others, so three characters give two labels.
    EXPECT_EQ(chipTexts(), (Labels{"AB", "AC"}));
    // The caret moved back stays where it was put while the preview follows.
    QTest::keyClick(field, Qt::Key_Left);
    // The caret went from 3 to 2, so the d lands between b and c and the caret ends at 3. Had the
    // field been filled again from the stored text, the caret could have jumped to the end at 4.
    QTest::keyClick(field, 'd');
    settle();
    EXPECT_EQ(defaults().string("hintAlphabet"), "abdc");
    EXPECT_EQ(field->cursorPosition(), 3);
    EXPECT_EQ(chipTexts(), (Labels{"AB", "AD", "AC"}));
}

TEST_F(ClickPaneTest, TheLinkRowNamesTheThemeAndTheStoredSize) {
    open();
    EXPECT_EQ(parts().look->subtitle(), "Original · 11 pt");
    EXPECT_EQ(parts().look->pane(), Pane::appearance);
    // Written straight to the defaults and not through the pane, so both the subtitle and the
    // preview have to follow changes made elsewhere.
    defaults().set("labelTheme", "dark");
    defaults().set("labelFontSize", 14LL);
    settle();
    EXPECT_EQ(parts().look->subtitle(), "Dark · 14 pt");
    EXPECT_EQ(parts().preview->fontSize(), 14);
    inBothLooks([&](const std::string& look) {
        pane.reset();
        open();
        look_("dark-14" + look);
    });
    // Click mode's size, never a size of nothing: the subtitle shows what is stored.
    defaults().set("labelTheme", "neon");
    defaults().set("labelFontSize", 0LL);
    settle();
    // The two differ by intent of the rule: an unknown theme is named Original and the stored 0 is
    // shown as it is, while the preview draws its labels at 9.
    EXPECT_EQ(parts().look->subtitle(), "Original · 0 pt");
    EXPECT_EQ(parts().preview->fontSize(), 9);
    for (auto* chip : parts().preview->chips())
        EXPECT_GE(chip->height(), 9);
    QTest::mouseClick(parts().look, Qt::LeftButton, {}, parts().look->rect().center());
    settle();
    // The click only sets the current page in the shared navigation, which is where the test reads
    // it.
    EXPECT_EQ(navigation->current, Pane::appearance);
}

TEST_F(ClickPaneTest, SwitchesAndTheBrowserSegmentsWriteTheirKeys) {
    open();
    click(parts().chain);
    EXPECT_TRUE(defaults().boolean("clickChain"));
    click(parts().clickAuto);
    EXPECT_FALSE(defaults().boolean("clickAuto"));
    // The two segments are the two values of one switch: the first stands for false and the second
    // for true, and checking one releases the other.
    auto& segments = parts().exhaustive->segments();
    EXPECT_TRUE(segments[0]->isChecked());
    click(segments[1]);
    EXPECT_TRUE(defaults().boolean("clickExhaustive"));
    EXPECT_TRUE(segments[1]->isChecked());
    EXPECT_FALSE(segments[0]->isChecked());
    EXPECT_EQ(parts().shortcut->value(), "cmd+shift+space");
    look_("edited");
}

// The preview -----------------------------------------------------------------------------------

struct ClickPreviewTest : PaneScenario {
    // Resolved when the fixture is made, after its base, and passed to each preview; a later
    // change of the theme needs configure() with a new style.
    LabelStyle style = LabelStyle::resolve("original", Prefs::shared());
};

TEST_F(ClickPreviewTest, DrawsAtMostSevenLabelsAndNoMoreThanItsPositions) {
    struct Case {
        const char* name;
        size_t labels, positions, drawn;
    };
    // What is drawn is the smallest of the labels, the positions and seven: ten labels on seven
    // positions give 7, seven labels on three positions give 3, and three labels on ten positions
    // give 3.
    const Case cases[] = {{"none", 0, 7, 0},
                          {"seven", 7, 7, 7},
                          {"ten", 10, 7, 7},
                          {"few-positions", 7, 3, 3},
                          {"ten-positions", 3, 10, 3}};
    for (auto& row : cases) {
        Labels labels;
        // Makes AB, AC and so on, up to AK for ten, so that each label has two characters and no
        // two are alike.
        for (size_t index = 0; index < row.labels; ++index)
            labels.push_back("A" + std::string(1, static_cast<char>('B' + index)));
        auto positions = UI::ClickPreview::panePositions();
        // Cuts the pane's positions down to the number wanted, or fills up with one repeated point
        // when more are asked for.
        positions.resize(row.positions, QPointF(300, 100));
        UI::ClickPreview preview(labels, style, 11, positions);
        preview.resize(560, UI::ClickPreview::kHeight);
        preview.show();
        settle();
        auto& chips = preview.chips();
        ASSERT_EQ(chips.size(), row.drawn) << row.name;
        for (size_t index = 0; index < chips.size(); ++index) {
            QRectF placed(chips[index]->geometry());
            // A widget's place is in whole pixels, so a chip's centre may be off its position by
            // up to one.
            EXPECT_NEAR(placed.center().x(), positions[index].x(), 1) << row.name << " " << index;
            EXPECT_NEAR(placed.center().y(), positions[index].y(), 1) << row.name << " " << index;
            // Only the first label shows a typed prefix, of one character.
            auto opacities = chips[index]->characterOpacities();
            // The first label looks as if its first character had been typed, so that one is
            // faded; the second character is at full strength in every label.
            EXPECT_EQ(opacities[0] < 1.0, index == 0) << row.name;
            EXPECT_EQ(opacities[1], 1.0);
        }
        keep(UI::Render::widget(preview), std::string("click-preview-") + row.name);
        auto* accessible = QAccessible::queryAccessibleInterface(&preview);
        ASSERT_TRUE(accessible);
        EXPECT_TRUE(accessible->state().invisible) << "decoration, passed over by assistive tools";
        // The chips must not turn up as children either, or a screen reader could still reach them
        // one by one.
        EXPECT_EQ(accessible->childCount(), 0);
    }
}

TEST_F(ClickPreviewTest, ANarrowPreviewClipsTheMockWindowAtItsRightEdge) {
    QWidget row;
    auto* layout = UI::boxLayout<QVBoxLayout>(&row, {0, 0, 0, 0}, 0);
    // Given the row as its parent, the preview is deleted with it.
    auto* preview = new UI::ClickPreview(ClickPane::previewLabels("sadfjklewcmpgh"), style, 11,
                                         UI::ClickPreview::panePositions(), &row);
    layout->addWidget(preview);
    // Narrower than the mock window, so that its right part has to be cut off instead of widening
    // the preview.
    row.resize(300, UI::ClickPreview::kHeight);
    row.show();
    settle();
    EXPECT_EQ(preview->width(), 300) << "it does not grow with the mock window";
    auto image = UI::Render::widget(*preview);
    // The picture has two pixels per point, hence the doubled coordinates in the colour checks
    // below.
    EXPECT_EQ(image.width(), 300 * 2);
    // The fourth card runs past the edge: drawn up to the last column, as far as the bounds go.
    auto cards = image.pixelColor(image.width() - 1, 100 * 2);
    // Taken in the same last column but lower, where no card is drawn. The card's pixel being more
    // opaque shows that drawing goes on right up to the edge.
    auto backdrop = image.pixelColor(image.width() - 1, 130 * 2);
    EXPECT_GT(cards.alpha(), backdrop.alpha());
    keep(image, "click-preview-narrow");
    defaults().set("labelTheme", "light");
    // Labels, style and size are changed together on the preview already shown. "abc" gives AB and
    // AC, so the seven chips have to shrink to two with none left over.
    preview->configure(ClickPane::previewLabels("abc"), LabelStyle::resolve("light", Prefs::shared()), 16);
    settle();
    EXPECT_EQ(preview->chips().size(), 2u);
    keep(UI::Render::widget(*preview), "click-preview-light-16");
}

} // namespace
} // namespace Kestrova::Testing
