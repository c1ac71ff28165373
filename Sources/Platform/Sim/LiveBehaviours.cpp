/*
 * Gives the simulated Finder, browsers and TextEdit their own reactions to keys and clicks by
 * changing the element tree in Desktop::Model. A Command key goes through commandCharacter, then
 * frontWindow picks the window and findIn looks for the element wanted; Finder and TextEdit build
 * a missing one, while the browsers only look for theirs. The outcome shows in the App's focused,
 * windows and menus, which the next event reads in turn. The methods return true for an event they
 * deal with, even when nothing was there to change. Elements are kept between events as ids, not
 * pointers, because a window, panel or menu may be destroyed meanwhile.
 */
#include "Platform/Sim/LiveBehaviours.hpp"

#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"

#include <algorithm>

namespace Platform::Sim {

namespace {

// Written by browserToolbar and matched by BrowserBehaviour, so Command+L finds the bar only while
// both use this one constant.
constexpr std::string_view addressBarDescription = "Address and Search";
// The role alone would not do, since plain groups have it too; openFindBar and the Esc handling in
// TextEditBehaviour test both values.
constexpr std::string_view findBarRole = "AXGroup", findBarSubrole = "AXFindBar";

// The character a Command key equivalent names, when Command is its only modifier.
char16_t commandCharacter(Desktop::Model& model, const Event& event) {
    if (event.type() != EventType::KeyDown) return 0;
    // Only these four flags count, so Caps Lock does not hinder a shortcut, while Command+Shift+F
    // gives 0 and is not taken for Command+F.
    auto modifiers =
        event.flags() & (EventFlags::command | EventFlags::shift | EventFlags::option | EventFlags::control);
    if (modifiers != EventFlags::command) return 0;
    // The character comes from the current keyboard layout, not from the key's position, so a
    // shortcut follows its letter when the layout moves it to another key.
    auto* source = model.currentLayoutSource();
    if (!source || !source->layout) return 0;
    std::uint32_t dead = 0;
    std::u16string out;
    source->layout->translate(event.keyCode(), KeyAction::Down, 0, 40, true, dead, 4, out);
    // Exactly one UTF-16 unit counts; no output, or several units, gives 0, which matches none of
    // the shortcuts.
    return out.size() == 1 ? out[0] : 0;
}

// Climbs the parent links, starting with the element itself, so a window's own id finds that
// window. An id without a node, such as a focus of 0, gives null.
Node* windowHolding(Desktop::Model& model, std::uint64_t id) {
    for (auto* at = model.node(id); at; at = model.node(at->parent))
        if (at->spec.role == "AXWindow") return at;
    return nullptr;
}

// The window of the focused element, else the one opened last.
Node* frontWindow(Desktop::Model& model, App& app) {
    if (auto* window = windowHolding(model, app.focused)) return window;
    // addWindow appends, so walking backwards meets the newest window first; ids whose node is
    // gone are passed over.
    for (auto id = app.windows.rbegin(); id != app.windows.rend(); ++id)
        if (auto* window = model.node(*id)) return window;
    return nullptr;
}

// Depth-first search in document order that tests the root too and returns the first match, or
// null. With children A and B, where A holds A1, the order is root, A, A1, B.
Node* findIn(Desktop::Model& model, std::uint64_t root, const std::function<bool(const Node&)>& match) {
    std::vector<std::uint64_t> pending{root};
    while (!pending.empty()) {
        auto* node = model.node(pending.back());
        pending.pop_back();
        if (!node) continue;
        if (match(*node)) return node;
        // The last entry is taken first, so the children go in reversed to come out in their own
        // order.
        pending.insert(pending.end(), node->children.rbegin(), node->children.rend());
    }
    return nullptr;
}

std::uint64_t addChild(Desktop::Model& model, Node& parent, ElementSpec spec) {
    // The id and pid are copied before build adds nodes, and the parent is then looked up again by
    // id, so nothing depends on the reference still being good.
    auto parentId = parent.id;
    auto pid = parent.pid;
    auto id = model.build(pid, parentId, std::move(spec));
    // build is told the parent, but the link downwards is made here; without it findIn would never
    // reach the new element.
    model.nodes[parentId].children.push_back(id);
    return id;
}

// A window is entered twice: among the application element's children, and in app.windows, whose
// order frontWindow relies on.
std::uint64_t addWindow(Desktop::Model& model, App& app, ElementSpec window) {
    auto id = model.build(app.pid, app.element, std::move(window));
    model.nodes[app.element].children.push_back(id);
    app.windows.push_back(id);
    return id;
}

void closeWindow(Desktop::Model& model, App& app, Node& window) {
    // The id is copied first, as the node behind the reference goes with its subtree. The focus is
    // left alone, so the caller has to move it.
    auto id = window.id;
    model.destroySubtree(id);
    std::erase(app.windows, id);
}

// Focus on a one-line field selects its text, as Command+L and Command+F do.
void focusSelectingAll(Desktop::Model& model, App& app, Node& field) {
    app.focused = field.id;
    // The range runs from 0 to the length of the value, so the next typed text replaces it; an
    // element without text only gets the focus.
    if (auto& text = field.spec.text) text->select(0, static_cast<long long>(text->value.size()));
    field.typing = false;
    model.textChanged(field);
}

ElementSpec element(std::string role, Rect frame, std::string title = {}) {
    ElementSpec spec;
    spec.role = std::move(role);
    spec.frame = frame;
    spec.title = std::move(title);
    return spec;
}

// Only names the action; what a press does is attached through actionHandlers, as openSaveSheet
// does once the button has an id.
ElementSpec button(std::string title, Rect frame) {
    auto spec = element("AXButton", frame, std::move(title));
    spec.actions = {"AXPress"};
    return spec;
}

// Finder -----------------------------------------------------------------------------------------

class FinderBehaviour final : public Behaviour {
  public:
    bool shortcut(const std::shared_ptr<Desktop::Model>& shared, App& app, const Event& event) override {
        auto& model = *shared;
        switch (commandCharacter(model, event)) {
        case u'n':
            openWindow(model, app);
            return true;
        case u'f': {
            auto* window = frontWindow(model, app);
            // Without a window, Command+F opens one first, so the search field has a toolbar to go
            // into.
            if (!window) window = model.node(openWindow(model, app));
            if (auto* field = searchField(model, *window)) focusSelectingAll(model, app, *field);
            return true;
        }
        case u'w':
            if (auto* window = frontWindow(model, app)) {
                closeWindow(model, app, *window);
                // With the focus cleared, frontWindow falls back to the window opened last among
                // those left. Its file list takes the focus; with no window left the focus stays
                // 0.
                app.focused = 0;
                if (auto* next = frontWindow(model, app))
                    if (auto* list =
                            findIn(model, next->id, [](auto& n) { return n.spec.role == "AXOutline"; }))
                        app.focused = list->id;
            }
            return true;
        default:
            return false;
        }
    }
    bool key(const std::shared_ptr<Desktop::Model>&, App&, const Event&) override { return false; }
    void textEdited(Desktop::Model&, App&, Node&, const TextSnapshot&, UndoGrouping) override {}
    void selectionWritten(Desktop::Model&, App&, Node&) override {}

