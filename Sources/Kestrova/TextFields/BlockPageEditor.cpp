// Pages made of separate blocks. The engine holds the focused block only; keys whose Vim meaning
// reaches past it (j and k at its edges, gg and G, o and O, dd on a one-line block, p and P of a
// one-line line-wise register, u and ctrl-r, Visual selections that leave the block) are carried
// out on the page: the caret is put into other blocks through accessibility, the page gets the
// few keys it understands, and the engine restarts on the block that then has the focus. Work that
// waits for the page runs on the edit barrier, which holds the user's keys meanwhile.

#include "Kestrova/TextFields/BlockPageEditor.hpp"

#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SavedPasteboard.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Kestrova/TextFields/NotionPage.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Utf.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>

namespace Kestrova {

using KsVim::Index;
using KsVim::Key;
using KsVim::Mode;
using Platform::Clock;
using Platform::Element;
using Platform::milliseconds;
namespace KeyCode = Platform::KeyCode;
namespace EventFlags = Platform::EventFlags;

namespace {

// A remaining count no page uses up: gg and G pass it, so the continuation keeps moving until it
// stands on the outermost listed block or runs out of rounds.
constexpr Index everyBlock = std::numeric_limits<Index>::max();
constexpr auto pressGap = milliseconds(14);
// Bounds the rounds of notionContinue. Twelve rounds of 220 ms wait 2.64 seconds in all, besides
// the time the moves themselves take.
constexpr int continuationMoves = 12;
constexpr auto continuationPause = milliseconds(220);
constexpr auto crossPause = milliseconds(160);
constexpr auto columnPause = milliseconds(60);
constexpr auto leavePause = milliseconds(150);
constexpr auto pastePause = milliseconds(180);
// A slow page pastes or cuts late; the user's pasteboard waits this long at most to come back.
constexpr auto pasteboardLimit = milliseconds(1000);
constexpr auto pasteboardPoll = milliseconds(10);
// A count in a selection over blocks posts one press per step: beyond this it would hold the
// user's keys for minutes.
constexpr Index largestCrossCount = 400;

constexpr std::uint64_t shiftFlags = EventFlags::shift;
constexpr std::uint64_t optionShift = EventFlags::option | EventFlags::shift;
constexpr std::uint64_t commandShift = EventFlags::command | EventFlags::shift;

const char* yesNo(bool answer) {
    return answer ? "true" : "false";
}

// Accessibility ranges count UTF-16 units while the engine counts characters, so each character of
// two units before the index shifts the offset by one more. The index is clamped to 0 through the
// character count, the latter meaning the end of the text.
long long utf16Offset(const KsVim::Text& characters, Index index) {
    Utf16Map map(characters);
    return map.offsets[static_cast<std::size_t>(std::clamp<Index>(index, 0, characters.count()))];
}

// True for an empty list as well, so a bare j passes the same test as 12j.
bool allDigits(const std::vector<Key>& keys) {
    return std::all_of(keys.begin(), keys.end(), [](const Key& key) { return key.isDigitChar(); });
}

bool pendingIs(const std::vector<Key>& keys, char32_t only) {
    return keys.size() == 1 && keys.front().isChar(only);
}

// The block the focus is in, read; absent when the focus is elsewhere or unreadable.
std::optional<TextSnapshot> focusedBlock() {
    auto focused = AX::focusedElement();
    if (!focused || !NotionPage::isLeaf(*focused)) return std::nullopt;
    return TextBridge::read(*focused);
}

std::optional<BlockPageEditor::Direction> verticalKey(const Key& key) {
    if (key.isChar(U'j') || key.isSpecial(KsVim::Special::down)) return BlockPageEditor::Direction::down;
    if (key.isChar(U'k') || key.isSpecial(KsVim::Special::up)) return BlockPageEditor::Direction::up;
    return std::nullopt;
}

// How many lines the cursor can still move inside the block. A phantom newline at the end is not a
// line to move to and is taken off the count below; the clamp keeps 0 from becoming -1 when
// nothing lies below the cursor.
Index lines(const KsVim::Text& characters, Index cursor, BlockPageEditor::Direction direction) {
    if (direction == BlockPageEditor::Direction::up) return NotionPage::linesAbove(characters, cursor);
    auto below = NotionPage::linesBelow(characters, cursor);
    if (FieldEditor::hasPhantomNewline(characters)) --below;
    return std::max<Index>(below, 0);
}

} // namespace

BlockPageEditor::BlockPageEditor(FieldEditor& field, BlockPageTrack& blocks, Prefs& prefs,
                                 WhileOwnerLives whileOwnerLives)
    : field_(field), engine_(field.engine()), blocks_(blocks), prefs_(prefs),
      whileOwnerLives_(std::move(whileOwnerLives)) {}

bool BlockPageEditor::debugging() const {
    return prefs_[Settings::debugNonText];
}

// State shared with the focus monitor -----------------------------------------------------------

std::optional<BlockPageEditor::NotionCross> BlockPageEditor::notionCross() const {
    return blocks_.cross();
}

void BlockPageEditor::setNotionCross(std::optional<NotionCross> cross) {
    blocks_.setCross(std::move(cross));
}

// The closure holds a bare this and may run after the current key has been handled, which is why
// it passes through whileOwnerLives_ first. For the same reason queued work must capture its data
// by value, not by reference to the caller's locals.
void BlockPageEditor::notionQueue(std::function<void(BlockPageEditor&)> work) {
    EditBarrier::run(whileOwnerLives_([this, work = std::move(work)] { work(*this); }));
}

// Posting keys --------------------------------------------------------------------------------------

void BlockPageEditor::notionKey(std::uint16_t code, std::uint64_t flags, Index times) {
    for (Index press = 0; press < std::max<Index>(times, 1); ++press) {
        Synth::tap(code, flags);
        Platform::sleepFor(pressGap);
    }
}

// The key code is looked up by character, since a letter's place depends on the layout. Without a
// key for the letter nothing is posted, and the caller is not told.
void BlockPageEditor::notionLetter(char character, std::uint64_t flags) {
    auto key = Layout::reverse(std::string(1, character));
    if (!key) return;
    Synth::tap(key->keyCode, flags);
}

// Adopting a block ------------------------------------------------------------------------------------

void BlockPageEditor::notionAdopt(const TextSnapshot& block, Index caret, bool insert,
                                  std::optional<Index> want) {
    field_.setElement(block.element);
    auto identifier = AX::string(block.element, "AXDOMIdentifier");
    blocks_.setBlockId(identifier);
    if (debugging())
        Log::write("notion adopt id=" + identifier.value_or("?") + " insert=" + yesNo(insert) + " cursor=" +
                   std::to_string(caret) + " focused=" + yesNo(AX::focusedElement() == block.element));
    field_.adopt(block, caret, insert, want);
}

// Reads the block, chooses a caret on its first or last line, places it on the page and only then
// lets the engine adopt the block. On false the engine still holds its former block, so the caller
// can hand the key back or resynchronise.
bool BlockPageEditor::notionMove(Element to, Line line, std::optional<Index> want) {
    auto block = TextBridge::read(to);
    if (!block) return false;
    KsVim::Text characters(block->text);
    Index start = 0;
    if (line == Line::last) {
        // Finds the start of the last line, not counting an empty one behind a final newline. For
        // "ab\ncd\n" start is 6, then 5 before the final newline, then walks back to 3, where "cd"
        // begins.
        start = characters.count();
        if (characters.count() > 1 && characters.isNewlineAt(start - 1)) --start;
        while (start > 0 && !characters.isNewlineAt(start - 1))
            --start;
    }
    // A kept column wins, so that j and k stay in their column across blocks; gg, G and dd pass
    // none and land on the first non-blank character.
    auto caret =
        want ? NotionPage::column(characters, start, *want) : NotionPage::firstNonBlank(characters, start);
    if (!NotionPage::place(to, utf16Offset(characters, caret), 0)) return false;
    notionAdopt(*block, caret, false, want);
    return true;
}

// Catches up with a page that is changing its text by itself. It waits until the focused block no
// longer matches the text the engine remembers, or no block has the focus, and gives up waiting
// after about 700 ms. Whatever block then has the focus is adopted in Normal mode, even if nothing
// changed.
void BlockPageEditor::notionResync() {
    auto remembered = engine_.textString();
    auto deadline = Clock::now() + milliseconds(700);
    Platform::sleepFor(milliseconds(120));
    while (Clock::now() < deadline) {
        auto block = focusedBlock();
        if (!block || !TextBridge::sameText(KsVim::Text(remembered), block->text)) break;
        Platform::sleepFor(milliseconds(30));
    }
    Platform::sleepFor(milliseconds(60));
    // Read afresh after one more pause: the loop stops at the first difference, when the page may
    // still be in the middle of its change.
    auto block = focusedBlock();
    if (!block) return;
    // A selection left by the page is collapsed to its start, because the engine restarts with a
    // plain caret.
    if (block->selection.length > 0) NotionPage::place(block->element, block->selection.location, 0);
    notionAdopt(*block, FieldEditor::characterIndex(*block), false);
}

void BlockPageEditor::notionContinue(Direction direction, Index remaining, Line line,
                                     std::optional<Index> want) {
    // Each round waits, reads the block list anew and goes as far as that list reaches. With 5
    // blocks remaining, at index 7 of 10, the step is min(5, 2) = 2 and 3 are left for the next
    // round. It ends early when the focus is not in a block, the list has nothing further in this
    // direction or a move fails.
    for (int moves = 0; moves < continuationMoves; ++moves) {
        Platform::sleepFor(continuationPause);
        if (remaining <= 0) return;
        auto focused = AX::focusedElement();
        if (!focused || !NotionPage::isLeaf(*focused)) return;
        auto page = NotionPage::position(*focused);
        if (!page) return;
        auto at = static_cast<Index>(page->index), last = static_cast<Index>(page->leaves.size()) - 1;
        Index step = 0;
        if (direction == Direction::down) {
            if (at == last) return;
            step = std::min(remaining, last - at);
        } else {
            if (at == 0) return;
            step = std::min(remaining, at);
        }
        auto target = direction == Direction::down ? at + step : at - step;
        if (!notionMove(page->leaves[static_cast<std::size_t>(target)], line, want)) return;
        remaining -= step;
    }
}

// On a slow page reading the block and placing its caret can take longer than is left of the key:
// the move then runs with the next keys held, as the continuation over blocks listed later does.
bool BlockPageEditor::notionJump(Element to, Line line, std::optional<Index> want, Direction direction,
                                 Index remaining) {
    auto continuation = [direction, remaining, line, want](BlockPageEditor& self) {
        if (remaining > 0) self.notionContinue(direction, remaining, line, want);
    };
    if (!field_.keyTimeSpent()) {
        // Nothing has been queued yet, so false can still tell the caller that the key was not
        // carried out. Only the continuation waits for the barrier.
        if (!notionMove(to, line, want)) return false;
        if (remaining > 0) notionQueue(continuation);
        return true;
    }
    // The key is reported as handled before the outcome is known. A failed move can therefore no
    // longer be handed back, and the engine is put on the block that has the focus instead.
    notionQueue([to, line, want, continuation](BlockPageEditor& self) {
        if (!self.notionMove(to, line, want)) {
            self.notionResync();
            return;
        }
        continuation(self);
    });
    return true;
}

// Puts the caret at the end or the start of the block, posts Return, waits for the new block and
// adopts it in Insert mode at 0. It sleeps and polls, so it belongs on the edit barrier. The
// result is empty when the caret cannot be set or no new block turns up in time.
std::optional<Element> BlockPageEditor::notionOpenBlock(const TextSnapshot& snapshot, Direction direction) {
    bool below = direction == Direction::down;
    auto element = snapshot.element;
    // Measured in UTF-16 units because it is used as an accessibility location; a count of
    // characters would fall short of the end when some take two units.
    auto length = static_cast<long long>(Platform::toUtf16(snapshot.text).size());
    auto location = below ? length : 0;
    if (!AX::setRange(element, location, 0, snapshot.text)) return std::nullopt;
    Platform::sleepFor(milliseconds(100));
    // Noted before Return is posted: afterwards it is the only way to tell a freshly made block
    // above from the neighbour that was there already.
    std::optional<Element> predecessor;
    if (!below)
        if (auto page = NotionPage::position(element); page && page->index >= 1)
            predecessor = page->leaves[page->index - 1];
    if (debugging()) {
        auto range = AX::range(element, "AXSelectedTextRange");
        Log::write("notion open block below=" + std::string(yesNo(below)) + " len=" + std::to_string(length) +
                   " range=" +
                   (range ? std::to_string(range->location) + "," + std::to_string(range->length) : "-") +
                   " prev=" + yesNo(predecessor.has_value()));
    }
    Synth::tapAtHID(KeyCode::returnKey, 0);
    auto posted = Clock::now();
    std::optional<Element> opened;
    if (below) {
        // Below, the focus itself moves to the new block, so a focused block other than the old
        // one is the sign that it exists.
        while (!opened && Clock::now() - posted < milliseconds(600)) {
            auto focused = AX::focusedElement();
            if (focused && *focused != element && NotionPage::isLeaf(*focused))
                opened = focused;
            else
                Platform::sleepFor(milliseconds(8));
        }
    } else {
        auto page = NotionPage::root(element);
        bool failed = !page;
        while (!opened && !failed && Clock::now() - posted < milliseconds(800)) {
            auto blocks = NotionPage::leaves(*page);
            auto at = std::find(blocks.begin(), blocks.end(), element);
            // Above, the new block is recognised by its place. With blocks A and B and the caret
            // in B, the predecessor is A; once the list reads A, N, B, the one before B is no
            // longer A, so N is new. If B was first and had no predecessor, whatever stands before
            // it counts. The caret is then moved there explicitly.
            if (at != blocks.end() && at != blocks.begin() && (!predecessor || *(at - 1) != *predecessor)) {
                if (NotionPage::place(*(at - 1), 0, 0))
                    opened = *(at - 1);
                else
                    failed = true;
                break;
            }
            Platform::sleepFor(milliseconds(20));
        }
    }
    auto block = opened ? TextBridge::read(*opened) : std::nullopt;
    if (!block) {
        // Return has been posted by now and the page may have changed, so the engine must not go
        // on with its old text.
        notionResync();
        return std::nullopt;
    }
    notionAdopt(*block, 0, true);
    return opened;
}

void BlockPageEditor::notionPaste(const std::string& text) {
    // Taken before the paste key is posted, since the loop below recognises the paste by a
    // difference from this state. If no block can be read here, the loop ends at once and only the
    // fixed pause protects the paste.
    auto before = focusedBlock();
    auto saved = SavedPasteboard::replacedWith(text);
    auto v = Layout::reverse("v");
    if (!v) {
        // No key will be posted, so there is no paste to wait for and the user's items can return
        // at once.
        saved.restore();
        return;
    }
    Synth::tap(v->keyCode, EventFlags::command);
    auto posted = Clock::now();
    // The user's pasteboard comes back only once the page has pasted: a slow page would paste the
    // user's own clipboard instead.
    Platform::sleepFor(pastePause);
    while (Clock::now() - posted < pasteboardLimit) {
        auto now = focusedBlock();
        if (!before || !now || now->element != before->element || now->text != before->text) break;
        Platform::sleepFor(pasteboardPoll);
    }
    saved.restore();
}

// Normal mode ------------------------------------------------------------------------------------------

namespace {

std::string leavesLine(const std::vector<Element>& leaves) {
    std::string line = "notion leaves: ";
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        auto value = KsVim::Text(AX::string(leaves[i], "AXValue").value_or(""));
        // Only the first six characters of each value go into the line, which keeps the log short
        // on pages with long blocks.
        line += (i ? " | " : "") + AX::string(leaves[i], "AXDOMIdentifier").value_or("?") + "=" +
                value.str(0, std::min<Index>(6, value.count()));
    }
    return line;
}

} // namespace

