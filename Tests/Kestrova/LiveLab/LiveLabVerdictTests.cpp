/*
 * Feeds tables of inputs to the functions that judge a live result against Vim's and that print a
 * failure, with no application or Vim started. What the first table settles about undo keys shows
 * again in the second, where "xu" passes with a differing cursor and "guw" does not. The printed
 * block is compared as one exact string, so a change to its spacing or cut lengths has to be made
 * here too.
 */
#include "Kestrova/LiveLab/Verdict.hpp"

#include <gtest/gtest.h>

using namespace Kestrova::LiveVerdict;
using KsVim::Mode;

TEST(LiveLabVerdict, UndoAndRedoExemptTheCursorButALowercasingDoesNot) {
    // A u straight after a g is read as the lowercasing operator, so even "ggu" is expected to
    // count as no undo, while "dwu" does.
    const std::pair<const char*, bool> rows[] = {
        {"u", true},    {"3u", true},    {"<C-r>", true}, {"dwu", true},  {"guw", false},
        {"gUw", false}, {"guiw", false}, {"gugu", false}, {"ggu", false}, {"x", false},
    };
    for (auto& [keys, undo] : rows)
        EXPECT_EQ(undoLike(keys), undo) << keys;
}

TEST(LiveLabVerdict, TheTextAlwaysCountsTheCursorOnlyOutsideTheExemptModes) {
    struct Row {
        bool sameText;
        std::optional<Mode> mode;
        const char* keys;
        Position live;
        bool passes;
    };
    const Position vim{1, 2};
    const Row rows[] = {
        {true, Mode::normal, "w", {1, 2}, true},
        {true, Mode::normal, "w", {1, 3}, false},
        {false, Mode::normal, "w", {1, 2}, false},
        {true, Mode::visual, "vw", {0, 0}, true},
        {true, Mode::visualLine, "Vj", {0, 0}, true},
        {true, Mode::search, "/x", {0, 0}, true},
        {true, Mode::command, ":", {0, 0}, true},
        {false, Mode::visual, "vw", {1, 2}, false},
        {true, Mode::normal, "xu", {0, 0}, true},
        {true, Mode::normal, "guw", {0, 0}, false},
        {true, Mode::insert, "cw", {0, 0}, false},
        {true, std::nullopt, "w", {0, 0}, false}, // the engine's mode could not be read
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.keys);
        EXPECT_EQ(passes(row.sameText, row.mode, row.keys, row.live, vim), row.passes);
    }
}

TEST(LiveLabVerdict, TheFailureBlockShowsLineFeedsEscapesAndCutsItsTexts) {
    Failure failure;
    failure.index = 17;
    // The literal is split because a hex escape takes in each hex digit that follows, and the a
    // would become part of it.
    failure.keys = "ciwX\x1b"
                   "a\r";
    failure.start = {1, 4};
    // The text is cut at 120 characters, the line feed mark counted as one: 7 for the two words
    // and the mark, then 113 of the 130 a's. Vim's text is cut at 160: é and the mark, then 158
    // b's.
    failure.text = "one\ntwo" + std::string(130, 'a');
    failure.vimText = "é\n" + std::string(200, 'b');
    failure.vim = {0, 1};
    failure.targetName = "TextEdit";
    failure.liveText = "<unreadable>";
    failure.live = {0, 0};
    failure.mode = Mode::visualLine;
    EXPECT_EQ(block(failure), "FAIL [17] keys=ciwX<Esc>a<CR> start=(1,4)\n"
                              "   text    : one\u23CEtwo" +
                                  std::string(113, 'a') +
                                  "\n"
                                  "   vim     : é\u23CE" +
                                  std::string(158, 'b') +
                                  "  @0:1\n"
                                  "   TextEdit: <unreadable>  @0:0  mode=visualLine\n");
    const std::pair<std::optional<Mode>, const char*> names[] = {
        {Mode::normal, "normal"},         {Mode::insert, "insert"}, {Mode::visual, "visual"},
        {Mode::visualLine, "visualLine"}, {Mode::search, "search"}, {Mode::command, "command"},
        {std::nullopt, "command"}};
    for (auto& [mode, name] : names)
        EXPECT_EQ(modeName(mode), name);
}
