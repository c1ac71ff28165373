// How a text view or field of the simulated desktop reacts to a delivered key, like the system's
// own text views: typing at the caret from the key code, flags and layout (or the event's string
// when one was set), arrows with Shift, Option and Command, deletion, Return, Tab (a field hands
// the focus on to the next one), and the Command shortcuts for the pasteboard, select-all, undo
// and redo (typed characters undo as one step), closing the window and quitting.

#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"

#include <algorithm>
#include <vector>

namespace Platform::Sim {

namespace {

// A low surrogate is the second UTF-16 unit of a character outside the basic plane. The caret
// steps below test for it so that they never stop between the two halves.
bool isLow(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}
// Everything from 0x80 up counts as part of a word. That covers accented letters and both halves
// of a surrogate pair, so a word step cannot stop inside a pair, but it also covers the no-break
// space.
bool isWordCharacter(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
           c >= 0x80;
}

// Works directly on the node's text through references, so each edit is visible in the node at
// once. Offsets count UTF-16 units, and at() does not check its index, so callers keep it from 0
// to below size().
struct Editor {
    TextState& text;
    std::u16string& value = text.value;
    long long size() const { return static_cast<long long>(value.size()); }
    char16_t at(long long i) const { return value[static_cast<size_t>(i)]; }

    // With an "a" followed by one emoji the size is 3. From 3 the step lands on 2, finds the low
    // half there and goes on to 1, before the whole emoji.
    long long previous(long long i) const {
        if (i <= 0) return 0;
        --i;
        if (i > 0 && isLow(at(i))) --i;
        return i;
    }
    // The mirror of previous: with the same three units, a step from 1 reaches 2, sees the low
    // half and ends at 3. At the end of the text it stays there.
    long long next(long long i) const {
        if (i >= size()) return size();
        ++i;
        if (i < size() && isLow(at(i))) ++i;
        return i;
    }
    // Only a line feed separates lines here; soft wrapping plays no part. An index just after a
    // line feed is already a line start and comes back unchanged.
    long long lineStart(long long i) const {
        while (i > 0 && at(i - 1) != u'\n')
            --i;
        return i;
    }
    long long lineEnd(long long i) const {
        while (i < size() && at(i) != u'\n')
            ++i;
        return i;
    }
    // Separators are skipped first, then the word before them. In "foo bar" with two trailing
    // spaces, a step from 9 passes the spaces to 7 and then the word to 4.
    long long wordLeft(long long i) const {
        while (i > 0 && !isWordCharacter(at(i - 1)))
            --i;
        while (i > 0 && isWordCharacter(at(i - 1)))
            --i;
        return i;
    }
    long long wordRight(long long i) const {
        while (i < size() && !isWordCharacter(at(i)))
            ++i;
        while (i < size() && isWordCharacter(at(i)))
            ++i;
        return i;
    }
    // The column is worked out afresh from the current index, so passing a short line loses it. In
    // "abcd\nef\nghij", down from 3 (column 3) gives min(5 + 3, 7) = 7, and down again starts from
    // column 2 and gives 10. Up on the first line goes to 0, down on the last line to the end, and
    // a one-line field does so at once.
    long long vertical(long long i, int direction) const {
        if (!text.multiLine) return direction < 0 ? 0 : size();
        long long start = lineStart(i), column = i - start;
        if (direction < 0) {
            if (start == 0) return 0;
            long long above = lineStart(start - 1);
            return std::min(above + column, start - 1);
        }
        long long end = lineEnd(i);
        if (end == size()) return size();
        long long below = end + 1;
        return std::min(below + column, lineEnd(below));
    }