// True means the page takes the key, either at once or through queued work; false means nothing
// was done with it here. The two-key commands and counted j and k are tested first, because what
// follows the check for pending keys applies to bare keys only.
bool BlockPageEditor::notionNormal(const Key& key, const TextSnapshot& snapshot) {
    if (!NotionPage::isLeaf(snapshot.element)) return false;
    const auto& pending = engine_.pendingKeys();
    const auto& characters = engine_.text;
    bool phantom = FieldEditor::hasPhantomNewline(characters);

    if (auto direction = verticalKey(key); direction && allDigits(pending)) {
        bool down = *direction == Direction::down;
        Index count = engine_.pendingCountOnly().value_or(1);
        Index own = lines(characters, engine_.cursor, *direction);
        // The page is walked only when it matters: a move inside the block needs no block list.
        bool leaves = own < count;
        auto page = leaves || debugging() ? NotionPage::position(snapshot.element) : std::nullopt;
        if (debugging()) {
            Log::write("notion j/k count=" + std::to_string(count) + " own=" + std::to_string(own) + " cur=" +
                       std::to_string(engine_.cursor) + " tlen=" + std::to_string(characters.count()) +
                       " pos=" + (page ? std::to_string(page->index) : "-1") +
                       " mode=" + std::string(KsVim::rawValue(engine_.mode)));
            if (page) Log::write(leavesLine(page->leaves));
        }
        // The page may have been read just for the log, so its presence alone does not mean that
        // the move leaves the block.
        if (!leaves || !page) return false;
        // The lines inside the block are used up first and the rest counts whole blocks. For 4j
        // with one line below, blocks is 3; from index 2 with last index 3 the target is 3, and 3
        // - 1 = 2 blocks are left to the continuation.
        auto blocks = count - own;
        auto at = static_cast<Index>(page->index), last = static_cast<Index>(page->leaves.size()) - 1;
        auto target = down ? std::min(at + blocks, last) : std::max<Index>(at - blocks, 0);
        auto want = engine_.desiredColumn();
        if (target == at) {
            // There is no further block to go to, but the engine's text still has the extra line
            // behind the phantom newline. The caret is put on the last real line instead of
            // leaving j to the engine.
            if (down && phantom) return notionJump(snapshot.element, Line::last, want, *direction, 0);
            return false;
        }
        // The near edge of the block is entered: its first line when coming from above, its last
        // when coming from below.
        auto line = down ? Line::first : Line::last;
        return notionJump(page->leaves[static_cast<std::size_t>(target)], line, want, *direction,
                          blocks - std::abs(target - at));
    }
    // The pending keys must be exactly one g, so a counted 3gg does not match and is not taken
    // here. In the first block gg has no other block to reach.
    if (pendingIs(pending, U'g') && key.isChar(U'g')) {
        auto page = NotionPage::position(snapshot.element);
        if (!page || page->index == 0) return false;
        return notionJump(page->leaves.front(), Line::first, std::nullopt, Direction::up, everyBlock);
    }
    if (pendingIs(pending, U'd') && key.isChar(U'd')) {
        auto text = engine_.textString();
        // With a newline in the text dd concerns one line of several, and the block itself has to
        // stay.
        if (text.find('\n') != std::string::npos) return false;
        auto page = NotionPage::position(snapshot.element);
        if (!page || page->index < 1 || page->leaves.size() < 3) return false;
        bool lastBlock = page->index + 1 == page->leaves.size();
        // The caret goes to the block after the deleted one, or to the one before it when the last
        // is deleted: of A, B, C, deleting B leads to C and deleting C leads to B. It is chosen
        // now, while the old block still has a place in the list.
        auto neighbour = page->leaves[lastBlock ? page->index - 1 : page->index + 1];
        // The register is filled from the engine's own text, so the deletion needs no cut and
        // leaves the pasteboard alone.
        engine_.setUnnamedRegister(text, true);
        notionQueue([old = snapshot.element, neighbour](BlockPageEditor& self) {
            // Escape goes first so that Delete acts on the block as a whole rather than on a
            // character in it; the pause gives the page time to change over.
            notionKey(KeyCode::escape, 0, 1);
            Platform::sleepFor(milliseconds(90));
            notionKey(KeyCode::deleteKey, 0, 1);
            auto posted = Clock::now();
            // An element that no longer answers for its role is gone. Moving on before that could
            // let the page's own focus change undo the caret placed in the neighbour.
            while (AX::string(old, "AXRole") && Clock::now() - posted < milliseconds(800))
                Platform::sleepFor(milliseconds(10));
            Platform::sleepFor(milliseconds(60));
            if (!self.notionMove(neighbour, Line::first, std::nullopt)) self.notionResync();
        });
        return true;
    }
    // From here on a count or an operator rules the key out, so 3p or a G after d is not taken
    // over.
    if (!pending.empty()) return false;

    if (key.isChar(U'G')) {
        auto page = NotionPage::position(snapshot.element);
        if (!page) return false;
        if (page->index + 1 == page->leaves.size()) {
            if (phantom) return notionJump(snapshot.element, Line::last, std::nullopt, Direction::down, 0);
            return false;
        }
        return notionJump(page->leaves.back(), Line::last, std::nullopt, Direction::down, everyBlock);
    }
    if (key.isChar(U'o') || key.isChar(U'O')) {
        auto direction = key.isChar(U'o') ? Direction::down : Direction::up;
        auto inside = direction == Direction::down ? NotionPage::linesBelow(characters, engine_.cursor)
                                                   : NotionPage::linesAbove(characters, engine_.cursor);
        // Only at the block's edge does o or O make a new block. With another line in that
        // direction the new line belongs inside the block.
        if (inside > 0) return false;
        notionQueue(
            [snapshot, direction](BlockPageEditor& self) { self.notionOpenBlock(snapshot, direction); });
        return true;
    }
    if (key.isChar(U'p') || key.isChar(U'P')) {
        auto reg = engine_.unnamedRegister();
        // A register of several lines or a characterwise one is not taken here: the page path
        // below fills exactly one new block with one line.
        if (!reg || !reg->linewise || reg->text.find('\n') != std::string::npos) return false;
        auto direction = key.isChar(U'p') ? Direction::down : Direction::up;
        // The text is copied into the work, which therefore pastes what the register held when the
        // key was pressed.
        notionQueue([snapshot, direction, text = reg->text](BlockPageEditor& self) {
            auto opened = self.notionOpenBlock(snapshot, direction);
            if (!opened) return;
            // An empty line needs no paste, as the newly opened block already is the result.
            if (!text.empty()) self.notionPaste(text);
            // The block is read again because the paste changed it after it was adopted. Opening
            // it also left the engine in Insert mode, so the adoption below is what returns to
            // Normal mode with the caret on the first non-blank character.
            auto block = TextBridge::read(*opened);
            if (!block) return;
            KsVim::Text characters(block->text);
            auto caret = NotionPage::firstNonBlank(characters, 0);
            AX::setRange(*opened, utf16Offset(characters, caret), 0, block->text);
            self.notionAdopt(*block, caret, false);
        });
        return true;
    }
    if (key.isChar(U'u') || key.isCtrl(U'r')) {
        // Checked before queueing: once true is returned the key is gone, and without a key for z
        // nothing would be posted for it.
        if (!Layout::reverse("z")) return false;
        auto flags = key.isChar(U'u') ? EventFlags::command : commandShift;
        notionQueue([flags](BlockPageEditor& self) {
            notionLetter('z', flags);
            self.notionResync();
        });
        return true;
    }
    return false;
}

