/*
 * Checks the engine below the level of single commands: loading and clamping, pending keys, Insert
 * and Replace mode, key notation, dispatch, and moving an engine. Some tests feed notation, others
 * pass Key values straight to handle to see each result, and a few set internal state through
 * EngineTestPeer. The Insert-mode tests depend on simulateInsert: when it is off the host does the
 * editing and the engine only keeps count, and when it is on the engine edits its own text.
 * Offsets are zero-based and count newlines.
 */
#include "EngineCase.hpp"

#include <gtest/gtest.h>

using namespace KsVim;

namespace {

Key ch(char32_t c) { return Key::character(Character(c)); }

// Splits the notation as feed does but hands each key to handle itself, so a failing key does not
// stop the ones after it.
void type(VimEngine& e, std::string_view keys) {
    for (const Key& k : VimEngine::keysFromNotation(keys)) e.handle(k);
}

} // namespace

// In Normal mode the cursor must rest on a character, while Insert mode also allows the place
// after the last one. Offset 10 in "abc" therefore becomes 2 or 3. "abc\n" ends in an empty line,
// which gives the cursor a place at offset 4.
TEST(EngineState, ConstructionAndLoadingClamp) {
    EXPECT_EQ(VimEngine("abc\n", 10).cursor, 4);
    EXPECT_EQ(VimEngine("abc", 10).cursor, 2);
    EXPECT_EQ(VimEngine("", 7).cursor, 0);
    EXPECT_EQ(VimEngine("abc", -3).cursor, 0);

    VimEngine e("abc", 0);
    // The last argument picks the mode, and with it the clamping rule for the cursor.
    e.resetBuffer("abc", 10, true);
    EXPECT_EQ(e.mode, Mode::insert);
    EXPECT_EQ(e.cursor, 3);
    e.resetBuffer("abc", 10, false);
    EXPECT_EQ(e.mode, Mode::normal);
    EXPECT_EQ(e.cursor, 2);

    e.enterInsertMode();
    // syncFromHost replaces text and cursor but keeps the current mode, and clamps by that mode's
    // rule.
    e.syncFromHost("xy", -4);
    EXPECT_EQ(e.mode, Mode::insert);
    EXPECT_EQ(e.cursor, 0);
    e.enterNormal();
    e.syncFromHost("ab\ncd", 2);
    EXPECT_EQ(e.cursor, 1); // the newline is no resting place

    // A shorter text pulls the Visual anchor in with the cursor.
    VimEngine v("abcdef", 5);
    // The anchor is set by hand while the engine is in Normal mode, so load has to clamp it
    // whatever the mode. A stale anchor past the end would make a later selection reach outside
    // the text.
    v.anchor = 5;
    v.load("ab", 9);
    EXPECT_LE(v.anchor, 2);
    EXPECT_EQ(v.cursor, 1);
}

// The two conversions must undo each other for each mode listed here. Matching is case-sensitive,
// so "Normal" gives no mode.
TEST(EngineState, ModeRawValues) {
    for (Mode m : {Mode::normal, Mode::insert, Mode::visual, Mode::visualLine, Mode::search, Mode::command})
        EXPECT_EQ(modeFromRawValue(rawValue(m)), m);
    EXPECT_EQ(rawValue(Mode::visualLine), "visualLine");
    EXPECT_FALSE(modeFromRawValue("Normal"));
}

// The selection is worked out from mode, anchor and cursor when asked for, and both ends are
// inclusive. Normal mode has none.
TEST(EngineState, SelectionView) {
    VimEngine e("ab\n\ncd", 3);
    EXPECT_FALSE(e.selection());
    e.mode = Mode::visualLine;
    e.anchor = 3;
    EXPECT_EQ(e.selection(), (VimEngine::Selection{3, 3})); // an empty line
    e.mode = Mode::visual;
    // The anchor lies behind the cursor here, and the result must still come out in ascending
    // order.
    e.anchor = 5;
    e.cursor = 1;
    EXPECT_EQ(e.selection(), (VimEngine::Selection{1, 5}));
    e.mode = Mode::visualLine;
    // The same two ends in a linewise selection widen to whole lines: 1 drops to the line start at
    // 0, while 5 is already the last character of its line.
    EXPECT_EQ(e.selection(), (VimEngine::Selection{0, 5}));
}

