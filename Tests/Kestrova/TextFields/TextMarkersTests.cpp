// Rich web editors through text markers: the marker walks against the Chromium-like editor, and
// hardware keys in, the editor's text and selection out.

#include "Rows.hpp"
#include "LogLines.hpp"
#include "TextFieldSession.hpp"

#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Time.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;
using Platform::Clock;
using Platform::Element;
using Platform::Range;
using Platform::milliseconds;

namespace {

TEST(TextMarkersSettable, OnlyOffsetsInFrontOfALineBreakAreRefused) {
    struct Row {
        std::u16string text;
        long long offset;
        bool settable;
    };
    const Row rows[] = {
        {u"ab\ncd", 2, false}, {u"ab\ncd", 0, true}, {u"ab\ncd", 1, true}, {u"ab\ncd", 3, true},
        {u"ab\ncd", 5, true},  {u"ab\n", 3, false},  {u"", 7, true},
    };
    for (auto& row : rows)
        EXPECT_EQ(TextMarkers::settable(row.text, row.offset), row.settable)
            << Platform::toUtf8(row.text) << " at " << row.offset;
}

enum class Shape { paragraphs, singleBlock };

struct MarkerScenario : testing::Test {
    Simulation sim;
    Fixtures::RichEditor page;

    void SetUp() override {
        Platform::Files::remove(Log::url());
        Layout::rebuild();
        Engine::shared().start();
        sim.runFor(milliseconds(1));
    }
    // Plain caret writes are refused in the paragraph editor (markers only) and skip a following
    // line break in the single-block one, as Chromium does.
    void open(Shape shape, const std::string& text, WebText web = {}, ApplicationKnobs knobs = {}) {
        web.paragraphBlocks = shape == Shape::paragraphs;
        if (shape == Shape::paragraphs) {
            page = Fixtures::chromiumEditor(sim.desktop, text, knobs);
        } else {
            page = Fixtures::browserPage(sim.desktop, Fixtures::webEditor(text, {"ProseMirror"}, web), knobs);
        }
        sim.desktop.setWebText(page.editor, web);
        sim.runFor(milliseconds(1));
    }
    void keys(std::string_view typed) { typeKeys(sim, typed); }
    std::string text() { return Platform::toUtf8(sim.desktop.text(page.editor)->value); }
    Range selection() { return sim.desktop.text(page.editor)->selection(); }
};

TEST_F(MarkerScenario, ParagraphOffsetsLandInTheirBlocks) {
    open(Shape::paragraphs, "ab\ncde");
    auto blocks = TextMarkers::blocks(page.editor);
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 2u);
    // Lengths 3 and 4: the separator lands at the end of the first block, past the end at the end.
    for (auto [offset, landed] : {std::pair{2LL, 2LL}, {3, 3}, {99, 6}, {-4, 0}}) {
        EXPECT_TRUE(TextMarkers::setParagraphSelection(page.editor, *blocks, offset, 0)) << offset;
        EXPECT_EQ(selection(), (Range{landed, 0})) << offset;
        EXPECT_EQ(TextMarkers::paragraphSelection(page.editor, *blocks), (Range{landed, 0})) << offset;
    }
    EXPECT_TRUE(TextMarkers::setParagraphSelection(page.editor, *blocks, 1, 4));
    EXPECT_EQ(selection(), (Range{1, 4}));
    EXPECT_EQ(TextMarkers::paragraphSelection(page.editor, *blocks), (Range{1, 4}));
    EXPECT_EQ(TextMarkers::selectionRange(page.editor), (Range{1, 4}));

    auto first = TextMarkers::start(page.editor);
    ASSERT_TRUE(first);
    EXPECT_EQ(TextMarkers::marker(page.editor, 0), first);
    EXPECT_EQ(TextMarkers::marker(page.editor, -3), first);
    EXPECT_EQ(TextMarkers::distance(page.editor, *first, *TextMarkers::marker(page.editor, 4)), 4);
}

TEST_F(MarkerScenario, AReversedSelectionReadsLikeTheForwardOne) {
    open(Shape::paragraphs, "ab\ncde");
    auto blocks = *TextMarkers::blocks(page.editor);
    auto from = *TextMarkers::marker(page.editor, 5), to = *TextMarkers::marker(page.editor, 1);
    // A marker range made from the later marker first still covers (1, 4).
    auto span = TextMarkers::range(page.editor, from, to);
    ASSERT_TRUE(span);
    ASSERT_EQ(Platform::accessibility().setAttribute(page.editor, "AXSelectedTextMarkerRange", *span),
              Platform::AXError::Success);
    EXPECT_EQ(TextMarkers::paragraphSelection(page.editor, blocks), (Range{1, 4}));
    auto position = TextMarkers::position(page.editor, blocks, from);
    ASSERT_TRUE(position);
    EXPECT_EQ(*position, (std::pair<std::size_t, long long>{1, 2}));
}