// Visual selections over several blocks -----------------------------------------------------------------

bool BlockPageEditor::notionVisual(const Key& key, const TextSnapshot& snapshot) {
    if (engine_.mode != Mode::visual && engine_.mode != Mode::visualLine) return false;
    auto cross = notionCross();
    if (!cross && !NotionPage::isLeaf(snapshot.element)) return false;
    // While a selection spans blocks each key goes to notionCrossKey and counts as handled, even
    // one it has no action for. The engine knows a single block and would act on a selection that
    // is no longer the real one.
    if (cross) {
        notionCrossKey(key);
        return true;
    }
    const auto& pending = engine_.pendingKeys();
    if (!allDigits(pending)) return false;
    auto direction = verticalKey(key);
    if (!direction) return false;
    Index count = engine_.pendingCountOnly().value_or(1);
    Index own = lines(engine_.text, engine_.cursor, *direction);
    if (own >= count) return false;
    auto page = NotionPage::position(snapshot.element);
    if (!page) return false;
    if (*direction == Direction::down) {
        if (page->index + 1 == page->leaves.size()) return false;
        // A selection is carried over the edge at its cursor end, which here points the other way.
        // The key is consumed and the selection stays as it is; the upward case below mirrors
        // this.
        if (engine_.cursor < engine_.anchor) return true;
    } else {
        if (page->index == 0) return false;
        if (engine_.anchor < engine_.cursor) return true;
    }
    // A copy of the engine's state, because the work runs later on the barrier and must start from
    // the selection as it was at this key.
    CrossStart start{*direction,
                     engine_.mode == Mode::visualLine,
                     engine_.text,
                     engine_.anchor,
                     engine_.cursor,
                     count,
                     own,
                     snapshot.element};
    notionQueue([start](BlockPageEditor& self) { self.notionCrossStart(start); });
    return true;
}

