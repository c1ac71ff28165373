#pragma once
// Text between another application's focused field and the Vim engine: which elements count as
// text, one read of a field as a snapshot, the bridge between the engine's character indices and
// the UTF-16 offsets of accessibility, and the write-back of text and selection.

#include "KsVim/TextBuffer.hpp"
#include "Kestrova/Keys/EditBarrier.hpp"
#include "Platform/Accessibility.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KsVim {
class VimEngine;
}

namespace Kestrova {

// One read of a field. `text` is what the user sees; `selection` counts UTF-16 units of it.
struct TextSnapshot {
    Platform::Element element;
    std::string text;
    Platform::Range selection;
    // The field's value ends with one more "\n" than `text`; the write side puts it back.
    bool hiddenFinalNewline = false;
    // Asked with the text in the same request, where the field allows it: whether the element
    // has its application's focus, and the range of characters on screen. Absent: not asked.
    std::optional<bool> focused = std::nullopt;
    std::optional<Platform::Range> visible = std::nullopt;
    bool visibleAsked = false; // the range on screen was asked with the text (absent: none)
    bool operator==(const TextSnapshot& other) const {
        return element == other.element && text == other.text && selection == other.selection &&
               hiddenFinalNewline == other.hiddenFinalNewline;
    }
};

// UTF-16 offsets of a text's characters (grapheme clusters): offsets[i] is where character i
// starts; the last entry is the whole UTF-16 length.
struct Utf16Map {
    std::vector<std::int64_t> offsets;

    explicit Utf16Map(const KsVim::Text& characters);
    // The first character that starts at or after the offset (0 below, the count beyond the end).
    KsVim::Index charIndex(std::int64_t offset) const;
    // The offset of a character index clamped to 0 ... count.
    std::int64_t offset(KsVim::Index index) const;
};

enum class BlockCursor { off, on };

namespace TextBridge {

// Roles that always count as text fields.
inline constexpr std::array<std::string_view, 4> textRoles = {"AXTextField", "AXTextArea", "AXComboBox",
                                                              "AXSearchField"};
// Roles that never count as text fields.
inline constexpr std::array<std::string_view, 21> notTextRoles = {
    "AXWebArea", "AXStaticText", "AXSecureTextField", "AXScrollArea", "AXWindow",      "AXApplication",
    "AXGroup",   "AXPopUpButton", "AXMenuButton",     "AXList",       "AXListBox",     "AXTable",
    "AXOutline", "AXCheckBox",    "AXRadioButton",    "AXButton",     "AXSlider",      "AXLink",
    "AXImage",   "AXTabGroup",    "AXRadioGroup"};
// Applications whose text views always end with a newline nobody typed.
inline constexpr std::array<std::string_view, 1> finalNewlineApps = {"com.apple.dt.Xcode"};

template <std::size_t N> bool contains(const std::array<std::string_view, N>& table, std::string_view name) {
    for (auto entry : table)
        if (entry == name) return true;
    return false;
}
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, const std::optional<std::string>& name) {
    return name && contains(table, std::string_view(*name));
}

// A password field, by role or by subrole. Decided from those two attributes alone, so that its
// value is never asked for.
bool isSecure(Platform::Element element);

// Absent when the element is not a readable text field.
std::optional<TextSnapshot> read(Platform::Element element);
// The text as the user sees it (placeholders read as empty).
std::optional<std::string> currentValue(Platform::Element element);
// The screen rectangle of the selection; absent for a zero-size answer.
std::optional<Platform::Rect> caretBounds(Platform::Element element);
// The field as the edit barrier watches it: its value, and whether it repaints late.
EditBarrier::Watched barrierWatch(Platform::Element element);
// The folder of the running application's bundle, without a final "/"; absent without one.
std::optional<std::string> bundlePath(int pid);
// The application bundles the Electron framework; remembered per process, false included.
bool isElectron(int pid);
bool isCodeMirror(Platform::Element element);

// Characters whose typing an editor may answer by adding their partner: a replacement holding one
// goes in by paste instead.
inline constexpr std::array<std::string_view, 11> autoPairCharacters = {"(", ")", "[", "]", "{", "}",
                                                                       "\"", "'", "`", "<", ">"};

// Writes the engine's text (the smallest changed span) and its cursor or Visual selection back into
// the field read as `snapshot`; answers the selection set, whether or not the writes took.
Platform::Range apply(const KsVim::VimEngine& engine, const TextSnapshot& snapshot, BlockCursor blockCursor);
// Replaces a UTF-16 span of the snapshot's text: by accessibility where the field takes it, else by
// keys. True when the text changed (for a whole-value write: when the write was accepted).
bool replace(const TextSnapshot& snapshot, long long location, long long length, const std::string& with);
// Selects the span and types or pastes the replacement; the user's next keys wait until the field
// shows `expected`. True when the selection was taken and the keys were posted.
bool keyboardEdit(const TextSnapshot& snapshot, long long location, long long length, const std::string& with,
                  const std::string& expected);
// How a replacement goes in by keys.
enum class KeyboardWay { paste, type, none };
KeyboardWay keyboardWay(Platform::Element element, const std::string& with);
// The replacement's characters as the events that type them, each string at most the event's limit
// and never cut inside a code point; "\n" stays a line of its own (Return).
std::vector<std::u16string> typedPieces(const std::string& with);

// Whether the latest `replace` ended in a whole-value write.
bool lastEditWroteWholeValue();
// Processes seen to accept a whole-value write and keep their text; their edits go in by keys.
bool ignoresWrites(int pid);

// Whether the characters spell exactly these UTF-8 bytes; compares without joining or segmenting.
bool sameText(const KsVim::Text& characters, std::string_view utf8);
// Whether they are known to, without comparing them (one byte comparison with the pair last
// found or made equal).
bool knownSame(const KsVim::Text& characters, std::string_view utf8);
// Remembers that the characters spell these bytes: a write-back just made the field show them.
void noteSameText(const KsVim::Text& characters, std::string utf8);
// The engine's characters last found (or made) to spell exactly these bytes, when they are the
// ones known: what the engine's text was before a key, for its change record.
std::optional<KsVim::Text> knownCharacters(std::string_view utf8);
// The UTF-16 offset of a character index (clamped), and the character at or after a UTF-16 offset,
// from offsets kept for the latest text asked about and carried over an edit by its change: the
// keys on an unchanged text find them made, and an edit redoes only what it changed.
std::int64_t utf16Offset(const KsVim::Text& characters, KsVim::Index index);
KsVim::Index charIndexOf(const KsVim::Text& characters, std::int64_t units);
// The one stretch where `after` differs from `before`, from the engine's change record: in
// characters, and where it lies in `before`'s UTF-16 units and UTF-8 bytes. Absent: the same text.
struct ChangedSpan {
    KsVim::Index from = 0, afterEnd = 0; // characters [from, afterEnd) of `after` are the new ones
    std::int64_t fromUnits = 0, endUnits = 0;
    std::size_t fromBytes = 0, endBytes = 0;
};
std::optional<ChangedSpan> changedSpan(const KsVim::Text& before, const KsVim::Text& after);
// UTF-16 length of UTF-8 text, without converting it.
long long utf16Length(std::string_view utf8);

} // namespace TextBridge

} // namespace Kestrova
