#include "EngineCase.hpp"
#include "EngineTestPeer.hpp"

#include <gtest/gtest.h>

using namespace KsVim;
using P = EngineTestPeer;
constexpr auto yank = RegisterWrite::yank;
constexpr auto deletion = RegisterWrite::deletion;

namespace {

struct FakeClipboard {
    std::optional<std::string> content;
    int writes = 0;
    VimEngine::Clipboard attach() {
        return VimEngine::Clipboard{[this] { return content; }, [this](const std::string& s) {
                                        content = s;
                                        ++writes;
                                    }};
    }
};

Character c(char32_t cp) { return Character(cp); }

} // namespace

TEST(Registers, AppendThenPutTakesTheWholeRegister) {
    checkEdits({{"ab cd", 0, "\"ayw\"Ayyp", "ab cd\nab \nab cd", 6}});
}

TEST(Registers, NamedUnnamedYankAndAppend) {
    VimEngine e("", 0);
    P::writeRegister(e, c(U'a'), "one", true, yank);
    EXPECT_EQ(e.registerText(c(U'a')), "one");
    EXPECT_EQ(e.registerText(c(U'"')), "one");
    EXPECT_EQ(e.registerText(c(U'0')), "one");
    EXPECT_FALSE(e.registerText(c(U'A'))); // exact names only

    P::writeRegister(e, c(U'A'), "two", false, yank);
    EXPECT_EQ(P::readRegister(e, c(U'a')), (Register{"one\ntwo", true}));
    EXPECT_EQ(e.unnamedRegister(), (Register{"one\ntwo", true})); // the whole new content

    // Appending to a characterwise register that does not exist yet just stores.
    P::writeRegister(e, c(U'B'), "x", false, deletion);
    EXPECT_EQ(P::readRegister(e, c(U'b')), (Register{"x", false}));
    P::writeRegister(e, c(U'B'), "y", false, deletion);
    EXPECT_EQ(P::readRegister(e, c(U'b')), (Register{"xy", false}));

    // Any alphabetic character names a register, folded to lower case.
    P::writeRegister(e, c(U'\u00C9'), "accent", false, deletion);
    EXPECT_EQ(P::readRegister(e, c(U'\u00E9')), (Register{"accent", false}));
}

TEST(Registers, BlackHoleEmptyDeletesAndUnknownNames) {
    VimEngine e("", 0);
    FakeClipboard clip;
    e.clipboard = clip.attach();
    P::writeRegister(e, c(U'_'), "gone", false, deletion);
    EXPECT_FALSE(e.registerText(c(U'"')));
    EXPECT_EQ(clip.writes, 0);

    P::writeRegister(e, std::nullopt, "", false, deletion); // deleting nothing
    EXPECT_FALSE(e.registerText(c(U'"')));
    EXPECT_EQ(clip.writes, 0);

    P::writeRegister(e, c(U'1'), "num", false, yank);
    EXPECT_EQ(e.registerText(c(U'"')), "num");
    EXPECT_EQ(e.registerText(c(U'0')), "num");
    EXPECT_FALSE(P::readRegister(e, c(U'1')));
    EXPECT_EQ(clip.writes, 0); // a named write leaves the clipboard alone

    P::writeRegister(e, c(U'"'), "explicit", false, yank);
    EXPECT_EQ(clip.writes, 0);
    P::writeRegister(e, std::nullopt, "implicit", false, yank);
    EXPECT_EQ(clip.writes, 1);
    EXPECT_EQ(clip.content, "implicit");
}

TEST(Registers, ClipboardBridge) {
    VimEngine e("", 0);
    FakeClipboard clip;
    e.clipboard = clip.attach();

    // Our own linewise write comes back linewise with its exact text.
    P::writeRegister(e, std::nullopt, "abc", true, yank);
    EXPECT_EQ(clip.content, "abc\n");
    EXPECT_EQ(P::lastClipboardWrite(e), "abc\n");
    EXPECT_EQ(P::readRegister(e, std::nullopt), (Register{"abc", true}));

    // Copied elsewhere: characterwise, or linewise when it ends with a newline.
    clip.content = "hello";
    EXPECT_EQ(P::readRegister(e, std::nullopt), (Register{"hello", false}));
    clip.content = "a\nb\n";
    EXPECT_EQ(P::readRegister(e, std::nullopt), (Register{"a\nb", true}));
    clip.content = "line\r\n"; // ends in CR LF: one character that is not a newline
    EXPECT_EQ(P::readRegister(e, std::nullopt), (Register{"line\r\n", false}));

    // An empty clipboard falls back to the unnamed register; "+" finds nothing.
    clip.content = "";
    EXPECT_EQ(P::readRegister(e, std::nullopt), (Register{"abc", true}));
    EXPECT_FALSE(P::readRegister(e, c(U'+')));
    clip.content = std::nullopt;
    EXPECT_FALSE(P::readRegister(e, c(U'*')));

    // The host can set the unnamed register; it reaches the clipboard too.
    e.setUnnamedRegister("blocks", true);
    EXPECT_EQ(clip.content, "blocks\n");
    EXPECT_EQ(e.unnamedRegister(), (Register{"blocks", true}));
    e.setUnnamedRegister("", false);
    EXPECT_EQ(e.unnamedRegister(), (Register{"blocks", true}));
}

