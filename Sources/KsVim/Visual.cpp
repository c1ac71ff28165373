// Characterwise and linewise Visual mode.
#include "KsVim/EngineCore.hpp"

#include <algorithm>
#include <array>

namespace KsVim {

namespace {

// The put actions look this key up in regs before they delete the selection, so that
// putKeepingRegister can bring the entry back. They also pass it to paste beside the register
// value to insert.
const Character kUnnamed(U'"');

// What the engine keeps of each Visual action besides running it.
enum class VisualTrait : std::uint8_t {
    none = 0,
    recorded = 1 << 0,        // . repeats it over a selection of the same shape
    noSnapshot = 1 << 1,      // never changes the text: no undo step is taken for it
    keepsLastVisual = 1 << 2, // gv keeps the selection from before it (o swaps the ends only)
    wholeLines = 1 << 3,      // works on whole lines even from a characterwise selection
};
// A scoped enum has no bitwise operators of its own. This one is constexpr so that the table below
// can be built and checked at compile time.
constexpr VisualTrait operator|(VisualTrait a, VisualTrait b) {
    return static_cast<VisualTrait>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
// One shared bit is enough, so asking for a combination means "either of these", not "both".
// Asking for none is false for every set.
constexpr bool has(VisualTrait set, VisualTrait t) {
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(t)) != 0;
}

// The action is stored only so that the compile-time check can compare it with the row's position;
// lookups read the traits alone.
struct VisualEntry {
    VisualAction action;
    VisualTrait traits;
};

// Indexed by VisualAction, in its order.
constexpr VisualEntry kVisualEntries[] = {
    {VisualAction::none, VisualTrait::none},
    {VisualAction::characterMode, VisualTrait::noSnapshot},
    {VisualAction::lineMode, VisualTrait::noSnapshot},
    {VisualAction::swapEnds, VisualTrait::noSnapshot | VisualTrait::keepsLastVisual},
    {VisualAction::del, VisualTrait::recorded},
    {VisualAction::delLines, VisualTrait::recorded | VisualTrait::wholeLines},
    {VisualAction::yank, VisualTrait::noSnapshot},
    {VisualAction::yankLines, VisualTrait::noSnapshot | VisualTrait::wholeLines},
    {VisualAction::change, VisualTrait::none},
    {VisualAction::changeLines, VisualTrait::wholeLines},
    {VisualAction::shiftRight, VisualTrait::recorded},
    {VisualAction::shiftLeft, VisualTrait::recorded},
    {VisualAction::toggleCase, VisualTrait::recorded},
    {VisualAction::lowerCase, VisualTrait::recorded},
    {VisualAction::upperCase, VisualTrait::recorded},
    {VisualAction::join, VisualTrait::recorded},
    {VisualAction::joinWithoutSpaces, VisualTrait::recorded},
    {VisualAction::replace, VisualTrait::recorded},
    {VisualAction::put, VisualTrait::none},
    {VisualAction::putKeepingRegister, VisualTrait::none},
    {VisualAction::searchForward, VisualTrait::noSnapshot},
    {VisualAction::searchBackward, VisualTrait::noSnapshot},
    {VisualAction::commandLine, VisualTrait::noSnapshot},
};
// This relies on commandLine staying the last enumerator: a new action goes before it, with its
// row at the same place in the table.
static_assert(std::size(kVisualEntries) == static_cast<std::size_t>(VisualAction::commandLine) + 1);
// The size check alone would pass if two rows were swapped, and each action would then silently
// get the other's traits.
constexpr bool visualEntriesInOrder() {
    for (std::size_t i = 0; i < std::size(kVisualEntries); ++i)
        if (static_cast<std::size_t>(kVisualEntries[i].action) != i) return false;
    return true;
}
static_assert(visualEntriesInOrder(), "the Visual entries are indexed by their action");

// The index is not range-checked, so the argument must be one of the enumerators the table covers.
constexpr VisualTrait traitsOf(VisualAction a) {
    return kVisualEntries[static_cast<std::size_t>(a)].traits;
}

// An absent count stands for 1, so counts of 2 and 3 give 6, and a lone 3 gives 3.
Index countProduct(const Cmd& cmd) {
    return satMul(cmd.count1.value_or(1), cmd.count2.value_or(1));
}

bool isQuote(const Character& c) {
    return c.is(U'"') || c.is(U'\'') || c.is(U'`');
}

struct BracketPair {
    char32_t open;
    char32_t close;
};

// The letters b and B stand for parentheses and braces, so case matters here. Either bracket of a
// pair names the same object, and other characters give nothing.
std::optional<BracketPair> bracketPair(const Character& c) {
    if (c.is(U'(') || c.is(U')') || c.is(U'b')) return BracketPair{U'(', U')'};
    if (c.is(U'[') || c.is(U']')) return BracketPair{U'[', U']'};
    if (c.is(U'{') || c.is(U'}') || c.is(U'B')) return BracketPair{U'{', U'}'};
    if (c.is(U'<') || c.is(U'>')) return BracketPair{U'<', U'>'};
    return std::nullopt;
}

bool isBracketObject(const Character& c) {
    return bracketPair(c).has_value();
}

} // namespace

// The character under the further end belongs to a characterwise selection, so the exclusive end
// is one past it: anchor 5 and cursor 2 give 2 to 6. The end is held to the text length, which
// makes the range empty on an empty text. The result depends on the current mode, so callers must
// take it before they leave Visual mode.
ObjRange EngineCore::visualSpan() const {
    const Index lo = std::min(anchor, cursor);
    const Index hi = std::max(anchor, cursor);
    if (mode == Mode::visualLine) return ObjRange::lines(text.lineStart(lo), text.lineEnd(hi));
    return ObjRange::chars(lo, std::min(satAdd(hi, 1), text.count()));
}

// A simple action runs through runVisualSimple and may become the change to repeat. A motion goes
// to moveCursor, with the anchor left alone here. A text object either replaces a selection that
// is still minimal or extends a larger one.
void EngineCore::runVisual(const Cmd& cmd) {
    switch (cmd.target.kind) {
    case Cmd::Target::Kind::simple: {
        const VisualAction action = cmd.target.visual;
        std::optional<VisualChange> record;
        // The shape has to be measured before the action runs, because running it changes the
        // text, the cursor and the mode that visualSpan reads.
        if (has(traitsOf(action), VisualTrait::recorded)) {
            const ObjRange span = visualSpan();
            // The end is exclusive, so the last selected character is one before it; the maximum
            // keeps an empty range from pointing before its own start.
            const Index last = std::max(span.start, span.end - 1);
            VisualChange r;
            r.action = action;
            r.arg = cmd.target.arg;
            r.cmd = cmd;
            r.span = mode == Mode::visualLine || has(traitsOf(action), VisualTrait::wholeLines)
                         ? Span::linewise
                         : Span::charwise;
            r.lines = text.lineIndex(last) - text.lineIndex(span.start) + 1;
            // Within one line this is the width of the selection: 3 to 8 gives 5. Over several
            // lines it is how far the selection reaches into its last line: a last character at 14
            // in a line starting at 10 also gives 5.
            r.cols = r.lines == 1 ? span.end - span.start : last - text.lineStart(last) + 1;
            r.cols = std::max<Index>(r.cols, 1);
            record = std::move(r);
        }
        runVisualSimple(action, cmd.target.arg, cmd);
        // A failed action leaves the earlier repeatable change in place. A successful one clears
        // lastCmd, so that an older Normal mode command does not compete with this record.
        if (record && !lastCommandFailed) {
            lastVisualChange = std::move(record);
            lastCmd.reset();
        }
        // When the action has ended Visual mode, the wanted column is taken from where the cursor
        // finally rests, so later vertical moves start from there.
        if (mode == Mode::normal) curswant = text.cursorVcol(cursor, true);
        return;
    }
    case Cmd::Target::Kind::motion:
        moveCursor(cmd.target.motion, cmd.effectiveCount());
        return;
    case Cmd::Target::Kind::object: {
        const ObjectScope scope = cmd.target.scope;
        const Character& ch = cmd.target.objectChar;
        const Index n = std::max<Index>(countProduct(cmd), 1);
        const Index lastIndex = std::max<Index>(text.count() - 1, 0);
        // Where a linewise result puts the cursor: on the empty line the range ended on, or
        // on its last character.
        auto linePosition = [&](const ObjRange& r) {
            // In the text "a\n\nb" a range of 0 to 2 ends on the start of the empty line, so the
            // cursor goes to 2; taking end - 1 would put it on the line above.
            const Index m = std::max(r.start, r.end - 1);
            return r.end == text.lineStart(r.end) ? std::min(r.end, lastIndex) : m;
        };
        // objectRange starts from the cursor member, so the cursor is moved for the lookup and put
        // back before the result is used.
        auto lookupAt = [&](Index at, ObjectScope in, Index count) {
            const Index saved = cursor;
            cursor = at;
            std::optional<ObjRange> r = objectRange(in, ch, count);
            cursor = saved;
            return r;
        };

        // A lookup that finds nothing leaves the selection exactly as it was, even after the
        // one-line linewise selection below has been narrowed to the cursor for it.
        const Mode modeBefore = mode;
        const Index anchorBefore = anchor;
        auto failLookup = [&] {
            mode = modeBefore;
            anchor = anchorBefore;
            fail();
        };

        // A selection of one line in line mode, or of one character, counts as not yet extended:
        // the object replaces it instead of adding to it.
        bool fresh = false;
        if (mode == Mode::visualLine && text.lineStart(anchor) == text.lineStart(cursor)) {
            // Narrowing to one character lets most objects leave a characterwise selection behind;
            // a paragraph keeps line mode.
            if (!ch.is(U'p')) {
                mode = Mode::visual;
                anchor = cursor;
            }
            fresh = true;
        } else if (mode == Mode::visual && anchor == cursor) {
            fresh = true;
        }

        if (fresh) {
            std::optional<ObjRange> r = objectRange(scope, ch, n);
            if (r && scope == ObjectScope::inner && r->start == r->end && isBracketObject(ch)) {
                // An empty pair: from on or beside its brackets the selection takes the next pair
                // out (none: nothing changes); from before it, both brackets, the cursor on the
                // opening one.
                const Index close = r->start;
                // The inner range of an empty pair sits on its closing bracket. With brackets at 4
                // and 5 it is 5 to 5, and a cursor on 4 or 5 passes this test.
                if (cursor >= close - 1 && cursor <= close) {
                    r = enclosingPairBefore(ch, cursor - 1);
                    // The enclosing pair may be empty as well. Its brackets are then selected
                    // themselves, the anchor on the closing one and the cursor on the opening one.
                    if (r && r->start == r->end) {
                        anchor = r->start;
                        cursor = r->start - 1;
                        return;
                    }
                } else {
                    anchor = close;
                    cursor = close - 1;
                    return;
                }
            }
            // This catches both a first lookup that found nothing and an empty pair with no pair
            // around it.
            if (!r) {
                failLookup();
                return;
            }
            const Index m = std::max(r->start, r->end - 1);
            anchor = r->start;
            // A sentence never switches to line mode, even when its range comes back linewise.
            if (ch.is(U's')) {
                cursor = m;
            } else if (r->span == Span::linewise) {
                mode = Mode::visualLine;
                cursor = linePosition(*r);
            } else {
                cursor = m;
            }
            return;
        }

        const ObjRange span = visualSpan();
        // These objects follow one another in the text, so a further one is looked up just past
        // the selection; brackets, quotes and tags nest or enclose, and grow from the inside
        // instead.
        if (ch.is(U'w') || ch.is(U'W') || ch.is(U'p') || ch.is(U's')) {
            Index k = std::min(span.end, lastIndex);
            // The next object must start on a fresh line here. With the last selected line ending
            // at 9 the lookup starts at 10; on the last line of the text there is nowhere to go,
            // and the selection stays as it is.
            if (ch.is(U'p') || mode == Mode::visualLine) {
                const Index lastSelected = std::max(span.start, span.end - 1);
                const Index end = text.lineEnd(lastSelected);
                if (end >= text.count()) {
                    fail();
                    return;
                }
                k = end + 1;
            }
            std::optional<ObjRange> r = lookupAt(k, scope, n);
            if (!r) {
                fail();
                return;
            }
            if (r->span == Span::linewise && mode == Mode::visual) mode = Mode::visualLine;
            // The anchor is kept, and the maximum stops the cursor from moving back when the
            // object found ends before it.
            cursor = std::max(cursor, std::max(r->start, r->end - 1));
            return;
        }

        // Brackets, quotes, tags: grow outwards until the object encloses more than the selection.
        const Index at = std::min(cursor, anchor);
        std::optional<ObjRange> r = lookupAt(at, scope, n);
        // A result that lies wholly inside the selection adds nothing, so the count is raised:
        // from 1 it tries 2, then 3. The limit of 20 rounds ends the search when the object stops
        // growing.
        for (Index i = 0; r && r->start >= span.start && r->end <= span.end && i < 20; ++i) {
            // Quotes do not nest, so a larger count would not help: they are widened once and the
            // loop ends.
            if (isQuote(ch)) {
                // A second i" takes in the quotes themselves, not the white space beside them.
                if (r->start > 0 && text.at(r->start - 1).identical(ch) && text.isAt(r->end, ch.first()) &&
                    ch.isSingle())
                    r = ObjRange::chars(r->start - 1, r->end + 1);
                else
                    r = lookupAt(at, ObjectScope::around, 1);
                break;
            }
            r = lookupAt(at, scope, satAdd(n, i + 1));
        }
        // Neither mode nor anchor has changed on this path, so a plain failure keeps the
        // selection.
        if (!r) {
            fail();
            return;
        }
        // The anchor moves only when the object and the mode agree on being linewise, and then
        // only towards the start of the text.
        if ((r->span == Span::linewise) == (mode == Mode::visualLine)) anchor = std::min(r->start, anchor);
        cursor = r->span == Span::linewise ? linePosition(*r) : std::max(r->start, r->end - 1);
        return;
    }
    case Cmd::Target::Kind::none:
    case Cmd::Target::Kind::doubled:
        return;
    }
}

// Going backwards, each closing bracket hides one opening bracket. In "a(b(c)d" from index 6, the
// one at 5 raises the depth, the one at 3 lowers it again, and the one at 1 is the unclosed one.
// The caller takes an empty inner range to mean an empty pair.
std::optional<ObjRange> EngineCore::enclosingPairBefore(const Character& ch, Index q) const {
    const std::optional<BracketPair> pair = bracketPair(ch);
    if (!pair) return std::nullopt;
    // The unclosed opening bracket before q, the character at q itself not looked at.
    Index depth = 0;
    // The index must be signed: the loop ends by falling below 0, and does not run at all when q
    // is 0 or less.
    for (Index i = q - 1; i >= 0; --i) {
        if (text.isAt(i, pair->close)) {
            ++depth;
        } else if (text.isAt(i, pair->open)) {
            if (depth == 0) return bracketObject(i, pair->open, pair->close, ObjectScope::inner, 1);
            --depth;
        }
    }
    return std::nullopt;
}

// The extents are fixed first, because most branches set Normal mode before they do their work and
// visualSpan would then answer differently. After that the selection is saved for gv, the undo
// step is taken, the action runs, and an unneeded undo step is dropped.
void EngineCore::runVisualSimple(VisualAction action, const std::optional<Character>& arg, const Cmd& cmd) {
    const ObjRange span = visualSpan();
    const Index g = span.start;
    const Index h = span.end;
    const Span w = span.span;
    const Index F = text.lineIndex(g);
    // A linewise range whose last line is empty can end right at that line's start, where end - 1
    // would name the line before; line mode therefore asks the selection's own ends.
    const Index L = mode == Mode::visualLine ? text.lineIndex(std::max(anchor, cursor))
                                             : text.lineIndex(std::max(g, h - 1));
    const std::optional<Character>& reg = cmd.reg;
    // This uses the positions fixed above and not the mode, so it can be called after the switch
    // to Normal mode, but it must be called before the text changes.
    auto lineSpan = [&] {
        const Index lastStart = text.lineStartOfLine(L);
        return ObjRange::lines(text.lineStart(g), text.lineEnd(lastStart));
    };

    const VisualTrait traits = traitsOf(action);
    // This has to come before the switch, whose branches overwrite the mode and the cursor.
    if (!has(traits, VisualTrait::keepsLastVisual)) lastVisual = LastVisual{mode, anchor, cursor};
    if (action == VisualAction::commandLine) {
        startCommandLine("'<,'>");
        return;
    }
    const bool took = !has(traits, VisualTrait::noSnapshot);
    if (took) snapshot();

    switch (action) {
    case VisualAction::none:
        break;
    case VisualAction::characterMode:
    case VisualAction::lineMode: {
        const Mode same = action == VisualAction::characterMode ? Mode::visual : Mode::visualLine;
        if (mode == same) {
            mode = Mode::normal;
            cursor = text.normalClamp(cursor);
        } else {
            mode = same;
        }
        break;
    }
    case VisualAction::swapEnds:
        std::swap(anchor, cursor);
        // The cursor has jumped to the other end, so the old wanted column no longer fits it.
        updateCurswant();
        break;
    case VisualAction::del:
        mode = Mode::normal;
        applyOperator(Operator::del, ObjRange::of(g, h, w), reg, 1, true);
        break;
    case VisualAction::delLines:
        mode = Mode::normal;
        applyOperator(Operator::del, lineSpan(), reg, 1, true);
        break;
    case VisualAction::yank:
        mode = Mode::normal;
        applyOperator(Operator::yank, ObjRange::of(g, h, w), reg, 1, true);
        cursor = text.normalClamp(g);
        break;
    case VisualAction::yankLines: {
        mode = Mode::normal;
        const ObjRange lines = lineSpan();
        applyOperator(Operator::yank, lines, reg, 1, true);
        cursor = lines.start;
        break;
    }
    case VisualAction::change:
        // Normal mode is set before the operator runs so that a mode set by the operator stays in
        // force; the check at the end of this method looks for insert mode.
        mode = Mode::normal;
        applyOperator(Operator::change, ObjRange::of(g, h, w), reg, 1, true);
        break;
    case VisualAction::changeLines:
        mode = Mode::normal;
        applyOperator(Operator::change, lineSpan(), reg, 1, true);
        break;
    case VisualAction::shiftRight:
    case VisualAction::shiftLeft:
        mode = Mode::normal;
        shiftLines(F, L, action == VisualAction::shiftRight, countProduct(cmd));
        break;
    case VisualAction::toggleCase:
    case VisualAction::lowerCase:
    case VisualAction::upperCase:
        mode = Mode::normal;
        transformCase(g, h,
                      action == VisualAction::toggleCase  ? Operator::toggleCase
                      : action == VisualAction::lowerCase ? Operator::lowerCase
                                                          : Operator::upperCase);
        cursor = text.normalClamp(g);
        break;
    case VisualAction::join:
    case VisualAction::joinWithoutSpaces:
        mode = Mode::normal;
        // One line at the end of the text has nothing below it to join. Failing here also keeps
        // runVisual from recording the join for repetition.
        if (F == L && text.lineEnd(g) >= text.count()) {
            // The selection may have reached the line end; Normal mode never rests there.
            cursor = text.normalClamp(g);
            fail();
        } else {
            cursor = text.lineStart(g);
            joinLines(std::max<Index>(satAdd(L - F, 1), 2), action == VisualAction::join);
        }
        break;
    case VisualAction::replace:
        mode = Mode::normal;
        if (arg) {
            // Newlines are passed over, so the line structure survives: "ab\ncd" replaced with x
            // becomes "xx\nxx".
            const Index end = std::min(h, text.count());
            for (Index i = std::max<Index>(g, 0); i < end; ++i)
                if (!text.at(i).isNewline()) text.setAt(i, *arg);
        }
        cursor = text.normalClamp(g);
        break;
    case VisualAction::put:
    case VisualAction::putKeepingRegister: {
        // The register is read before the selection is deleted, because the delete can overwrite
        // the unnamed register, which may be the very source.
        std::optional<Register> source = readRegister(reg);
        if (!source) fail();
        const Register put = source.value_or(Register{});
        const Index n = std::max<Index>(countProduct(cmd), 1);
        // A put that would grow the buffer past its limit fails before anything is deleted.
        const Index putLength = satMul(satAdd(Text(put.text).count(), 1), n);
        // The estimate allows one extra character a copy for a line break: 4 characters put 3
        // times count as 15. The text about to be deleted is not subtracted, so the check errs
        // towards refusing.
        if (satAdd(text.count(), putLength) > kMaxTextSize) {
            fail();
        } else {
            mode = Mode::normal;
            std::optional<Register> savedUnnamed;
            if (auto it = regs.find(kUnnamed); it != regs.end()) savedUnnamed = it->second;
            // The delete shortens the text, so the old length is needed later to tell whether the
            // selection reached its end.
            const Index countBefore = text.count();
            applyOperator(Operator::del, ObjRange::of(g, h, w), std::nullopt, 1, true);
            // Over a linewise selection even characterwise text goes in as lines of its own, so
            // the copy is marked linewise whatever the register said.
            const Register lines{put.text, true};
            if (w == Span::linewise) {
                const Index lastLine = text.lineCount() - 1;
                // With every line gone, pasting beside the empty line that remains would leave it
                // behind. The text is rebuilt instead, the copies parted by newlines: "ab" put
                // twice gives "ab\nab".
                if (text.empty() && F == 0) {
                    Text block(put.text);
                    Text result;
                    for (Index k = 0; k < n; ++k) {
                        if (k > 0) result.push_back(Character(U'\n'));
                        result.append(block);
                    }
                    text = std::move(result);
                    cursor = text.firstNonBlank(0);
                } else if (F > lastLine || h >= countBefore) {
                    // No line follows the deleted ones, so the put goes below the last line that
                    // remains.
                    cursor = text.lineStartOfLine(std::min(lastLine, F - 1));
                    paste(PasteSide::after, kUnnamed, n, lines);
                } else {
                    // The line that followed the selection now has the index F, so putting before
                    // it fills the gap.
                    cursor = text.lineStartOfLine(F);
                    paste(PasteSide::before, kUnnamed, n, lines);
                }
            } else if (put.linewise) {
                // The line is split where the selection was. Replacing X in "abXcd" leaves "ab"
                // and "cd" on separate lines, and the put lines go in between.
                text.insertChar(g, Character(U'\n'));
                cursor = g;
                paste(PasteSide::after, kUnnamed, n, lines);
            } else if (!put.text.empty()) {
                const Text block(put.text);
                Text repeated;
                bool hasNewline = false;
                for (Index k = 0; k < n; ++k)
                    repeated.append(block);
                for (const Character& c : block)
                    hasNewline = hasNewline || c.isNewline();
                const Index at = std::min(g, text.count());
                text.insertText(at, repeated);
                // Text within one line leaves the cursor on its last character: "ab" put 3 times
                // at 4 ends at 9. Text with a newline leaves it at the start.
                cursor = hasNewline ? at : at + repeated.count() - 1;
            } else {
                cursor = text.normalClamp(g);
            }
            mode = Mode::normal;
            updateCurswant();
            // If there was no unnamed register before the put, the one the delete may have made is
            // erased, not left holding the deleted text.
            if (action == VisualAction::putKeepingRegister) {
                if (savedUnnamed)
                    regs[kUnnamed] = *savedUnnamed;
                else
                    regs.erase(kUnnamed);
            }
        }
        break;
    }
    case VisualAction::searchForward:
    case VisualAction::searchBackward:
        startSearch(action == VisualAction::searchForward, std::nullopt);
        break;
    // This action has already returned above; the case is here to keep the switch complete.
    case VisualAction::commandLine:
        break;
    }

    // An action that changed nothing should not cost an undo step. In insert mode the step is kept
    // even if the text is still the same, since typing that belongs to it may follow.
    if (took && mode != Mode::insert && textUnchangedSinceSnapshot()) dropSnapshot();
}

} // namespace KsVim