// Pending keys can be seen as text, as a plain count or as a yes or no. The count exists only
// while nothing but digits has been typed, so 12 is reported after two digits and nothing once an
// operator follows.
TEST(EngineState, PendingViews) {
    VimEngine e("abc", 0);
    EXPECT_EQ(e.pendingDescription(), "");
    EXPECT_FALSE(e.pendingCountOnly());
    e.handle(ch(U'1'));
    e.handle(ch(U'2'));
    EXPECT_EQ(e.pendingCountOnly(), 12);
    EXPECT_TRUE(e.hasPendingInput());
    e.handle(Key::esc());
    EXPECT_FALSE(e.hasPendingInput());

    e.handle(ch(U'2'));
    e.handle(ch(U'd'));
    EXPECT_FALSE(e.pendingCountOnly());
    e.handle(Key::ctrl(Character(U'w'))); // invalid after d: dropped
    EXPECT_EQ(e.pendingDescription(), "");

    type(e, "g");
    EXPECT_EQ(e.pendingDescription(), "g");
    e.handle(Key::esc());

    // Every kind of pending key has its text.
    VimEngine f("x", 0);
    type(f, "\"");
    EXPECT_EQ(f.pendingDescription(), "\"");
    type(f, "a2d3");
    EXPECT_EQ(f.pendingDescription(), "\"a2d3");
    // Each typed key stays a separate entry: the quote, a, 2, d and 3.
    EXPECT_EQ(f.pendingKeys().size(), 5u);

    // The text of keys the parser would never keep, for the indicator's sake.
    EngineTestPeer::setPending(f, {ch(U'2'), ch(U'd'), Key::ctrl(Character(U'w')), Key::specialKey(Special::pageUp),
                                   Key::esc(), Key::enter(), Key::backspace(), Key::tab()});
    // Characters appear as themselves, a control key gets a caret, and a special key shows its
    // name in angle brackets. Esc, Enter, Backspace and Tab each become one symbol, in the order
    // they were set.
    EXPECT_EQ(f.pendingDescription(), "2d^w<pageUp>\u238B\u23CE\u232B\u21E5");
}

// An open prompt shows its opening character followed by the typed text. It counts as pending
// input even while empty.
TEST(EngineState, PromptDescriptions) {
    VimEngine e("abc", 0);
    e.feed("?ab");
    EXPECT_EQ(e.pendingDescription(), "?ab");
    EXPECT_TRUE(e.hasPendingInput());
    // Esc has to close the search prompt first, or the colon would be typed into the pattern.
    e.feed("<Esc>:");
    EXPECT_EQ(e.pendingDescription(), ":");
    e.feed("<Esc>/");
    EXPECT_TRUE(e.hasPendingInput());
    EXPECT_EQ(e.pendingDescription(), "/");
}

// Twenty nines do not fit a 64-bit integer. The count is then reported as absent instead of
// wrapped, though the keys themselves stay pending.
TEST(EngineState, PendingCountOnlyOverflowIsAbsent) {
    VimEngine e("abc", 0);
    type(e, "99999999999999999999");
    EXPECT_FALSE(e.pendingCountOnly());
    EXPECT_TRUE(e.hasPendingInput());
}

// With simulateInsert off, passthrough tells the host to apply the key itself. The engine's text
// stays "abc", and only the number of inserted characters is followed: x, Enter and Tab make 3,
// and Backspace brings it to 2. Control keys and arrows leave it alone.
TEST(InsertMode, PassthroughWithoutSimulation) {
    VimEngine e("abc", 0);
    e.enterInsertMode();
    EXPECT_EQ(e.handle(ch(U'x')), KeyResult::passthrough);
    EXPECT_EQ(e.handle(Key::enter()), KeyResult::passthrough);
    EXPECT_EQ(e.handle(Key::tab()), KeyResult::passthrough);
    EXPECT_EQ(e.insertedCharacterCount(), 3);
    EXPECT_EQ(e.handle(Key::backspace()), KeyResult::passthrough);
    EXPECT_EQ(e.insertedCharacterCount(), 2);
    EXPECT_EQ(e.handle(Key::ctrl(Character(U'w'))), KeyResult::passthrough);
    EXPECT_EQ(e.handle(Key::specialKey(Special::left)), KeyResult::passthrough);
    EXPECT_EQ(e.insertedCharacterCount(), 2);
    EXPECT_EQ(e.textString(), "abc");
    // Three Backspaces meet a count of two, and the count must stop at 0 instead of going
    // negative.
    e.handle(Key::backspace());
    e.handle(Key::backspace());
    e.handle(Key::backspace());
    EXPECT_EQ(e.insertedCharacterCount(), 0);
    EXPECT_EQ(e.handle(Key::esc()), KeyResult::consumed);
    EXPECT_EQ(e.mode, Mode::normal);
}