  private:
    // A window with its toolbar and file list; the list has the focus.
    std::uint64_t openWindow(Desktop::Model& model, App& app) {
        // Windows cascade by 22 points and start over after five: the first opens at (240, 160),
        // the second at (262, 182), the fifth at (328, 248), the sixth at (240, 160) again.
        double step = 22.0 * static_cast<double>(opened_++ % 5);
        Point origin{240 + step, 160 + step};
        auto window = element("AXWindow", {origin, {720, 440}}, "Recents");
        window.subrole = "AXStandardWindow";
        window.actions = {"AXRaise"};
        window.children.push_back(element("AXToolbar", {{origin.x, origin.y + 28}, {720, 38}}));
        auto list = element("AXOutline", {{origin.x + 160, origin.y + 70}, {560, 370}});
        list.focused = true;
        for (std::size_t row = 0; row < 3; ++row) {
            static constexpr const char* names[] = {"Documents", "Downloads", "Notes.txt"};
            auto item = element(
                "AXRow", {{origin.x + 160, origin.y + 70 + 20.0 * static_cast<double>(row)}, {545, 20}},
                names[row]);
            item.attributes["AXDisclosing"] = AXValue(false);
            list.children.push_back(std::move(item));
        }
        // The scroll area copies the list's frame before the list is moved into it.
        auto scroll = element("AXScrollArea", list.frame);
        scroll.children.push_back(std::move(list));
        window.children.push_back(std::move(scroll));
        return addWindow(model, app, std::move(window));
    }