void BlockPageEditor::notionCrossStart(const CrossStart& start) {
    const auto& text = start.text;
    bool down = start.direction == Direction::down;
    auto first = std::min(start.anchor, start.cursor), last = std::max(start.anchor, start.cursor);
    Index tail = 0, head = 0;
    if (start.linewise) {
        // Linewise selections are widened to whole lines, with the fixed end on the far side of
        // the direction of travel.
        tail = down ? text.lineStart(first) : text.lineEnd(last);
        head = down ? text.lineEnd(last) : text.lineStart(first);
    } else {
        // The fixed end must lie outside the anchor's character so that both end characters are
        // included. Downwards from anchor 2 to cursor 4 gives tail 2 and head 5; upwards from
        // anchor 4 to cursor 2 gives tail 5 and head 2. Either way three shifted presses cover
        // characters 2 to 4.
        tail = down ? start.anchor : start.anchor + 1;
        head = down ? start.cursor + 1 : start.cursor;
    }
    if (debugging())
        Log::write("notion cross start down=" + std::string(yesNo(down)) + " lw=" + yesNo(start.linewise) +
                   " anc=" + std::to_string(start.anchor) + " cur=" + std::to_string(start.cursor) +
                   " tail=" + std::to_string(tail) + " head=" + std::to_string(head) +
                   " count=" + std::to_string(start.count) + " own=" + std::to_string(start.own));
    if (!NotionPage::place(start.element, utf16Offset(text, tail), 0)) return;
    // The focus moves into other blocks from here on: the focus monitor must already know that this
    // field spans the page, or it takes the move for the user leaving the field.
    NotionCross cross{start.linewise, {}, std::nullopt};
    setNotionCross(cross);
    Platform::sleepFor(crossPause);
    notionKey(down ? KeyCode::right : KeyCode::left, shiftFlags, std::abs(head - tail));
    Platform::sleepFor(crossPause);
    notionKey(down ? KeyCode::down : KeyCode::up, shiftFlags, start.count - start.own);
    if (start.linewise) {
        Platform::sleepFor(crossPause);
        notionKey(down ? KeyCode::right : KeyCode::left, commandShift, 1);
    } else {
        // The column is counted from the start of the cursor's line: cursor 6 in a line starting
        // at 4 gives 2. Later vertical steps return to it.
        cross.col = start.cursor - text.lineStart(start.cursor);
        notionSettleColumn(start.direction, *cross.col);
    }
    // The state stored earlier has no column yet, so it is stored again now that the column is
    // known.
    setNotionCross(cross);
}