TEST(InsertMode, SimulatedEditing) {
    struct Row {
        const char* text;
        Index cursor;
        const char* keys;
        const char* expected;
        Index expectedCursor;
    };
    const Row rows[] = {
        {"", 0, "ab<Esc>", "ab", 1},
        {"xy", 1, "<CR><Esc>", "x\ny", 2},       // ended at a line start: stays there
        {"xy", 2, "<BS><BS><BS>z<Esc>", "z", 0},
        {"abc", 1, "<Del><Right>Q<Esc>", "acQ", 2},
        {"abc", 0, "<Left>\t<Esc>", "\tabc", 0},
        {"abc", 3, "<C-[>", "abc", 2},            // ctrl-[ is Esc
    };
    for (const auto& row : rows) {
        VimEngine e(row.text, 0);
        e.simulateInsert = true;
        // The engine is built in Normal mode, where offset 3 of "abc" would be pulled back to 2.
        // Resetting straight into Insert mode keeps the row's cursor.
        e.resetBuffer(row.text, row.cursor, true);
        type(e, row.keys);
        EXPECT_EQ(e.textString(), row.expected) << row.keys;
        EXPECT_EQ(e.cursor, row.expectedCursor) << row.keys;
        EXPECT_EQ(e.mode, Mode::normal) << row.keys;
    }
    VimEngine e("abc", 0);
    e.simulateInsert = true;
    e.enterInsertMode();
    // Simulation covers only some keys: Ctrl-W still goes to the host and leaves the text alone.
    EXPECT_EQ(e.handle(Key::ctrl(Character(U'w'))), KeyResult::passthrough);
    EXPECT_EQ(e.textString(), "abc");
}

TEST(InsertMode, ReplaceModeAndItsBackspace) {
    VimEngine e("ab\n", 0);
    e.simulateInsert = true;
    // Replace mode is set up directly, so the test does not depend on how the R command is parsed.
    EngineTestPeer::beginInsert(e, "R", 1);
    EXPECT_TRUE(e.isReplaceMode());
    type(e, "xyz");
    // x and y overwrite a and b, while z meets the newline and is inserted before it. The
    // Backspaces below undo this in reverse: z vanishes, then b and a come back.
    EXPECT_EQ(e.textString(), "xyz\n");
    type(e, "<BS><BS><BS>");
    EXPECT_EQ(e.textString(), "ab\n");
    EXPECT_EQ(e.cursor, 0);
    type(e, "<BS>"); // at the line start: stays
    EXPECT_EQ(e.cursor, 0);

    // A newline typed in Replace mode is never backed over.
    VimEngine f("abc", 0);
    f.simulateInsert = true;
    EngineTestPeer::beginInsert(f, "R", 1);
    type(f, "x<CR><BS>");
    // Enter splits the line without overwriting b, and the Backspace after it has no effect.
    EXPECT_EQ(f.textString(), "x\nbc");

    // Backspace with nothing replaced moves left inside the line only.
    VimEngine g("abc", 2);
    g.simulateInsert = true;
    EngineTestPeer::beginInsert(g, "R", 1);
    type(g, "<BS>");
    EXPECT_EQ(g.cursor, 1);
    EXPECT_EQ(g.textString(), "abc");
}

