// Controls outside text, as the system's own behave: row containers move their selection with the
// arrows (Shift extends), Home, End and the Page keys, select a row by a typed letter, open and
// close outline rows with Right and Left, delete rows with Delete (Finder moves them to the Trash
// on Command+Delete) and begin a rename on Return; group headers never take the selection.
// Sliders and incrementors step with the arrows and reach their ends with Home and End. An open
// menu takes every key: Down and Up move the highlight, Option+Up/Down, Home and End reach its
// ends, Return picks and Esc closes. Command key equivalents are matched by the layout's
// character.

#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace Platform::Sim {

namespace {

// Turns key events and accessibility calls into changes to the model's nodes, and logs the outcome
// in `model.lists`. `applyControlKey` sends each event to one handler: an open menu, a Command
// key, a row container or a value control. Rows are listed afresh from the container's children
// for each call, while the selection persists by container id, with an anchor and a head that
// index that row list, headers included. Arrow keys, accessibility writes and deletions all work
// on this one selection, so it must stay consistent between them.
constexpr std::array<std::string_view, 4> containerRoles = {"AXTable", "AXOutline", "AXList", "AXBrowser"};
constexpr std::array<std::string_view, 2> valueRoles = {"AXSlider", "AXIncrementor"};
constexpr long long pageRows = 10;
constexpr double rowHeight = 20;

template <std::size_t N> bool listed(const std::array<std::string_view, N>& table, std::string_view role) {
    return std::find(table.begin(), table.end(), role) != table.end();
}

bool isContainer(const Node& node) {
    return listed(containerRoles, node.spec.role);
}

bool isHeader(const Node& row) {
    return row.spec.subrole == "AXGroupHeader";
}

// Takes only direct children with the row role, in child order. Headers are included, so every
// index used with anchor, head or scrolling counts them.
std::vector<std::uint64_t> rowsOf(Desktop::Model& model, const Node& container) {
    std::vector<std::uint64_t> rows;
    for (auto id : container.children)
        if (auto* row = model.node(id); row && row->spec.role == "AXRow") rows.push_back(id);
    return rows;
}

// Creates an empty record on first use and drops selected ids whose nodes are gone. Anchor and
// head are not adjusted here. The returned reference stays valid while other containers are added,
// since a `std::map` doesn't move its entries.
ListRecords::Rows& stateOf(Desktop::Model& model, const Node& container) {
    auto& rows = model.lists.containers[container.id];
    std::erase_if(rows.selected, [&](std::uint64_t id) { return !model.node(id); });
    return rows;
}

// Gives nothing both when the attribute is missing and when it doesn't hold a double, so callers
// choose their own default.
std::optional<double> numberOf(const Node& node, const std::string& name) {
    auto found = node.spec.attributes.find(name);
    if (found == node.spec.attributes.end()) return std::nullopt;
    auto* number = found->second.get<double>();
    return number ? std::optional(*number) : std::nullopt;
}

// Scrolls the enclosing scroll view so the row at `index` shows.
void reveal(Desktop::Model& model, const Node& container, long long index) {
    // Only the direct parent is looked at; a container that isn't immediately inside a scroll view
    // is left alone.
    auto* area = model.node(container.parent);
    if (!area || !area->spec.scroll) return;
    auto& offset = area->spec.scroll->offset.y;
    auto top = index * rowHeight, height = area->spec.frame.size.height;
    // Moves by the least amount needed. With a height of 100 and offset 0, index 7 has its top at
    // 140 and its bottom at 160, so the offset becomes 60; going back to index 2 (top 40) then
    // sets it to 40.
    if (top < offset) offset = top;
    if (top + rowHeight > offset + height) offset = top + rowHeight - height;
}

// Selects rows between the anchor and the head (headers left out).
void selectRange(Desktop::Model& model, const Node& container, long long anchor, long long head) {
    auto rows = rowsOf(model, container);
    auto& state = stateOf(model, container);
    if (rows.empty()) return;
    auto last = static_cast<long long>(rows.size()) - 1;
    state.anchor = std::clamp(anchor, 0LL, last);
    state.head = std::clamp(head, 0LL, last);
    // The selection is rebuilt in row order whichever end the head is at: anchor 5 and head 2
    // select rows 2, 3, 4 and 5, less any headers, while the head stays 2.
    state.selected.clear();
    for (auto at = std::min(state.anchor, state.head); at <= std::max(state.anchor, state.head); ++at)
        if (auto* row = model.node(rows[static_cast<std::size_t>(at)]); row && !isHeader(*row))
            state.selected.push_back(row->id);
    reveal(model, container, state.head);
}

// The nearest selectable row from `from` in `step` direction, `from` itself included.
long long selectable(Desktop::Model& model, const std::vector<std::uint64_t>& rows, long long from,
                     long long step) {
    // Needs at least one row, because the clamp's upper bound would otherwise be -1; `moveTo`
    // checks this first.
    auto last = static_cast<long long>(rows.size()) - 1;
    for (auto at = std::clamp(from, 0LL, last); at >= 0 && at <= last; at += step)
        if (!isHeader(*model.node(rows[static_cast<std::size_t>(at)]))) return at;
    // Nothing selectable lies that way, so step back to where the move came from. With a header at
    // row 0, Up from row 1 asks for row 0, runs off the top and returns 1, leaving the selection
    // in place.
    return std::clamp(from - step, 0LL, last);
}

// Takes only the key code, not the event's flags, so Shift+G and G give the same character and the
// caller compares Shift separately. Empty when there is no current source or it has no layout.
std::u16string plainCharacter(Desktop::Model& model, std::uint16_t code) {
    auto* source = model.currentLayoutSource();
    if (!source || !source->layout) return {};
    std::uint32_t dead = 0;
    std::u16string out;
    source->layout->translate(code, KeyAction::Down, 0, 40, true, dead, 4, out);
    return out;
}

// Joins the titles with newlines, in the order of the ids, skipping nodes that no longer exist.
std::string titles(Desktop::Model& model, const std::vector<std::uint64_t>& ids) {
    std::string joined;
    for (auto id : ids)
        if (auto* node = model.node(id)) joined += (joined.empty() ? "" : "\n") + node->spec.title;
    return joined;
}

// Prefers the window that encloses the focus, then falls back to the first live window in the
// application's list; null if there is neither.
Node* windowOf(Desktop::Model& model, App& app) {
    for (auto* at = model.node(app.focused); at; at = model.node(at->parent))
        if (at->spec.role == "AXWindow") return at;
    for (auto id : app.windows)
        if (auto* window = model.node(id)) return window;
    return nullptr;
}

// Starts at the focused node itself and climbs, so focus on a row or on something inside it still
// finds its container, and the nearest one wins when containers are nested.
Node* focusedContainer(Desktop::Model& model, App& app) {
    for (auto* at = model.node(app.focused); at; at = model.node(at->parent))
        if (isContainer(*at)) return at;
    return nullptr;
}

// The highlight lives only in the items' AXSelected attributes, so it is found anew for each key.
ControlKey menuKey(Desktop::Model& model, App& app, Node& menu, const Event& event) {
    std::vector<Node*> items;
    for (auto id : menu.children)
        if (auto* item = model.node(id); item && item->spec.role == "AXMenuItem") items.push_back(item);
    auto highlighted = std::find_if(items.begin(), items.end(), [](Node* item) {
        auto found = item->spec.attributes.find("AXSelected");
        return found != item->spec.attributes.end() && found->second == AXValue(true);
    });
    // -1 means nothing is highlighted. With three items, Down then gives min(0, 2) = 0 and Up
    // gives max(-2, 0) = 0, so either arrow starts at the first item.
    long long at = highlighted == items.end() ? -1 : highlighted - items.begin();
    auto last = static_cast<long long>(items.size()) - 1;
    bool option = event.flags() & EventFlags::option;
    auto close = [&] {
        model.destroySubtree(menu.id);
        std::erase(app.menus, menu.id);
        // A menu of the menu bar closes with its title no longer highlighted.
        if (auto* bar = model.node(app.menuBar))
            for (auto id : bar->children)
                if (auto* item = model.node(id)) item->spec.attributes.erase("AXSelected");
    };
    switch (event.keyCode()) {
    case KeyCode::down:
        at = option ? last : std::min(at + 1, last);
        break;
    case KeyCode::up:
        at = option ? 0 : std::max(at - 1, 0LL);
        break;
    case KeyCode::home:
        at = 0;
        break;
    case KeyCode::end:
        at = last;
        break;
    case KeyCode::returnKey:
        // The title must be recorded before `close`, which destroys the items. Return with nothing
        // highlighted closes the menu and records no pick.
        if (at >= 0) model.lists.picked.push_back(items[static_cast<std::size_t>(at)]->spec.title);
        close();
        return ControlKey::handled;
    case KeyCode::escape:
        close();
        return ControlKey::handled;
    default:
        // Other keys are swallowed, so they can't reach the controls behind the open menu.
        return ControlKey::handled;
    }
    // Writing false to the other items keeps at most one highlighted.
    for (long long index = 0; index <= last; ++index)
        items[static_cast<std::size_t>(index)]->spec.attributes["AXSelected"] = AXValue(index == at);
    return ControlKey::handled;
}

// `character` is what the key types without Shift, and `shift` must match exactly: Shift+G is
// "find previous", while Shift+S matches no entry.
struct Equivalent {
    char16_t character;
    bool shift;
    const char* name;
};
// The names serve twice: they are recorded in `commands`, and `commandKey` compares some of them
// to choose an effect. Renaming "quit", "close", "copy" or "find" here means changing it there
// too.
constexpr Equivalent equivalents[] = {
    {u's', false, "save"},      {u't', false, "new tab"},      {u'f', false, "find"},
    {u'g', false, "find next"}, {u'g', true, "find previous"}, {u'c', false, "copy"},
    {u'v', false, "paste"},     {u'z', false, "undo"},         {u'z', true, "redo"},
    {u'[', false, "back"},      {u']', false, "forward"},      {u'w', false, "close"},
    {u'q', false, "quit"},
};

// Consumes every Command key, matched or not; an unmatched one is not recorded.
ControlKey commandKey(Desktop::Model& model, App& app, const Event& event) {
    bool shift = event.flags() & EventFlags::shift;
    auto* container = focusedContainer(model, app);
    // Delete is tested by key code, ahead of the character lookup, and outside Finder or without a
    // focused container it does nothing.
    if (event.keyCode() == KeyCode::deleteKey) {
        if (!container || !app.spec.bundleIdentifier || *app.spec.bundleIdentifier != "com.apple.finder")
            return ControlKey::handled;
        auto& state = stateOf(model, *container);
        for (auto id : state.selected) {
            // The title is read before `destroySubtree` removes the row that holds it.
            model.lists.trashed.push_back(model.node(id)->spec.title);
            model.destroySubtree(id);
        }
        state.selected.clear();
        return ControlKey::handled;
    }
    auto typed = plainCharacter(model, event.keyCode());
    if (typed.size() != 1) return ControlKey::handled;
    for (auto& entry : equivalents) {
        if (entry.character != typed[0] || entry.shift != shift) continue;
        model.lists.commands.push_back(entry.name);
        std::string_view name = entry.name;
        // Nothing is torn down here; the caller learns of the quit from the result.
        if (name == "quit") return ControlKey::quit;
        if (name == "close") {
            if (auto* window = windowOf(model, app)) model.destroySubtree(window->id);
        } else if (name == "copy" && container) {
            // Replaces the whole pasteboard with one string item. Without a focused container,
            // copy is only recorded and the pasteboard stays untouched.
            model.pasteboard = {
                PasteboardItem{{{pasteboardStringType, titles(model, stateOf(model, *container).selected)}}}};
            ++model.pasteboardCount;
        } else if (name == "find") {
            // The window's search field takes the focus.
            if (auto* window = windowOf(model, app)) {
                // Depth-first search with an explicit stack. If the window has no search field,
                // the focus doesn't change.
                std::vector<std::uint64_t> pending{window->id};
                while (!pending.empty()) {
                    auto* node = model.node(pending.back());
                    pending.pop_back();
                    if (!node) continue;
                    if (node->spec.text && node->spec.subrole == "AXSearchField") {
                        app.focused = node->id;
                        break;
                    }
                    // Pushed in reverse so that the first child is popped first: children A and B
                    // go on as B, A. This makes the first field in tree order win.
                    pending.insert(pending.end(), node->children.rbegin(), node->children.rend());
                }
            }
        }
        return ControlKey::handled;
    }
    return ControlKey::handled;
}

// Movement keys share one path: `moveTo` skips headers, then `selectRange` stores the selection
// and scrolls to the head. `state` refers to the same record that `selectRange` updates.
ControlKey rowKey(Desktop::Model& model, Node& container, const Event& event) {
    auto rows = rowsOf(model, container);
    auto& state = stateOf(model, container);
    bool shift = event.flags() & EventFlags::shift;
    auto last = static_cast<long long>(rows.size()) - 1;
    auto moveTo = [&](long long target, long long step) {
        if (rows.empty()) return;
        // The step says which way to look on from a header. With head 2 and a header at row 3,
        // Down tries 3 and settles on 4.
        target = selectable(model, rows, target, step);
        // With Shift the stored anchor stays and only the head moves; without it both become the
        // target, leaving a single row selected.
        selectRange(model, container, shift ? state.anchor : target, target);
    };
    auto headRow = [&]() -> Node* {
        if (state.selected.empty()) return nullptr;
        return model.node(state.selected.back());
    };
    switch (event.keyCode()) {
    case KeyCode::down:
        moveTo(state.selected.empty() ? 0 : state.head + 1, 1);
        return ControlKey::handled;
    case KeyCode::up:
        moveTo(state.selected.empty() ? 0 : state.head - 1, -1);
        return ControlKey::handled;
    case KeyCode::home:
        moveTo(0, 1);
        return ControlKey::handled;
    case KeyCode::end:
        moveTo(last, -1);
        return ControlKey::handled;
    case KeyCode::pageDown:
        // Looks backwards from the landing row, so a header there yields the row above it. With 25
        // rows and head 18, the target is min(28, 24) = 24. Page Up mirrors this by looking
        // forwards.
        moveTo(std::min(state.head + pageRows, last), -1);
        return ControlKey::handled;
    case KeyCode::pageUp:
        moveTo(std::max(state.head - pageRows, 0LL), 1);
        return ControlKey::handled;
    case KeyCode::right:
    case KeyCode::left:
        // Only outlines change; in other containers the key is consumed without effect. Only the
        // last selected row is opened or closed, even if several are selected.
        if (auto* row = headRow(); row && container.spec.role == "AXOutline")
            row->spec.attributes["AXDisclosing"] = AXValue(event.keyCode() == KeyCode::right);
        return ControlKey::handled;
    case KeyCode::deleteKey:
        for (auto id : state.selected) {
            // Logged in `deleted`, apart from the `trashed` list used by Command+Delete. The title
            // is taken before the row is destroyed.
            model.lists.deleted.push_back(model.node(id)->spec.title);
            model.destroySubtree(id);
        }
        state.selected.clear();
        return ControlKey::handled;
    case KeyCode::returnKey:
        // Only records that a rename began; the title and the selection stay as they are.
        if (auto* row = headRow()) model.lists.renamed.push_back(row->spec.title);
        return ControlKey::handled;
    default:
        break;
    }
    // Control and Option combinations stop here, so they never select a row by letter.
    if (event.flags() & (EventFlags::control | EventFlags::option)) return ControlKey::handled;
    auto typed = event.unicodeString();
    // Accepts one printable ASCII character other than space; anything else is consumed without a
    // search.
    if (typed.size() != 1 || typed[0] < 0x20 || typed[0] >= 0x7F || typed[0] == u' ')
        return ControlKey::handled;
    auto letter = std::tolower(static_cast<int>(typed[0]));
    // The search starts at the first row each time, so pressing the same letter again finds the
    // same row. Case is ignored: "d" selects "Documents". Headers and untitled rows are passed
    // over.
    for (long long at = 0; at <= last; ++at) {
        auto* row = model.node(rows[static_cast<std::size_t>(at)]);
        if (isHeader(*row) || row->spec.title.empty() || std::tolower(row->spec.title[0]) != letter) continue;
        // Keeps the character as typed, not its lowercase form.
        model.lists.typeSelects.push_back(toUtf8(typed));
        selectRange(model, container, at, at);
        break;
    }
    return ControlKey::handled;
}

// Missing attributes count as value 0 and range 0 to 100. The clamp holds steps inside the range:
// Right at 100 gives 101, stored as 100.
ControlKey valueKey(Node& control, const Event& event) {
    auto value = numberOf(control, "AXValue").value_or(0);
    auto low = numberOf(control, "AXMinValue").value_or(0),
         high = numberOf(control, "AXMaxValue").value_or(100);
    switch (event.keyCode()) {
    case KeyCode::up:
    case KeyCode::right:
        value += 1;
        break;
    case KeyCode::down:
    case KeyCode::left:
        value -= 1;
        break;
    case KeyCode::home:
        value = low;
        break;
    case KeyCode::end:
        value = high;
        break;
    default:
        return ControlKey::handled;
    }
    control.spec.attributes["AXValue"] = AXValue(std::clamp(value, low, high));
    return ControlKey::handled;
}

} // namespace

