// The Vim pane's controls written and followed, and the Moves pane's search as a person types it.

#include "PaneTestSupport.hpp"

#include "Kestrova/Keys/InputSourceSwitcher.hpp"
#include "Kestrova/Settings/SettingsNav.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/SettingsPanes.hpp"
#include "Platform/KeyCodes.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using UI::MovesPane;
using UI::VimPane;

// Holds the pane and the navigation object it shares with the test, so that a test can press a
// link and read where it led.
struct VimPaneTest : PaneScenario {
    std::shared_ptr<SettingsNav> navigation = std::make_shared<SettingsNav>();
    std::unique_ptr<VimPane> pane;
    // The pane is built here and not in the constructor, so a test can store settings first and
    // see how the pane opens on them.
    VimPane& open() {
        pane = std::make_unique<VimPane>(navigation);
        return show(pane);
    }
    // Valid only after open(), since there is no pane to ask before it.
    const VimPane::Parts& parts() { return pane->parts(); }
};

// Relies on both switches starting on: the first click turns Vim off, and the stored value of the
// list switch must survive being dimmed.
TEST_F(VimPaneTest, VimOffDimsOnlyTheListsSwitch) {
    open();
    click(parts().vimEnabled);
    EXPECT_FALSE(defaults().boolean("vimEnabled"));
    EXPECT_FALSE(parts().nonTextVim->isEnabled());
    click(parts().nonTextVim); // dimmed: the click changes nothing
    EXPECT_TRUE(defaults().boolean("nonTextVim"));
    EXPECT_TRUE(parts().blockCursor->isEnabled());
    look(*pane, "vim", "off");
    // Dimmed as a person sees it: the switch and every text of its row draw at most two thirds as strong.
    auto row = parts().nonTextVim->parentWidget();
    auto inRow = row->findChildren<QWidget*>();
    // Measured while the row is dimmed and in the order of inRow, so the same index finds the same
    // part once the row is enabled again.
    std::vector<int> dimmed;
    for (auto* part : inRow)
        dimmed.push_back(strongestInk(*part));
    click(parts().vimEnabled);
    EXPECT_TRUE(parts().nonTextVim->isEnabled());
    for (qsizetype index = 0; index < inRow.size(); ++index) {
        // Hidden parts and containers with a layout are passed over, which leaves the visible
        // parts that hold no others.
        if (!inRow[index]->isVisible() || inRow[index]->layout()) continue;
        // Two thirds in whole numbers, without division: against a full strength of 90, 59 passes
        // (177 < 180) and 60 does not (180 < 180).
        EXPECT_LT(dimmed[index] * 3, strongestInk(*inRow[index]) * 2)
            << inRow[index]->metaObject()->className();
    }
}

// The stored identifier belongs to no enabled layout. Opening the pane must neither select
// something else nor write over the setting; only a choice by the user changes it.
TEST_F(VimPaneTest, TheLayoutPickerKeepsAStoredLayoutThatMatchesNothing) {
    Platform::InputSource german;
    german.identifier = "com.apple.keylayout.German";
    german.localizedName = "German";
    sim.desktop.addInputSource(german);
    // Stored before open(), so that the pane meets the unknown layout while it is being built.
    defaults().set("normalInputSource", "com.apple.keylayout.Disabled");
    open();
    auto* picker = parts().layout;
    EXPECT_EQ(picker->itemText(0), "Keep the current layout");
    // One more than the enabled layouts, for the entry at index 0 that keeps the current one.
    EXPECT_EQ(picker->count(), static_cast<int>(InputSourceSwitcher::enabledLayouts().size()) + 1);
    // A combo box reports -1 when no entry is selected.
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(defaults().string("normalInputSource"), "com.apple.keylayout.Disabled");
    look(*pane, "vim", "unmatched-layout");
    choose(picker, "German");
    EXPECT_EQ(defaults().string("normalInputSource"), "com.apple.keylayout.German");
    choose(picker, "Keep the current layout");
    EXPECT_EQ(defaults().string("normalInputSource"), "");
}

TEST_F(VimPaneTest, TheStepperStopsAtOneAndEightWithItsTitle) {
    open();
    EXPECT_EQ(parts().shiftWidthTitle->text(), "Indent width: 4");
    // From 4, four presses reach 8 and the last two must change nothing.
    for (int step = 0; step < 6; ++step)
        press(parts().shiftWidth, Qt::Key_Up);
    EXPECT_EQ(defaults().integer("shiftWidth"), 8);
    EXPECT_EQ(parts().shiftWidthTitle->text(), "Indent width: 8");
    // From 8, seven presses reach 1 and three more press against the lower end.
    for (int step = 0; step < 10; ++step)
        press(parts().shiftWidth, Qt::Key_Down);
    EXPECT_EQ(defaults().integer("shiftWidth"), 1);
    EXPECT_EQ(parts().shiftWidthTitle->text(), "Indent width: 1");
}