// The moving end goes to `col` in its line, measured against the whole value of the block it
// reached.
void BlockPageEditor::notionSettleColumn(Direction direction, Index col) {
    Platform::sleepFor(crossPause);
    auto focused = AX::focusedElement();
    auto value = focused ? AX::string(*focused, "AXValue") : std::nullopt;
    // With no readable value the length is 0, and only the press to the line's end or start is
    // made.
    Index length = value ? KsVim::Text(*value).count() : 0;
    if (direction == Direction::down) {
        notionKey(KeyCode::right, commandShift, 1);
        Platform::sleepFor(columnPause);
        // Starting from the end, the selection is drawn back until it includes the character at
        // col. Length 10 and col 3 give 10 - 4 = 6 presses; length 2 and col 3 give 0, so a
        // shorter block stays selected to its end.
        auto back = length - std::min(length, col + 1);
        // notionKey makes at least one press even for 0, so the check is needed here and in the
        // upward case.
        if (back > 0) notionKey(KeyCode::left, shiftFlags, back);
        return;
    }
    notionKey(KeyCode::left, commandShift, 1);
    Platform::sleepFor(columnPause);
    // Starting from the line's start, the selection gives up the characters before col: length 10
    // and col 3 give 3 presses. With length 2 only one is made, which leaves the last character
    // selected, and an empty block gets none.
    auto forward = std::min(std::max<Index>(length - 1, 0), col);
    if (forward > 0) notionKey(KeyCode::right, shiftFlags, forward);
}

