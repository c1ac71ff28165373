// Pages made of separate blocks, driven by hardware keys: the blocks the page holds afterwards,
// where the caret is, what the indicator shows, and the register and pasteboard.

#include "LogLines.hpp"
#include "TextFieldSession.hpp"

#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Sim/Fixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Platform::Sim;
using Fixtures::PageApp;
using Fixtures::PageKnobs;
using Platform::milliseconds;
using Platform::seconds;
namespace KeyCode = Platform::KeyCode;

namespace {

using Texts = std::vector<std::string>;

struct NotionScenario : TextFieldSession {
    PageApp page;

    void open(const Texts& blocks, std::size_t focused, long long caret, PageKnobs knobs = {}) {
        page = Fixtures::notionPage(sim.desktop, blocks, focused, caret, knobs);
        sim.runFor(milliseconds(50));
    }
    // Esc first (Normal mode), then the keys; everything, the page's work included, settles.
    void normal(std::string_view typed) {
        keys("\x1b");
        run(typed);
    }
    void run(std::string_view typed) {
        keys(typed);
        settleAll();
    }
    // Until the page's work is over: no barrier and no event on its way for half a second.
    void settleAll() {
        auto quietSince = Platform::Clock::now(), started = quietSince;
        while (Platform::Clock::now() - started < seconds(30)) {
            sim.runFor(milliseconds(10));
            auto now = Platform::Clock::now();
            if (EditBarrier::active() || sim.desktop.pendingEvents() > 0)
                quietSince = now;
            else if (now - quietSince >= milliseconds(500))
                return;
        }
    }
    Texts texts() { return Fixtures::pageTexts(sim.desktop, page); }
    std::optional<std::size_t> focused() { return Fixtures::focusedBlock(sim.desktop, page); }
    Platform::Element block(std::size_t index) { return Fixtures::pageBlocks(sim.desktop, page).at(index); }
    Platform::Range caret() { return sim.desktop.text(block(*focused()))->selection(); }
    std::string mode() { return Island::shared().state().mode; }
    VimController& controller() { return Engine::shared().vim(); }
    std::optional<KsVim::Register> reg() { return controller().engine().unnamedRegister(); }
    // The register as text and kind, for readable failures.
    std::pair<std::string, bool> registerText() {
        auto held = reg();
        return held ? std::pair{held->text, held->linewise} : std::pair{std::string("(none)"), false};
    }
    void press(std::uint16_t code) {
        sim.keyboard.press(code);
        sim.settle();
    }
};

// Vertical moves -------------------------------------------------------------------------------------

TEST_F(NotionScenario, JAndKCrossBlocksAtTheRememberedColumn) {
    open({"first line\nsecond", "ab", "third block"}, 0, 3);
    normal("j");
    EXPECT_EQ(focused(), 0u);
    run("$j");
    // The block's lines are used up: the next block's first line, clamped to its last character.
    EXPECT_EQ(focused(), 1u);
    EXPECT_EQ(caret(), (Platform::Range{1, 0}));
    EXPECT_EQ(mode(), "NORMAL");
    EXPECT_EQ(controller().engine().textString(), "ab");
    run("j");
    // The end of line is remembered across the short block.
    EXPECT_EQ(focused(), 2u);
    EXPECT_EQ(caret(), (Platform::Range{10, 0}));
    run("0lkk");
    EXPECT_EQ(focused(), 0u);
    EXPECT_EQ(caret(), (Platform::Range{12, 0})); // "second", column 1, on the block's last line
}

TEST_F(NotionScenario, ACountLeavesTheBlockAndTheContinuationReachesBlocksListedLater) {
    PageKnobs lazy;
    lazy.listedAround = 1;
    open({"x\ny", "b", "c", "d", "e"}, 0, 0, lazy);
    keys("\x1b");
    settleAll();
    ASSERT_TRUE(sim.keyboard.type("3j"));
    // One line inside, then one block each: the one listed now at once, the next once listed.
    sim.runUntil([&] { return focused() == 1u; }, seconds(1));
    auto first = Platform::Clock::now();
    sim.runUntil([&] { return focused() == 2u; }, seconds(2));
    EXPECT_GE(Platform::Clock::now() - first, milliseconds(220));
    settleAll();
    EXPECT_EQ(focused(), 2u);
    EXPECT_EQ(controller().engine().textString(), "c");
}

TEST_F(NotionScenario, ABlockReplacedByItsEditStaysTheFieldByItsIdentifier) {
    PageKnobs replacing;
    replacing.replacesBlocksOnEdit = true;
    open({"one", "two"}, 0, 3, replacing);
    auto original = block(0);
    run("xy");
    ASSERT_NE(block(0), original);
    keys("\x1b");
    sim.runFor(seconds(1));
    // The monitor kept the indicator up through the replacement.
    EXPECT_EQ(mode(), "NORMAL");
    EXPECT_TRUE(Island::shared().state().expanded);
    EXPECT_EQ(controller().engine().textString(), "onexy");
    run("j");
    EXPECT_EQ(focused(), 1u);
    EXPECT_EQ(texts(), (Texts{"onexy", "two"}));
}

TEST_F(NotionScenario, KInTheFirstBlockAndJOntoThePhantomLineStayInTheBlock) {
    open({"top\nline", "end\n"}, 0, 2); // Esc leaves the caret on 1
    normal("k");
    EXPECT_EQ(focused(), 0u);
    EXPECT_EQ(caret(), (Platform::Range{1, 0}));
    run("jjj");
    // The block's final line break starts no line of its own.
    EXPECT_EQ(focused(), 1u);
    EXPECT_EQ(caret(), (Platform::Range{1, 0}));
    EXPECT_EQ(controller().engine().cursor, 1);
}

TEST_F(NotionScenario, GAndGgJumpToTheEndsOfALongPageTwelveTimesAtMost) {
    Texts blocks;
    for (int i = 0; i < 40; ++i)
        blocks.push_back("block " + std::to_string(i));
    PageKnobs lazy;
    lazy.listedAround = 2;
    open(blocks, 0, 0, lazy);
    normal("G");
    // The last listed block, then twelve jumps of two listed blocks each.
    EXPECT_EQ(focused(), 26u);
    EXPECT_EQ(mode(), "NORMAL");
    run("gg");
    // The first listed block, then twelve jumps back: all the way up.
    EXPECT_EQ(focused(), 0u);
    run("gg");
    EXPECT_EQ(focused(), 0u); // the engine's own gg
}

TEST_F(NotionScenario, OAndOOpenEmptyBlocksInInsertModeAndKeysTypedMeanwhileLandInThem) {
    open({"one", "two\nlines", "three"}, 0, 1);
    keys("\x1b");
    // Typed at once: the keys wait for the new block and reach it in order.
    run("oabc");
    EXPECT_EQ(texts(), (Texts{"one", "abc", "two\nlines", "three"}));
    EXPECT_EQ(focused(), 1u);
    EXPECT_EQ(mode(), "INSERT");
    keys("\x1b");
    run("jOup");
    EXPECT_EQ(texts(), (Texts{"one", "abc", "up", "two\nlines", "three"}));
    EXPECT_EQ(focused(), 2u);
}

TEST_F(NotionScenario, ABlockThatRefusesTheFocusLeavesTheEngineOnItsOwnBlock) {
    PageKnobs refusing;
    refusing.refusesFocus = 1;
    open({"one", "two", "three"}, 0, 1, refusing);
    // The move fails: the key goes to the engine, which has no line below.
    normal("j");
    EXPECT_EQ(focused(), 0u);
    EXPECT_EQ(controller().engine().textString(), "one");
    EXPECT_EQ(mode(), "NORMAL");
    // The block opened above takes the refusing place and never the caret: the page is read again
    // and the engine stays in Normal mode on the block that has the focus.
    sim.desktop.terminate(page.pid);
    refusing.refusesFocus = 2;
    open({"one", "two", "three"}, 2, 1, refusing);
    normal("O");
    EXPECT_EQ(texts(), (Texts{"one", "two", "", "three"}));
    EXPECT_EQ(focused(), 3u);
    EXPECT_EQ(mode(), "NORMAL");
    EXPECT_EQ(controller().engine().textString(), "three");
}

TEST_F(NotionScenario, DdRemovesAOneLineBlockAndPOpensItAgainBelow) {
    open({"one", "two", "three", "four"}, 1, 0);
    normal("dd");
    EXPECT_EQ(texts(), (Texts{"one", "three", "four"}));
    EXPECT_EQ(focused(), 1u);
    EXPECT_EQ(registerText(), std::pair(std::string("two"), true));
    run("p");
    EXPECT_EQ(texts(), (Texts{"one", "three", "two", "four"}));
    EXPECT_EQ(focused(), 2u);
    EXPECT_EQ(mode(), "NORMAL");
    run("GP");
    EXPECT_EQ(texts(), (Texts{"one", "three", "two", "two", "four"}));
    EXPECT_EQ(focused(), 3u);
    run("Gdd");
    // The last block: the caret goes to the one before.
    EXPECT_EQ(texts(), (Texts{"one", "three", "two", "two"}));
    EXPECT_EQ(focused(), 3u);
}

TEST_F(NotionScenario, DdAndPTheEngineKeepsInsideTheBlock) {
    struct Case {
        const char* name;
        Texts blocks;
        std::size_t focused;
        const char* keys;
        Texts after;
        const char* engine;
    } cases[] = {
        {"first block", {"one", "two", "three"}, 0, "dd", {"", "two", "three"}, ""},
        {"two blocks only", {"one", "two"}, 1, "dd", {"one", ""}, ""},
        {"several lines", {"one", "a\nb", "three"}, 1, "dd", {"one", "b", "three"}, "b"},
        // The block takes no line break by keys, so only the engine shows the paste.
        {"two-line register", {"one", "a\nb", "three"}, 1, "yjp", {"one", "a\nb", "three"}, "a\na\nb\nb"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.blocks, c.focused, 0);
        normal(c.keys);
        EXPECT_EQ(texts(), c.after);
        EXPECT_EQ(focused(), c.focused);
        EXPECT_EQ(controller().engine().textString(), c.engine);
        sim.desktop.terminate(page.pid);
        sim.runFor(milliseconds(50));
    }
}

TEST_F(NotionScenario, UndoGoesToThePageAndTheEngineTakesTheBlockOnceItChanged) {
    open({"one", "two", "three"}, 1, 0);
    normal("dd");
    ASSERT_EQ(texts(), (Texts{"one", "three"}));
    ASSERT_TRUE(sim.keyboard.type("u"));
    auto pressed = Platform::Clock::now();
    ASSERT_TRUE(sim.runUntil([&] { return controller().engine().textString() == "two"; }, seconds(2)));
    auto took = Platform::Clock::now() - pressed;
    EXPECT_GE(took, milliseconds(180));
    EXPECT_LE(took, milliseconds(760));
    settleAll();
    EXPECT_EQ(texts(), (Texts{"one", "two", "three"}));
    EXPECT_EQ(focused(), 1u);
    // ctrl-r redoes on the page.
    sim.keyboard.chord({ModifierKey::LeftControl}, KeyCode::r);
    settleAll();
    EXPECT_EQ(texts(), (Texts{"one", "three"}));
}

TEST_F(NotionScenario, ABlockPasteAndATakeKeepAnImageAndTextClipboardWhole) {
    set("unnamedClipboard", false);
    std::vector<Platform::PasteboardItem> mine{
        {{{"public.png", std::string("\x89PNG\r\n", 6)}, {Platform::pasteboardStringType, "caption"}}}};
    open({"one", "two", "three"}, 1, 0);
    normal("dd");
    auto& pasteboard = Platform::generalPasteboard();
    pasteboard.clearContents();
    pasteboard.writeItems(mine);
    run("p");
    EXPECT_EQ(texts(), (Texts{"one", "three", "two"}));
    EXPECT_EQ(pasteboard.items(), mine);
    run("kvjy");
    EXPECT_EQ(registerText(), std::pair(std::string("three\nt"), false));
    EXPECT_EQ(pasteboard.items(), mine);
}

TEST_F(NotionScenario, AtTheEndsOfThePageVisualMovesStayWithTheEngine) {
    open({"top", "bottom"}, 0, 2);
    normal("vk");
    EXPECT_EQ(focused(), 0u);
    EXPECT_EQ(mode(), "VISUAL");
    run("\x1bjvj");
    EXPECT_EQ(focused(), 1u);
    EXPECT_EQ(mode(), "VISUAL");
    // The engine's one-character selection, inside the block.
    EXPECT_EQ(sim.desktop.text(block(1))->selection().length, 1);
}

// Visual selections over several blocks --------------------------------------------------------------

TEST_F(NotionScenario, VisualJExtendsIntoTheNextBlocksAndYCopiesThem) {
    open({"alpha", "beta gamma", "delta"}, 0, 3);
    normal("vj");
    EXPECT_EQ(mode(), "VISUAL");
    EXPECT_EQ(focused(), 1u);
    EXPECT_EQ(sim.desktop.text(block(1))->selection(), (Platform::Range{0, 3}));
    run("j");
    EXPECT_EQ(focused(), 2u);
    EXPECT_EQ(mode(), "VISUAL");
    run("y");
    EXPECT_EQ(registerText(), std::pair(std::string("pha\nbeta gamma\ndel"), false));
    EXPECT_EQ(texts(), (Texts{"alpha", "beta gamma", "delta"}));
    EXPECT_EQ(focused(), 0u);
    EXPECT_EQ(caret(), (Platform::Range{2, 0}));
    EXPECT_EQ(mode(), "NORMAL");
    EXPECT_EQ(controller().engine().mode, KsVim::Mode::normal);
}

TEST_F(NotionScenario, VisualLineDCutsWholeLinesAndRemovesTheBlockLeftEmpty) {
    open({"zero", "one", "two x", "three\nmore", "four", "five"}, 2, 1);
    normal("V2jd");
    EXPECT_EQ(texts(), (Texts{"zero", "one", "four", "five"}));
    EXPECT_EQ(registerText(), std::pair(std::string("two x\nthree\nmore"), true));
    EXPECT_EQ(focused(), 2u);
    EXPECT_EQ(mode(), "NORMAL");
}

TEST_F(NotionScenario, CountsAndLineStartInASelectionOverBlocks) {
    Texts blocks;
    for (int i = 0; i < 16; ++i)
        blocks.push_back(i < 10 ? "line0" + std::to_string(i) : "line" + std::to_string(i));
    open(blocks, 0, 3);
    normal("vj3j");
    EXPECT_EQ(focused(), 4u);
    EXPECT_EQ(sim.desktop.text(block(4))->selection(), (Platform::Range{0, 3}));
    run("0");
    EXPECT_EQ(sim.desktop.text(block(4))->selection(), (Platform::Range{0, 0}));
    run("10jy");
    std::string expected = "ne00\n";
    for (int i = 1; i < 14; ++i)
        expected += blocks[static_cast<std::size_t>(i)] + "\n";
    EXPECT_EQ(registerText(), std::pair(std::string(expected), false));
}

TEST_F(NotionScenario, EscAndCEndASelectionOverBlocks) {
    open({"alpha", "beta gamma", "delta"}, 0, 3);
    normal("vj\x1b");
    settleAll();
    EXPECT_EQ(focused(), 0u);
    EXPECT_EQ(caret(), (Platform::Range{2, 0}));
    EXPECT_EQ(mode(), "NORMAL");
    run("vjc");
    EXPECT_EQ(mode(), "INSERT");
    run("XY");
    EXPECT_EQ(texts(), (Texts{"alXYa gamma", "delta"}));
    EXPECT_EQ(registerText(), std::pair(std::string("pha\nbet"), false));
}

TEST_F(NotionScenario, JBeforeTheAnchorIsConsumedAndNothingHappens) {
    open({"alpha", "beta"}, 0, 3);
    normal("vhhj");
    EXPECT_EQ(focused(), 0u);
    EXPECT_EQ(mode(), "VISUAL");
    EXPECT_FALSE(controller().engine().mode == KsVim::Mode::normal);
    run("d");
    // The selection never left the block.
    EXPECT_EQ(texts(), (Texts{"ha", "beta"}));
}

TEST_F(NotionScenario, AHugeCountInASelectionIsBounded) {
    Texts blocks(3, "row");
    open(blocks, 0, 0);
    normal("vj");
    keys("99999j");
    // Four hundred presses 14 ms apart, not a hundred thousand.
    EXPECT_TRUE(sim.runUntil([] { return !EditBarrier::active(); }, seconds(10)));
    run("\x1b");
    EXPECT_EQ(mode(), "NORMAL");
}

TEST_F(NotionScenario, ASlowerPageStillTakesEveryBlockOperation) {
    PageKnobs slow;
    slow.latency = milliseconds(10);
    open({"one", "two", "three", "four"}, 1, 0, slow);
    normal("dd");
    EXPECT_EQ(texts(), (Texts{"one", "three", "four"}));
    run("p");
    EXPECT_EQ(texts(), (Texts{"one", "three", "two", "four"}));
    run("oabc");
    EXPECT_EQ(texts(), (Texts{"one", "three", "two", "abc", "four"}));
    keys("\x1b");
    run("ggjvjy");
    EXPECT_EQ(registerText(), std::pair(std::string("three\nt"), false));
    run("jV2jd");
    // The block left empty is the last one: Delete removes it.
    EXPECT_EQ(texts(), (Texts{"one", "three"}));
    EXPECT_EQ(registerText(), std::pair(std::string("two\nabc\nfour"), true));
    for (auto& line : logLines())
        EXPECT_EQ(line.find("event tap disabled"), std::string::npos) << line;
}

// A slow page --------------------------------------------------------------------------------------

TEST_F(NotionScenario, ASlowPageCutKeepsTheRegisterTheBlocksAndTheClipboard) {
    struct Case {
        const char* name;
        Platform::Duration cutLatency;
        std::pair<std::string, bool> reg;
        bool givenUp;
    } cases[] = {
        {"lands after 300 ms", milliseconds(300), {"pha\nbet", false}, false},
        // Nothing to read: the register keeps the line yanked before.
        {"never lands in time", seconds(3), {"alpha", true}, true},
    };
    set("unnamedClipboard", false);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::Files::remove(Log::url());
        PageKnobs slow;
        slow.cutLatency = c.cutLatency;
        open({"alpha", "beta gamma", "delta"}, 0, 3, slow);
        normal("yy0ll");
        Platform::generalPasteboard().setString("mine");
        run("vjd");
        EXPECT_EQ(registerText(), c.reg);
        EXPECT_EQ(texts(), (Texts{"ala gamma", "delta"}));
        auto lines = logLines();
        bool logged = std::find(lines.begin(), lines.end(),
                                "notion take: the page put nothing on the pasteboard") != lines.end();
        EXPECT_EQ(logged, c.givenUp);
        // A write that lands after the restore is the page's own doing.
        if (!c.givenUp) {
            EXPECT_EQ(Platform::generalPasteboard().string(), "mine");
        }
        sim.desktop.terminate(page.pid);
        sim.runFor(milliseconds(50));
    }
}

TEST_F(NotionScenario, ASlowPagePasteKeepsTheBlockTextAndTheClipboard) {
    set("unnamedClipboard", false);
    PageKnobs slow;
    slow.pasteLatency = milliseconds(300);
    open({"one", "two", "three"}, 1, 0, slow);
    normal("dd");
    Platform::generalPasteboard().setString("mine");
    run("p");
    EXPECT_EQ(texts(), (Texts{"one", "three", "two"}));
    EXPECT_EQ(Platform::generalPasteboard().string(), "mine");
}

} // namespace