// Absence of a result means the attribute isn't answered here, which covers nodes that aren't
// containers. Rows come back in child order with headers included, selected rows in their stored
// order.
std::optional<AXError> readControl(Desktop::Model& model, Node& node, std::string_view attribute,
                                   AXValue& value) {
    if (!isContainer(node)) return std::nullopt;
    AXArray found;
    if (attribute == "AXRows") {
        for (auto id : rowsOf(model, node))
            found.emplace_back(Element{id});
    } else if (attribute == "AXSelectedRows") {
        for (auto id : stateOf(model, node).selected)
            found.emplace_back(Element{id});
    } else {
        return std::nullopt;
    }
    value = AXValue(std::move(found));
    return AXError::Success;
}

std::optional<AXError> writeControl(Desktop::Model& model, Node& node, std::string_view attribute,
                                    const AXValue& value) {
    // Replaces the selection instead of adding to it.
    if (isContainer(node) && attribute == "AXSelectedRows") {
        auto* list = value.get<AXArray>();
        if (!list) return AXError::IllegalArgument;
        auto rows = rowsOf(model, node);
        std::map<std::uint64_t, long long> indexOf;
        for (std::size_t at = 0; at < rows.size(); ++at)
            indexOf.emplace(rows[at], static_cast<long long>(at));
        auto& state = stateOf(model, node);
        state.selected.clear();
        for (auto& item : *list) {
            auto* element = item.get<Element>();
            if (!element) return AXError::IllegalArgument;
            // A group header refuses the selection; the rest of the rows take it.
            if (!indexOf.count(element->id) || isHeader(*model.node(element->id))) continue;
            state.selected.push_back(element->id);
        }
        // First and last in the caller's order set the anchor and head, so arrow keys carry on
        // from there: writing rows 4 and 1 gives anchor 4 and head 1, and Down then goes to row 2.
        // If nothing was accepted, both keep their earlier values.
        if (!state.selected.empty()) {
            state.anchor = indexOf[state.selected.front()];
            state.head = indexOf[state.selected.back()];
        }
        return AXError::Success;
    }
    if (listed(valueRoles, node.spec.role) && attribute == "AXValue") {
        auto* number = value.get<double>();
        if (!number) return AXError::IllegalArgument;
        auto* app = model.app(node.pid);
        // Reports success while leaving the value unchanged, so a caller can detect this only by
        // reading the value back.
        if (app && app->spec.knobs.ignoresValueWrites) return AXError::Success;
        // A missing bound defaults to the number itself and so doesn't limit it: 150 with minimum
        // 0 and no maximum is stored as 150. This differs from `valueKey`, which assumes 0 to 100.
        auto low = numberOf(node, "AXMinValue").value_or(*number),
             high = numberOf(node, "AXMaxValue").value_or(*number);
        node.spec.attributes["AXValue"] = AXValue(std::clamp(*number, low, high));
        return AXError::Success;
    }
    return std::nullopt;
}

