// The page application of Fixtures.hpp: a page of separately editable blocks and the few
// reactions of such a page that the product relies on.

#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"

#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include <utility>

namespace Platform::Sim::Fixtures {

namespace {

// Blocks and plain elements all share this frame, so position does not tell one block from
// another; identifiers and order do.
constexpr Rect blockFrame{{240, 220}, {560, 24}};

AXArray classes(std::initializer_list<const char*> names) {
    AXArray list;
    for (auto* name : names)
        list.push_back(AXValue(std::string(name)));
    return list;
}

// The number gives both identifiers: 3 becomes "block-3" and "1003".
ElementSpec blockSpec(int number, const std::string& text) {
    auto block = webEditor(text, {}, WebText{});
    // The page decides which block has the focus, through `focus`, once all of them are built.
    block.focused = false;
    block.frame = blockFrame;
    block.attributes["AXDOMClassList"] = classes({"notranslate", "content-editable-leaf-rtl"});
    block.attributes["AXDOMIdentifier"] = "block-" + std::to_string(number);
    block.attributes["ChromeAXNodeId"] = std::to_string(1000 + number);
    return block;
}

ElementSpec plain(std::string role, std::vector<ElementSpec> children = {}) {
    ElementSpec spec;
    spec.role = std::move(role);
    spec.frame = blockFrame;
    spec.children = std::move(children);
    return spec;
}

// A text area that carries the block classes but sits inside a control: never a page block.
ElementSpec decoyArea(const std::string& text) {
    auto area = blockSpec(0, text);
    // Replaces the "block-0" that `blockSpec` gave, so a search by block identifier does not meet
    // a decoy.
    area.attributes["AXDOMIdentifier"] = "decoy-" + text;
    return area;
}

// The second half of a UTF-16 pair. Caret moves test for it so that they do not stop inside a
// character such as an emoji, which takes two units.
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}
// Every unit from 0x80 up counts as part of a word, so accented and non-Latin letters do, but so
// do non-ASCII punctuation and spaces.
bool isWordUnit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
           c >= 0x80;
}

} // namespace

// Keeps the page's blocks as an ordered list of node ids and edits that list where one text area
// alone would not do: new and removed blocks, selections across blocks, and undo of the whole
// page. Keys come in through `key`, finished text edits through `textEdited`, and selections set
// from outside through `selectionWritten`. After a change to `blocks` or to the focus, `relist`
// must bring the root's children in line.
class PageBehaviour final : public Behaviour {
  public:
    // A place in the page, with the offset in UTF-16 units. The order is by block first, so {0, 9}
    // comes before {1, 0}, and `std::min` and `std::max` of two ends give page order.
    struct End {
        std::size_t block = 0;
        long long offset = 0;
        bool operator==(const End&) const = default;
        bool operator<(const End& other) const {
            return block != other.block ? block < other.block : offset < other.offset;
        }
    };
    // A snapshot of the whole page. Blocks are kept by identifier and not by node id, because a
    // node may be destroyed or replaced before the snapshot is restored.
    struct Saved {
        std::vector<std::pair<std::string, std::u16string>> blocks; // identifier, text
        std::string focused;
        long long caret = 0;
    };

    PageKnobs knobs;
    int pid = 0;
    std::uint64_t root = 0;
    std::vector<std::uint64_t> header, footer, blocks;
    // The number of the next block. It only goes up, so undo can bring back a removed block
    // without its identifier having been given to another one.
    int nextNumber = 1;
    std::optional<std::uint64_t> selectedBlock; // after Esc
    std::optional<std::pair<End, End>> across;  // anchor, head of a selection over several blocks
    std::vector<Saved> undo, redo;
    // True while the newest undo step was made by typing and may take in more of it.
    bool typing = false;

    // Helpers; the desktop's lock is held --------------------------------------------------------