    // The toolbar's search field, made when the window shows none yet.
    Node* searchField(Desktop::Model& model, Node& window) {
        auto isSearch = [](const Node& n) { return n.spec.text && n.spec.subrole == "AXSearchField"; };
        // A second Command+F comes back to the same field with its text, which focusSelectingAll
        // then selects, instead of adding another.
        if (auto* found = findIn(model, window.id, isSearch)) return found;
        auto* toolbar = findIn(model, window.id, [](auto& n) { return n.spec.role == "AXToolbar"; });
        if (!toolbar) return nullptr;
        auto frame = toolbar->spec.frame;
        // Placed from the toolbar's right edge: in the first window the toolbar spans x 240 to
        // 960, so the field runs from 760 to 940 and leaves 20 points free.
        auto field = Fixtures::textArea(
            "", {{frame.origin.x + frame.size.width - 200, frame.origin.y + 8}, {180, 22}}, false);
        field.subrole = "AXSearchField";
        field.attributes["AXDescription"] = std::string("search");
        return model.node(addChild(model, *toolbar, std::move(field)));
    }

    // Counts windows ever opened, not those still open, so closing one does not move the cascade
    // back.
    int opened_ = 0;
};

// Browsers ---------------------------------------------------------------------------------------

class BrowserBehaviour final : public Behaviour {
  public:
    bool shortcut(const std::shared_ptr<Desktop::Model>& shared, App& app, const Event& event) override {
        auto& model = *shared;
        if (commandCharacter(model, event) != u'l') return false;
        if (auto* window = frontWindow(model, app))
            if (auto* bar = findIn(model, window->id, [](const Node& n) {
                    // The count test comes first because at() throws for a missing key, and many
                    // text elements may have no description.
                    return n.spec.text && n.spec.attributes.count("AXDescription") &&
                           n.spec.attributes.at("AXDescription") ==
                               AXValue(std::string(addressBarDescription));
                }))
                focusSelectingAll(model, app, *bar);
        // Command+L counts as handled even when no window or address bar was found.
        return true;
    }
    bool key(const std::shared_ptr<Desktop::Model>&, App&, const Event&) override { return false; }
    void textEdited(Desktop::Model&, App&, Node&, const TextSnapshot&, UndoGrouping) override {}
    void selectionWritten(Desktop::Model&, App&, Node&) override {}
};

// TextEdit ---------------------------------------------------------------------------------------

class TextEditBehaviour final : public Behaviour {
  public:
    bool shortcut(const std::shared_ptr<Desktop::Model>& shared, App& app, const Event& event) override {
        auto& model = *shared;
        auto character = commandCharacter(model, event);
        if (character != u'f' && character != u's') return false;
        auto* window = frontWindow(model, app);
        if (!window) return true;
        // Remembers the document text that gets the focus back when a panel closes. The multi-line
        // test keeps the find bar's or sheet's own field from replacing it when the shortcut is
        // pressed again from there.
        if (auto* text = model.node(app.focused); text && text->spec.text && text->spec.text->multiLine)
            returnTo_ = text->id;
        if (character == u'f') {
            openFindBar(model, app, *window);
        } else {
            openSaveSheet(shared, app, *window);
        }
        return true;
    }

    bool key(const std::shared_ptr<Desktop::Model>& shared, App& app, const Event& event) override {
        if (event.type() != EventType::KeyDown || event.keyCode() != KeyCode::escape) return false;
        auto& model = *shared;
        auto* focused = model.node(app.focused);
        if (!focused) return false;
        // Looks for the nearest find bar or sheet around the focused element. Esc in the document
        // itself meets neither, so false is returned and the key is not used up here.
        for (auto* at = model.node(focused->parent); at; at = model.node(at->parent)) {
            bool bar = at->spec.role == findBarRole && at->spec.subrole == findBarSubrole;
            if (bar || at->spec.role == "AXSheet") {
                closePanel(model, app, at->id, returnTo_);
                return true;
            }
        }
        return false;
    }