    // The anchor is the fixed end of the selection and the head the moving one. Leaving the anchor
    // alone extends the selection; setting both to the same place collapses it.
    void move(long long to, bool extend) {
        text.head = to;
        if (!extend) text.anchor = to;
    }
    Range selection() const { return text.selection(); }
    // Needs 0 <= from <= to <= size(). Any selection is gone afterwards, and the caret stands
    // behind the inserted text.
    void replace(long long from, long long to, const std::u16string& with) {
        value.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), with);
        text.select(from + static_cast<long long>(with.size()), 0);
    }
    void insert(const std::u16string& with) {
        auto range = selection();
        replace(range.location, range.location + range.length, with);
    }
    // A selection takes precedence over the target, so every deletion key removes just the
    // selection when there is one. Otherwise the span between head and target goes, whichever
    // comes first. A target equal to the head, as with Delete at the start of the text, removes
    // nothing.
    void deleteTo(long long to) {
        auto range = selection();
        if (range.length > 0) return replace(range.location, range.location + range.length, {});
        if (to < text.head) return replace(to, text.head, {});
        replace(text.head, to, {});
    }
    std::u16string selected() const {
        auto range = selection();
        return value.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
    }
};

// The window that holds the node goes, with everything in it.
void closeWindowOf(Desktop::Model& model, Node& node) {
    for (auto* window = &node; window; window = model.node(window->parent))
        if (window->spec.role == "AXWindow") {
            // The node lies inside the subtree being destroyed, so the walk ends here, and the
            // callers return without touching the node again.
            model.destroySubtree(window->id);
            return;
        }
}

// Around the caret after typing: a space that ends its paragraph becomes a no-break space, one
// that no longer does becomes a plain space again.
void keepTrailingSpaces(Editor& editor) {
    auto caret = editor.text.head;
    auto endsParagraph = [&](long long i) { return i + 1 >= editor.size() || editor.at(i + 1) == u'\n'; };
    // Only the character just typed and the one before it can have changed their place in the
    // paragraph. Typing a space after "a" makes it a no-break space, since it ends the text.
    // Typing "b" next finds that no-break space at caret - 2, no longer last, and turns it back
    // into a plain one.
    for (auto i : {caret - 2, caret - 1}) {
        if (i < 0 || i >= editor.size()) continue;
        auto& c = editor.value[static_cast<size_t>(i)];
        if (c == u' ' && endsParagraph(i))
            c = u'\u00A0';
        else if (c == u'\u00A0' && !endsParagraph(i))
            c = u' ';
    }
}

} // namespace