TEST(Registers, ClipboardNamesWithoutAClipboard) {
    VimEngine e("", 0);
    P::writeRegister(e, c(U'+'), "plus", false, yank);
    EXPECT_EQ(e.registerText(c(U'"')), "plus");
    EXPECT_EQ(e.registerText(c(U'0')), "plus");
    EXPECT_FALSE(e.registerText(c(U'+')));
    EXPECT_EQ(P::lastClipboardWrite(e), "plus");
    EXPECT_FALSE(P::readRegister(e, c(U'+')));
    EXPECT_EQ(P::readRegister(e, std::nullopt), (Register{"plus", false}));
}

TEST(Registers, SurviveBufferResetsNotSessionResets) {
    VimEngine e("abc", 0);
    P::writeRegister(e, c(U'a'), "kept", false, yank);
    e.resetBuffer("other", 0, false);
    e.load("more", 0);
    EXPECT_EQ(e.registerText(c(U'a')), "kept");
    P::writeRegister(e, c(U'+'), "clip", false, yank);
    e.resetSession();
    EXPECT_FALSE(e.registerText(c(U'a')));
    EXPECT_FALSE(e.unnamedRegister());
    EXPECT_EQ(P::lastClipboardWrite(e), "clip"); // survives the session reset
}

TEST(UndoHistory, UndoAndRedoRestoreTextAndCursor) {
    VimEngine e("abc", 1);
    P::snapshot(e);
    e.text = Text("abcd");
    e.cursor = 3;
    P::undo(e);
    EXPECT_EQ(e.textString(), "abc");
    EXPECT_EQ(e.cursor, 1);
    P::redo(e);
    EXPECT_EQ(e.textString(), "abcd");
    EXPECT_EQ(e.cursor, 3);
    P::undo(e);
    P::undo(e); // empty: nothing happens
    EXPECT_EQ(e.textString(), "abc");
    EXPECT_FALSE(e.lastCommandFailed);

    // A new change empties redo; redo then does nothing.
    P::snapshot(e);
    e.text = Text("zz");
    P::redo(e);
    EXPECT_EQ(e.textString(), "zz");
}

TEST(UndoHistory, WithdrawnSnapshotGivesRedoHistoryBack) {
    VimEngine e("one", 0);
    P::snapshot(e);
    e.text = Text("two");
    P::undo(e);
    ASSERT_EQ(P::redoDepth(e), 1u);
    P::snapshot(e); // a command that then changes nothing
    EXPECT_EQ(P::redoDepth(e), 0u);
    P::dropSnapshot(e);
    EXPECT_EQ(P::redoDepth(e), 1u);
    P::redo(e);
    EXPECT_EQ(e.textString(), "two");
}

TEST(UndoHistory, LongHistoriesRoundTrip) {
    // Every state must come back exactly, though lower entries are stored as differences.
    std::vector<std::string> states;
    VimEngine e("start", 0);
    for (int i = 0; i < 50; ++i) {
        states.push_back(e.textString());
        P::snapshot(e);
        std::string t = e.textString();
        t.insert(t.size() / 2, std::to_string(i));
        if (i % 7 == 0) t = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9" + t;
        e.text = Text(t);
    }
    std::string last = e.textString();
    for (int i = 49; i >= 0; --i) {
        P::undo(e);
        EXPECT_EQ(e.textString(), states[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < 50; ++i) P::redo(e);
    EXPECT_EQ(e.textString(), last);
}

TEST(UndoHistory, UndoCommandsThroughKeys) {
    VimEngine e("abc", 0);
    e.feed("x");
    e.feed("x");
    EXPECT_EQ(e.textString(), "c");
    e.feed("5u"); // two steps, then silently nothing
    EXPECT_EQ(e.textString(), "abc");
    EXPECT_FALSE(e.lastCommandFailed);
    e.feed("<C-r>");
    EXPECT_EQ(e.textString(), "bc");
    e.feed("99999999999999999999u"); // a huge count returns at once
    EXPECT_EQ(e.textString(), "abc");
}