    bool pointerPressed(Desktop::Model& model, App& app, Node& hit, const Event& event) override {
        // An id in app.menus counts only while its node exists, so a menu destroyed elsewhere does
        // not swallow the next press.
        bool menuOpen =
            std::any_of(app.menus.begin(), app.menus.end(), [&](auto id) { return model.node(id); });
        if (menuOpen) {
            // The press closes the menu and goes no further; on an item it chooses it first.
            if (hit.spec.role == "AXMenuItem") model.lists.picked.push_back(hit.spec.title);
            // The title is recorded before this loop because the pressed item may belong to the
            // menu destroyed here. Choosing an item only records its title; the text is not
            // edited.
            for (auto id : app.menus)
                model.destroySubtree(id);
            app.menus.clear();
            return true;
        }
        if (event.type() != EventType::RightMouseDown) return false;
        auto* text = &hit;
        // The press may land on a child of the text, so the search climbs to the nearest element
        // that has text; outside any text no menu opens.
        while (text && !text->spec.text)
            text = model.node(text->parent);
        if (!text) return false;
        auto at = event.location();
        static constexpr const char* items[] = {"Cut", "Copy", "Paste", "Select All"};
        // The menu's corner is at the pointer and its height follows the item count: 4 items of 22
        // points make 88, with rows at offsets 0, 22, 44 and 66.
        auto menu = element("AXMenu", {at, {160, 22.0 * std::size(items)}});
        menu.attributes["AXLayer"] = 101.0;
        for (std::size_t index = 0; index < std::size(items); ++index)
            menu.children.push_back(element(
                "AXMenuItem", {{at.x, at.y + 22.0 * static_cast<double>(index)}, {160, 22}}, items[index]));
        // The menu hangs from the application element, not from a window, and its id goes into
        // app.menus so that the next press finds it open.
        auto id = model.build(app.pid, app.element, std::move(menu));
        model.nodes[app.element].children.push_back(id);
        app.menus.push_back(id);
        return true;
    }

    void textEdited(Desktop::Model&, App&, Node&, const TextSnapshot&, UndoGrouping) override {}
    void selectionWritten(Desktop::Model&, App&, Node&) override {}

  private:
    void openFindBar(Desktop::Model& model, App& app, Node& window) {
        auto isBar = [](const Node& n) {
            return n.spec.role == findBarRole && n.spec.subrole == findBarSubrole;
        };
        // An existing bar is used again, so repeating Command+F keeps the search text and selects
        // it.
        auto* bar = findIn(model, window.id, isBar);
        if (!bar) {
            auto frame = window.spec.frame;
            auto made = element(std::string(findBarRole),
                                {{frame.origin.x, frame.origin.y + 30}, {frame.size.width, 28}});
            made.subrole = std::string(findBarSubrole);
            auto field =
                Fixtures::textArea("", {{frame.origin.x + 20, frame.origin.y + 33}, {300, 22}}, false);
            field.subrole = "AXSearchField";
            made.children.push_back(std::move(field));
            // Set from the right edge: in a window 600 wide the button starts 530 from the left
            // and ends 10 short of the edge.
            made.children.push_back(
                button("Done", {{frame.origin.x + frame.size.width - 70, frame.origin.y + 33}, {60, 22}}));
            bar = model.node(addChild(model, window, std::move(made)));
        }
        if (auto* field = findIn(model, bar->id, [](const Node& n) { return n.spec.text.has_value(); }))
            focusSelectingAll(model, app, *field);
    }