namespace {

// What a key asks of the application beyond its text.
enum class KeyOutcome { text, quit, hide };

// Declared ahead because applyKey comes before the definition. It does its work under the model's
// lock and returns what has to wait until that lock is released.
KeyOutcome applyKeyNow(const std::shared_ptr<Desktop::Model>& shared, int pid, const Event& event);

// Command+H, with no other modifier, hides any application.
bool isHideKey(Desktop::Model& model, const Event& event) {
    // Only these four modifiers are compared, so other flags on the event, such as Caps Lock, do
    // not stop the shortcut.
    auto modifiers =
        event.flags() & (EventFlags::command | EventFlags::shift | EventFlags::option | EventFlags::control);
    if (modifiers != EventFlags::command) return false;
    auto* source = model.currentLayoutSource();
    if (!source || !source->layout) return false;
    std::uint32_t dead = 0;
    std::u16string out;
    // Translating with no modifiers finds the letter the current layout puts on this key, so the
    // shortcut follows the layout and not a fixed key position. The dead-key state is a local one,
    // which leaves the application's pending accent alone.
    source->layout->translate(event.keyCode(), KeyAction::Down, 0, 40, true, dead, 4, out);
    return out == u"h";
}

bool insideWebArea(Desktop::Model& model, const Node& node) {
    // The search starts at the parent, so a node that is itself a web area does not count as
    // inside one.
    for (auto* at = model.node(node.parent); at; at = model.node(at->parent))
        if (at->spec.role == "AXWebArea") return true;
    return false;
}

// Where the focus goes when a one-line field gives it up: the window's page, list or table, else
// the window itself.
std::uint64_t focusAfterLeaving(Desktop::Model& model, const Node& field) {
    const Node* window = &field;
    while (window && window->spec.role != "AXWindow")
        window = model.node(window->parent);
    if (!window) return 0;
    // Breadth first: nodes are taken from the front and their children added at the back. The
    // shallowest taker therefore wins, and among equals the one that comes first in tree order.
    std::vector<std::uint64_t> pending{window->id};
    while (!pending.empty()) {
        auto* node = model.node(pending.front());
        pending.erase(pending.begin());
        if (!node) continue;
        static constexpr std::string_view takers[] = {"AXWebArea", "AXOutline", "AXTable", "AXList"};
        if (std::find(std::begin(takers), std::end(takers), node->spec.role) != std::end(takers))
            return node->id;
        pending.insert(pending.end(), node->children.begin(), node->children.end());
    }
    return window->id;
}

// EscapeKey::LeavesField on the focused node; true when the key did something.
bool leaveOnEscape(Desktop::Model& model, App& app, Node& node) {
    auto& text = *node.spec.text;
    // Returning false leaves the key to the caller, which then treats it as a key that changed
    // nothing.
    if (text.multiLine || insideWebArea(model, node)) return false;
    // The count belongs to one field; an Escape in another field starts again from zero.
    if (app.escapesIn != node.id) app.escapes = 0;
    app.escapesIn = node.id;
    // A field with content is emptied first, as an undo step of its own, and this press does not
    // count towards leaving.
    if (!text.value.empty()) {
        auto before = snapshotOf(text);
        text.value.clear();
        text.select(0, 0);
        model.rememberForUndo(node, before, UndoGrouping::NewStep);
        model.textChanged(node);
        app.escapes = 0;
        return true;
    }
    // With escapesToLeave at 2, the first Escape in an empty field makes the count 1 and stays,
    // and the second makes it 2 and leaves. A field with text thus needs three presses. The lower
    // bound of 1 makes zero or negative settings leave on the first press.
    if (++app.escapes < std::max(app.spec.knobs.escapesToLeave, 1)) return true;
    app.escapes = 0;
    app.focused = focusAfterLeaving(model, node);
    return true;
}

enum class FocusStep { Forward, Back };

// Tab walks the window's key-view loop: its text elements in tree order, wrapping at either end.
// A single-line field that takes the focus this way selects all its text, as text fields do.
void moveFocus(Desktop::Model& model, App& app, const Node& from, FocusStep step) {
    const Node* window = &from;
    // The window is recognised by its id in the application's own list and not by its role.
    // Without such an ancestor the focus stays where it is.
    while (std::find(app.windows.begin(), app.windows.end(), window->id) == app.windows.end()) {
        window = model.node(window->parent);
        if (!window) return;
    }
    std::vector<Node*> loop;
    // Used as a stack: the children go on in reverse, so the first child comes off first and the
    // loop keeps tree order. Text elements that cannot be edited are collected too.
    std::vector<std::uint64_t> pending{window->id};
    while (!pending.empty()) {
        auto* node = model.node(pending.back());
        pending.pop_back();
        if (!node) continue;
        if (node->spec.text) loop.push_back(node);
        pending.insert(pending.end(), node->children.rbegin(), node->children.rend());
    }
    auto at = std::find(loop.begin(), loop.end(), &from);
    if (at == loop.end() || loop.size() < 2) return;
    auto index = static_cast<size_t>(at - loop.begin());
    auto count = loop.size();
    // Adding count before subtracting keeps the unsigned index from wrapping below zero. With
    // three fields, going back from index 0 gives (0 + 3 - 1) % 3 = 2, the last one.
    auto* target = loop[step == FocusStep::Forward ? (index + 1) % count : (index + count - 1) % count];
    app.focused = target->id;
    auto& text = *target->spec.text;
    // A multi-line view keeps the caret or selection it had.
    if (!text.multiLine) text.select(0, static_cast<long long>(text.value.size()));
    target->typing = false;
    model.textChanged(*target);
}

// Some applications paste long after Command+V, reading the pasteboard only then.
Duration pasteDelay(Desktop::Model& model, int pid, const Event& event) {
    if (event.type() != EventType::KeyDown || !(event.flags() & EventFlags::command)) return Duration::zero();
    // The lock covers only this lookup and is released on return, so the wait that follows does
    // not hold up others who use the model.
    std::unique_lock held(model.lock);
    auto* app = model.app(pid);
    auto* source = model.currentLayoutSource();
    if (!app || !source || !source->layout) return Duration::zero();
    std::uint32_t dead = 0;
    std::u16string out;
    source->layout->translate(event.keyCode(), KeyAction::Down, 0, 40, true, dead, 4, out);
    return out == u"v" ? app->spec.knobs.pasteLatency : Duration::zero();
}

} // namespace