namespace {

enum class CrossAction {
    extendDown,
    extendUp,
    left,
    right,
    wordRight,
    wordLeft,
    lineStart,
    lineEnd,
    cut,
    change,
    yank,
    leave
};

struct CrossEntry {
    Key::Kind kind;
    char32_t character; // for character keys
    KsVim::Special special;
    CrossAction action;
};

// Keys with a meaning while the selection spans blocks; the first matching entry wins. An unlisted
// key only clears a typed count. The entry for 0 takes effect just when no count has begun, since
// notionCrossKey otherwise reads it as a digit.
constexpr CrossEntry crossKeys[] = {
    {Key::Kind::character, U'j', {}, CrossAction::extendDown},
    {Key::Kind::special, 0, KsVim::Special::down, CrossAction::extendDown},
    {Key::Kind::character, U'k', {}, CrossAction::extendUp},
    {Key::Kind::special, 0, KsVim::Special::up, CrossAction::extendUp},
    {Key::Kind::character, U'h', {}, CrossAction::left},
    {Key::Kind::special, 0, KsVim::Special::left, CrossAction::left},
    {Key::Kind::character, U'l', {}, CrossAction::right},
    {Key::Kind::special, 0, KsVim::Special::right, CrossAction::right},
    {Key::Kind::character, U'w', {}, CrossAction::wordRight},
    {Key::Kind::character, U'e', {}, CrossAction::wordRight},
    {Key::Kind::character, U'b', {}, CrossAction::wordLeft},
    {Key::Kind::character, U'0', {}, CrossAction::lineStart},
    {Key::Kind::character, U'$', {}, CrossAction::lineEnd},
    {Key::Kind::character, U'd', {}, CrossAction::cut},
    {Key::Kind::character, U'x', {}, CrossAction::cut},
    {Key::Kind::character, U'c', {}, CrossAction::change},
    {Key::Kind::character, U's', {}, CrossAction::change},
    {Key::Kind::character, U'y', {}, CrossAction::yank},
    {Key::Kind::character, U'v', {}, CrossAction::leave},
    {Key::Kind::character, U'V', {}, CrossAction::leave},
    {Key::Kind::esc, 0, {}, CrossAction::leave},
};

std::optional<CrossAction> crossAction(const Key& key) {
    for (auto& entry : crossKeys) {
        if (entry.kind != key.kind) continue;
        if (entry.kind == Key::Kind::character && !key.ch.is(entry.character)) continue;
        if (entry.kind == Key::Kind::special && key.special != entry.special) continue;
        return entry.action;
    }
    return std::nullopt;
}

// A press that extends the selection: key code, flags, and whether it drops the kept column.
struct Extension {
    std::uint16_t code;
    std::uint64_t flags;
    bool once; // a line end: one press whatever the count
};

// Empty for actions that need more than repeated presses. notionCrossKey relies on this twice: to
// forget the kept column and to choose between posting presses and the longer sequences. An action
// added here gets both.
std::optional<Extension> extension(CrossAction action) {
    switch (action) {
    case CrossAction::left:
        return Extension{KeyCode::left, shiftFlags, false};
    case CrossAction::right:
        return Extension{KeyCode::right, shiftFlags, false};
    case CrossAction::wordRight:
        return Extension{KeyCode::right, optionShift, false};
    case CrossAction::wordLeft:
        return Extension{KeyCode::left, optionShift, false};
    case CrossAction::lineStart:
        return Extension{KeyCode::left, commandShift, true};
    case CrossAction::lineEnd:
        return Extension{KeyCode::right, commandShift, true};
    default:
        return std::nullopt;
    }
}

// No digits, or a value below 1, count as 1. Larger values are cut to the bound, so "25" stays 25
// while "999", or a number too large for Index, becomes 400.
Index countValue(const std::string& digits) {
    if (digits.empty()) return 1;
    Index value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) return largestCrossCount;
    if (error != std::errc{} || value < 1) return 1;
    return std::min(value, largestCrossCount);
}

} // namespace