    void openSaveSheet(const std::shared_ptr<Desktop::Model>& shared, App& app, Node& window) {
        auto& model = *shared;
        // A window has one sheet at a time; a second Command+S leaves the open one and its name
        // field as they are.
        if (findIn(model, window.id, [](const Node& n) { return n.spec.role == "AXSheet"; })) return;
        auto frame = window.spec.frame;
        // Centres the 420-point sheet across the window: one 720 wide leaves 150 on either side.
        Point origin{frame.origin.x + (frame.size.width - 420) / 2, frame.origin.y + 28};
        auto sheet = element("AXSheet", {origin, {420, 160}});
        auto name = Fixtures::textArea(window.spec.title.empty() ? "Untitled" : window.spec.title,
                                       {{origin.x + 100, origin.y + 30}, {260, 22}}, false);
        name.attributes["AXDescription"] = std::string("Save As:");
        sheet.children.push_back(std::move(name));
        sheet.children.push_back(button("Cancel", {{origin.x + 220, origin.y + 120}, {80, 24}}));
        sheet.children.push_back(button("Save", {{origin.x + 320, origin.y + 120}, {80, 24}}));
        // The sheet is built before its buttons are wired, since the handlers need the sheet's id
        // and "AXDefaultButton" needs the Save button's, and both exist only afterwards.
        auto sheetId = addChild(model, window, std::move(sheet));
        auto* made = model.node(sheetId);
        // The handler is stored inside the model, so a shared pointer in it would form a cycle and
        // keep the model alive for good.
        std::weak_ptr<Desktop::Model> weak = shared;
        // The application is kept by pid and looked up at the press, so a press after it has gone
        // does nothing.
        auto pid = app.pid;
        // A copy, so the handler needs no pointer to this behaviour, and a later change of
        // returnTo_ does not affect a sheet already open.
        auto returnTo = returnTo_;
        for (auto child : made->children) {
            auto* node = model.node(child);
            if (!node) continue;
            if (node->spec.text) {
                focusSelectingAll(model, app, *node);
                continue;
            }
            if (node->spec.title == "Save")
                made->spec.attributes["AXDefaultButton"] = AXValue(Element{child});
            // Cancel and Save share this handler: either press closes the sheet and gives the
            // focus back.
            node->spec.actionHandlers["AXPress"] = [weak, pid, sheetId, returnTo] {
                auto model = weak.lock();
                if (!model) return;
                // The handler takes the model's lock itself, unlike the shortcut and key methods
                // here, which work on the model without locking.
                std::unique_lock held(model->lock);
                if (auto* target = model->app(pid)) closePanel(*model, *target, sheetId, returnTo);
            };
        }
    }

    // A find bar or sheet goes, and the text it was opened over has the focus again.
    static void closePanel(Desktop::Model& model, App& app, std::uint64_t panel, std::uint64_t returnTo) {
        // The panel goes first, so a focus inside it no longer leads to a window. If the
        // remembered text is gone or was never set, frontWindow then yields the window opened
        // last, and its first multi-line text gets the focus, or 0 when it has none.
        model.destroySubtree(panel);
        if (model.node(returnTo)) {
            app.focused = returnTo;
        } else if (auto* window = frontWindow(model, app)) {
            auto* text = findIn(model, window->id,
                                [](const Node& n) { return n.spec.text && n.spec.text->multiLine; });
            app.focused = text ? text->id : 0;
        }
    }

    // 0 until Command+F or Command+S is pressed with a multi-line text focused; closePanel copes
    // with an id that no longer exists.
    std::uint64_t returnTo_ = 0;
};

} // namespace

// Each call makes a new object, so the cascade count, like TextEdit's remembered text, is not
// shared between behaviours made separately.
std::shared_ptr<Behaviour> finderBehaviour() {
    return std::make_shared<FinderBehaviour>();
}
std::shared_ptr<Behaviour> browserBehaviour() {
    return std::make_shared<BrowserBehaviour>();
}
std::shared_ptr<Behaviour> textEditBehaviour() {
    return std::make_shared<TextEditBehaviour>();
}

// Gives no window here; the first one comes from openWindow, on Command+N or Command+F.
ApplicationSpec finderSpec(ApplicationKnobs knobs) {
    ApplicationSpec spec;
    spec.bundleIdentifier = "com.apple.finder";
    spec.name = "Finder";
    spec.bundleURL = "file:///System/Library/CoreServices/Finder.app/";
    spec.knobs = knobs;
    return spec;
}

ElementSpec browserToolbar() {
    // Deeper than a page's own fields, as in the browsers, so a search for a page's first field
    // does not end in the address bar.
    Rect bar{{200, 122}, {640, 28}};
    auto field = Fixtures::textArea("", {{360, 125}, {320, 22}}, false);
    field.attributes["AXDescription"] = std::string(addressBarDescription);
    // Built from the inside out, because each element is moved into its parent: the field's frame
    // has to be read before the field moves into this group.
    auto inner = element("AXGroup", field.frame);
    inner.children.push_back(std::move(field));
    auto outer = element("AXGroup", bar);
    outer.children.push_back(std::move(inner));
    auto toolbar = element("AXToolbar", bar);
    toolbar.children.push_back(std::move(outer));
    return toolbar;
}

} // namespace Platform::Sim
