// The key map: one table of every key sequence the parsers know, and the simple commands' code.
#include "KsVim/KeyMap.hpp"
#include "KsVim/EngineCore.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

namespace KsVim {

namespace {

using Arg = const std::optional<Character>&;

// Fields a motion does not use keep their KeyEntry defaults: op stays Operator::del, simple stays
// empty and runSimple stays null. Code that walks the table must therefore test kind before it
// trusts any of the kind-specific fields.
constexpr KeyEntry motion(std::u32string_view keys, MotionId id, MotionHandler run, KeyFlag flags) {
    KeyEntry e;
    e.keys = keys;
    e.kind = KeyKind::motion;
    e.flags = flags;
    e.motion = id;
    e.runMotion = run;
    return e;
}

// Sets no handler, so both runMotion and runSimple are null for an operator entry; an operator is
// found by its op value and its keys. Operators of two keys, such as g~ and gu, leave visual at
// none.
constexpr KeyEntry operatorKey(std::u32string_view keys, Operator op, KeyFlag flags,
                               VisualAction visual = VisualAction::none) {
    KeyEntry e;
    e.keys = keys;
    e.kind = KeyKind::operatorKey;
    e.flags = flags;
    e.op = op;
    e.visual = visual;
    return e;
}

constexpr KeyEntry simple(std::u32string_view keys, std::string_view name, KeyFlag flags, SimpleHandler run,
                          VisualAction visual = VisualAction::none) {
    KeyEntry e;
    e.keys = keys;
    e.kind = KeyKind::simple;
    e.flags = flags;
    e.simple = name;
    e.runSimple = run;
    e.visual = visual;
    return e;
}

// Rewrites a shorthand command as an operator with a target. Only the register and count1 are
// carried over, and the other fields of Cmd start from their defaults. So 3x runs as del over
// MotionId::right with count1 still 3, and a register given before x still reaches the operator.
Cmd operatorCmd(const Cmd& cmd, Operator op, Cmd::Target target) {
    Cmd out;
    out.reg = cmd.reg;
    out.count1 = cmd.count1;
    out.op = op;
    out.target = std::move(target);
    return out;
}

// The second member of Motion is left empty, so this suits motions that need nothing but their id.
// Its callers pass right, left and lineEnd, none of which has takesCharacter in the table.
Cmd::Target motionTarget(MotionId id) {
    return Cmd::Target::ofMotion(Motion{id, std::nullopt});
}

// The table writes special keys as literals, so their values depend on the order of the Special
// enum. shiftDown must be number 14, since 0xE000 + 14 is 0xE00E; adding or removing a value ahead
// of it stops the build here. Swapping two earlier values keeps the sum, so after a reorder the
// literals have to be compared by hand.
static_assert(KeyCode::special(Special::shiftDown) == 0xE00E, "the table spells special keys by their order");

} // namespace

// Turns a typed key into the one code the table's literals are written in, so a sequence can be
// matched code by code. Ctrl with h, for example, gives 0xE100 + 0x68 = 0xE168, the spelling of
// the second entry for MotionId::left.
std::optional<char32_t> KeyCode::of(const Key& key) {
    switch (key.kind) {
    case Key::Kind::character:
        if (!key.ch.isSingle()) return std::nullopt;
        return key.ch.first();
    case Key::Kind::ctrl:
        // The limit keeps Control codes within 0xE100 to 0xE17F. Without it a held character of
        // 0x100 would add up to 0xE200, which is the code of Enter.
        if (!key.ch.isSingle() || key.ch.first() >= 0x80) return std::nullopt;
        return ctrl(key.ch.first());
    case Key::Kind::special:
        return special(key.special);
    // Enter and Backspace have codes of their own, distinct from ctrl-m and ctrl-h. That is why
    // the table lists both spellings for nextLineStart and for left.
    case Key::Kind::enter:
        return enter;
    case Key::Kind::backspace:
        return backspace;
    case Key::Kind::esc:
    case Key::Kind::tab:
        return std::nullopt;
    }
    return std::nullopt;
}

// The order of entries matters. Among entries that share a motion or a simple name, the first is
// the one KeyMap::motion and KeyMap::simple return, so an alias belongs below its main key. Each
// MotionId also needs at least one entry, because KeyMap::motion dereferences its slot without a
// test.
std::span<const KeyEntry> KeyHandlers::table() {
    static constexpr KeyEntry kEntries[] = {
        motion(U"h", MotionId::left, &KeyHandlers::left, KeyFlag::none),
        motion(U"\uE168", MotionId::left, &KeyHandlers::left, KeyFlag::none), // ctrl-h
        motion(U"\uE000", MotionId::left, &KeyHandlers::left, KeyFlag::none), // Left
        motion(U"\uE201", MotionId::left, &KeyHandlers::left, KeyFlag::none), // Backspace
        motion(U"l", MotionId::right, &KeyHandlers::right, KeyFlag::none),
        motion(U"\uE001", MotionId::right, &KeyHandlers::right, KeyFlag::none), // Right
        motion(U" ", MotionId::space, &KeyHandlers::right, KeyFlag::none),      // the space bar
        motion(U"j", MotionId::down, &KeyHandlers::down, KeyFlag::none),
        motion(U"\uE16A", MotionId::down, &KeyHandlers::down, KeyFlag::none), // ctrl-j
        motion(U"\uE16E", MotionId::down, &KeyHandlers::down, KeyFlag::none), // ctrl-n
        motion(U"\uE003", MotionId::down, &KeyHandlers::down, KeyFlag::none), // Down
        motion(U"k", MotionId::up, &KeyHandlers::up, KeyFlag::none),
        motion(U"\uE170", MotionId::up, &KeyHandlers::up, KeyFlag::none), // ctrl-p
        motion(U"\uE002", MotionId::up, &KeyHandlers::up, KeyFlag::none), // Up
        motion(U"gj", MotionId::displayDown, &KeyHandlers::down, KeyFlag::none),
        motion(U"g\uE003", MotionId::displayDown, &KeyHandlers::down, KeyFlag::none), // g Down
        motion(U"gk", MotionId::displayUp, &KeyHandlers::up, KeyFlag::none),
        motion(U"g\uE002", MotionId::displayUp, &KeyHandlers::up, KeyFlag::none), // g Up
        motion(U"+", MotionId::nextLineStart, &KeyHandlers::nextLineStart, KeyFlag::none),
        motion(U"\uE16D", MotionId::nextLineStart, &KeyHandlers::nextLineStart, KeyFlag::none), // ctrl-m
        motion(U"\uE200", MotionId::nextLineStart, &KeyHandlers::nextLineStart, KeyFlag::none), // Enter
        motion(U"-", MotionId::previousLineStart, &KeyHandlers::previousLineStart, KeyFlag::none),
        motion(U"_", MotionId::lineFirstNonBlank, &KeyHandlers::lineFirstNonBlank, KeyFlag::none),
        motion(U"G", MotionId::lastLine, &KeyHandlers::lastLine, KeyFlag::none),
        motion(U"gg", MotionId::firstLine, &KeyHandlers::firstLine, KeyFlag::none),
        motion(U"H", MotionId::screenTop, &KeyHandlers::screenLine, KeyFlag::none),
        motion(U"M", MotionId::screenMiddle, &KeyHandlers::screenLine, KeyFlag::none),
        motion(U"L", MotionId::screenBottom, &KeyHandlers::screenLine, KeyFlag::none),
        motion(U"0", MotionId::lineStart, &KeyHandlers::lineStart, KeyFlag::none),
        motion(U"g0", MotionId::displayLineStart, &KeyHandlers::lineStart, KeyFlag::none),
        motion(U"g\uE004", MotionId::displayLineStart, &KeyHandlers::lineStart, KeyFlag::none), // g Home
        motion(U"\uE004", MotionId::home, &KeyHandlers::home, KeyFlag::none),                   // Home
        motion(U"^", MotionId::firstNonBlank, &KeyHandlers::firstNonBlank, KeyFlag::none),
        motion(U"g^", MotionId::displayFirstNonBlank, &KeyHandlers::firstNonBlank, KeyFlag::none),
        motion(U"$", MotionId::lineEnd, &KeyHandlers::lineEnd, KeyFlag::toLineEnd),
        motion(U"\uE005", MotionId::lineEnd, &KeyHandlers::lineEnd, KeyFlag::toLineEnd), // End
        motion(U"g$", MotionId::displayLineEnd, &KeyHandlers::lineEnd, KeyFlag::none),
        motion(U"g\uE005", MotionId::displayLineEnd, &KeyHandlers::lineEnd, KeyFlag::none), // g End
        motion(U"g_", MotionId::lastNonBlank, &KeyHandlers::lineEnd, KeyFlag::none),
        motion(U"|", MotionId::column, &KeyHandlers::column, KeyFlag::none),
        motion(U"w", MotionId::wordForward, &KeyHandlers::wordForward, KeyFlag::resetsColumnOnFailure),
        motion(U"\uE00C", MotionId::wordForward, &KeyHandlers::wordForward,
               KeyFlag::resetsColumnOnFailure), // shift-Right
        motion(U"W", MotionId::bigWordForward, &KeyHandlers::wordForward, KeyFlag::resetsColumnOnFailure),
        motion(U"\uE00A", MotionId::bigWordForward, &KeyHandlers::wordForward,
               KeyFlag::resetsColumnOnFailure), // ctrl-Right
        motion(U"b", MotionId::wordBackward, &KeyHandlers::wordBackward, KeyFlag::resetsColumnOnFailure),
        motion(U"\uE00B", MotionId::wordBackward, &KeyHandlers::wordBackward,
               KeyFlag::resetsColumnOnFailure), // shift-Left
        motion(U"B", MotionId::bigWordBackward, &KeyHandlers::wordBackward, KeyFlag::resetsColumnOnFailure),
        motion(U"\uE009", MotionId::bigWordBackward, &KeyHandlers::wordBackward,
               KeyFlag::resetsColumnOnFailure), // ctrl-Left
        motion(U"ge", MotionId::wordEndBackward, &KeyHandlers::wordBackward, KeyFlag::resetsColumnOnFailure),
        motion(U"gE", MotionId::bigWordEndBackward, &KeyHandlers::wordBackward,
               KeyFlag::resetsColumnOnFailure),
        motion(U"e", MotionId::wordEndForward, &KeyHandlers::wordEndForward, KeyFlag::resetsColumnOnFailure),
        motion(U"E", MotionId::bigWordEndForward, &KeyHandlers::wordEndForward,
               KeyFlag::resetsColumnOnFailure),
        motion(U"f", MotionId::findForward, &KeyHandlers::find, KeyFlag::takesCharacter),
        motion(U"F", MotionId::findBackward, &KeyHandlers::find, KeyFlag::takesCharacter),
        motion(U"t", MotionId::tillForward, &KeyHandlers::find, KeyFlag::takesCharacter),
        motion(U"T", MotionId::tillBackward, &KeyHandlers::find, KeyFlag::takesCharacter),
        motion(U";", MotionId::repeatFind, &KeyHandlers::repeatFind, KeyFlag::none),
        motion(U",", MotionId::repeatFindReversed, &KeyHandlers::repeatFind, KeyFlag::none),
        motion(U"(", MotionId::sentenceBackward, &KeyHandlers::sentenceBackward,
               KeyFlag::resetsColumnOnFailure),
        motion(U")", MotionId::sentenceForward, &KeyHandlers::sentenceForward,
               KeyFlag::resetsColumnOnFailure),
        motion(U"{", MotionId::paragraphBackward, &KeyHandlers::paragraphBackward,
               KeyFlag::resetsColumnOnFailure),
        motion(U"}", MotionId::paragraphForward, &KeyHandlers::paragraphForward,
               KeyFlag::resetsColumnOnFailure),
        motion(U"%", MotionId::matchingBracket, &KeyHandlers::matchingBracket, KeyFlag::none),
        motion(U"[(", MotionId::unmatchedParenBackward, &KeyHandlers::unmatched, KeyFlag::none),
        motion(U"[{", MotionId::unmatchedBraceBackward, &KeyHandlers::unmatched, KeyFlag::none),
        motion(U"])", MotionId::unmatchedParenForward, &KeyHandlers::unmatched, KeyFlag::none),
        motion(U"]}", MotionId::unmatchedBraceForward, &KeyHandlers::unmatched, KeyFlag::none),
        motion(U"n", MotionId::searchNext, &KeyHandlers::searchAgain, KeyFlag::resetsColumnOnFailure),
        motion(U"N", MotionId::searchPrevious, &KeyHandlers::searchAgain, KeyFlag::resetsColumnOnFailure),
        motion(U"*", MotionId::starSearch, &KeyHandlers::wordUnderCursor, KeyFlag::resetsColumnOnFailure),
        motion(U"#", MotionId::hashSearch, &KeyHandlers::wordUnderCursor, KeyFlag::resetsColumnOnFailure),
        motion(U"gm", MotionId::screenLineMiddle, &KeyHandlers::stay, KeyFlag::none),
        operatorKey(U"d", Operator::del, KeyFlag::changing, VisualAction::del),
        operatorKey(U"c", Operator::change, KeyFlag::changing, VisualAction::change),
        operatorKey(U"y", Operator::yank, KeyFlag::none, VisualAction::yank),
        operatorKey(U">", Operator::shiftRight, KeyFlag::changing, VisualAction::shiftRight),
        operatorKey(U"<", Operator::shiftLeft, KeyFlag::changing, VisualAction::shiftLeft),
        operatorKey(U"g~", Operator::toggleCase, KeyFlag::changing),
        operatorKey(U"gu", Operator::lowerCase, KeyFlag::changing),
        operatorKey(U"gU", Operator::upperCase, KeyFlag::changing),
        operatorKey(U"g?", Operator::rot13, KeyFlag::changing),
        simple(U"x", "x", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd& c, Index, bool) {
                   // The count does not come from the Index parameter here; it travels inside c,
                   // and operatorCmd copies it. The same holds for the other shorthands that go
                   // through runOperator.
                   e.runOperator(Operator::del, operatorCmd(c, Operator::del, motionTarget(MotionId::right)));
               },
               VisualAction::del),
        simple(U"X", "X", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd& c, Index, bool) {
                   e.runOperator(Operator::del, operatorCmd(c, Operator::del, motionTarget(MotionId::left)));
               },
               VisualAction::delLines),
        simple(U"s", "s", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd& c, Index, bool) {
                   // An empty line has no character for the change to cover, so insertion starts
                   // directly with a count of 1. A typed count is dropped in this case: 5s on an
                   // empty line begins a single insertion.
                   if (e.text.isEmptyLine(e.cursor)) {
                       e.beginInsert(EngineCore::InsertKind::substitute, 1);
                       return;
                   }
                   e.runOperator(Operator::change,
                                 operatorCmd(c, Operator::change, motionTarget(MotionId::right)));
               },
               VisualAction::change),
        simple(U"S", "S", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd& c, Index, bool) {
                   // A doubled target makes this the same as typing the operator twice, cc, so it
                   // works on lines where s works on characters.
                   e.runOperator(Operator::change,
                                 operatorCmd(c, Operator::change, Cmd::Target::doubledTarget()));
               },
               VisualAction::changeLines),
        simple(U"D", "D", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd& c, Index, bool) {
                   // The count goes along with the motion, so 2D is run as del over lineEnd with
                   // count1 2.
                   e.runOperator(Operator::del,
                                 operatorCmd(c, Operator::del, motionTarget(MotionId::lineEnd)));
               },
               VisualAction::delLines),
        simple(U"C", "C", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd& c, Index, bool) {
                   e.runOperator(Operator::change,
                                 operatorCmd(c, Operator::change, motionTarget(MotionId::lineEnd)));
               },
               VisualAction::changeLines),
        simple(U"Y", "Y", KeyFlag::none,
               [](EngineCore& e, Arg, const Cmd& c, Index, bool) {
                   // Yanks with the doubled target, as yy does, and not up to the end of the line
                   // as the pattern of D and C might suggest.
                   e.runOperator(Operator::yank,
                                 operatorCmd(c, Operator::yank, Cmd::Target::doubledTarget()));
               },
               VisualAction::yankLines),
        simple(U"p", "p", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd& c, Index n, bool) {
                   // The register is taken from the command and n repeats the paste. P differs
                   // from this only in the side.
                   e.paste(EngineCore::PasteSide::after, c.reg, n, std::nullopt);
               },
               VisualAction::put),
        simple(U"P", "P", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd& c, Index n, bool) {
                   e.paste(EngineCore::PasteSide::before, c.reg, n, std::nullopt);
               },
               VisualAction::putKeepingRegister),
        simple(U"gp", "gp", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd& c, Index n, bool) {
                   e.pasteLeavingCursorAfter(EngineCore::PasteSide::after, c, n);
               }),
        simple(U"gP", "gP", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd& c, Index n, bool) {
                   e.pasteLeavingCursorAfter(EngineCore::PasteSide::before, c, n);
               }),
        simple(U"r", "r", KeyFlag::takesCharacter | KeyFlag::changing,
               [](EngineCore& e, Arg a, const Cmd&, Index n, bool) { e.replaceChars(a, n); },
               VisualAction::replace),
        simple(U"J", "J", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool has) {
                   // The count means lines to bring together, not joins to make, so anything below
                   // 2 is raised to 2: J, 1J and 2J all pass 2, while 3J passes 3. The final true
                   // is the only difference from gJ, which passes false.
                   e.joinCommand(has ? std::max<Index>(n, 2) : 2, true);
               },
               VisualAction::join),
        simple(U"gJ", "gJ", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool has) {
                   e.joinCommand(has ? std::max<Index>(n, 2) : 2, false);
               },
               VisualAction::joinWithoutSpaces),
        simple(U"i", "i", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) {
                   e.beginInsert(EngineCore::InsertKind::insert, n);
               }),
        simple(U"a", "a", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) {
                   // Moves past the character under the cursor, but not beyond the end of the
                   // line. On an empty line the cursor is already at lineEnd and stays there; an
                   // unconditional step would begin the insertion on the next line.
                   if (e.cursor < e.text.lineEnd(e.cursor)) ++e.cursor;
                   e.beginInsert(EngineCore::InsertKind::append, n);
               }),
        simple(U"A", "A", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) {
                   // lineEnd is the position after the last character of the line, so the text
                   // typed next goes behind it.
                   e.cursor = e.text.lineEnd(e.cursor);
                   e.beginInsert(EngineCore::InsertKind::appendAtLineEnd, n);
               }),
        simple(U"I", "I", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) {
                   // Scans from the start of the line to the first position that is not blank. The
                   // loop has no bound of its own and relies on isBlankAt being false at a line
                   // break and at the end of the text. With two leading spaces on the first line,
                   // k goes from 0 to 2.
                   Index k = e.text.lineStart(e.cursor);
                   while (e.text.isBlankAt(k))
                       ++k;
                   e.cursor = k;
                   e.beginInsert(EngineCore::InsertKind::insertAtLineStart, n);
               }),
        simple(U"gI", "gI", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) {
                   // Unlike I, this does not skip leading blanks, though both begin the same kind
                   // of insertion.
                   e.cursor = e.text.lineStart(e.cursor);
                   e.beginInsert(EngineCore::InsertKind::insertAtLineStart, n);
               }),
        simple(U"gi", "gi", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) {
                   // The text may have become shorter since the position was saved, so it is
                   // clamped: a saved 12 in a text of 8 characters becomes 8. The upper bound is
                   // count() and not count() - 1, since insertion may start after the last
                   // character. With no saved position the cursor stays where it is.
                   if (e.lastInsertPos) e.cursor = std::clamp<Index>(*e.lastInsertPos, 0, e.text.count());
                   e.beginInsert(EngineCore::InsertKind::insert, n);
               }),
        simple(U"o", "o", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) {
                   // Tested before anything changes, because the new line break adds one
                   // character. At the size limit the command fails here with neither the text nor
                   // the cursor touched.
                   if (e.text.count() >= kMaxTextSize) return e.fail();
                   // The end is taken before the insertion and reused after it. In "ab\ncd" with
                   // the cursor at 0, end is 2; the text becomes "ab\n\ncd" and the cursor goes to
                   // 3, which is the new empty line.
                   const Index end = e.text.lineEnd(e.cursor);
                   e.text.insertChar(end, Character(U'\n'));
                   e.cursor = end + 1;
                   e.beginInsert(EngineCore::InsertKind::openBelow, n);
               },
               VisualAction::swapEnds),
        simple(U"O", "O", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) {
                   // The same size test as for o, and it has to come before insertChar for the
                   // same reason.
                   if (e.text.count() >= kMaxTextSize) return e.fail();
                   // The break goes in front of the current line and pushes it down, so the new
                   // empty line begins at start itself. That is why the cursor is set to start and
                   // not to start + 1 as in o.
                   const Index start = e.text.lineStart(e.cursor);
                   e.text.insertChar(start, Character(U'\n'));
                   e.cursor = start;
                   e.beginInsert(EngineCore::InsertKind::openAbove, n);
               },
               VisualAction::swapEnds),
        simple(U"R", "R", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) {
                   // Emptied before the insertion begins, so that nothing stacked during an
                   // earlier R carries over into this one.
                   e.replacedStack.clear();
                   e.beginInsert(EngineCore::InsertKind::replace, n);
               },
               VisualAction::changeLines),
        // Each step stops once its history runs out, so a huge count returns at once.
        simple(U"u", "u", KeyFlag::none,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) {
                   for (Index k = 0; k < n && !e.undoStack.empty(); ++k)
                       e.undo();
               },
               VisualAction::lowerCase),
        simple(U"\uE172", "ctrl-r", KeyFlag::none, // ctrl-r
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) {
                   for (Index k = 0; k < n && !e.redoStack.empty(); ++k)
                       e.redo();
               }),
        simple(U".", ".", KeyFlag::none,
               [](EngineCore& e, Arg, const Cmd& c, Index, bool) { e.repeatLast(c.effectiveCount()); }),
        simple(U"~", "~", KeyFlag::changing,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) { e.toggleCase(n); },
               VisualAction::toggleCase),
        simple(U"\uE161", "ctrl-a", KeyFlag::changing, // ctrl-a
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) { e.incrementNumber(n); }),
        simple(U"\uE178", "ctrl-x", KeyFlag::changing, // ctrl-x
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) { e.incrementNumber(-n); }),
        simple(U"v", "v", KeyFlag::none,
               [](EngineCore& e, Arg, const Cmd&, Index, bool) {
                   // The anchor is set to the cursor, so the selection starts out at a single
                   // position and grows as the cursor moves away from it.
                   e.mode = Mode::visual;
                   e.anchor = e.cursor;
               },
               VisualAction::characterMode),
        simple(U"V", "V", KeyFlag::none,
               [](EngineCore& e, Arg, const Cmd&, Index, bool) {
                   e.mode = Mode::visualLine;
                   e.anchor = e.cursor;
               },
               VisualAction::lineMode),
        simple(U"gv", "gv", KeyFlag::none,
               [](EngineCore& e, Arg, const Cmd&, Index, bool) {
                   // With no earlier selection the mode, anchor and cursor are all left alone.
                   if (!e.lastVisual) return;
                   e.mode = e.lastVisual->mode;
                   // Both ends are clamped because the text may have been edited since the
                   // selection was saved. The anchor may sit at count(), one past the last
                   // character.
                   e.anchor = std::clamp<Index>(e.lastVisual->anchor, 0, e.text.count());
                   // The cursor has to rest on a character, so its upper bound is count() - 1. In
                   // an empty text that would be -1, and std::clamp is undefined when the upper
                   // bound is below the lower one; std::max turns it into 0.
                   e.cursor =
                       std::clamp<Index>(e.lastVisual->cursor, 0, std::max<Index>(e.text.count() - 1, 0));
               }),
        simple(U"/", "/", KeyFlag::none,
               [](EngineCore& e, Arg, const Cmd&, Index, bool) { e.startSearch(true, std::nullopt); },
               VisualAction::searchForward),
        simple(U"?", "?", KeyFlag::none,
               [](EngineCore& e, Arg, const Cmd&, Index, bool) { e.startSearch(false, std::nullopt); },
               VisualAction::searchBackward),
        simple(U":", ":", KeyFlag::none,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool has) {
                   // A count becomes a line range that begins at the current line, and since that
                   // line is included the offset is n - 1: 3: opens the command line with ".,.+2".
                   // Without a typed count it opens empty, which is why has is tested and not n,
                   // which is at least 1 either way.
                   e.startCommandLine(has ? ".,.+" + std::to_string(n - 1) : std::string());
               },
               VisualAction::commandLine),
        simple(U"gt", "gt", KeyFlag::none,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) {
                   // Tabs belong to the host, so the command is only handed on. When no host
                   // callback is set the key does nothing.
                   if (e.hostCommand) e.hostCommand("gt", n);
               }),
        simple(U"gT", "gT", KeyFlag::none,
               [](EngineCore& e, Arg, const Cmd&, Index n, bool) {
                   if (e.hostCommand) e.hostCommand("gT", n);
               }),
        simple(U"ZZ", "ZZ", KeyFlag::none,
               [](EngineCore& e, Arg, const Cmd&, Index, bool) {
                   // Passed to the host under the command-line spelling "wq", with a fixed count
                   // of 1 whatever was typed. ZQ does the same with "q".
                   if (e.hostCommand) e.hostCommand("wq", 1);
               }),
        simple(U"ZQ", "ZQ", KeyFlag::none,
               [](EngineCore& e, Arg, const Cmd&, Index, bool) {
                   if (e.hostCommand) e.hostCommand("q", 1);
               }),
        simple(U"\uE164", "ctrl-d", KeyFlag::none, // ctrl-d
               [](EngineCore& e, Arg, const Cmd&, Index, bool) { e.moveLines(true, e.pageCount(true)); }),
        simple(U"\uE175", "ctrl-u", KeyFlag::none, // ctrl-u
               [](EngineCore& e, Arg, const Cmd&, Index, bool) { e.moveLines(false, e.pageCount(true)); }),
        simple(U"\uE166", "ctrl-f", KeyFlag::none, // ctrl-f
               [](EngineCore& e, Arg, const Cmd&, Index, bool) { e.moveLines(true, e.pageCount(false)); }),
        simple(U"\uE162", "ctrl-b", KeyFlag::none, // ctrl-b
               [](EngineCore& e, Arg, const Cmd&, Index, bool) { e.moveLines(false, e.pageCount(false)); }),
        simple(U"\uE008", "x", KeyFlag::changing, // Del
               [](EngineCore& e, Arg, const Cmd& c, Index, bool) {
                   // This repeats the body of x and must stay equal to it. The entry shares the
                   // name "x", and a lookup by that name returns the x entry above, so a
                   // difference would make the key act one way when run from this entry and
                   // another when run by name.
                   e.runOperator(Operator::del, operatorCmd(c, Operator::del, motionTarget(MotionId::right)));
               },
               VisualAction::del),
        simple(U"\uE006", "ctrl-b", KeyFlag::none, // PageUp
               [](EngineCore& e, Arg, const Cmd&, Index, bool) { e.moveLines(false, e.pageCount(false)); }),
        simple(U"\uE00D", "ctrl-b", KeyFlag::none, // shift-Up
               [](EngineCore& e, Arg, const Cmd&, Index, bool) { e.moveLines(false, e.pageCount(false)); }),
        simple(U"\uE007", "ctrl-f", KeyFlag::none, // PageDown
               [](EngineCore& e, Arg, const Cmd&, Index, bool) { e.moveLines(true, e.pageCount(false)); }),
        simple(U"\uE00E", "ctrl-f", KeyFlag::none, // shift-Down
               [](EngineCore& e, Arg, const Cmd&, Index, bool) { e.moveLines(true, e.pageCount(false)); }),
        simple(U"U", "U", KeyFlag::none, // Visual mode only
               [](EngineCore&, Arg, const Cmd&, Index, bool) {},
               VisualAction::upperCase),
        simple(U"&", "&", KeyFlag::none, // no Normal-mode meaning
               [](EngineCore&, Arg, const Cmd&, Index, bool) {}),
    };
    return kEntries;
}