    Node* block(Desktop::Model& model, std::size_t index) {
        return index < blocks.size() ? model.node(blocks[index]) : nullptr;
    }
    // The block must exist: unlike `block`, this does not check the index.
    std::u16string& value(Desktop::Model& model, std::size_t index) {
        return block(model, index)->spec.text->value;
    }
    long long size(Desktop::Model& model, std::size_t index) {
        return static_cast<long long>(value(model, index).size());
    }
    // Empty when the focus is on something other than a page block; `key` then leaves the key
    // alone.
    std::optional<std::size_t> indexOf(std::uint64_t id) const {
        auto found = std::find(blocks.begin(), blocks.end(), id);
        if (found == blocks.end()) return std::nullopt;
        return static_cast<std::size_t>(found - blocks.begin());
    }
    // A missing identifier, or one that is not a string, gives an empty string.
    static std::string identifier(const Node& node) {
        auto found = node.spec.attributes.find("AXDOMIdentifier");
        auto* name = found == node.spec.attributes.end() ? nullptr : found->second.get<std::string>();
        return name ? *name : std::string();
    }

    // The root's children: the header, the listed blocks, the footer.
    void relist(Desktop::Model& model, App& app) {
        // With the focus outside the blocks the list is built around the first one.
        auto focused = indexOf(app.focused).value_or(0);
        std::size_t first = 0, last = blocks.empty() ? 0 : blocks.size() - 1;
        if (knobs.listedAround) {
            auto around = static_cast<std::size_t>(*knobs.listedAround);
            // With 2 listed around a focus on index 5 of ten blocks, indexes 3 to 7 are listed.
            // The test keeps the unsigned subtraction from wrapping when the focus is near the
            // top.
            first = focused > around ? focused - around : 0;
            last = std::min(last, focused + around);
        }
        auto& children = model.nodes[root].children;
        children = header;
        // The second condition is for a page without blocks, where `first` and `last` are both 0.
        for (auto i = first; i <= last && i < blocks.size(); ++i)
            children.push_back(blocks[i]);
        children.insert(children.end(), footer.begin(), footer.end());
    }

    void focus(Desktop::Model& model, App& app, std::size_t index, long long caret) {
        auto* node = block(model, index);
        if (!node) return;
        app.focused = node->id;
        auto& text = *node->spec.text;
        // The caret is clamped to the text, so a caret saved for a longer text, say 9 in a text of
        // 5, ends up at 5.
        text.select(std::clamp<long long>(caret, 0, static_cast<long long>(text.value.size())), 0);
        model.textChanged(*node);
        relist(model, app);
    }

    // Only builds the node. The caller puts the id into `blocks` and lists it.
    std::uint64_t makeBlock(Desktop::Model& model, const std::string& identifierName,
                            const std::u16string& text) {
        auto spec = blockSpec(0, toUtf8(text));
        spec.attributes["AXDOMIdentifier"] = identifierName;
        spec.attributes["ChromeAXNodeId"] = std::to_string(1000 + nextNumber + 500);
        return model.build(pid, root, std::move(spec));
    }
    std::uint64_t newBlock(Desktop::Model& model) {
        // The number is taken and raised before `makeBlock` runs: on a page of three texts the
        // first new block is "block-4", and its other identifier is 1000 + 5 + 500 = "1505".
        return makeBlock(model, "block-" + std::to_string(nextNumber++), u"");
    }