TEST_F(VimPaneTest, EscapeSegmentsResetAndShortcut) {
    open();
    const char* stored[] = {"cmd", "opt", "ctrl", "shift", "none"};
    // After each click all five segments are looked at, so a segment that stays checked beside the
    // new one is caught as well.
    for (size_t index = 0; index < 5; ++index) {
        click(parts().escapeSegments[index]);
        EXPECT_EQ(defaults().string("escapeModifier"), stored[index]);
        for (size_t other = 0; other < 5; ++other)
            EXPECT_EQ(parts().escapeSegments[other]->isChecked(), other == index);
    }

    // Written straight to the defaults with the pane already open, to give the reset button
    // something to remove.
    defaults().set("escLearned", nlohmann::json{{"com.example.Editor", {{"single", 3}}}});
    click(parts().resetEscLearned);
    EXPECT_FALSE(defaults().object("escLearned"));
    click(parts().resetEscLearned); // nothing left to remove
    EXPECT_FALSE(defaults().object("escLearned"));

    // The recorder works while its switch is off, and switching on keeps what was recorded.
    namespace Code = Platform::KeyCode;
    namespace Flag = Platform::EventFlags;
    click(parts().shortcut->button());
    // Escape without modifiers ends the recording and leaves the stored shortcut as it was.
    keyDown(Code::escape);
    EXPECT_FALSE(parts().shortcut->recording());
    EXPECT_EQ(defaults().string("enterShortcut"), "ctrl+[");
    click(parts().shortcut->button());
    keyDown(Code::home); // no name: the recorder waits for one it can write
    EXPECT_TRUE(parts().shortcut->recording());
    // The same recording is still running after the refused key. The modifiers are stored as
    // words, "ctrl+opt+j", and shown as symbols, "⌃⌥J".
    keyDown(Code::j, Flag::control | Flag::option);
    EXPECT_EQ(defaults().string("enterShortcut"), "ctrl+opt+j");
    EXPECT_FALSE(defaults().boolean("enterShortcutEnabled"));
    // The reset button is there only while the shortcut differs from "ctrl+[". isHidden() asks
    // about the button itself, whereas isVisible() would also depend on its parents being shown.
    EXPECT_FALSE(parts().shortcut->resetButton()->isHidden());
    click(parts().shortcutEnabled);
    EXPECT_TRUE(defaults().boolean("enterShortcutEnabled"));
    EXPECT_EQ(defaults().string("enterShortcut"), "ctrl+opt+j");
    EXPECT_EQ(parts().shortcut->shownText(), "⌃⌥J");
    look(*pane, "vim", "recorded-shortcut");
    expectUnclipped(*parts().shortcut->button(), *pane);
    click(parts().shortcut->resetButton());
    EXPECT_EQ(defaults().string("enterShortcut"), "ctrl+[");
    EXPECT_TRUE(parts().shortcut->resetButton()->isHidden());
}

TEST_F(VimPaneTest, TheLinksGoToTheirPanes) {
    open();
    // Asserted because the lines below index both links.
    ASSERT_EQ(parts().links.size(), 2u);
    click(parts().links[0]);
    EXPECT_EQ(navigation->current, Pane::apps);
    click(parts().links[1]);
    EXPECT_EQ(navigation->current, Pane::moves);
}

struct MovesPaneTest : PaneScenario {
    std::unique_ptr<MovesPane> pane;
};

