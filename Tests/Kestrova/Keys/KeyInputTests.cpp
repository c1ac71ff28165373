/*
 * Checks how a key press becomes an engine key, in two halves. The vimKey tests build KeyInput
 * straight from a key code, flags and two strings, and compare the resulting key as text through
 * describe. The event tests build it from a simulated keyboard event, whose missing characters
 * come from the layout table, so a Simulation has to exist and Layout::rebuild has to run before
 * the first such KeyInput. The last test leaves the rebuild out to reach the fallback that needs
 * no table.
 */
#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

using namespace Kestrova;
using KsVim::Key;
using KsVim::Special;

namespace {

// Each modifier is a single bit, so the rows combine them with | into one flags value.
constexpr std::uint64_t shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000;
constexpr std::uint64_t capsLock = 0x10000, fn = 0x800000, numericPad = 0x200000;

// Shows only the first scalar of a cluster, so two keys that differ in a later combining mark read
// the same here. ClusterKeepsAllItsScalars therefore compares the whole character itself.
std::string describe(const std::optional<Key>& key) {
    if (!key) return "absent";
    switch (key->kind) {
    case Key::Kind::character:
        return "char(" + Unicode::fromCodePoint(key->ch.first()) + ")";
    case Key::Kind::ctrl:
        return "ctrl(" + Unicode::fromCodePoint(key->ch.first()) + ")";
    case Key::Kind::special:
        return "special(" + std::string(KsVim::specialName(key->special)) + ")";
    case Key::Kind::esc:
        return "esc";
    case Key::Kind::enter:
        return "enter";
    case Key::Kind::backspace:
        return "backspace";
    case Key::Kind::tab:
        return "tab";
    }
    return "?";
}

// The two strings go to KeyInput unchanged; expected is the text that describe gives for the key.
struct VimKeyCase {
    std::uint16_t code;
    std::uint64_t flags;
    const char* characters;
    const char* unshifted;
    const char* expected;
};

} // namespace

TEST(KeyInputVimKey, FollowsTheRuleTableInOrder) {
    // Order matters where rules overlap. Key 36 with Control and Option is absent, yet with Option
    // alone, or with Control and Shift, it is enter. Key 53 stays esc even under Command, which
    // makes key 38 absent. A Control combination takes its letter from the unshifted string: key 0
    // with "a" gives ctrl(a), and with an empty string it gives nothing.
    const VimKeyCase cases[] = {
        {53, 0, "\x1b", "\x1b", "esc"},
        {53, command, "\x1b", "\x1b", "esc"},
        {53, control | option, "\x1b", "\x1b", "esc"},
        {33, control, "\x1b", "[", "esc"},
        {33, control | shift, "\x1b", "[", "esc"},
        {33, control | command, "", "[", "esc"},
        {38, command, "j", "j", "absent"},
        {36, control | option, "\r", "\r", "absent"},
        {0, command | option, "å", "a", "absent"},
        {0, control | command, "", "a", "absent"},
        {14, option, "", "e", "absent"}, // a dead key types nothing
        {36, option, "\r", "\r", "enter"},
        {36, option | shift, "\r", "\r", "enter"},
        {76, option, "\x03", "\x03", "enter"},
        {48, option, "\t", "\t", "tab"},
        {51, option, "\x7f", "\x7f", "backspace"},
        {0, option, "å", "å", "char(å)"},
        {123, option, "\uF702", "\uF702", "absent"}, // Option+Left is no engine key
        {36, 0, "\r", "\r", "enter"},
        {36, control | shift, "\r", "\r", "enter"},
        {76, numericPad, "\x03", "\x03", "enter"},
        {48, shift, "\t", "\t", "tab"},
        {51, 0, "\x7f", "\x7f", "backspace"},
        {115, fn, "\uF729", "", "special(home)"},
        {119, fn, "\uF72B", "", "special(end)"},
        {116, fn, "\uF72C", "", "special(pageUp)"},
        {121, fn, "\uF72D", "", "special(pageDown)"},
        {117, fn, "\uF728", "", "special(forwardDelete)"},
        {123, fn | numericPad, "\uF702", "", "special(left)"},
        {123, shift | fn, "\uF702", "", "special(shiftLeft)"},
        {123, control | shift, "\uF702", "", "special(ctrlLeft)"},
        {124, control, "\uF703", "", "special(ctrlRight)"},
        {124, shift, "\uF703", "", "special(shiftRight)"},
        {124, 0, "\uF703", "", "special(right)"},
        {125, control, "\uF701", "", "special(down)"},
        {125, shift, "\uF701", "", "special(shiftDown)"},
        {126, control, "\uF700", "", "special(up)"},
        {126, shift, "\uF700", "", "special(shiftUp)"},
        {126, 0, "\uF700", "", "special(up)"},
        {96, 0, "\uF708", "", "absent"},     // F5
        {96, shift, "\uF708", "", "absent"}, // with modifiers too
        {114, 0, "\uF746", "", "absent"},    // Help
        {122, control, "\x10", "\x10", "absent"},
        {105, 0, "\uF710", "", "absent"},   // F13 is caught by its code
        {113, 0, "\uF712", "", "absent"},   // F15 by its private-use character
        {0, control, "\x01", "a", "ctrl(a)"},
        {0, control | shift, "\x01", "A", "ctrl(a)"},
        {19, control | shift, "", "2", "ctrl(2)"},
        {0, control, "\x01", "", "absent"},
        {0, 0, "a", "a", "char(a)"},
        {0, shift, "A", "a", "char(A)"},
        {0, capsLock, "A", "a", "char(A)"},
        {18, shift, "!", "1", "char(!)"},
        {14, 0, "é", "é", "char(é)"},
        {14, 0, "e\u0301x", "e\u0301x", "char(e)"}, // a whole cluster, shown by its first scalar
        {0, 0, "", "", "absent"},
        {0, 0, "\x7f", "", "absent"},
        {0, 0, "a\x01", "", "char(a)"},
        {0, 0, "\n", "", "absent"},
        {0, 0, "\u2028", "", "absent"},
        {0, 0, "\u0085", "", "absent"},
        {0, 0, "\uF8FF", "", "absent"},
    };
    for (auto& row : cases) {
        // Both strings are handed in, so no simulated desktop or layout is needed.
        KeyInput key(row.code, row.flags, row.characters, row.unshifted);
        EXPECT_EQ(describe(key.vimKey()), row.expected)
            << "code " << row.code << " flags " << std::hex << row.flags << " chars " << row.characters;
    }
}