TEST_F(MarkerScenario, ASteadySelectionIsLeftAloneAfterTheQuietTime) {
    open(Shape::singleBlock, "ab\ncd");
    ASSERT_EQ(Platform::accessibility().setAttribute(page.editor, "AXSelectedTextRange", Range{1, 0}),
              Platform::AXError::Success);
    auto started = Clock::now();
    TextMarkers::stabilizeSelection(page.editor, 1, 0, "ab\ncd");
    auto took = Clock::now() - started;
    EXPECT_GE(took, milliseconds(160));
    EXPECT_LT(took, milliseconds(200));
    EXPECT_EQ(selection(), (Range{1, 0}));
}

TEST_F(MarkerScenario, ASelectionThatDriftsAfterTheWriteIsPutBack) {
    open(Shape::singleBlock, "abcd\nef");
    auto knobs = sim.desktop.knobs(page.pid);
    knobs.caretDrift = {1, milliseconds(50)};
    sim.desktop.setKnobs(page.pid, knobs);
    ASSERT_EQ(Platform::accessibility().setAttribute(page.editor, "AXSelectedTextRange", Range{1, 2}),
              Platform::AXError::Success);
    auto started = Clock::now();
    TextMarkers::stabilizeSelection(page.editor, 1, 2, "abcd\nef");
    EXPECT_LT(Clock::now() - started, milliseconds(450));
    sim.runFor(milliseconds(100));
    EXPECT_EQ(selection(), (Range{1, 2}));
}

struct KeysCase {
    const char* name;
    std::string text;
    std::string typed; // from Insert mode with the caret at the end; \x1b is Esc
    std::string expected;
    Range selection;
};

using TestSupport::PrintTo; // the rows print by name

const KeysCase keysCases[] = {
    // The block cursor on a line's last character ends in front of the line break.
    {"XBeforeALineBreak", "ab\ncd", "\x1bkx", "a\ncd", {0, 1}},
    {"DeleteLine", "ab\ncd\nef", "\x1bkdd", "ab\nef", {3, 1}},
    {"PutALineBelow", "ab\ncd", "\x1bggyyjp", "ab\ncd\nab", {6, 1}},
    {"VisualToLineEnd", "ab\ncd", "\x1bggv$", "ab\ncd", {0, 3}},
    {"YankToLineEndAndPut", "ab\ncd", "\x1bggv$yjP", "ab\nab\ncd", {3, 1}},
};

class MarkerKeys : public MarkerScenario, public testing::WithParamInterface<std::tuple<Shape, KeysCase>> {};

TEST_P(MarkerKeys, KeysEditTheEditor) {
    auto& [shape, row] = GetParam();
    WebText web;
    web.plainSelectionRefused = shape == Shape::paragraphs;
    web.caretSkipsLineBreak = shape == Shape::singleBlock;
    open(shape, row.text, web);
    keys(row.typed);
    EXPECT_EQ(text(), row.expected);
    EXPECT_EQ(selection(), row.selection);
}

INSTANTIATE_TEST_SUITE_P(Editors, MarkerKeys,
                         testing::Combine(testing::Values(Shape::paragraphs, Shape::singleBlock),
                                          testing::ValuesIn(keysCases)),
                         [](auto& info) {
                             auto shape = std::get<0>(info.param) == Shape::paragraphs ? "Paragraphs" : "SingleBlock";
                             return std::string(shape) + "_" + std::get<1>(info.param).name;
                         });

// What the last reads learned of an editor (its blocks' texts, markers whose places are known)
// never hides a change the page made itself: another block edited, the caret's own block edited,
// the caret moved. The next keys start from the page's text and caret.
struct BehindOurBack {
    const char* name;
    std::string changed; // the page's text after its own change
    long long caret;
    std::string typed;
    std::string expected;
    Range selection;
};

const BehindOurBack behindOurBack[] = {
    {"AnotherBlock", "ab\nXYcd\nef", 3, "xlx", "ab\nYd\nef", {4, 1}},
    {"TheCaretsBlock", "ab\ncd\nefgh", 7, "xlx", "ab\ncd\neg", {7, 1}},
    {"OnlyTheCaret", "ab\ncd\nef", 0, "xjx", "b\nd\nef", {2, 1}},
};