    // The indexes of later blocks move down by one, and the focus and the root's list are left as
    // they were; the caller sets them afterwards.
    void remove(Desktop::Model& model, std::size_t index) {
        model.destroySubtree(blocks[index]);
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(index));
    }

    // Must run before the change it is to undo, since it reads the texts as they are now.
    Saved save(Desktop::Model& model, App& app) {
        Saved saved;
        for (auto id : blocks)
            if (auto* node = model.node(id))
                saved.blocks.emplace_back(identifier(*node), node->spec.text->value);
        if (auto* focused = model.node(app.focused)) {
            saved.focused = identifier(*focused);
            if (focused->spec.text) saved.caret = focused->spec.text->selection().location;
        }
        return saved;
    }
    // A new change makes the undone ones unreachable, so redo is emptied. Clearing `typing` closes
    // the step; `textEdited` opens it again after this call when the edit was typed.
    void remember(Saved before) {
        undo.push_back(std::move(before));
        redo.clear();
        typing = false;
    }
    // Brings the page to the snapshot with as few new nodes as it can: a block whose identifier is
    // still there keeps its node, a missing one is built, and one the snapshot does not have is
    // destroyed.
    void restore(Desktop::Model& model, App& app, const Saved& saved) {
        std::vector<std::uint64_t> rebuilt;
        for (auto& [name, text] : saved.blocks) {
            std::uint64_t id = 0;
            for (auto existing : blocks)
                if (auto* node = model.node(existing); node && identifier(*node) == name) id = existing;
            if (!id) id = makeBlock(model, name, text);
            auto& state = *model.node(id)->spec.text;
            // Only a text that differs is written and announced, so untouched blocks report no
            // change.
            if (state.value != text) {
                state.value = text;
                state.select(0, 0);
                model.textChanged(*model.node(id));
            }
            rebuilt.push_back(id);
        }
        // Has to come before `blocks` is overwritten, since the ids to destroy are found in the
        // old list.
        for (auto existing : blocks)
            if (std::find(rebuilt.begin(), rebuilt.end(), existing) == rebuilt.end())
                model.destroySubtree(existing);
        blocks = rebuilt;
        // `focus` also relists. When no block has the saved identifier, the list is still brought
        // up to date below.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (identifier(*model.node(blocks[i])) == saved.focused) return focus(model, app, i, saved.caret);
        relist(model, app);
    }

    // Keys ------------------------------------------------------------------------------------------

    bool key(const std::shared_ptr<Desktop::Model>& shared, App& app, const Event& event) override {
        auto& model = *shared;
        // Returning true means the page has dealt with the key; false leaves it to the caller.
        // Keys count only while a page block has the focus.
        auto at = indexOf(app.focused);
        if (!at) return false;
        auto code = event.keyCode();
        auto flags = event.flags();
        bool shift = flags & EventFlags::shift, option = flags & EventFlags::option;
        bool command = flags & EventFlags::command;
        bool arrow =
            code == KeyCode::left || code == KeyCode::right || code == KeyCode::up || code == KeyCode::down;
        auto letter = plainLetter(model, code);
        // The block selection made by Esc lasts for one key. It is taken out here, so only a
        // Delete that comes right after Esc removes the block.
        auto wasSelected = std::exchange(selectedBlock, std::nullopt);

        // Extending, copying, cutting and undoing come before the part that ends a selection over
        // several blocks, because the first three work on that selection.
        if (arrow && shift) return extend(model, app, *at, code, option, command);
        if (command && (letter == u'x' || letter == u'c')) return take(shared, app, *at, letter == u'x');
        if (command && letter == u'z') {
            // Undo and redo are one move in opposite directions: the present page goes onto one
            // stack and the newest snapshot comes off the other. With nothing to restore the key
            // is still used up.
            auto& from = shift ? redo : undo;
            auto& to = shift ? undo : redo;
            typing = false;
            across.reset();
            if (from.empty()) return true;
            to.push_back(save(model, app));
            auto saved = from.back();
            from.pop_back();
            restore(model, app, saved);
            return true;
        }
        if (across) {
            // Any other key ends a selection over several blocks; an arrow leaves the caret at one end.
            auto [anchor, head] = *across;
            across.reset();
            // With the anchor at {0, 3} and the head at {2, 1}, Right and Down leave the caret at
            // {2, 1}; every other key leaves it at {0, 3}.
            auto end = code == KeyCode::right || code == KeyCode::down ? std::max(anchor, head)
                                                                       : std::min(anchor, head);
            for (auto id : blocks)
                if (auto* node = model.node(id)) node->spec.text->select(0, 0);
            focus(model, app, end.block, end.offset);
            if (arrow) return true;
            // The focus has moved, so the rest of the method must work on the block that has it
            // now.
            at = end.block;
        }
        if (flags & (EventFlags::command | EventFlags::control | EventFlags::option)) return false;
        auto& text = *block(model, *at)->spec.text;
        auto selection = text.selection();
        bool caret = selection.length == 0;
        auto length = static_cast<long long>(text.value.size());
        switch (code) {
        case KeyCode::escape:
            selectedBlock = blocks[*at];
            return true;
        case KeyCode::returnKey: {
            if (!caret || shift) return false;
            // At the end of the text a new empty block follows and takes the caret. An empty block
            // comes here too, since its start is also its end.
            if (selection.location == length) {
                remember(save(model, app));
                auto id = newBlock(model);
                blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(*at + 1), id);
                focus(model, app, *at + 1, 0);
                return true;
            }
            // At the start of a text an empty block goes in above and the caret stays with the
            // text, so relisting is enough. In the middle the key is left to the caller.
            if (selection.location != 0) return false;
            remember(save(model, app));
            blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(*at), newBlock(model));
            relist(model, app);
            return true;
        }
        case KeyCode::deleteKey:
            if (wasSelected == blocks[*at]) {
                remember(save(model, app));
                remove(model, *at);
                if (blocks.empty()) return true;
                // The caret goes to the end of the block above or, when the first block was
                // removed, to the start of the one that takes its place.
                auto next = *at > 0 ? *at - 1 : 0;
                focus(model, app, next, *at > 0 ? size(model, next) : 0);
                return true;
            }
            // Without Esc, Delete removes a block only when it is empty, is the last one and has
            // another above it.
            if (length == 0 && *at + 1 == blocks.size() && *at > 0) {
                remember(save(model, app));
                remove(model, *at);
                focus(model, app, *at - 1, size(model, *at - 1));
                return true;
            }
            return false;
        case KeyCode::forwardDelete:
            if (length != 0 || *at + 1 >= blocks.size()) return false;
            remember(save(model, app));
            remove(model, *at);
            // The next block has moved to this index, so the caret lands at its start.
            focus(model, app, *at, 0);
            return true;
        default:
            return false;
        }
    }

    // The character the current layout gives for the key, so Command+Z follows the layout and not
    // a fixed key. No layout, or a result that is not exactly one unit, gives 0, which matches no
    // shortcut.
    char16_t plainLetter(Desktop::Model& model, std::uint16_t code) {
        auto* source = model.currentLayoutSource();
        if (!source || !source->layout) return 0;
        std::uint32_t dead = 0;
        std::u16string out;
        source->layout->translate(code, KeyAction::Down, 0, 40, true, dead, 4, out);
        return out.size() == 1 ? out[0] : 0;
    }

    // Where the moving end goes for a Shift arrow.
    End moved(Desktop::Model& model, End head, std::uint16_t code, bool option, bool command) {
        auto& units = value(model, head.block);
        auto length = static_cast<long long>(units.size());
        // Lines are parted by line feeds alone; wrapping on the display plays no part.
        auto lineStart = [&](long long i) {
            while (i > 0 && units[static_cast<size_t>(i - 1)] != u'\n')
                --i;
            return i;
        };
        auto lineEnd = [&](long long i) {
            while (i < length && units[static_cast<size_t>(i)] != u'\n')
                ++i;
            return i;
        };
        bool last = head.block + 1 >= blocks.size(), first = head.block == 0;
        switch (code) {
        case KeyCode::right:
            // Command stops at the edge of the line and does not cross into another block.
            if (command) return {head.block, lineEnd(head.offset)};
            // Stepping over the end of a block is a move of its own, with Option as well; at the
            // end of the last block the head stays.
            if (head.offset >= length) return last ? head : End{head.block + 1, 0};
            if (option) {
                // First past what is not a word, then past the word: in "ab, cd" a head at 2 goes
                // to 4 and ends at 6.
                auto i = head.offset;
                while (i < length && !isWordUnit(units[static_cast<size_t>(i)]))
                    ++i;
                while (i < length && isWordUnit(units[static_cast<size_t>(i)]))
                    ++i;
                return {head.block, i};
            }
            ++head.offset;
            // Goes on past the second half of a pair, so one press crosses the whole character.
            if (head.offset < length && isLowSurrogate(units[static_cast<size_t>(head.offset)]))
                ++head.offset;
            return head;
        case KeyCode::left:
            if (command) return {head.block, lineStart(head.offset)};
            if (head.offset <= 0) return first ? head : End{head.block - 1, size(model, head.block - 1)};
            if (option) {
                auto i = head.offset;
                while (i > 0 && !isWordUnit(units[static_cast<size_t>(i - 1)]))
                    --i;
                while (i > 0 && isWordUnit(units[static_cast<size_t>(i - 1)]))
                    --i;
                return {head.block, i};
            }
            --head.offset;
            if (head.offset > 0 && isLowSurrogate(units[static_cast<size_t>(head.offset)])) --head.offset;
            return head;
        case KeyCode::down: {
            auto start = lineStart(head.offset), column = head.offset - start, end = lineEnd(head.offset);
            // Keeps the column as far as the next line allows: in "abcd\nef" a head at 3 would go
            // to 4 + 1 + 3 = 8 and is held at 7, the end of "ef".
            if (end < length) return {head.block, std::min(end + 1 + column, lineEnd(end + 1))};
            if (last) return {head.block, length};
            auto& next = value(model, head.block + 1);
            // Without a line feed `find` gives the largest value, so the smaller of the two is the
            // length of the text.
            auto firstLine = static_cast<long long>(std::min(next.find(u'\n'), next.size()));
            return {head.block + 1, std::min(column, firstLine)};
        }
        case KeyCode::up: {
            auto start = lineStart(head.offset), column = head.offset - start;
            if (start > 0) {
                auto above = lineStart(start - 1);
                // In "abcd\nef" a head at 6 has column 1 and goes to 1. A column beyond the line
                // above stops just before its line feed.
                return {head.block, std::min(above + column, start - 1)};
            }
            if (first) return {head.block, 0};
            auto& previous = value(model, head.block - 1);
            // The last line begins after the last line feed: at 3 in "ab\ncd", and at 0 in a text
            // of one line.
            auto lastStart = static_cast<long long>(
                previous.rfind(u'\n') == std::u16string::npos ? 0 : previous.rfind(u'\n') + 1);
            return {head.block - 1, std::min(lastStart + column, static_cast<long long>(previous.size()))};
        }
        default:
            return head;
        }
    }

    // Moves the head and leaves the anchor where it is, so a selection can shrink, turn round or
    // reach into other blocks. Up and Down with Option or Command are left to the caller.
    bool extend(Desktop::Model& model, App& app, std::size_t at, std::uint16_t code, bool option,
                bool command) {
        typing = false;
        if ((command || option) && (code == KeyCode::up || code == KeyCode::down)) return false;
        End anchor, head;
        if (across) {
            std::tie(anchor, head) = *across;
        } else {
            // Anchor and head are read instead of the selection's start and length, which would
            // lose its direction.
            auto& text = *block(model, at)->spec.text;
            anchor = {at, text.anchor};
            head = {at, text.head};
        }
        head = moved(model, head, code, option, command);
        show(model, app, anchor, head);
        return true;
    }

    // Each block shows its part of the page-wide selection; the moving end's block has the focus.
    void show(Desktop::Model& model, App& app, End anchor, End head) {
        across.reset();
        // `across` is set only while the ends are in different blocks; a selection inside one
        // block lives in that block's text alone.
        if (anchor.block != head.block) across = std::pair{anchor, head};
        auto from = std::min(anchor, head), to = std::max(anchor, head);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            auto& text = *block(model, i)->spec.text;
            auto length = static_cast<long long>(text.value.size());
            if (i < from.block || i > to.block) {
                text.select(0, 0);
                continue;
            }
            // From {0, 3} to {2, 1}, block 0 is selected from 3 to its end, block 1 as a whole and
            // block 2 from 0 to 1.
            long long start = i == from.block ? from.offset : 0, end = i == to.block ? to.offset : length;
            bool forward = from == anchor;
            // In a backward selection each block's part is backward too, with its anchor at the
            // later end.
            text.anchor = forward ? start : end;
            text.head = forward ? end : start;
            if (anchor.block == head.block) {
                text.anchor = anchor.offset;
                text.head = head.offset;
            }
        }
        app.focused = blocks[head.block];
        model.textChanged(*block(model, head.block));
        relist(model, app);
    }

    // Copies or cuts the selection across blocks if there is one, otherwise the focused block's
    // own.
    bool take(const std::shared_ptr<Desktop::Model>& shared, App& app, std::size_t at, bool cut) {
        auto& model = *shared;
        End from, to;
        if (across) {
            from = std::min(across->first, across->second);
            to = std::max(across->first, across->second);
        } else {
            auto selection = block(model, at)->spec.text->selection();
            from = {at, selection.location};
            to = {at, selection.location + selection.length};
        }
        // With nothing selected the key is used up and the pasteboard keeps what it has.
        if (from == to) return true;
        std::u16string taken;
        for (auto i = from.block; i <= to.block; ++i) {
            auto& units = value(model, i);
            auto start = i == from.block ? from.offset : 0;
            auto end = i == to.block ? to.offset : static_cast<long long>(units.size());
            // Blocks are joined by a line feed: "one" and "two" taken from {0, 1} to {1, 2} give
            // "ne\ntw".
            if (i > from.block) taken += u'\n';
            taken += units.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        }
        if (cut) {
            remember(save(model, app));
            // Copied before the first block is written, because both ends may be in the same text:
            // cutting 1 to 3 from "hello" joins "h" and "lo".
            auto rest = value(model, to.block).substr(static_cast<size_t>(to.offset));
            auto& first = value(model, from.block);
            first = first.substr(0, static_cast<size_t>(from.offset)) + rest;
            // From the last to the first, so that the indexes still to be removed stay valid.
            for (auto i = to.block; i > from.block; --i)
                remove(model, i);
            // The old selections may reach past the shortened text, so they are dropped before the
            // caret is set.
            for (auto id : blocks)
                if (auto* node = model.node(id)) node->spec.text->select(0, 0);
            across.reset();
            focus(model, app, from.block, from.offset);
        }
        auto write = [text = toUtf8(taken)](Desktop::Model& into) {
            into.pasteboard = {PasteboardItem{{{pasteboardStringType, text}}}};
            ++into.pasteboardCount;
        };
        // Without latency the pasteboard is written at once, under the lock the caller holds. The
        // latency applies to copying as well as to cutting.
        if (knobs.cutLatency <= Duration::zero()) {
            write(model);
            return true;
        }
        // Counted up before the work is handed over and down under the same lock that covers the
        // write, so whoever sees the count back at its old value also sees the new pasteboard.
        ++model.drifting;
        // The text, the delay and a share in the model are captured by value, since the work runs
        // after this method has returned. It sleeps before it takes the lock, so others can use
        // the model meanwhile.
        app.loop->perform([shared, write, delay = knobs.cutLatency] {
            sleepFor(delay);
            std::unique_lock held(shared->lock);
            --shared->drifting;
            write(*shared);
        });
        return true;
    }

    void textEdited(Desktop::Model& model, App& app, Node& node, const TextSnapshot& before,
                    UndoGrouping grouping) override {
        auto at = indexOf(node.id);
        if (!at) return;
        // Typing that goes on adds to the newest undo step, so one undo takes back the whole run.
        // It needs an open step to join.
        bool joins = grouping == UndoGrouping::ContinueTyping && typing && !undo.empty();
        if (!joins) {
            auto saved = save(model, app);
            // The edit has already been made when this is called, so the snapshot holds the new
            // text; the old text and caret are put in its place.
            saved.blocks[*at].second = before.value;
            saved.caret = std::min(before.anchor, before.head);
            remember(std::move(saved));
        }
        // Must follow `remember`, which clears the flag.
        typing = grouping == UndoGrouping::ContinueTyping;
        if (!knobs.replacesBlocksOnEdit) return;
        // The block goes on under a new id. The list has to take it up, or `indexOf` would no
        // longer find the block.
        blocks[*at] = model.replaceNode(node.id);
        relist(model, app);
    }

    // A selection set from outside ends typing, the selection over several blocks and the one made
    // by Esc, even when the block then refuses the focus.
    void selectionWritten(Desktop::Model& model, App& app, Node& node) override {
        auto at = indexOf(node.id);
        if (!at) return;
        typing = false;
        across.reset();
        selectedBlock.reset();
        // This block keeps the written selection but does not receive the focus.
        if (knobs.refusesFocus == *at) return;
        app.focused = node.id;
        relist(model, app);
    }
};