TEST(KeyInputVimKey, ClusterKeepsAllItsScalars) {
    KeyInput key(14, 0, "e\u0301", "e\u0301");
    auto vim = key.vimKey();
    // Must end the test on failure, as the next line dereferences the key.
    ASSERT_TRUE(vim && vim->isChar());
    EXPECT_EQ(vim->ch, KsVim::Character(std::u32string_view(U"e\u0301")));
}

namespace {

// The string is the UTF-16 text the event carries; characters and unshifted are the UTF-8 texts
// KeyInput must hold afterwards.
struct EventCase {
    std::uint16_t code;
    std::uint64_t flags;
    std::u16string string;
    // A std::string keeps the length of the row holding a single NUL; as a plain C string that row
    // would compare as empty.
    std::string characters;
    const char* unshifted;
};

} // namespace

TEST(KeyInputFromEvent, CompletesCharactersAndUnshiftedFromTheLayout) {
    Platform::Sim::Simulation sim;
    // Fills the table from the simulated input source, and so has to follow the Simulation and
    // precede the first KeyInput.
    Layout::rebuild();
    // With Option held, the unshifted text is the Option character as well: key 0 gives "å" for
    // both. Under Command or Control it is the plain "a".
    const EventCase cases[] = {
        {0, 0, u"a", "a", "a"},
        {0, shift, u"A", "A", "a"},
        {0, shift, u"a", "A", "a"},       // Shift but the unshifted character: corrected
        {18, shift, u"1", "!", "1"},      // the same for a digit key
        {18, shift, u"!", "!", "1"},
        {0, 0, u"", "a", "a"},            // no string: the layout's character
        {0, option, u"", "å", "å"}, // with the event's Option state
        {18, shift | option, u"", "⁄", "⁄"},
        {0, command, u"", "", "a"},       // Command: no character from the layout
        {0, control, u"\x01", "\x01", "a"},
        {19, control | shift, std::u16string(1, u'\0'), std::string(1, '\0'), "2"},
        {33, 0, u"", "[", "["},
        {41, shift, u":", ":", ";"},
        {39, shift, u"\"", "\"", "'"},
        {50, shift, u"~", "~", "`"},
        {123, 0x800000, u"\uF702", "\uF702", "\uF702"}, // no layout character: lower case of itself
        {0, 0, u"ABC", "ABC", "abc"},
    };
    for (auto& row : cases) {
        auto event = Platform::Event::keyboard(row.code, true, row.string);
        event.setFlags(row.flags);
        KeyInput key(event);
        EXPECT_EQ(key.keyCode, row.code);
        EXPECT_EQ(key.flags, row.flags);
        EXPECT_EQ(key.characters, row.characters) << row.code;
        EXPECT_EQ(key.unshifted, row.unshifted) << row.code;
        // None of the rows sets the autorepeat field, so the flag has to be false for all of them.
        EXPECT_FALSE(key.isRepeat);
    }
    auto repeated = Platform::Event::keyboard(0, true, u"a");
    repeated.setIntegerField(Platform::EventField::KeyboardEventAutorepeat, 1);
    EXPECT_TRUE(KeyInput(repeated).isRepeat);
    // Only the first 8 UTF-16 units of the event's string are read.
    EXPECT_EQ(KeyInput(Platform::Event::keyboard(0, true, u"0123456789")).characters, "01234567");
}

TEST(KeyInputFromEvent, ControlCharacterGivesItsLetterWithoutLayout) {
    // A world has no layout table at all before its first rebuild.
    Platform::Sim::Simulation sim;
    // With entries in the table this test could pass without ever reaching the fallback, so an
    // empty table is a precondition.
    ASSERT_EQ(Layout::entries(), 0u);
    // The expected text lies 0x60 above the control character: 0x1b gives 0x7b, which is "{", and
    // 0x1a gives 0x7a, which is "z".
    auto event = Platform::Event::keyboard(200, true, u"\x1b");
    event.setFlags(control);
    EXPECT_EQ(KeyInput(event).unshifted, "{");
    // No Control flag is set on this event, so the control character alone is enough to find the
    // letter.
    auto letter = Platform::Event::keyboard(200, true, u"\x1a");
    EXPECT_EQ(KeyInput(letter).unshifted, "z");
}