class MarkerModel : public MarkerScenario, public testing::WithParamInterface<BehindOurBack> {};

TEST_P(MarkerModel, APageChangeBehindTheProgramsBackIsTakenIn) {
    auto& row = GetParam();
    open(Shape::paragraphs, "ab\ncd\nef");
    // Normal mode, and a few keys so that the blocks and markers are known.
    keys("\x1bhxP");
    ASSERT_EQ(text(), "ab\ncd\nef");
    sim.desktop.setText(page.editor, Platform::toUtf16(row.changed), row.caret);
    sim.runFor(milliseconds(300));
    keys(row.typed);
    EXPECT_EQ(text(), row.expected);
    EXPECT_EQ(selection(), row.selection);
}

INSTANTIATE_TEST_SUITE_P(Editors, MarkerModel, testing::ValuesIn(behindOurBack),
                         [](auto& info) { return std::string(info.param.name); });

// The browser's own quirks: markers that go stale with every edit, marker-range functions the
// system does not have, caret writes that show late. The keys edit the editor all the same.
enum class Quirk { staleMarkers, noRangeFunctions, lateCarets };
constexpr const char* quirkNames[] = {"StaleMarkers", "NoRangeFunctions", "LateCarets"};
const char* quirkName(Quirk quirk) {
    return quirkNames[static_cast<int>(quirk)];
}

class MarkerQuirks : public MarkerScenario,
                     public testing::WithParamInterface<std::tuple<Quirk, Shape, KeysCase>> {};

TEST_P(MarkerQuirks, KeysEditTheEditor) {
    auto& [quirk, shape, row] = GetParam();
    WebText web;
    web.caretSkipsLineBreak = shape == Shape::singleBlock;
    web.staleMarkersAfterEdit = quirk == Quirk::staleMarkers;
    // Within the probe's 60 polls of 2 ms.
    if (quirk == Quirk::lateCarets) web.caretWritesLate = milliseconds(40);
    if (quirk == Quirk::noRangeFunctions) sim.desktop.setMarkerRangeFunctions(false);
    open(shape, row.text, web);
    keys(row.typed);
    EXPECT_EQ(text(), row.expected);
    // Without the range functions only plain selection writes are left, and this editor puts an
    // end written in front of a line break after it.
    bool plainOnly = quirk == Quirk::noRangeFunctions && shape == Shape::singleBlock;
    if (!plainOnly) {
        EXPECT_EQ(selection(), row.selection);
    }
    for (auto& line : logLines())
        EXPECT_EQ(line.find("event tap disabled"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Editors, MarkerQuirks,
    testing::Combine(testing::Values(Quirk::staleMarkers, Quirk::noRangeFunctions, Quirk::lateCarets),
                     testing::Values(Shape::paragraphs, Shape::singleBlock), testing::ValuesIn(keysCases)),
    [](auto& info) {
        auto shape = std::get<1>(info.param) == Shape::paragraphs ? "Paragraphs" : "SingleBlock";
        return std::string(quirkName(std::get<0>(info.param))) + "_" + shape + "_" +
               std::get<2>(info.param).name;
    });

// An editor that takes caret writes and never shows them: the probe gives up within its budget,
// the key ends well inside the tap's timeout and the tap stays on.
TEST_F(MarkerScenario, ANeverApplyingEditorCostsOneProbeBudget) {
    std::string lines;
    for (int i = 0; i < 1000; ++i)
        lines += "x\n";
    WebText web;
    web.caretWritesNeverShow = true;
    open(Shape::singleBlock, lines, web);
    keys("\x1b");
    auto started = Clock::now();
    keys("k");
    EXPECT_LT(Clock::now() - started, milliseconds(900));
    for (auto& line : logLines())
        EXPECT_EQ(line.find("event tap disabled"), std::string::npos) << line;
}

// A slow page answers every accessibility call late. Leaving Insert mode still ends inside the
// tap's timeout, and the keys after it are commands, not text.
TEST_F(MarkerScenario, EscOnASlowPageKeepsTheTapAndTheNextKeysAreCommands) {
    ApplicationKnobs slow;
    slow.accessibilityLatency = milliseconds(10);
    WebText web;
    web.plainSelectionRefused = true;
    open(Shape::paragraphs, "ab\ncd", web, slow);
    // Typed straight after Esc: they wait in the event stream while it is handled.
    keys("xy\x1bggdd");
    sim.runFor(Platform::seconds(8));
    EXPECT_EQ(text(), "cdxy");
    for (auto& line : logLines())
        EXPECT_EQ(line.find("event tap disabled"), std::string::npos) << line;
}

} // namespace
