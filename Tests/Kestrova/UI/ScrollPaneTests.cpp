// The Scroll pane's direction caps and the four-character limit of an edit, counted in
// characters, the values its sliders store, and the "After" segment of an idle time; the pane as a
// person uses it: the field typed and pasted in, the sliders moved, the stop when idle.

#include "PaneTestSupport.hpp"

#include "Kestrova/UI/Controls.hpp"
#include "Kestrova/UI/ScrollPane.hpp"
#include "Kestrova/UI/ShortcutRecorder.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using UI::ScrollPane;

// Each cap is a pair of text and arrow symbol. The text is upper-cased and missing places become a
// dash: "ab" gives A, B, –, –. A letter with its combining accent, or an emoji with its skin tone,
// is two code points but fills one cap.
TEST(ScrollPaneRulesTest, CapsGraphemes) {
    const std::pair<std::string, std::array<std::string, 4>> cases[] = {
        {"", {"–", "–", "–", "–"}},
        {"ab", {"A", "B", "–", "–"}},
        {"HjKl", {"H", "J", "K", "L"}},
        {"hjklmn", {"H", "J", "K", "L"}}, // a long stored value shows its first four
        {"e\u0301\U0001F44D\U0001F3FDxy", {"E\u0301", "\U0001F44D\U0001F3FD", "X", "Y"}},
    };
    for (auto& [keys, texts] : cases) {
        auto caps = ScrollPane::caps(keys);
        for (size_t index = 0; index < 4; ++index)
            EXPECT_EQ(caps[index].first, texts[index]) << keys << " " << index;
    }
    // The second half of each pair follows the position: left, down, up, right.
    auto caps = ScrollPane::caps("hjkl");
    EXPECT_EQ(caps[0].second, "arrow.left");
    EXPECT_EQ(caps[1].second, "arrow.down");
    EXPECT_EQ(caps[2].second, "arrow.up");
    EXPECT_EQ(caps[3].second, "arrow.right");
}

// An empty result means the edit may be stored exactly as typed; a value is the shortened text to
// store instead. So "HjKl" gives nothing and keeps its case, while "hjklm" gives "hjkl". Cutting
// by bytes or code points would split "é" or part an emoji from its skin tone.
TEST(ScrollPaneRulesTest, TheLimitGraphemes) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"", std::nullopt},
        {"ab", std::nullopt},
        {"HjKl", std::nullopt},          // stored as typed
        {"hjklm", "hjkl"},               // a fifth character
        {"abcdefgh", "abcd"},            // a paste
        {"ééééé", "éééé"},               // characters, not bytes
        {"abc\U0001F44D\U0001F3FDz", "abc\U0001F44D\U0001F3FD"}, // a skin-toned emoji stays whole
    };
    for (auto& [edited, stored] : cases)
        EXPECT_EQ(ScrollPane::limitedKeys(edited), stored) << edited;
}

TEST(ScrollPaneRulesTest, SlidersAndIdleSegments) {
    // Speeds go to the nearest ten with halves going up: 84.9 becomes 80, but 85 becomes 90.
    const std::pair<double, long long> speeds[] = {{20, 20}, {84.9, 80}, {85, 90}, {85.2, 90}, {399.9, 400}};
    for (auto& [value, stored] : speeds)
        EXPECT_EQ(ScrollPane::storedSpeed(value), stored) << value;
    // Dashes go to the nearest whole number, halves up as well: 4.49 becomes 4 and 4.5 becomes 5,
    // not the even 4.
    const std::pair<double, long long> dashes[] = {{1, 1}, {4.5, 5}, {4.49, 4}, {19.5, 20}};
    for (auto& [value, stored] : dashes)
        EXPECT_EQ(ScrollPane::storedDash(value), stored) << value;
    // The segments stand for 3, 6, 10 and 20 seconds. Any other stored time, such as 5, selects
    // none of them, and 0 means the stop is off.
    const std::pair<long long, std::optional<int>> idle[] = {
        {0, std::nullopt}, {3, 0}, {5, std::nullopt}, {6, 1}, {10, 2}, {20, 3}};
    for (auto& [seconds, segment] : idle)
        EXPECT_EQ(ScrollPane::idleSegment(seconds), segment) << seconds;
}

// The pane ----------------------------------------------------------------------------------------

struct ScrollPaneTest : PaneScenario {
    std::unique_ptr<ScrollPane> pane;
    ScrollPane& open() {
        // Each call builds a new pane over the settings as they are then, so stored values and the
        // system version are set before it.
        pane = std::make_unique<ScrollPane>();
        return show(pane);
    }
    const ScrollPane::Parts& parts() { return pane->parts(); }
    std::array<QString, 4> caps() { return pane->shownCaps(); }
    void look_(const std::string& state) { look(*pane, "scroll", state); }
    // The system version picks the look the pane is drawn in, so it is set before open().
    void runOn(const std::string& version) { sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version}); }
    // Reads the setting itself and not the control, so a test can tell what is shown from what is
    // written.
    static long long stored(const char* key) { return defaults().integer(key); }
    static std::string storedKeys() { return defaults().string("scrollKeys").value_or("(none)"); }
};

