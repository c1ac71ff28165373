#pragma once

#include "KsVim/TextBuffer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace KsVim {

enum class Special {
    left,
    right,
    up,
    down,
    home,
    end,
    pageUp,
    pageDown,
    forwardDelete,
    ctrlLeft,
    ctrlRight,
    shiftLeft,
    shiftRight,
    shiftUp,
    shiftDown,
};

// The case name of a special key, as the mode indicator shows it.
std::string_view specialName(Special s);

// One key as the engine sees it.
struct Key {
    enum class Kind { character, ctrl, special, esc, enter, backspace, tab };

    Kind kind = Kind::esc;
    Character ch;                    // character and ctrl
    Special special = Special::left; // special

    static Key character(Character c) { return Key{Kind::character, std::move(c), Special::left}; }
    static Key ctrl(Character c) { return Key{Kind::ctrl, std::move(c), Special::left}; }
    static Key specialKey(Special s) { return Key{Kind::special, Character(), s}; }
    static Key esc() { return Key{Kind::esc, Character(), Special::left}; }
    static Key enter() { return Key{Kind::enter, Character(), Special::left}; }
    static Key backspace() { return Key{Kind::backspace, Character(), Special::left}; }
    static Key tab() { return Key{Kind::tab, Character(), Special::left}; }

    bool isChar() const { return kind == Kind::character; }
    bool isChar(char32_t c) const { return kind == Kind::character && ch.is(c); }
    bool isDigitChar() const { return kind == Kind::character && ch.isDigit(); }
    bool isCtrl(char32_t c) const { return kind == Kind::ctrl && ch.is(c); }
    bool isSpecial(Special s) const { return kind == Kind::special && special == s; }

    bool operator==(const Key& other) const;
    std::size_t hash() const;
};

enum class Mode { normal, insert, visual, visualLine, search, command };

std::string_view rawValue(Mode m);
std::optional<Mode> modeFromRawValue(std::string_view raw);

enum class KeyResult { consumed, passthrough };

// A yank also fills register 0; a deletion does not (and an empty characterwise one writes nothing).
enum class RegisterWrite { yank, deletion };

// A text object without or with what surrounds it (iw against aw).
enum class ObjectScope : std::uint8_t { inner, around };

// Every motion the key map knows (KeyMap.hpp), by what it does.
enum class MotionId : std::uint8_t {
    left,                   // h, ctrl-h, Left, Backspace
    right,                  // l, Right
    space,                  // the space bar
    down,                   // j, ctrl-j, ctrl-n, Down
    up,                     // k, ctrl-p, Up
    displayDown,            // gj, g Down
    displayUp,              // gk, g Up
    nextLineStart,          // +, ctrl-m, Enter
    previousLineStart,      // -
    lineFirstNonBlank,      // _
    lastLine,               // G
    firstLine,              // gg
    screenTop,              // H
    screenMiddle,           // M
    screenBottom,           // L
    lineStart,              // 0
    displayLineStart,       // g0, g Home
    home,                   // Home
    firstNonBlank,          // ^
    displayFirstNonBlank,   // g^
    lineEnd,                // $, End
    displayLineEnd,         // g$, g End
    lastNonBlank,           // g_
    column,                 // |
    wordForward,            // w, shift-Right
    bigWordForward,         // W, ctrl-Right
    wordBackward,           // b, shift-Left
    bigWordBackward,        // B, ctrl-Left
    wordEndBackward,        // ge
    bigWordEndBackward,     // gE
    wordEndForward,         // e
    bigWordEndForward,      // E
    findForward,            // f
    findBackward,           // F
    tillForward,            // t
    tillBackward,           // T
    repeatFind,             // ;
    repeatFindReversed,     // ,
    sentenceBackward,       // (
    sentenceForward,        // )
    paragraphBackward,      // {
    paragraphForward,       // }
    matchingBracket,        // %
    unmatchedParenBackward, // [(
    unmatchedBraceBackward, // [{
    unmatchedParenForward,  // ])
    unmatchedBraceForward,  // ]}
    searchNext,             // n
    searchPrevious,         // N
    starSearch,             // *
    hashSearch,             // #
    screenLineMiddle,       // gm
};