namespace KeyMap {

std::span<const KeyEntry> entries() {
    return KeyHandlers::table();
}

// Gives the main table entry for a motion. The reference stays valid for the whole run, since it
// points into the static table. The id must have an entry, because an unfilled slot is a null
// pointer and is dereferenced at the end without a test.
const KeyEntry& motion(MotionId id) {
    // Indexed once by id: the first entry of each motion is its own key; the rest are aliases.
    static const auto byId = [] {
        // The size comes from screenLineMiddle, so that must remain the last MotionId; a value
        // added after it would index past the end. The empty braces set each slot to null, and the
        // loop fills only null slots. For left, "h" takes the slot, and ctrl-h, Left and Backspace
        // then find it occupied.
        std::array<const KeyEntry*, static_cast<std::size_t>(MotionId::screenLineMiddle) + 1> index{};
        for (const KeyEntry& e : entries())
            if (e.kind == KeyKind::motion && !index[static_cast<std::size_t>(e.motion)])
                index[static_cast<std::size_t>(e.motion)] = &e;
        return index;
    }();
    return *byId[static_cast<std::size_t>(id)];
}

// Walks the table on each call and keeps no index. The kind test is needed because motion and
// simple entries hold the default op, del: without it a search for del would return the first
// entry, h.
const KeyEntry& operatorEntry(Operator op) {
    for (const KeyEntry& e : entries())
        if (e.kind == KeyKind::operatorKey && e.op == op) return e;
    // Reached only for an Operator without an entry. A reference cannot be null, so the result is
    // then the first entry, which is a motion and not an operator.
    return entries().front();
}

const KeyEntry* simple(std::string_view name) {
    // By name, once: the first entry of each name (Del is x again).
    static const auto byName = [] {
        // The keys are views of the string literals in the table, which outlive the map. emplace
        // leaves an existing key as it is, so "ctrl-b" stays with the Control key's entry when
        // PageUp and shift-Up come by later with the same name.
        std::unordered_map<std::string_view, const KeyEntry*> index;
        for (const KeyEntry& e : entries())
            if (e.kind == KeyKind::simple) index.emplace(e.simple, &e);
        return index;
    }();
    const auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

// Narrows the table to the candidates for a sequence whose first code is known; matching the
// remaining codes is up to the caller. An unknown first code gives an empty span. The spans point
// into static storage that does not change after it is built, so they may be kept.
std::span<const KeyEntry* const> startingWith(char32_t code) {
    // Indexed once by the first key: the parser reads a handful of entries, not the table.
    static const auto byFirst = [] {
        // push_back in table order gives each list that same order. front() requires a non-empty
        // key sequence, so no entry may have empty keys. The code for g, for instance, gathers gj,
        // gk, gg, gu, gp and the others that begin with it.
        std::unordered_map<char32_t, std::vector<const KeyEntry*>> index;
        for (const KeyEntry& e : entries())
            index[e.keys.front()].push_back(&e);
        return index;
    }();
    // A direct array for ASCII first keys, which avoids hashing for ordinary characters. Its spans
    // borrow the vectors held by byFirst, so it must be built after that map, and the map must not
    // change later. Slots without an entry remain empty spans, as for q.
    static const auto ascii = [] {
        std::array<std::span<const KeyEntry* const>, 128> out{};
        for (const auto& [first, list] : byFirst)
            if (first < 128) out[first] = list;
        return out;
    }();
    // Codes from 128 up, which include the special and Control keys at 0xE000 and above, go
    // through the map.
    if (code < 128) return ascii[code];
    const auto it = byFirst.find(code);
    if (it == byFirst.end()) return {};
    return it->second;
}

// A name that is not in the table counts as not changing. The answer comes from the first entry of
// the name, so entries that share one need the same flags, as x and Del have. u, ctrl-r and . give
// false even though they can alter the text, because their entries do not carry the flag.
bool isChangingSimple(std::string_view name) {
    const KeyEntry* e = simple(name);
    return e && has(e->flags, KeyFlag::changing);
}

} // namespace KeyMap

// Spells a motion by the ASCII part of its main key, so firstLine is "gg" and displayDown is "gj".
// The view refers to strings built once and kept for the whole run.
std::string_view motionName(MotionId id) {
    // The first entry of each motion is its own key; Home is the one spelled by its name.
    static const auto names = [] {
        std::array<std::string, static_cast<std::size_t>(MotionId::screenLineMiddle) + 1> out{};
        // Visits every id up to screenLineMiddle through KeyMap::motion, so an id without a table
        // entry would break the first call for any motion, not just for its own.
        for (std::size_t i = 0; i < out.size(); ++i)
            for (char32_t c : KeyMap::motion(static_cast<MotionId>(i)).keys)
                if (c < 0x80) out[i] += static_cast<char>(c);
        // The main key of home is the special code 0xE004, which the ASCII filter drops. Its
        // string would otherwise be empty.
        out[static_cast<std::size_t>(MotionId::home)] = "Home";
        return out;
    }();
    return names[static_cast<std::size_t>(id)];
}

// These names repeat the keys of the operator entries in the table by hand, so a key changed there
// has to be changed here too. The switch has no default label, which lets a compiler warn when a
// new Operator is not handled.
std::string_view operatorName(Operator op) {
    switch (op) {
    case Operator::del:
        return "d";
    case Operator::change:
        return "c";
    case Operator::yank:
        return "y";
    case Operator::shiftRight:
        return ">";
    case Operator::shiftLeft:
        return "<";
    case Operator::toggleCase:
        return "g~";
    case Operator::lowerCase:
        return "gu";
    case Operator::upperCase:
        return "gU";
    case Operator::rot13:
        return "g?";
    }
    // Only a value outside the cases above gets here, and it is named like del.
    return "d";
}

} // namespace KsVim