// Types each search into the field and compares the groups left, in order, with their row counts.
// Groups without a match must be gone, not shown empty.
TEST_F(MovesPaneTest, SearchesMatchKeysThenDescriptions) {
    pane = std::make_unique<MovesPane>();
    show(pane);
    using Counts = std::vector<std::pair<std::string, size_t>>;
    // The state names both the failure trace and the saved image.
    struct Case {
        const char* state;
        QString typed;
        Counts groups;
    };
    // The unfiltered table has 41 rows (14 + 10 + 8 + 3 + 6). A single space is a real search and
    // not an empty one: it leaves 40, dropping one row of the last group. "DD" shows that case is
    // ignored.
    const Case cases[] = {
        {"empty",
         "",
         {{"Motions", 14},
          {"Operators", 10},
          {"Text objects", 8},
          {"Insert", 3},
          {"Visual & command line", 6}}},
        {"paragraph", "paragraph", {{"Motions", 1}, {"Text objects", 1}}},
        {"dd", "DD", {{"Motions", 1}, {"Operators", 1}}},
        {"space",
         " ",
         {{"Motions", 14},
          {"Operators", 10},
          {"Text objects", 8},
          {"Insert", 3},
          {"Visual & command line", 5}}},
        {"case", "case", {{"Operators", 2}, {"Visual & command line", 1}}},
        {"nothing", "zzz", {}},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.state);
        // Cleared first, or the keys would be added to the previous row's search.
        pane->searchField()->clear();
        QTest::keyClicks(pane->searchField(), row.typed);
        settle();
        Counts shown;
        for (auto& group : pane->shown())
            shown.emplace_back(std::string(group.id), group.items.size());
        EXPECT_EQ(shown, row.groups);
        look(*pane, "moves", row.state);
    }
    // Each group matches in its own way: "dd cc yy" has the letters in its keys, while "H M L"
    // does not and is found by its description.
    auto dd = MovesPane::matching("DD");
    EXPECT_EQ(dd[0].items[0].keys, "H M L");
    EXPECT_EQ(dd[1].items[0].keys, "dd cc yy");
    auto caseRows = MovesPane::matching("case");
    EXPECT_EQ(caseRows[0].items[0].keys, "g~ gu gU");
    EXPECT_EQ(caseRows[0].items[1].keys, "r{c} ~");
    EXPECT_EQ(MovesPane::matching(" ").back().items.size(), 5u); // all but "gv"
}

// A filtered row must be as tall as it was in the full table, and no visible text may be cut off.
TEST_F(MovesPaneTest, AFilterKeepsTheRowsHeightsAndTheirDescenders) {
    pane = std::make_unique<MovesPane>();
    show(pane);
    // A row is recognised by its rich text label, the one with the keys. The other labels under
    // the same parent are its descriptions, and each is stored with the parent's height.
    auto rowHeights = [&] {
        std::map<std::string, int> heights;
        for (auto* label : pane->findChildren<QLabel*>())
            if (label->isVisible() && label->textFormat() == Qt::RichText)
                for (auto* title : label->parentWidget()->findChildren<QLabel*>())
                    if (title != label)
                        heights[title->text().toStdString()] = label->parentWidget()->height();
        return heights;
    };
    auto before = rowHeights();
    // Makes sure that the lookup finds rows at all before anything is compared with it.
    ASSERT_TRUE(before.contains("paragraphs"));
    for (auto* typed : {"paragraph", "p", "line"}) {
        SCOPED_TRACE(typed);
        pane->searchField()->clear();
        QTest::keyClicks(pane->searchField(), typed);
        settle();
        auto after = rowHeights();
        // With no rows the loop below would pass without checking anything.
        ASSERT_FALSE(after.empty());
        // A description missing from the first measurement reads as height 0 through the map's
        // operator, so it fails the comparison instead of passing unnoticed.
        for (auto& [description, height] : after)
            EXPECT_EQ(height, before[description]) << description;
        for (auto* label : pane->findChildren<QLabel*>())
            if (label->isVisible()) expectUnclipped(*label, *pane);
    }
    // The field still holds "line", the last search typed, and the image shows that state.
    look(*pane, "moves", "filtered-line");
}

// The symbol ⌃ must get a font of its own inside the monospaced text, and the angle brackets of
// "<.>" must be escaped, or a rich text label would read them as a tag.
TEST_F(MovesPaneTest, TheKeySymbolsAreDrawnInTheSystemFace) {
    QFont mono = UI::Look::font(UI::TextStyle::callout, FontWeight::Medium, FontDesign::Monospaced);
    auto html = UI::Look::fixedWithKeySymbols("u ⌃R <.>", mono);
    EXPECT_NE(html.indexOf("font-family:'Inter'"), -1);
    EXPECT_NE(html.indexOf("&lt;.&gt;"), -1) << "the table's text is never markup";
    QLabel label;
    label.setTextFormat(Qt::RichText);
    label.setText(html);
    // QLabel hands back the markup it was given, so this counts the spans in the source and not in
    // what is drawn.
    EXPECT_EQ(label.text().count("<span"), 3);
}

TEST_F(MovesPaneTest, TheQuotesAndExRowsAreExact) {
    auto& groups = MovesPane::groups();
    // Rows are addressed by position: group 2 is the text objects and group 4 the visual and
    // command line rows, so reordering the table breaks these checks.
    EXPECT_EQ(groups[2].items[3].keys, "i\" a\" i' a' i` a`");
    // Six pairs of two characters and five spaces make 17 bytes; a curly quote would take more
    // than one byte and change the count.
    EXPECT_EQ(groups[2].items[3].keys.size(), 17u);
    // The spacing is compared too: two spaces between the commands, but one between the last two.
    EXPECT_EQ(groups[4].items[5].keys, ":N  :s  :d  :y  :j  :m  :t  :g  :v  :normal  :> :<");
}

} // namespace
} // namespace Kestrova::Testing