// The operators of Normal mode.
enum class Operator : std::uint8_t {
    del,
    change,
    yank,
    shiftRight,
    shiftLeft,
    toggleCase,
    lowerCase,
    upperCase,
    rot13
};

// The keys that name a motion or operator in the key map ("w", "gE", "g~"), for descriptions.
std::string_view motionName(MotionId id);
std::string_view operatorName(Operator op);

// What a command of the key map does in Visual mode, where one key often means something else
// than in Normal mode (u lowers the case, o swaps the selection's ends, d deletes the selection).
enum class VisualAction : std::uint8_t {
    none, // no Visual meaning: the selection stays
    characterMode,
    lineMode,
    swapEnds,
    del,
    delLines,
    yank,
    yankLines,
    change,
    changeLines,
    shiftRight,
    shiftLeft,
    toggleCase,
    lowerCase,
    upperCase,
    join,
    joinWithoutSpaces,
    replace,
    put,
    putKeepingRegister,
    searchForward,
    searchBackward,
    commandLine,
};

struct Motion {
    MotionId id = MotionId::left;
    std::optional<Character> arg;
    bool operator==(const Motion&) const = default;
};

struct Cmd {
    struct Target {
        enum class Kind { motion, object, simple, none, doubled };
        Kind kind = Kind::none;
        Motion motion;                  // motion
        ObjectScope scope = ObjectScope::inner; // object
        Character objectChar;           // object
        std::string name;               // simple
        std::optional<Character> arg;   // simple
        VisualAction visual = VisualAction::none; // simple: what it does in Visual mode

        static Target ofMotion(Motion m) {
            Target t;
            t.kind = Kind::motion;
            t.motion = std::move(m);
            return t;
        }
        static Target ofObject(ObjectScope scope, Character c) {
            Target t;
            t.kind = Kind::object;
            t.scope = scope;
            t.objectChar = std::move(c);
            return t;
        }
        static Target ofSimple(std::string name, std::optional<Character> arg = std::nullopt,
                               VisualAction visual = VisualAction::none) {
            Target t;
            t.kind = Kind::simple;
            t.name = std::move(name);
            t.arg = std::move(arg);
            t.visual = visual;
            return t;
        }
        static Target doubledTarget() {
            Target t;
            t.kind = Kind::doubled;
            return t;
        }
        bool operator==(const Target&) const = default;
    };

    std::optional<Character> reg;
    std::optional<Index> count1;
    std::optional<Operator> op;
    std::optional<Index> count2;
    Target target;

    // The two counts multiplied (saturating), absent only when both are absent.
    std::optional<Index> effectiveCount() const;
    bool operator==(const Cmd&) const = default;
};

struct Parsed {
    enum class Kind { cmd, incomplete, invalid };
    Kind kind = Kind::invalid;
    Cmd cmd;

    static Parsed incomplete() { return Parsed{Kind::incomplete, {}}; }
    static Parsed invalid() { return Parsed{Kind::invalid, {}}; }
    static Parsed of(Cmd c) { return Parsed{Kind::cmd, std::move(c)}; }
};

struct Register {
    std::string text;
    bool linewise = false;
    bool operator==(const Register&) const = default;
};

// Whether a range covers characters or whole lines.
enum class Span : std::uint8_t { charwise, linewise };

struct MotionResult {
    Index pos = 0;
    bool inclusive = false;
    Span span = Span::charwise;
    bool keepColumn = false;
    std::optional<Index> column;
    bool operator==(const MotionResult&) const = default;
};

struct ObjRange {
    Index start = 0;
    Index end = 0;
    Span span = Span::charwise;

    static ObjRange of(Index start, Index end, Span span) {
        ObjRange r;
        r.start = start;
        r.end = end;
        r.span = span;
        return r;
    }
    static ObjRange chars(Index start, Index end) { return of(start, end, Span::charwise); }
    static ObjRange lines(Index start, Index end) { return of(start, end, Span::linewise); }
    bool operator==(const ObjRange&) const = default;
};

} // namespace KsVim

template <> struct std::hash<KsVim::Key> {
    std::size_t operator()(const KsVim::Key& k) const noexcept { return k.hash(); }
};
