#pragma once

// The engine's key map: every key sequence the Normal and Visual parsers know, with what it
// names and the code that runs it. The parser reads the keys through it and the evaluator runs
// motions and simple commands through it, so a key is added, renamed or dropped in one place.
// Private to the engine (hosts include EngineCore.hpp only).

#include "KsVim/Types.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace KsVim {

class EngineCore;

// A key as one code point of a key sequence: a character key is its code point; the other keys
// the map uses are code points of a private-use block.
namespace KeyCode {
constexpr char32_t specialBase = 0xE000; // + Special
constexpr char32_t ctrlBase = 0xE100;    // + the ASCII letter held with Control
constexpr char32_t enter = 0xE200;
constexpr char32_t backspace = 0xE201;
constexpr char32_t special(Special s) {
    return specialBase + static_cast<char32_t>(s);
}
constexpr char32_t ctrl(char32_t c) {
    return ctrlBase + c;
}
// The code of a key; absent for a key the map never names (Esc, Tab, a cluster of code points).
std::optional<char32_t> of(const Key& key);
} // namespace KeyCode

enum class KeyKind : std::uint8_t { motion, operatorKey, simple };

// What a key's entry adds to its kind.
enum class KeyFlag : std::uint8_t {
    none = 0,
    takesCharacter = 1 << 0,        // f{char}, r{char}: one character key follows
    changing = 1 << 1,              // may change the text: snapshotted before, recorded for . after
    resetsColumnOnFailure = 1 << 2, // a failed motion puts the remembered column on the cursor
    toLineEnd = 1 << 3,             // the remembered column becomes the end of the line
};
constexpr KeyFlag operator|(KeyFlag a, KeyFlag b) {
    return static_cast<KeyFlag>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool has(KeyFlag set, KeyFlag flag) {
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(flag)) != 0;
}

// What a motion handler sees of the command.
struct MotionContext {
    const Motion& motion;
    std::optional<Index> count; // as typed
    Index n;                    // the count, at least 1
    bool forOperator;
};

using MotionHandler = std::optional<MotionResult> (*)(EngineCore& e, const MotionContext& m);
// A simple command: its argument, the command, the count (at least 1) and whether one was typed.
using SimpleHandler = void (*)(EngineCore& e, const std::optional<Character>& arg, const Cmd& cmd, Index n,
                               bool hasCount);

struct KeyEntry {
    std::u32string_view keys; // in KeyCode terms
    KeyKind kind = KeyKind::simple;
    KeyFlag flags = KeyFlag::none;
    MotionId motion = MotionId::left;  // motion
    Operator op = Operator::del;       // operator
    std::string_view simple;           // simple: the command's name
    VisualAction visual = VisualAction::none; // simple and single-key operators: in Visual mode
    MotionHandler runMotion = nullptr; // motion
    SimpleHandler runSimple = nullptr; // simple
};

// The handlers, working on the engine's core. Each motion handler
// serves the motions that differ only in a direction or a word kind.
struct KeyHandlers {
    static std::span<const KeyEntry> table();

    static std::optional<MotionResult> left(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> right(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> down(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> up(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> nextLineStart(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> previousLineStart(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> lineFirstNonBlank(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> lastLine(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> firstLine(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> screenLine(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> lineStart(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> home(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> firstNonBlank(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> lineEnd(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> column(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> wordForward(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> wordBackward(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> wordEndForward(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> find(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> repeatFind(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> sentenceBackward(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> sentenceForward(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> paragraphBackward(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> paragraphForward(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> matchingBracket(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> unmatched(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> searchAgain(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> wordUnderCursor(EngineCore& e, const MotionContext& m);
    static std::optional<MotionResult> stay(EngineCore& e, const MotionContext& m);
};

namespace KeyMap {
std::span<const KeyEntry> entries();
const KeyEntry& motion(MotionId id);
const KeyEntry& operatorEntry(Operator op);
// The entry of a simple command by name; absent for a name the map does not know (a Control
// key without a command of its own, which does nothing).
const KeyEntry* simple(std::string_view name);
bool isChangingSimple(std::string_view name);
// The entries whose keys start with this code, in the table's order.
std::span<const KeyEntry* const> startingWith(char32_t code);
} // namespace KeyMap

} // namespace KsVim