void BlockPageEditor::notionCrossKey(const Key& key) {
    auto action = crossAction(key);
    bool linewise = false;
    Index count = 1;
    bool done = false; // no selection, or the key only added to its count
    // The count, the column and the linewise flag are read and updated in one step, because this
    // state is shared. The queued work below uses the copies taken here.
    blocks_.withCross([&](std::optional<NotionCross>& cross) {
        if (!cross) {
            done = true;
            return;
        }
        auto& state = *cross;
        // A 0 is a digit only after another digit: in 10 it extends the count, while alone it
        // means the start of the line.
        bool digit = key.isDigitChar() && !(key.isChar(U'0') && state.count.empty());
        if (digit) {
            // Digits past the bound's own change nothing.
            if (state.count.size() < 6) state.count += key.ch.utf8();
            done = true;
            return;
        }
        count = countValue(state.count);
        state.count.clear();
        // A sideways extension makes the remembered column stale, so the next j or k leaves the
        // moving end where the page puts it.
        if (action && extension(*action)) state.col.reset();
        linewise = state.linewise;
    });
    if (done || !action) return;
    if (auto press = extension(*action)) {
        notionQueue([press = *press, count](BlockPageEditor&) {
            notionKey(press.code, press.flags, press.once ? 1 : count);
        });
        return;
    }
    switch (*action) {
    case CrossAction::extendDown:
    case CrossAction::extendUp:
        notionQueue([action = *action, count](BlockPageEditor& self) {
            auto direction = action == CrossAction::extendDown ? Direction::down : Direction::up;
            notionKey(direction == Direction::down ? KeyCode::down : KeyCode::up, shiftFlags, count);
            // Read when the work runs, not when the key came, since earlier queued work may have
            // ended the selection or changed its column. A linewise selection is then completed to
            // the line's edge, and a characterwise one returns to its kept column if it still has
            // one.
            auto cross = self.notionCross();
            if (!cross) return;
            if (cross->linewise) {
                Platform::sleepFor(crossPause);
                notionKey(direction == Direction::down ? KeyCode::right : KeyCode::left, commandShift, 1);
            } else if (cross->col) {
                self.notionSettleColumn(direction, *cross->col);
            }
        });
        return;
    case CrossAction::cut:
        notionQueue([linewise](BlockPageEditor& self) {
            self.notionTake(Take::cut, linewise);
            // After a linewise cut the emptied block should go as well, as a deleted line does; a
            // characterwise cut leaves it in place.
            self.notionLeaveCross(false, linewise ? EmptyBlock::remove : EmptyBlock::keep);
        });
        return;
    case CrossAction::change:
        notionQueue([linewise](BlockPageEditor& self) {
            self.notionTake(Take::cut, linewise);
            // The block is kept even when linewise, because the replacement is typed into it in
            // Insert mode.
            self.notionLeaveCross(true, EmptyBlock::keep);
        });
        return;
    case CrossAction::yank:
        notionQueue([linewise](BlockPageEditor& self) {
            self.notionTake(Take::copy, linewise);
            // A plain left arrow collapses the page's selection to its start, where Vim leaves the
            // cursor after a yank. It comes after the copy, which needs the selection.
            notionKey(KeyCode::left, 0, 1);
            self.notionLeaveCross(false, EmptyBlock::keep);
        });
        return;
    case CrossAction::leave:
        notionQueue([](BlockPageEditor& self) {
            notionKey(KeyCode::left, 0, 1);
            self.notionLeaveCross(false, EmptyBlock::keep);
        });
        return;
    default:
        return;
    }
}