void applyKey(const std::shared_ptr<Desktop::Model>& model, int pid, const Event& event) {
    // The wait comes before the key is applied, so the paste reads whatever the pasteboard holds
    // by then, not what it held when the key arrived.
    if (auto delay = pasteDelay(*model, pid, event); delay > Duration::zero()) sleepFor(delay);
    switch (applyKeyNow(model, pid, event)) {
    case KeyOutcome::quit:
        terminateApp(model, pid);
        break;
    case KeyOutcome::hide: {
        // The application is looked up again because the lock was released in between and it may
        // be gone. The activation is posted only after this lock is released too, and only if
        // hiding named an application to come to the front.
        std::optional<int> front;
        {
            std::unique_lock held(model->lock);
            if (auto* app = model->app(pid)) front = model->hide(*app);
        }
        if (front) postActivated(model, *front);
        break;
    }
    case KeyOutcome::text:
        break;
    }
}

namespace {

// A key is offered in a fixed order: hiding, the behaviour's shortcuts, the control keys, the
// behaviour's key handler and last the focused text. The first to take it ends the matter, so
// moving a step changes who wins.
KeyOutcome applyKeyNow(const std::shared_ptr<Desktop::Model>& shared, int pid, const Event& event) {
    if (event.type() != EventType::KeyDown) return KeyOutcome::text;
    auto& model = *shared;
    std::unique_lock held(model.lock);
    auto* app = model.app(pid);
    if (!app) return KeyOutcome::text;
    if (isHideKey(model, event)) return KeyOutcome::hide;
    if (app->behaviour && app->behaviour->shortcut(shared, *app, event)) return KeyOutcome::text;
    // Only consecutive Escapes count towards leaving a field; any other key that gets this far
    // breaks the run.
    if (event.keyCode() != KeyCode::escape) app->escapes = 0;
    switch (applyControlKey(model, *app, event)) {
    case ControlKey::quit:
        return KeyOutcome::quit;
    case ControlKey::handled:
        return KeyOutcome::text;
    case ControlKey::notMine:
        break;
    }
    auto behaviour = app->behaviour;
    if (behaviour && behaviour->key(shared, *app, event)) return KeyOutcome::text;
    auto* node = model.node(app->focused);
    if (!node || !node->spec.text || !node->spec.text->editable) return KeyOutcome::text;
    Editor editor{*node->spec.text};
    // Taken before anything is changed: finish compares against it to see whether the key edited
    // the text, and the undo history gets it as the state to return to.
    auto before = snapshotOf(*node->spec.text);
    // Every change joins the undo history; typed characters run together into one step.
    auto finish = [&](UndoGrouping grouping) {
        // A key that only moved the caret adds no undo step but ends the run of typing, so
        // characters typed afterwards form a new step. The change is reported either way, as the
        // selection may have moved, while the behaviour hears of real edits only.
        bool edited = editor.value != before.value;
        if (edited)
            model.rememberForUndo(*node, before, grouping);
        else
            node->typing = false;
        model.textChanged(*node);
        if (edited && behaviour) behaviour->textEdited(model, *app, *node, before, grouping);
    };
    auto flags = event.flags();
    auto code = event.keyCode();
    bool shift = flags & EventFlags::shift, option = flags & EventFlags::option;
    bool command = flags & EventFlags::command, control = flags & EventFlags::control;

    auto* source = model.currentLayoutSource();
    // Ignores the modifiers, so Command+Shift+Z still yields "z" and the case itself looks at
    // Shift. No layout, or a result that is not exactly one unit, gives 0, which matches no
    // shortcut.
    auto plainCharacter = [&]() -> char16_t {
        if (!source || !source->layout) return 0;
        std::uint32_t dead = 0;
        std::u16string out;
        source->layout->translate(code, KeyAction::Down, 0, 40, true, dead, 4, out);
        return out.size() == 1 ? out[0] : 0;
    };
    // The first item that carries a string wins. Nothing found leaves the text alone, whereas an
    // empty string found still replaces the selection.
    auto pasteboardText = [&]() -> std::optional<std::u16string> {
        for (auto& item : model.pasteboard)
            if (auto found = item.data.find(pasteboardStringType); found != item.data.end())
                return toUtf16(found->second);
        return std::nullopt;
    };
    auto copySelection = [&] {
        model.pasteboard = {PasteboardItem{{{pasteboardStringType, toUtf8(editor.selected())}}}};
        ++model.pasteboardCount;
    };

    // Tested before Control, so a key with both modifiers is handled here. Option makes no
    // difference in this branch.
    if (command) {
        switch (code) {
        case KeyCode::left:
            editor.move(editor.lineStart(editor.text.head), shift);
            break;
        case KeyCode::right:
            editor.move(editor.lineEnd(editor.text.head), shift);
            break;
        case KeyCode::up:
            editor.move(0, shift);
            break;
        case KeyCode::down:
            editor.move(editor.size(), shift);
            break;
        case KeyCode::deleteKey:
            editor.deleteTo(editor.lineStart(editor.text.head));
            break;
        default:
            switch (plainCharacter()) {
            case u'v':
                if (app->spec.knobs.ignoresPaste) break;
                if (auto pasted = pasteboardText()) editor.insert(*pasted);
                break;
            case u'c':
                // A secure field never puts its content on the pasteboard; cutting follows the
                // same rule and then leaves the text in place as well.
                if (editor.selection().length > 0 && !editor.text.secure) copySelection();
                break;
            case u'x':
                if (editor.selection().length > 0 && !editor.text.secure) {
                    copySelection();
                    editor.insert({});
                }
                break;
            case u'a':
                editor.text.select(0, editor.size());
                break;
            case u'z':
                // Returns without finish, which would see the text differ from the snapshot and
                // record the undo itself as a new edit.
                model.undo(*node, shift ? UndoDirection::Forward : UndoDirection::Back);
                model.textChanged(*node);
                return KeyOutcome::text;
            case u'w':
                closeWindowOf(model, *node);
                return KeyOutcome::text;
            case u'q':
                return KeyOutcome::quit;
            default:
                break;
            }
        }
        finish(UndoGrouping::NewStep);
        return KeyOutcome::text;
    }
    // These movements always collapse the selection, even with Shift held.
    if (control) {
        switch (plainCharacter()) {
        case u'a':
            editor.move(editor.lineStart(editor.text.head), false);
            break;
        case u'e':
            editor.move(editor.lineEnd(editor.text.head), false);
            break;
        case u'f':
            editor.move(editor.next(editor.text.head), false);
            break;
        case u'b':
            editor.move(editor.previous(editor.text.head), false);
            break;
        case u'n':
            editor.move(editor.vertical(editor.text.head, 1), false);
            break;
        case u'p':
            editor.move(editor.vertical(editor.text.head, -1), false);
            break;
        case u'd':
            editor.deleteTo(editor.next(editor.text.head));
            break;
        case u'h':
            editor.deleteTo(editor.previous(editor.text.head));
            break;
        case u'k':
            // Deletes to the end of the line, or the line break when already there. In "ab\ncd"
            // from 0 the line end 2 beats the next index 1 and "ab" goes; pressed again, the line
            // end is 0, the next index 1, and the break goes.
            editor.deleteTo(std::max(editor.lineEnd(editor.text.head), editor.next(editor.text.head)));
            break;
        default:
            break;
        }
        finish(UndoGrouping::NewStep);
        return KeyOutcome::text;
    }
    // An arrow without Shift only drops an existing selection: with 2 to 5 selected, Left puts the
    // caret at 2 and Right at 5. True tells the caller that the key is used up and no further step
    // is due.
    auto collapsed = [&](bool toEnd) {
        auto range = editor.selection();
        if (range.length == 0 || shift) return false;
        editor.move(toEnd ? range.location + range.length : range.location, false);
        return true;
    };
    switch (code) {
    case KeyCode::left:
        if (!collapsed(false))
            editor.move(option ? editor.wordLeft(editor.text.head) : editor.previous(editor.text.head),
                        shift);
        break;
    case KeyCode::right:
        if (!collapsed(true))
            editor.move(option ? editor.wordRight(editor.text.head) : editor.next(editor.text.head), shift);
        break;
    case KeyCode::up:
        editor.move(editor.vertical(editor.text.head, -1), shift);
        break;
    case KeyCode::down:
        editor.move(editor.vertical(editor.text.head, 1), shift);
        break;
    case KeyCode::deleteKey:
        editor.deleteTo(option ? editor.wordLeft(editor.text.head) : editor.previous(editor.text.head));
        break;
    case KeyCode::forwardDelete:
        editor.deleteTo(option ? editor.wordRight(editor.text.head) : editor.next(editor.text.head));
        break;
    case KeyCode::returnKey:
    case KeyCode::keypadEnter:
        if (editor.text.multiLine) editor.insert(u"\n");
        break;
    case KeyCode::tab:
        // A text view types its Tab; a field, and Shift-Tab anywhere, move on to the next field.
        if (!editor.text.multiLine || shift) {
            // The text is unchanged, so finish is not needed; moveFocus reports the newly focused
            // element itself.
            moveFocus(model, *app, *node, shift ? FocusStep::Back : FocusStep::Forward);
            return KeyOutcome::text;
        }
        editor.insert(u"\t");
        break;
    case KeyCode::escape:
        switch (app->spec.knobs.onEscape) {
        case EscapeKey::Ignored:
            break;
        case EscapeKey::ClosesWindow:
            // Closing the window, like replacing the field below, can take the node away, so both
            // return before finish would use it.
            closeWindowOf(model, *node);
            return KeyOutcome::text;
        case EscapeKey::ReplacesField:
            model.replaceNode(node->id);
            return KeyOutcome::text;
        case EscapeKey::LeavesField:
            if (leaveOnEscape(model, *app, *node)) return KeyOutcome::text;
            break;
        }
        break;
    // Listed so that they do not fall into the default case, where the layout's output for them
    // could be typed.
    case KeyCode::home:
    case KeyCode::end:
    case KeyCode::pageUp:
    case KeyCode::pageDown:
        break;
    default: {
        std::u16string typed;
        // A string set on the event wins over the key code unless the application ignores such
        // strings; then the layout decides as for a real key.
        if (event.stringWasSet() && !app->spec.knobs.ignoresEventStrings) {
            typed = event.unicodeString();
        } else if (source && source->layout) {
            auto action = event.integerField(EventField::KeyboardEventAutorepeat) ? KeyAction::AutoKey
                                                                                  : KeyAction::Down;
            // The application's own dead-key state is passed on, so an accent key leaves its mark
            // there and the next key can combine with it. The accent key alone produces no text
            // and inserts nothing.
            source->layout->translate(code, action, modifierState(flags), 40, false, app->deadKeyState, 8,
                                      typed);
        }
        // Control characters are never typed, not even from a string set on the event: "a\nb" goes
        // in as "ab".
        std::erase_if(typed, [](char16_t c) { return c < 0x20 || c == 0x7F; });
        if (!typed.empty()) editor.insert(typed);
        // Must run before finish, so that the swapped spaces belong to the same undo step as the
        // typed character.
        if (node->spec.text->web && node->spec.text->web->noBreakSpaceAtParagraphEnd)
            keepTrailingSpaces(editor);
        finish(UndoGrouping::ContinueTyping);
        return KeyOutcome::text;
    }
    }
    finish(UndoGrouping::NewStep);
    return KeyOutcome::text;
}

} // namespace

} // namespace Platform::Sim