// On Esc the typed text is added count minus one more times. The cursor then rests on the last
// character, 5, while the last insert position stays one past it, at 6.
TEST(InsertMode, RepetitionByCount) {
    VimEngine e("", 0);
    e.simulateInsert = true;
    EngineTestPeer::beginInsert(e, "i", 3);
    type(e, "ab<Esc>");
    EXPECT_EQ(e.textString(), "ababab");
    EXPECT_EQ(e.cursor, 5);
    EXPECT_EQ(EngineTestPeer::lastInsertPos(e), 6);

    VimEngine r("abcdef", 0);
    r.simulateInsert = true;
    EngineTestPeer::beginInsert(r, "R", 2);
    type(r, "xy<Esc>");
    // The repeated copy overwrites as well: the second "xy" takes the place of c and d, and the
    // length does not change.
    EXPECT_EQ(r.textString(), "xyxyef");

    // A repetition that would grow the buffer past any sane size is refused, not attempted.
    VimEngine big("", 0);
    big.simulateInsert = true;
    EngineTestPeer::beginInsert(big, "i", 999999999);
    type(big, "x<Esc>");
    // The copy already typed stays. Only the repetition is refused, and Esc still leaves Insert
    // mode.
    EXPECT_EQ(big.textString(), "x");
    EXPECT_TRUE(big.lastCommandFailed);
    EXPECT_EQ(big.mode, Mode::normal);
}

// Reaches the same repetition through typed counts. For o and O each copy gets a line of its own,
// so 2ox adds two lines and ends on the second, at offset 6.
TEST(InsertMode, CountedEntriesThroughCommands) {
    checkEdits({
        {"", 0, "3iab<Esc>", "ababab", 5},
        {"abc", 0, "2ox<Esc>", "abc\nx\nx", 6},
        {"abc", 0, "2Ox<Esc>", "x\nx\nabc", 2},
        {"abcd", 0, "2Rxy<Esc>", "xyxy", 3},
    });
}