// Has the page cut or copy its selection and moves the text into the unnamed register, borrowing
// the user's pasteboard meanwhile. If the page writes nothing in time, or writes an empty string,
// the register keeps its former content.
void BlockPageEditor::notionTake(Take take, bool linewise) {
    auto& pasteboard = Platform::generalPasteboard();
    auto saved = SavedPasteboard::save();
    // The change count is taken after clearing, so that the clearing itself is not mistaken for
    // the page's write.
    auto cleared = pasteboard.clearContents();
    notionLetter(take == Take::cut ? 'x' : 'c', EventFlags::command);
    // The page writes the pasteboard when it gets round to it: read it once it has, and only then
    // put the user's items back, so a late write neither misses the register nor overwrites them.
    auto posted = Clock::now();
    while (pasteboard.changeCount() == cleared && Clock::now() - posted < pasteboardLimit)
        Platform::sleepFor(pasteboardPoll);
    // Asked again because the loop also ends when its time is up.
    bool written = pasteboard.changeCount() != cleared;
    auto taken = written ? pasteboard.string().value_or("") : std::string();
    // The page's text has to be read before this line, which replaces it with the user's items.
    saved.restoreNow();
    if (!written) {
        Log::write("notion take: the page put nothing on the pasteboard");
        return;
    }
    if (!taken.empty()) engine_.setUnnamedRegister(taken, linewise);
}

// Ends the selection over blocks and restarts the engine on the block that has the focus, in
// Insert mode if asked. The shared state is cleared first, so later keys are no longer sent to
// notionCrossKey even if no block can be adopted.
void BlockPageEditor::notionLeaveCross(bool insert, EmptyBlock emptyBlock) {
    setNotionCross(std::nullopt);
    Platform::sleepFor(leavePause);
    if (emptyBlock == EmptyBlock::remove) {
        auto focused = AX::focusedElement();
        // The comparison requires a value that is present and empty; a block whose value cannot be
        // read is left alone.
        if (focused && NotionPage::isLeaf(*focused) && AX::string(*focused, "AXValue") == std::string()) {
            auto page = NotionPage::position(*focused);
            // The first two listed blocks, index 0 and 1, are not removed even when empty.
            if (page && page->index >= 2) {
                bool follower = page->index + 1 < page->leaves.size();
                // With a block behind it, the empty one is deleted forwards, so the caret ends at
                // the following text. The last block has nothing to pull up and is deleted
                // backwards.
                notionKey(follower ? KeyCode::forwardDelete : KeyCode::deleteKey, 0, 1);
                Platform::sleepFor(leavePause);
            }
        }
    }
    // Read only now, as the removal may have moved the focus to another block.
    auto block = focusedBlock();
    if (!block) return;
    notionAdopt(*block, FieldEditor::characterIndex(*block), insert);
}

} // namespace Kestrova