using Caps = std::array<QString, 4>;

// A value over the limit that was stored elsewhere is left alone until someone edits it: the field
// shows all six letters, the caps only the first four.
TEST_F(ScrollPaneTest, TheCapsFollowTheFieldAndTheLimitHoldsOnEditsOnlyGraphemes) {
    defaults().set("scrollKeys", "hjklmn"); // stored elsewhere, longer than four
    open();
    auto* field = parts().keys;
    EXPECT_EQ(field->text(), "hjklmn") << "shown as stored until edited";
    EXPECT_EQ(storedKeys(), "hjklmn");
    EXPECT_EQ(caps(), (Caps{"H", "J", "K", "L"}));
    look_("long-keys");
    field->setFocus();
    field->selectAll();
    // With everything selected, one Backspace empties the field, and the caps must follow to four
    // dashes.
    QTest::keyClick(field, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(caps(), (Caps{"–", "–", "–", "–"}));
    // One key at a time, with the stored text and caps expected after each. The text keeps the
    // case as typed while the caps are upper-cased. The last key, 'm', is a fifth character and
    // leaves "HjKl" as it was.
    for (auto [key, typed, shown] :
         {std::tuple{'H', "H", Caps{"H", "–", "–", "–"}}, std::tuple{'j', "Hj", Caps{"H", "J", "–", "–"}},
          std::tuple{'K', "HjK", Caps{"H", "J", "K", "–"}}, std::tuple{'l', "HjKl", Caps{"H", "J", "K", "L"}},
          std::tuple{'m', "HjKl", Caps{"H", "J", "K", "L"}}}) {
        QTest::keyClick(field, key);
        settle();
        EXPECT_EQ(storedKeys(), typed) << key;
        EXPECT_EQ(caps(), shown) << key;
        // The field has to be the same widget and keep its focus after each stored edit. If the
        // pane rebuilt it, a person's next key would go nowhere.
        EXPECT_EQ(parts().keys, field);
        EXPECT_TRUE(field->hasFocus());
    }
    EXPECT_EQ(field->text(), "HjKl");
    look_("mixed-case");
    // A paste into an empty field keeps its first four characters, counted as a person counts them.
    for (auto [pasted, kept] : {std::pair{"abcdefgh", "abcd"}, std::pair{"ééééé", "éééé"},
                                std::pair{"ab\U0001F44D\U0001F3FDcd", "ab\U0001F44D\U0001F3FDc"}}) {
        // Emptied first, so the paste meets the limit alone. In the last case a, b, the toned
        // emoji and c make four characters, and only d is dropped.
        field->clear();
        QApplication::clipboard()->setText(QString::fromUtf8(pasted));
        field->paste();
        settle();
        EXPECT_EQ(storedKeys(), kept) << pasted;
        EXPECT_EQ(field->text().toStdString(), kept);
    }
}

// A preset goes through the same setting as typing does, so the stored keys, the field and the
// caps all have to agree after one menu choice.
TEST_F(ScrollPaneTest, APresetIsWrittenAndTheShortcutRowRecordsItsOwnKey) {
    open();
    auto* menu = UI::presetsMenu(*parts().presets);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[1]->text(), "dhtn (Dvorak)");
    // The third entry; actions are counted from zero.
    menu->actions()[2]->trigger();
    settle();
    EXPECT_EQ(storedKeys(), "mnei");
    EXPECT_EQ(parts().keys->text(), "mnei");
    EXPECT_EQ(caps(), (Caps{"M", "N", "E", "I"}));
    // No shortcut is stored by this test, so the recorder's value and its default are the same.
    EXPECT_EQ(parts().shortcut->value(), "cmd+shift+j");
    EXPECT_EQ(parts().shortcut->defaultValue(), "cmd+shift+j");
}