// Builds the page as header, blocks and footer under one root, launches it, and then finds the ids
// the behaviour works with.
PageApp notionPage(Desktop& desktop, const std::vector<std::string>& texts, std::size_t focusedBlock,
                   long long caret, PageKnobs knobs) {
    auto page = std::make_shared<PageBehaviour>();
    page->knobs = knobs;
    auto header =
        plain("AXGroup", {plain("AXButton", {decoyArea("button")}), plain("AXImage"),
                          plain("AXCheckBox", {decoyArea("todo")}), plain("AXLink", {decoyArea("link")}),
                          plain("AXPopUpButton"), plain("AXStaticText")});
    header.children.back().attributes["AXValue"] = std::string("Untitled");
    auto root = plain("AXGroup", {std::move(header)});
    root.attributes["AXDOMClassList"] = classes({"notion-page-content", "whenContentEditable"});
    // Numbers start at 1, so the first text becomes "block-1" and `nextNumber` is left ready for
    // new blocks.
    for (std::size_t i = 0; i < texts.size(); ++i)
        root.children.push_back(blockSpec(page->nextNumber++, texts[i]));
    root.children.push_back(plain("AXGroup", {plain("AXStaticText")}));
    auto web = plain("AXWebArea", {std::move(root)});
    web.attributes["ChromeAXNodeId"] = std::string("1");
    ElementSpec window;
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    window.title = "Inkwell";
    window.frame = {{200, 120}, {640, 480}};
    window.children.push_back(std::move(web));

    auto bundlePath = Files::join(desktop.systemRoot(), "Applications/Inkwell.app");
    // Makes real directories under the desktop's system root, so the bundle URL below leads to a
    // bundle that contains the Electron framework's folder.
    Files::createDirectories(Files::join(bundlePath, "Contents/Frameworks/Electron Framework.framework"));
    ApplicationSpec spec;
    spec.bundleIdentifier = "com.example.Inkwell";
    spec.name = "Inkwell";
    spec.bundleURL = "file://" + bundlePath + "/";
    spec.windows.push_back(std::move(window));
    spec.knobs.keyLatency = knobs.latency;
    spec.knobs.accessibilityLatency = knobs.latency;
    spec.knobs.pasteLatency = knobs.pasteLatency;
    auto pid = desktop.launch(std::move(spec));
    desktop.setBehaviour(pid, page);
    page->pid = pid;
    {
        std::unique_lock held(desktop.model().lock);
        auto& model = desktop.model();
        auto* app = model.app(pid);
        for (auto& [id, node] : model.nodes) {
            if (node.pid != pid || !node.alive) continue;
            // The ids are given out at the launch, so the root is found again by its class list,
            // which the blocks and decoys do not share.
            auto found = node.spec.attributes.find("AXDOMClassList");
            if (found != node.spec.attributes.end() &&
                found->second == AXValue(classes({"notion-page-content", "whenContentEditable"})))
                page->root = id;
        }
        auto& rootNode = model.nodes[page->root];
        page->header = {rootNode.children.front()};
        page->footer = {rootNode.children.back()};
        // Depends on the order built above: the first child is the header, the last the footer,
        // and everything between them is a block.
        page->blocks.assign(rootNode.children.begin() + 1, rootNode.children.end() - 1);
        // A block index past the end means the last block. The first call of `focus` also cuts the
        // list down to the blocks around it when the knob asks for that.
        page->focus(model, *app, std::min(focusedBlock, page->blocks.size() - 1), caret);
    }
    // Called after the block above has released the model's lock.
    desktop.activate(pid);
    return {pid, desktop.findByRole(pid, "AXWindow"), Element{page->root}, page};
}

// Goes through `blocks` and not the root's children, so blocks left out by `listedAround` are
// included, in page order.
std::vector<std::string> pageTexts(Desktop& desktop, const PageApp& app) {
    std::unique_lock held(desktop.model().lock);
    std::vector<std::string> texts;
    for (auto id : app.page->blocks)
        if (auto* node = desktop.model().node(id)) texts.push_back(toUtf8(node->spec.text->value));
    return texts;
}

// Empty when the application is gone or its focus is not on a page block.
std::optional<std::size_t> focusedBlock(Desktop& desktop, const PageApp& app) {
    std::unique_lock held(desktop.model().lock);
    auto* owner = desktop.model().app(app.pid);
    return owner ? app.page->indexOf(owner->focused) : std::nullopt;
}

// As with the texts, blocks that the root does not list at the moment are returned too.
std::vector<Element> pageBlocks(Desktop& desktop, const PageApp& app) {
    std::unique_lock held(desktop.model().lock);
    std::vector<Element> elements;
    for (auto id : app.page->blocks)
        elements.push_back(Element{id});
    return elements;
}

} // namespace Platform::Sim::Fixtures