// token takes the name without its angle brackets and matches it case-sensitively. C- needs
// exactly one character after it unless the whole name is a known one such as C-Left. Ctrl-[
// remains a control key here and is treated as Esc only when handled.
TEST(KeyNotation, Tokens) {
    struct Row {
        const char* name;
        std::optional<Key> key;
    };
    const Row rows[] = {
        {"Left", Key::specialKey(Special::left)},         {"Right", Key::specialKey(Special::right)},
        {"Up", Key::specialKey(Special::up)},             {"Down", Key::specialKey(Special::down)},
        {"Home", Key::specialKey(Special::home)},         {"End", Key::specialKey(Special::end)},
        {"PageUp", Key::specialKey(Special::pageUp)},     {"PageDown", Key::specialKey(Special::pageDown)},
        {"Del", Key::specialKey(Special::forwardDelete)}, {"C-Left", Key::specialKey(Special::ctrlLeft)},
        {"C-Right", Key::specialKey(Special::ctrlRight)}, {"S-Left", Key::specialKey(Special::shiftLeft)},
        {"S-Right", Key::specialKey(Special::shiftRight)}, {"S-Up", Key::specialKey(Special::shiftUp)},
        {"S-Down", Key::specialKey(Special::shiftDown)},  {"BS", Key::backspace()},
        {"CR", Key::enter()},                              {"Esc", Key::esc()},
        {"Tab", Key::tab()},                               {"C-r", Key::ctrl(Character(U'r'))},
        {"C-[", Key::ctrl(Character(U'['))},               {"esc", std::nullopt},
        {"C-", std::nullopt},                              {"C-ab", std::nullopt},
        {"", std::nullopt},                                {"left", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(VimEngine::token(row.name), row.key) << row.name;
}

// An unknown name in angle brackets is no error: its characters are typed one by one, brackets
// included. In "<<CR>" just the first bracket is literal, so the token behind it must still be
// found.
TEST(KeyNotation, FeedSplitsKeys) {
    struct Row {
        const char* notation;
        std::vector<Key> keys;
    };
    const Row rows[] = {
        {"2dd", {ch(U'2'), ch(U'd'), ch(U'd')}},
        {"<Esc>\x1b", {Key::esc(), Key::esc()}},
        {"<esc>", {ch(U'<'), ch(U'e'), ch(U's'), ch(U'c'), ch(U'>')}},
        {"<PageDown>", {Key::specialKey(Special::pageDown)}},
        {"<123456789>", {ch(U'<'), ch(U'1'), ch(U'2'), ch(U'3'), ch(U'4'), ch(U'5'), ch(U'6'), ch(U'7'),
                         ch(U'8'), ch(U'9'), ch(U'>')}},
        {"<<CR>", {ch(U'<'), Key::enter()}},
        {"a<", {ch(U'a'), ch(U'<')}},
        {"\r\x7f\t", {Key::enter(), Key::backspace(), Key::tab()}},
        {"\r\n", {Key::character(Text("\r\n").at(0))}}, // CR LF is one character, typed as such
        {"<C-x><C-[>", {Key::ctrl(Character(U'x')), Key::ctrl(Character(U'['))}},
    };
    for (const auto& row : rows) EXPECT_EQ(VimEngine::keysFromNotation(row.notation), row.keys) << row.notation;
}

TEST(KeyNotation, FeedStopsAtTheFirstFailure) {
    VimEngine e("abc", 2);
    // l fails on the last character, so x is never run.
    e.feed("lx");
    EXPECT_TRUE(e.lastCommandFailed);
    EXPECT_TRUE(e.feedAborted);
    EXPECT_EQ(e.textString(), "abc");

    e.feed("l");
    EXPECT_TRUE(e.lastCommandFailed);
    // feedAborted means that keys were left unused, which is narrower than lastCommandFailed.
    EXPECT_FALSE(e.feedAborted); // the failing key was the last

    e.abortFeedOnFailure = false;
    e.feed("lx");
    EXPECT_FALSE(e.feedAborted);
    EXPECT_EQ(e.textString(), "ab");
}

TEST(Dispatch, EscCancelsPendingAndLeavesVisual) {
    VimEngine e("abc def", 0);
    e.feed("d<C-[>w");
    EXPECT_EQ(e.textString(), "abc def"); // the d was cancelled; w moved
    EXPECT_EQ(e.cursor, 4);
    e.mode = Mode::visual;
    e.anchor = 0;
    // While keys are pending, Esc only clears them. It takes another Esc to leave Visual mode.
    e.handle(ch(U'2'));
    e.handle(Key::esc());
    EXPECT_EQ(e.mode, Mode::visual); // only the count went
    e.handle(Key::esc());
    EXPECT_EQ(e.mode, Mode::normal);
}

// Commands that would grow the text by a huge count are refused, while those that shrink it stop
// at what is there.
TEST(Dispatch, HugeCountsNeitherOverflowNorExhaustMemory) {
    VimEngine insert("", 0);
    insert.simulateInsert = true;
    insert.feed("999999999ix<Esc>");
    EXPECT_EQ(insert.textString(), "x");
    EXPECT_TRUE(insert.lastCommandFailed);
    EXPECT_EQ(insert.mode, Mode::normal);

    VimEngine paste("abc", 0);
    paste.feed("yy999999999p");
    EXPECT_EQ(paste.textString(), "abc");
    EXPECT_TRUE(paste.lastCommandFailed);

    VimEngine del("abc", 0);
    // The count is too long for an Index. It must still act as a very large one, so x clears the
    // line.
    del.feed("99999999999999999999999999x");
    EXPECT_EQ(del.textString(), "");

    VimEngine shift("abc", 0);
    shift.shiftWidth = -5; // a host's negative width counts as 0
    shift.feed(">>");
    EXPECT_EQ(shift.textString(), "abc");
}

TEST(Engine, AMovedEngineKeepsItsStateAndWorksOnItsOwnFields) {
    // The same keys on an engine that never moved give what the moved one must.
    VimEngine still("one two three", 0);
    VimEngine first("one two three", 0);
    // Fills registers, undo history and repeat state before the move: "one" is yanked, then "two "
    // is deleted.
    for (VimEngine* e : {&still, &first}) e->feed("yiwwdw");
    // The optional lets the test destroy the middle engine at a chosen moment. Both move
    // construction and move assignment over an engine with state of its own are covered.
    std::optional<VimEngine> moved(std::move(first));
    VimEngine assigned("other", 0);
    assigned = std::move(*moved);
    moved.reset(); // the engines it went through are gone: nothing may still point into them
    // P needs the registers, u the history and the dot the last command, so each must have
    // survived the move.
    for (VimEngine* e : {&still, &assigned}) e->feed("P0u.");
    EXPECT_EQ(assigned.textString(), still.textString());
    EXPECT_EQ(assigned.cursor, still.cursor);
    EXPECT_EQ(assigned.unnamedRegister(), still.unnamedRegister());
    // Two steps are left at this point, the deletion and the repeated paste. The third u finds
    // nothing and changes nothing.
    for (VimEngine* e : {&still, &assigned}) e->feed("uuu");
    EXPECT_EQ(assigned.textString(), still.textString());
    EXPECT_EQ(assigned.textString(), "one two three");
}