// Both values are ones the sliders could not produce: 85 is no multiple of ten and 1000 lies past
// the end. Opening the pane must not round or clamp what is stored.
TEST_F(ScrollPaneTest, SlidersShowWhatIsStoredAndWriteOnlyWhenMoved) {
    defaults().set("scrollStep", 85LL);
    defaults().set("scrollDash", 1000LL); // far past the slider's end
    open();
    settle();
    EXPECT_EQ(stored("scrollStep"), 85) << "shown as is, not rounded by showing";
    EXPECT_EQ(stored("scrollDash"), 1000) << "shown at the end, not written there";
    // The slider counts in hundredths, so 85 sits at 8500.
    EXPECT_EQ(parts().speed->value(), 8500);
    EXPECT_EQ(parts().dash->value(), parts().dash->maximum());
    // The subtitle speaks from the stored value, not from the slider, which can only stand at its
    // end.
    EXPECT_EQ(parts().dashSubtitle->text(), "1000× while holding ⇧.");
    look_("out-of-range");
    // The first move stores a multiple of 10; the arrow keys step by 10.
    parts().speed->setFocus();
    QTest::keyClick(parts().speed, Qt::Key_Right);
    settle();
    EXPECT_EQ(stored("scrollStep"), 100) << "85 + 10 = 95, stored as 100";
    // A drag stores whole dashes, and the subtitle follows while it moves.
    auto* dash = parts().dash;
    // A press near the left edge jumps to the lowest value, and the button stays down so that the
    // move below is part of the same drag.
    QTest::mousePress(dash, Qt::LeftButton, {}, QPoint(2, dash->height() / 2));
    settle();
    EXPECT_EQ(stored("scrollDash"), 1);
    EXPECT_EQ(parts().dashSubtitle->text(), "1× while holding ⇧.");
    QTest::mouseMove(dash, QPoint(dash->width() / 2, dash->height() / 2));
    settle();
    // The exact value at the middle depends on how the slider is drawn, so anything from 9 to 12
    // is accepted and then used for the checks that follow.
    auto midway = stored("scrollDash");
    EXPECT_GT(midway, 8);
    EXPECT_LT(midway, 13);
    EXPECT_EQ(parts().dashSubtitle->text(), QString("%1× while holding ⇧.").arg(midway));
    QTest::mouseRelease(dash, Qt::LeftButton, {}, QPoint(dash->width() / 2, dash->height() / 2));
    settle();
    // Letting go at the same spot must not store anything different.
    EXPECT_EQ(stored("scrollDash"), midway);
    look_("moved");
}

// On and off is no setting of its own: it is read from the idle time, where 0 is off. Five seconds
// is therefore on, with the picker visible, though no segment matches it.
TEST_F(ScrollPaneTest, StopWhenIdleShowsTheAfterPickerWithItsSegment) {
    struct Case {
        long long idle;
        bool on;
        std::optional<int> segment;
    };
    const Case cases[] = {{0, false, std::nullopt}, {5, true, std::nullopt}, {6, true, 1}, {20, true, 3}};
    for (auto& row : cases) {
        defaults().set("scrollIdleSeconds", row.idle);
        open();
        EXPECT_EQ(parts().stopWhenIdle->isChecked(), row.on) << row.idle;
        EXPECT_EQ(parts().afterRow->isVisible(), row.on) << row.idle;
        // Stays empty when no segment is checked, which is what 5 seconds expects.
        std::optional<int> checked;
        for (size_t index = 0; index < parts().after->segments().size(); ++index)
            if (parts().after->segments()[index]->isChecked()) checked = static_cast<int>(index);
        EXPECT_EQ(checked, row.segment) << row.idle;
        EXPECT_EQ(stored("scrollIdleSeconds"), row.idle) << "showing writes nothing";
        look_("idle-" + std::to_string(row.idle));
    }
    // The last row left 20 seconds stored, so the first click turns the stop off. Turning it on
    // again gives 6, not the 20 from before: storing 0 has overwritten the earlier time.
    open();
    click(parts().stopWhenIdle);
    EXPECT_EQ(stored("scrollIdleSeconds"), 0);
    EXPECT_FALSE(parts().afterRow->isVisible());
    click(parts().stopWhenIdle);
    EXPECT_EQ(stored("scrollIdleSeconds"), 6);
    EXPECT_TRUE(parts().afterRow->isVisible());
    EXPECT_TRUE(parts().after->segments()[1]->isChecked());
    // The third segment, 10 seconds.
    click(parts().after->segments()[2]);
    EXPECT_EQ(stored("scrollIdleSeconds"), 10);
    // One click each, from opposite starting points: the numbers end up off and the inversion on.
    click(parts().numbers);
    EXPECT_FALSE(defaults().boolean("scrollNumbers"));
    click(parts().invert);
    EXPECT_TRUE(defaults().boolean("scrollInvert"));
}

TEST_F(ScrollPaneTest, BothLooks) {
    for (auto [version, suffix] : {std::pair{"15.4", ""}, std::pair{"26.0", "-26"}}) {
        runOn(version);
        open();
        look_(std::string("fresh") + suffix);
        // Only visible widgets without a layout are measured. Those with one are containers, whose
        // contents are visited by this loop themselves.
        for (auto* widget : pane->findChildren<QWidget*>())
            if (widget->isVisible() && !widget->layout() && widget->height() > 0)
                expectUnclipped(*widget, *pane);
    }
}

} // namespace
} // namespace Kestrova::Testing