// Acts only on rows. The position passed to `reveal` counts headers, matching the indices used for
// keyboard moves.
void controlActionPerformed(Desktop::Model& model, Node& node, std::string_view action) {
    if (action != "AXScrollToVisible" || node.spec.role != "AXRow") return;
    auto* container = model.node(node.parent);
    if (!container) return;
    auto rows = rowsOf(model, *container);
    auto at = std::find(rows.begin(), rows.end(), node.id);
    if (at != rows.end()) reveal(model, *container, at - rows.begin());
}

// The order of the checks decides who gets the key. Menus come first, so an open one takes keys
// even from a focused text element.
ControlKey applyControlKey(Desktop::Model& model, App& app, const Event& event) {
    // Searches from the back of the list and skips menus whose nodes are gone, so the last live
    // one answers.
    for (auto id = app.menus.rbegin(); id != app.menus.rend(); ++id)
        if (auto* menu = model.node(*id)) return menuKey(model, app, *menu, event);
    auto* focused = model.node(app.focused);
    // Comes before the Command check, so Command keys typed in a text element are left to the
    // caller too.
    if (focused && focused->spec.text) return ControlKey::notMine;
    auto flags = event.flags();
    // Command keys and Control+Tab are handled before the focus is required, so they work with
    // nothing focused.
    if (flags & EventFlags::command) return commandKey(model, app, event);
    if ((flags & EventFlags::control) && event.keyCode() == KeyCode::tab) {
        model.lists.commands.push_back(flags & EventFlags::shift ? "previous tab" : "next tab");
        return ControlKey::handled;
    }
    if (!focused) return ControlKey::notMine;
    // An enclosing container goes before the value roles, so a slider inside a table row leaves
    // its keys to the table.
    if (auto* container = focusedContainer(model, app)) return rowKey(model, *container, event);
    if (listed(valueRoles, focused->spec.role)) return valueKey(*focused, event);
    return ControlKey::notMine;
}

} // namespace Platform::Sim
