// The write side's choices and the edit barrier's follow-ups, case by case.

#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Platform::Sim;
using Platform::milliseconds;
using Platform::seconds;

namespace {

// Drives the keyboard side of writing to a text field, and the barrier that holds keys until an
// edit shows, against a simulated desktop. The first tests ask TextBridge how a replacement would
// be sent and into which pieces it would be cut; the paste test sends one through keyboardEdit.
// The barrier tests begin an edit with a watch on the text area, then set the text themselves in
// place of the application. The simulation has to run between steps, since confirmation comes with
// simulated time and not from the call.
struct WayCase {
    std::string with;
    TextBridge::KeyboardWay way;
};

TEST(TextBridgeWrite, AutoPairCharactersGoByPasteEverythingElseIsTyped) {
    // One pairing character anywhere is enough for paste, as in "f(x", while "été" shows that
    // leaving ASCII is not. An empty replacement needs no keyboard at all.
    const WayCase cases[] = {
        {"abc", TextBridge::KeyboardWay::type},  {"f(x", TextBridge::KeyboardWay::paste},
        {"it's", TextBridge::KeyboardWay::paste}, {"a<b", TextBridge::KeyboardWay::paste},
        {"`", TextBridge::KeyboardWay::paste},    {"\"", TextBridge::KeyboardWay::paste},
        {"été", TextBridge::KeyboardWay::type},   {"", TextBridge::KeyboardWay::none},
    };
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop);
    for (auto& row : cases)
        EXPECT_EQ(TextBridge::keyboardWay(app.textArea, row.with), row.way) << row.with;
}

TEST(TextBridgeWrite, LongCharactersAreTypedInPiecesCutBetweenCodePoints) {
    // Two families joined into one character (23 units), and a letter under 25 accents (26 units).
    std::string families = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    // The right side is built before the append, so this is family, joiner, family: 11 + 1 + 11 =
    // 23 units.
    families += "\u200D" + families;
    std::string accented = "e";
    for (int i = 0; i < 25; ++i)
        accented += "\u0301";
    for (auto& text : {families, accented}) {
        auto pieces = TextBridge::typedPieces(text);
        // Each text is a single character, so cutting only between characters would leave one
        // piece.
        ASSERT_GT(pieces.size(), 1u);
        std::u16string joined;
        for (auto& piece : pieces) {
            EXPECT_LE(piece.size(), Platform::Event::maxStringLength);
            // A piece that starts with a low surrogate has lost its first half: U+1F468 is D83D
            // DC68 and must stay whole.
            EXPECT_FALSE(piece.front() >= 0xDC00 && piece.front() < 0xE000) << "cut inside a pair";
            joined += piece;
        }
        EXPECT_EQ(joined, Platform::toUtf16(text));
    }
    EXPECT_EQ(TextBridge::typedPieces("a\nb"), (std::vector<std::u16string>{u"a", u"\n", u"b"}));
}

TEST(TextBridgeWrite, PasteWithoutAVInTheLayoutPostsNothingStartsNoBarrierAndKeepsThePasteboard) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop, "one");
    const std::vector<Platform::PasteboardItem> mine = {{{{Platform::pasteboardStringType, "mine"}}}};
    Platform::generalPasteboard().clearContents();
    Platform::generalPasteboard().writeItems(mine);
    // This layout types Cyrillic letters, so no key gives the V that the paste shortcut needs.
    ASSERT_TRUE(Platform::inputSources().select("com.apple.keylayout.Russian"));
    sim.runFor(milliseconds(5));
    Layout::rebuild();
    auto snapshot = TextBridge::read(app.textArea);
    ASSERT_TRUE(snapshot);
    // "(" must go by paste, so there is no typed way to fall back on.
    EXPECT_FALSE(TextBridge::keyboardEdit(*snapshot, 3, 0, "(", "one("));
    EXPECT_FALSE(EditBarrier::active());
    EXPECT_EQ(Platform::generalPasteboard().items(), mine);
    // Events posted late would arrive here, before the delivered list is checked.
    sim.settle();
    EXPECT_TRUE(sim.desktop.delivered().empty());
    EXPECT_EQ(sim.desktop.text(app.textArea)->value, u"one");
}

// The edit barrier ---------------------------------------------------------------------------------

TEST(EditBarrier, FollowUpsRunInOrderAfterConfirmationAndALaterBarrierDropsThem) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop, "abc");
    std::vector<std::string> ran;
    EditBarrier::afterEdit([&] { ran.push_back("idle"); }); // no edit in flight: at once
    EXPECT_EQ(ran, std::vector<std::string>{"idle"});
    EXPECT_FALSE(EditBarrier::hold(Platform::Event::keyboard(0, true)));

    // The field still holds "abc", so the edit stays unconfirmed until the text is set below.
    EditBarrier::begin(TextBridge::barrierWatch(app.textArea), "abcd");
    EditBarrier::afterEdit([&] { ran.push_back("first"); });
    EditBarrier::afterEdit([&] { ran.push_back("second"); });
    EXPECT_TRUE(EditBarrier::hold(Platform::Event::keyboard(0, true)));
    sim.runFor(milliseconds(100));
    EXPECT_EQ(ran.size(), 1u); // not confirmed yet
    sim.desktop.setText(app.textArea, u"abcd", 4);
    sim.runFor(milliseconds(100));
    EXPECT_EQ(ran, (std::vector<std::string>{"idle", "first", "second"}));
    EXPECT_FALSE(EditBarrier::active());

    EditBarrier::begin(TextBridge::barrierWatch(app.textArea), "never");
    EditBarrier::afterEdit([&] { ran.push_back("dropped"); });
    // The field already reads "abcd", so this barrier can confirm; the follow-up left from "never"
    // must still not run.
    EditBarrier::begin(TextBridge::barrierWatch(app.textArea), "abcd");
    sim.runFor(seconds(2));
    EXPECT_EQ(ran.size(), 3u);
}

TEST(EditBarrier, MismatchLineNamesWhereTheTextsPartAndTheirScalars) {
    // The texts share "hello ", so they part at 6; the hex lists hold the next three scalars, w o
    // r against t h e. Both excerpts start at 1, five characters earlier.
    EXPECT_EQ(EditBarrier::mismatchLine("hello world", "hello there"),
              "barrier mismatch host=11 expected=11 at 6 hostHex=[\"77\", \"6F\", \"72\"] expHex=[\"74\", \"68\", "
              "\"65\"] host=\"ello world\" exp=\"ello there\"");
}

} // namespace
