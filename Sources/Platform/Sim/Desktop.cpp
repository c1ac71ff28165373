/*
 * Keeps a simulated desktop's applications, elements, text and events in one shared model, and
 * gives scenarios the calls to set it up, drive it and look at it afterwards. Installing hands the
 * same model to the simulated system services and starts the thread that runs the event stream.
 * Elements are ids into a node table, where a destroyed or replaced node is marked dead and stays.
 * Outside construction and teardown, Desktop's methods hold the model's lock while they use its
 * state; the Model's own helpers take no lock, so their callers must hold it. Notifications are
 * posted after the lock is released.
 */
#include "Platform/Sim/Desktop.hpp"

#include "Platform/CodeSigning.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Files.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"
#include "Platform/Sim/SimSafari.hpp"
#include "Platform/SafariServices.hpp"
#include "Platform/Sim/TextLayout.hpp"
#include "Platform/Thread.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <stdlib.h>

namespace Platform::Sim {

// Model helpers ---------------------------------------------------------------------------------------

std::uint64_t Desktop::Model::build(int pid, std::uint64_t parent, ElementSpec spec) {
    // Gives the node its id, stores it, then builds its children depth first, so a parent's id is
    // lower than its descendants'. The new node knows its parent, but the parent's child list is
    // left to the caller: launching uses this to keep menu bars out of the application element's
    // children.
    auto id = nextId++;
    auto children = std::move(spec.children);
    spec.children.clear();
    Node node;
    node.id = id;
    node.pid = pid;
    node.parent = parent;
    bool focused = spec.focused;
    node.spec = std::move(spec);
    nodes[id] = std::move(node);
    // Runs before the children are built, so when both an element and a descendant ask for focus,
    // the descendant wins. The application must already be in the table, or the request is
    // dropped.
    if (focused)
        if (auto* owner = app(pid)) owner->focused = id;
    // Sets up line positions, paragraph blocks and the first history entry. The node isn't in its
    // parent's child list yet, so a scroll view isn't resized here and keeps the content size from
    // its spec.
    textChanged(nodes[id]);
    for (auto& child : children) {
        auto childId = build(pid, id, std::move(child));
        nodes[id].children.push_back(childId);
    }
    // The bar is 15 points wide along the right edge: a view at x 100 and 400 wide gets its bar at
    // x 485. Both nodes record the other's id, so the bar can be reached from the view and the
    // view from the bar.
    if (auto& scroll = nodes[id].spec.scroll; scroll && scroll->verticalBar) {
        auto frame = nodes[id].spec.frame;
        ElementSpec bar;
        bar.role = "AXScrollBar";
        bar.frame = {{frame.origin.x + frame.size.width - 15, frame.origin.y}, {15, frame.size.height}};
        auto barId = build(pid, id, std::move(bar));
        nodes[barId].barOf = id;
        nodes[id].verticalBar = barId;
        nodes[id].children.push_back(barId);
    }
    return id;
}

// The deltas are subtracted, so a negative `dy` moves towards the end of the content. With content
// 1000 high in a 400-point view the offset stays within 0 to 600: from 580, a `dy` of -50 stops at
// 600. Content smaller than the view can't scroll. The node must have a scroll part, which is read
// unchecked.
void Desktop::Model::scrollBy(Node& view, double dx, double dy) {
    auto& scroll = *view.spec.scroll;
    auto& frame = view.spec.frame.size;
    scroll.offset.x = std::clamp(scroll.offset.x - dx, 0.0, std::max(0.0, scroll.content.width - frame.width));
    scroll.offset.y = std::clamp(scroll.offset.y - dy, 0.0, std::max(0.0, scroll.content.height - frame.height));
    documentFollows(view);
}

namespace {

// The text view a scroll view shows as its document, if it has one.
Node* documentOf(Desktop::Model& model, Node& view) {
    // Looks at direct children only and takes the first with multi-line text, so a single-line
    // field inside a scroll view isn't treated as its document.
    if (!view.spec.scroll) return nullptr;
    for (auto child : view.children)
        if (auto* node = model.node(child); node && node->spec.text && node->spec.text->multiLine) return node;
    return nullptr;
}

} // namespace

void Desktop::Model::documentFollows(Node& view) {
    auto* document = documentOf(*this, view);
    if (!document) return;
    auto& text = *document->spec.text;
    auto top = static_cast<long long>(view.spec.scroll->offset.y / TextLayout::lineHeight);
    text.topLine = std::clamp<long long>(top, 0, TextLayout::lineCount(text.value) - 1);
}

namespace {

// Starts with one empty paragraph, so the result is never empty. A newline opens another, and a
// final newline therefore leaves an empty last one: "a\nb\n" gives "a", "b" and "".
std::vector<std::u16string> paragraphsOf(const std::u16string& text) {
    std::vector<std::u16string> paragraphs(1);
    for (char16_t unit : text) {
        if (unit == u'\n')
            paragraphs.emplace_back();
        else
            paragraphs.back().push_back(unit);
    }
    return paragraphs;
}

AXValue classList(const WebText& web, bool empty) {
    AXArray classes{AXValue(web.blockClass)};
    if (empty) classes.push_back(AXValue("is-empty"));
    return classes;
}

// Lines count from 0, and the inset is taken off both sides of the width. The paragraph blocks
// pass their paragraph's index here, so a paragraph is given the height of one line whatever its
// length.
Rect lineFrame(const Rect& editor, long long line) {
    return {{editor.origin.x + TextLayout::insetX,
             editor.origin.y + TextLayout::insetY + TextLayout::lineHeight * double(line)},
            {editor.size.width - 2 * TextLayout::insetX, TextLayout::lineHeight}};
}

// The paragraph is stored as an attribute, with no text part, so building this leaf doesn't set
// off another round of text upkeep.
ElementSpec staticText(const std::u16string& paragraph, Rect frame) {
    ElementSpec spec;
    spec.role = "AXStaticText";
    spec.frame = frame;
    spec.attributes["AXValue"] = toUtf8(paragraph);
    return spec;
}

} // namespace

// Marks the element and its descendants dead without erasing them, so their access records can
// still be read. The element is then taken out of every child list, while dead parents keep their
// lists. An explicit stack replaces recursion, so a deep tree costs no call depth.
void Desktop::Model::destroySubtree(std::uint64_t id) {
    std::vector<std::uint64_t> pending{id};
    while (!pending.empty()) {
        auto* current = node(pending.back());
        pending.pop_back();
        if (!current) continue;
        current->alive = false;
        pending.insert(pending.end(), current->children.begin(), current->children.end());
    }
    for (auto& [other, each] : nodes)
        std::erase(each.children, id);
}

// To be called after a change to a node's value or selection, with the lock held: it brings the
// visible lines, the enclosing scroll view, the paragraph blocks and the history into line with
// the new text. Building blocks inserts nodes while `node` and `text` are still in use, so the
// node table must keep references valid across insertion.
void Desktop::Model::textChanged(Node& node) {
    if (!node.spec.text) return;
    auto& text = *node.spec.text;
    auto size = static_cast<long long>(text.value.size());
    // `size` was taken before the newline is added, so the selection is held in front of it:
    // emptied text becomes "\n" with the caret at 0, and "ab" becomes "ab\n" with the caret at 2
    // at most.
    if (text.keepsFinalNewline && (text.value.empty() || text.value.back() != u'\n')) {
        text.value.push_back(u'\n');
        text.anchor = std::min(text.anchor, size);
        text.head = std::min(text.head, size);
    }
    if (text.multiLine) {
        auto rows = TextLayout::visibleRows(node.spec.frame);
        auto caretLine = TextLayout::lineOf(text.value, text.head);
        auto before = text.topLine;
        if (caretLine < text.topLine) text.topLine = caretLine;
        if (caretLine >= text.topLine + rows) text.topLine = caretLine - rows + 1;
        text.topLine = std::clamp<long long>(text.topLine, 0, TextLayout::lineCount(text.value) - 1);
        // The document of a scroll view: its height is its lines', and the view follows the caret.
        if (auto* view = this->node(node.parent); view && view->spec.scroll && documentOf(*this, *view) == &node) {
            auto& scroll = *view->spec.scroll;
            scroll.content.height = std::max(view->spec.frame.size.height,
                                             TextLayout::lineHeight * double(TextLayout::lineCount(text.value)));
            auto range = std::max(0.0, scroll.content.height - view->spec.frame.size.height);
            // The offset is overwritten only if the top line moved; otherwise a view resting
            // partway through a line would jump to the line's start at every keystroke.
            if (text.topLine != before) scroll.offset.y = TextLayout::lineHeight * double(text.topLine);
            scroll.offset.y = std::clamp(scroll.offset.y, 0.0, range);
            // The offset has the last word, as the view can't scroll past its content. With 12
            // lines in a view 10 lines high, the top line can be 2 at most, although the text
            // alone would allow 11.
            text.topLine = std::clamp<long long>(static_cast<long long>(scroll.offset.y / TextLayout::lineHeight), 0,
                                                 TextLayout::lineCount(text.value) - 1);
        }
    }
    if (text.web && text.web->paragraphBlocks) {
        // Blocks keep their identity while their paragraph lives, as a page's paragraphs do.
        auto paragraphs = paragraphsOf(text.value);
        auto web = *text.web;
        auto frame = node.spec.frame;
        auto id = node.id;
        auto pid = node.pid;
        // A copy, because destroying a block also erases it from the node's own child list, which
        // would shift the indexes used below.
        auto blocks = node.children;
        for (size_t i = paragraphs.size(); i < blocks.size(); ++i)
            destroySubtree(blocks[i]);
        // Blocks and paragraphs are paired by position. Going from "a" to "a\nb" leaves the first
        // block alone and builds a second; a new paragraph at the very top instead rewrites the
        // texts in order and adds the extra block at the end.
        for (size_t i = 0; i < paragraphs.size(); ++i) {
            auto& paragraph = paragraphs[i];
            auto line = lineFrame(frame, static_cast<long long>(i));
            if (i >= blocks.size()) {
                ElementSpec block;
                block.role = "AXGroup";
                block.frame = line;
                block.attributes["AXDOMClassList"] = classList(web, paragraph.empty());
                if (!paragraph.empty()) block.children.push_back(staticText(paragraph, line));
                auto blockId = build(pid, id, std::move(block));
                nodes[id].children.push_back(blockId);
                continue;
            }
            auto* block = this->node(blocks[i]);
            if (!block) continue;
            block->spec.attributes["AXDOMClassList"] = classList(web, paragraph.empty());
            // An id of 0 stands for no leaf. An empty paragraph keeps its block but has no static
            // text inside; when text returns, a new leaf with a new id is built, while text that
            // merely changes keeps the leaf it has.
            auto leaf = block->children.empty() ? 0 : block->children.front();
            if (paragraph.empty()) {
                if (leaf) destroySubtree(leaf);
            } else if (auto* existing = this->node(leaf)) {
                existing->spec.attributes["AXValue"] = toUtf8(paragraph);
            } else {
                auto leafId = build(pid, blocks[i], staticText(paragraph, line));
                nodes[blocks[i]].children.push_back(leafId);
            }
        }
    }
    auto now = Clock::now();
    node.history.push_back({now, text.value, text.anchor, text.head});
    // Old states are kept for half a second, or twice the application's read delay if that is
    // longer. An entry is dropped only when the one after it is also past the limit, so the state
    // in force at the limit survives: with a limit of 9.5 and entries at 8, 9, 9.7 and 10, only
    // the entry at 8 goes.
    Duration keep = seconds(0.5);
    if (auto* owner = app(node.pid)) keep = std::max(keep, owner->spec.knobs.staleReads * 2);
    while (node.history.size() > 2 && node.history[1].at <= now - keep)
        node.history.pop_front();
}

// Takes the state from before the edit. A run of typing keeps just its first snapshot, so one undo
// takes back the whole run: typing "a", "b", "c" stores the state before "a". `joins` must be
// worked out before `typing` is overwritten. A new edit clears the redo list even when it joins a
// run.
void Desktop::Model::rememberForUndo(Node& node, TextSnapshot before, UndoGrouping grouping) {
    bool joins = grouping == UndoGrouping::ContinueTyping && node.typing && !node.undo.empty();
    node.typing = grouping == UndoGrouping::ContinueTyping;
    node.redo.clear();
    if (!joins) node.undo.push_back(std::move(before));
}

// Moves one state between the two lists: the current text goes to the opposite list before it is
// replaced, so the step can be reversed. The typing run ends even when there is nothing to
// restore. The dependent state isn't refreshed here, so a caller that gets true still has
// textChanged to call.
bool Desktop::Model::undo(Node& node, UndoDirection direction) {
    auto& from = direction == UndoDirection::Back ? node.undo : node.redo;
    auto& to = direction == UndoDirection::Back ? node.redo : node.undo;
    node.typing = false;
    if (from.empty() || !node.spec.text) return false;
    auto& text = *node.spec.text;
    to.push_back(snapshotOf(text));
    text.value = from.back().value;
    text.anchor = from.back().anchor;
    text.head = from.back().head;
    from.pop_back();
    return true;
}

const InputSource* Desktop::Model::currentLayoutSource() const {
    for (auto& source : sources)
        if (source.identifier == currentSource) return &source;
    return nullptr;
}

// Answers 0 when no application is in front, or when the front one's focused element is gone.
// Destroying an element doesn't clear the stored focus, which is why it is checked here.
std::uint64_t Desktop::Model::focusedNode() {
    if (!frontmost) return 0;
    auto* owner = app(*frontmost);
    if (!owner || !node(owner->focused)) return 0;
    return owner->focused;
}

// Returns the application that took the front, for the caller to announce once the lock is
// released. Nothing is returned if it was already hidden, wasn't in front, or has no successor; in
// the last case the front is left empty.
std::optional<int> Desktop::Model::hide(App& hiding) {
    if (hiding.hidden) return std::nullopt;
    hiding.hidden = true;
    for (auto id : hiding.windows)
        if (auto* window = node(id)) window->orderedIn = false;
    if (frontmost != hiding.pid) return std::nullopt;
    // The system hands the front to Finder, else to an application still showing a window.
    std::optional<int> next;
    // Finder ends the search at once and replaces a candidate found earlier, and it qualifies
    // without a window. Otherwise the first visible regular application with a window wins, in the
    // table's order.
    for (auto& [pid, other] : apps) {
        if (!other.alive || other.hidden || pid == hiding.pid ||
            other.spec.activationPolicy != ActivationPolicy::Regular)
            continue;
        if (other.spec.bundleIdentifier == std::optional<std::string>("com.apple.finder")) {
            next = pid;
            break;
        }
        bool showing =
            std::any_of(other.windows.begin(), other.windows.end(), [&](auto id) { return node(id); });
        if (showing && !next) next = pid;
    }
    frontmost = next;
    return next;
}

// Orders all the application's windows in again but doesn't bring it to the front; that takes an
// activation.
void Desktop::Model::unhide(App& showing) {
    if (!showing.hidden) return;
    showing.hidden = false;
    for (auto id : showing.windows)
        if (auto* window = node(id)) window->orderedIn = true;
}

// Copies the details under the lock and posts after releasing it, so nothing the post sets off
// finds the model locked by this thread. It takes the lock itself, so the caller must not be
// holding it.
void postActivated(const std::shared_ptr<Desktop::Model>& model, int pid) {
    nlohmann::json info;
    {
        std::unique_lock held(model->lock);
        auto* app = model->app(pid);
        if (!app) return;
        info = appInfo(*app);
    }
    postOnMain(Notifications::applicationActivated, info, Center::Workspace);
}

// Desktop ---------------------------------------------------------------------------------------------

Desktop::Desktop() : model_(std::make_shared<Model>()) {
    // The second rectangle leaves out the 38-point strip along the top (982 - 38 = 944). The two
    // smaller ones cover that strip except for a 186-point gap in the middle, from x 663 to 849.
    model_->screens = {{{{0, 0}, {1512, 982}}, {{0, 38}, {1512, 944}}, 38, "Built-in Retina Display",
                        Rect{{0, 0}, {663, 38}}, Rect{{849, 0}, {663, 38}}, model_->nextDisplayId++}};
    model_->sources = {
        {"com.apple.keylayout.US", "U.S.", "TISCategoryKeyboardInputSource", true, true, usLayout()},
        {"com.apple.keylayout.German", "German", "TISCategoryKeyboardInputSource", true, true,
         germanLayout()},
        {"com.apple.keylayout.French", "French", "TISCategoryKeyboardInputSource", true, true,
         frenchLayout()},
        {"com.apple.keylayout.Dvorak", "Dvorak", "TISCategoryKeyboardInputSource", true, true,
         dvorakLayout()},
        {"com.apple.keylayout.Russian", "Russian", "TISCategoryKeyboardInputSource", true, true,
         russianLayout()},
    };
    model_->currentSource = "com.apple.keylayout.US";
    std::error_code ignored;
    // mkdtemp overwrites the six X's in place, hence the writable string. Each desktop gets a
    // folder of its own, so scenarios running side by side don't see each other's files.
    std::string pattern = (std::filesystem::temp_directory_path(ignored) / "ks-sim-root-XXXXXX").string();
    if (::mkdtemp(pattern.data())) model_->systemRoot = pattern;
    for (auto* folder : {"/Applications", "/Volumes", "/.Trash"})
        std::filesystem::create_directories(model_->systemRoot + folder, ignored);
}

Desktop::~Desktop() {
    uninstall();
    // Work still queued for the applications and taps (a hung application's unanswered calls)
    // holds the model, which holds their loops: dropped, or the scenario's desktop never goes.
    std::vector<std::shared_ptr<RunLoop>> loops;
    {
        // The loops are only gathered under the lock; their work is discarded afterwards, since
        // dropping queued work destroys whatever it holds.
        std::unique_lock held(model_->lock);
        for (auto& [pid, app] : model_->apps)
            loops.insert(loops.end(), {app.loop, app.axLoop});
        for (auto& tap : model_->taps)
            loops.insert(loops.end(), {tap->loop, tap->axLoop});
    }
    for (auto& loop : loops)
        if (loop) loop->discardPending();
    // A scenario on the process's home leaves the settings every application shares as the next
    // one expects; one with a home of its own takes them away with it.
    if (model_->setGlobalDomain && Files::home() == Files::processHome())
        Defaults::domain(Defaults::globalDomain).remove("_HIHideMenuBar");
    // The error code keeps a file-system failure from throwing out of the destructor.
    std::error_code ignored;
    if (!model_->systemRoot.empty()) std::filesystem::remove_all(model_->systemRoot, ignored);
}

// The services share the model by pointer, so what one of them changes the others see. Installing
// again after an uninstall is possible: the streams made the first time are reused, and the event
// thread isn't started twice.
void Desktop::install() {
    installAccessibility(makeAccessibility(model_));
    installEvents(makeEventSystem(model_));
    installWorkspace(makeWorkspace(model_));
    installInputSources(makeInputSources(model_));
    installPasteboard(makePasteboard(model_));
    installProcessLauncher(makeLauncher(model_));
    installFileManager(makeFileManager(model_));
    installApplication(makeApplication(model_));
    installCodeSigning(makeCodeSigning(model_));
    installMetricManager(makeMetricManager(model_));
    installSimulatedSafari();
    installLoginItems(makeLoginItems(model_));
    installOpenPanel(makeOpenPanel(model_));
    installMedia(model_);
    installMainBundle(Bundle{
        "/Applications/Kestrova.app", "com.kestrova.Kestrova",
        "/Applications/Kestrova.app/Contents/MacOS/Kestrova",
        nlohmann::json{{"CFBundleIdentifier", "com.kestrova.Kestrova"}, {"CFBundleExecutable", "Kestrova"}}});
    installProcessInfo(ProcessInfo{{"/Applications/Kestrova.app/Contents/MacOS/Kestrova"}, {}, 400, "14.5",
                                   "Version 14.5 (Build 23F79)", "Mac14,2"});
    installTimeZone("UTC");
    {
        std::unique_lock held(model_->lock);
        if (!model_->ownStreams) model_->ownStreams = makeScenarioStreams();
        installStandardStreams(model_->ownStreams);
    }
    // The thread gets its own reference to the model and so doesn't depend on this object's
    // lifetime. The flag is set before the lock is released, so two installs can't both start the
    // thread.
    auto model = model_;
    std::unique_lock held(model_->lock);
    if (!model_->streamStarted) {
        model_->streamStarted = true;
        held.unlock();
        startThread("WindowServer", [model] { runEventStream(model); });
    }
}

void Desktop::uninstall() {
    // Takes the services away but leaves the model as it is, so records can still be read through
    // this object. Activation is an exception, because it goes through the installed workspace.
    installAccessibility(nullptr);
    installEvents(nullptr);
    installWorkspace(nullptr);
    installInputSources(nullptr);
    installPasteboard(nullptr);
    installProcessLauncher(nullptr);
    installFileManager(nullptr);
    installApplication(nullptr);
    installCodeSigning(nullptr);
    installMetricManager(nullptr);
    installSafariServices(nullptr);
    installLoginItems(nullptr);
    installOpenPanel(nullptr);
    installMainBundle(std::nullopt);
    installProcessInfo(std::nullopt);
    installTimeZone(std::nullopt);
    installStandardStreams(nullptr);
}

int Desktop::launch(ApplicationSpec spec) {
    int pid;
    std::shared_ptr<RunLoop> loop, axLoop;
    nlohmann::json info;
    {
        std::unique_lock held(model_->lock);
        pid = model_->nextPid++;
        // The windows are taken out before the spec is stored, so the application's spec holds
        // none; from here on they live as nodes, listed by id.
        auto windows = std::move(spec.windows);
        spec.windows.clear();
        // The table entry has to exist before the first build, which looks the application up to
        // record its focus.
        App& app = model_->apps[pid];
        app.pid = pid;
        app.spec = std::move(spec);
        loop = app.loop = std::make_shared<RunLoop>();
        axLoop = app.axLoop = std::make_shared<RunLoop>();
        ElementSpec root;
        root.role = "AXApplication";
        root.title = app.spec.name;
        root.settable = {"AXEnhancedUserInterface", "AXManualAccessibility"};
        app.element = model_->build(pid, 0, std::move(root));
        for (auto& window : windows) {
            if (window.role.empty()) window.role = "AXWindow";
            // A window is listed twice: as a child of the application element, for walks through
            // the tree, and in the application's window list, which hiding and unhiding go
            // through.
            auto id = model_->build(pid, app.element, std::move(window));
            model_->nodes[app.element].children.push_back(id);
            model_->apps[pid].windows.push_back(id);
        }
        // The bars hang off the application element, answered as its attributes only.
        auto& made = model_->apps[pid];
        if (made.spec.menuBar) {
            auto bar = *made.spec.menuBar;
            if (bar.role.empty()) bar.role = "AXMenuBar";
            made.menuBar = model_->build(pid, made.element, std::move(bar));
        }
        if (made.spec.extrasMenuBar) {
            auto bar = *made.spec.extrasMenuBar;
            if (bar.role.empty()) bar.role = "AXMenuBar";
            made.extrasMenuBar = model_->build(pid, made.element, std::move(bar));
        }
        info = appInfo(model_->apps[pid]);
    }
    // The application has one thread for its own work and another for accessibility, so one can be
    // held up without the other. The threads share ownership of their loops. They start after the
    // lock is released and before the launch is announced, so an observer finds them already
    // started.
    startThread("app." + std::to_string(pid), [loop] { loop->run(); });
    startThread("app." + std::to_string(pid) + ".ax", [axLoop] { axLoop->run(); });
    postOnMain(Notifications::applicationLaunched, info, Center::Workspace);
    return pid;
}

void Desktop::terminate(int pid) {
    terminateApp(model_, pid);
}

void terminateApp(const std::shared_ptr<Desktop::Model>& model, int pid) {
    nlohmann::json info;
    std::shared_ptr<RunLoop> loop, axLoop;
    {
        // The application and its nodes are marked dead, not erased. The front is left empty with
        // no successor chosen, unlike when an application is hidden.
        std::unique_lock held(model->lock);
        auto* app = model->app(pid);
        if (!app) return;
        app->alive = false;
        loop = app->loop;
        axLoop = app->axLoop;
        for (auto& [id, node] : model->nodes)
            if (node.pid == pid) node.alive = false;
        if (model->frontmost == pid) model->frontmost.reset();
        info = appInfo(*app);
    }
    // Stopped outside the lock, so work on these loops that is waiting for the model can still get
    // it and finish.
    loop->stop();
    axLoop->stop();
    postOnMain(Notifications::applicationTerminated, info, Center::Workspace);
}

void Desktop::setOwnPid(int pid) {
    std::unique_lock held(model_->lock);
    model_->ownPid = pid;
}

void Desktop::activate(int pid) {
    workspace().activate(pid);
}

void Desktop::hide(int pid) {
    std::optional<int> front;
    {
        std::unique_lock held(model_->lock);
        auto* app = model_->app(pid);
        if (!app) return;
        front = model_->hide(*app);
    }
    // Must stay outside the block above, because announcing the new front application takes the
    // lock again.
    if (front) postActivated(model_, *front);
}

bool Desktop::hidden(int pid) {
    std::unique_lock held(model_->lock);
    auto* app = model_->app(pid);
    return app && app->hidden;
}

std::optional<int> Desktop::frontmostPid() {
    std::unique_lock held(model_->lock);
    return model_->frontmost;
}

Element Desktop::applicationElement(int pid) {
    std::unique_lock held(model_->lock);
    auto* app = model_->app(pid);
    return app ? Element{app->element} : Element{};
}

void Desktop::setKnobs(int pid, ApplicationKnobs knobs) {
    {
        std::unique_lock held(model_->lock);
        if (auto* app = model_->app(pid)) app->spec.knobs = knobs;
    }
    // Wakes threads waiting on an application's state, so that a wait begun under the old knobs is
    // looked at again under the new ones.
    model_->appChanged.notifyAll();
}

ApplicationKnobs Desktop::knobs(int pid) {
    std::unique_lock held(model_->lock);
    auto* app = model_->app(pid);
    return app ? app->spec.knobs : ApplicationKnobs{};
}

// Returns the first living match in the table's order, or an empty element. `match` runs with the
// lock held, so it should judge by the spec alone and not call back into the desktop.
Element Desktop::find(int pid, const std::function<bool(const ElementSpec&)>& match) {
    std::unique_lock held(model_->lock);
    for (auto& [id, node] : model_->nodes)
        if (node.alive && node.pid == pid && match(node.spec)) return Element{id};
    return {};
}

// `index` counts down only when the other tests have passed, so it counts matches and not nodes: 2
// skips two matching elements and returns the third.
Element Desktop::findByRole(int pid, const std::string& role, int index) {
    std::unique_lock held(model_->lock);
    for (auto& [id, node] : model_->nodes)
        if (node.alive && node.pid == pid && node.spec.role == role && index-- == 0) return Element{id};
    return {};
}

void Desktop::setBehaviour(int pid, std::shared_ptr<Behaviour> behaviour) {
    std::unique_lock held(model_->lock);
    if (auto* app = model_->app(pid)) app->behaviour = std::move(behaviour);
}

// The element joins its parent's application and goes last among its children. It isn't entered in
// the application's window list, even under the application element. A parent that is gone gives
// an empty element.
Element Desktop::add(Element parent, ElementSpec spec) {
    std::unique_lock held(model_->lock);
    auto* owner = model_->node(parent.id);
    if (!owner) return {};
    int pid = owner->pid;
    auto id = model_->build(pid, parent.id, std::move(spec));
    model_->nodes[parent.id].children.push_back(id);
    return Element{id};
}

void Desktop::destroy(Element element) {
    std::unique_lock held(model_->lock);
    model_->destroySubtree(element.id);
}

// Swaps an element for a copy under a new id, as when an application rebuilds its interface:
// handles to the old id go dead while the tree looks unchanged. The child lists, the children's
// parent, the focus and the window list are pointed at the new id, in place, so the order of
// siblings is kept.
std::uint64_t Desktop::Model::replaceNode(std::uint64_t id) {
    auto* old = node(id);
    if (!old) return 0;
    auto replacement = nextId++;
    // Copied before the old node is marked dead, or the copy would be dead as well.
    Node copy = *old;
    copy.id = replacement;
    old->alive = false;
    for (auto& [other, each] : nodes)
        for (auto& child : each.children)
            if (child == id) child = replacement;
    for (auto child : copy.children)
        if (auto* inside = node(child)) inside->parent = replacement;
    if (auto* owner = app(copy.pid)) {
        if (owner->focused == id) owner->focused = replacement;
        for (auto& window : owner->windows)
            if (window == id) window = replacement;
    }
    // Stored last, because the steps above still read the copy's children and pid, which the move
    // would empty or leave unreliable.
    nodes[replacement] = std::move(copy);
    return replacement;
}

Element Desktop::replace(Element element) {
    std::unique_lock held(model_->lock);
    auto id = model_->replaceNode(element.id);
    return id ? Element{id} : Element{};
}

// Sets the focus within the element's own application and doesn't bring that application to the
// front.
void Desktop::focus(Element element) {
    std::unique_lock held(model_->lock);
    auto* node = model_->node(element.id);
    if (!node) return;
    if (auto* app = model_->app(node->pid)) app->focused = element.id;
}

Element Desktop::focusedElement(int pid) {
    std::unique_lock held(model_->lock);
    auto* app = model_->app(pid);
    if (!app || !model_->node(app->focused)) return {};
    return Element{app->focused};
}

std::optional<TextState> Desktop::text(Element element) {
    std::unique_lock held(model_->lock);
    auto* node = model_->node(element.id);
    if (!node) return std::nullopt;
    return node->spec.text;
}

// Sets the text directly and records no undo step. The caret is held within the new value, so 9 in
// a five-unit text becomes 5, and the selection collapses there. The closing refresh updates the
// visible lines, the blocks and the history.
void Desktop::setText(Element element, const std::u16string& value, long long caret) {
    std::unique_lock held(model_->lock);
    auto* node = model_->node(element.id);
    if (!node || !node->spec.text) return;
    node->spec.text->value = value;
    caret = std::clamp<long long>(caret, 0, static_cast<long long>(value.size()));
    node->spec.text->select(caret, 0);
    model_->textChanged(*node);
}

// Replaces web details that are already there and doesn't turn plain text into web text. Existing
// paragraph blocks take up the new class names at the next text change.
void Desktop::setWebText(Element element, WebText web) {
    std::unique_lock held(model_->lock);
    auto* node = model_->node(element.id);
    if (!node || !node->spec.text || !node->spec.text->web) return;
    node->spec.text->web = std::move(web);
}

// Like the other records here, this is returned as a copy, so a test can go through it while other
// threads add to the original.
std::vector<RequestRecord> Desktop::requestRecord() {
    std::unique_lock held(model_->lock);
    return model_->requestRecord;
}

// The running total of accessibility requests is kept separately and isn't reset by this.
void Desktop::clearRequestRecord() {
    std::unique_lock held(model_->lock);
    model_->requestRecord.clear();
}

long long Desktop::accessibilityRequests() {
    std::unique_lock held(model_->lock);
    return model_->accessibilityRequests;
}

void Desktop::setMarkerRangeFunctions(bool available) {
    std::unique_lock held(model_->lock);
    model_->markerRangeFunctions = available;
}

void Desktop::setAttribute(Element element, const std::string& name, AXValue value) {
    std::unique_lock held(model_->lock);
    if (auto* node = model_->node(element.id)) node->spec.attributes[name] = std::move(value);
}

void Desktop::scrollTo(Element element, long long topLine) {
    std::unique_lock held(model_->lock);
    auto* node = model_->node(element.id);
    if (!node || !node->spec.text) return;
    auto& text = *node->spec.text;
    text.topLine = std::clamp<long long>(topLine, 0, TextLayout::lineCount(text.value) - 1);
}

std::vector<AccessRecord> Desktop::accesses(Element element) {
    std::unique_lock held(model_->lock);
    auto found = model_->nodes.find(element.id); // a destroyed element keeps its record
    return found == model_->nodes.end() ? std::vector<AccessRecord>{} : found->second.accesses;
}

// True when at least one of the names was read; an empty list gives false. The record is copied
// first, so the search runs without the lock.
bool Desktop::wasAccessed(Element element, std::initializer_list<std::string_view> attributes) {
    auto record = accesses(element);
    return std::any_of(record.begin(), record.end(), [&](const AccessRecord& access) {
        return std::find(attributes.begin(), attributes.end(), access.attribute) != attributes.end();
    });
}

std::vector<std::pair<Element, std::string>> Desktop::performedActions() {
    std::unique_lock held(model_->lock);
    return model_->actions;
}

std::vector<Delivered> Desktop::delivered() {
    std::unique_lock held(model_->lock);
    return model_->delivered;
}

std::vector<WheelRecord> Desktop::wheels() {
    std::unique_lock held(model_->lock);
    return model_->wheels;
}

// An area that can't scroll gives (0, 0), the same answer as one scrolled to its start.
Point Desktop::scrollOffset(Element area) {
    std::unique_lock held(model_->lock);
    auto* node = model_->node(area.id);
    return node && node->spec.scroll ? node->spec.scroll->offset : Point{};
}

Element Desktop::verticalScrollBar(Element area) {
    std::unique_lock held(model_->lock);
    auto* node = model_->node(area.id);
    return node ? Element{node->verticalBar} : Element{};
}

Point Desktop::pointer() {
    std::unique_lock held(model_->lock);
    return model_->pointer;
}

std::vector<ClickRecord> Desktop::clicks() {
    std::unique_lock held(model_->lock);
    return model_->clicks;
}

// Unlike the menu bars, an open menu becomes a child of the application element, so walks through
// the tree reach it, and its id is also kept in the application's own menu list.
Element Desktop::openMenu(int pid, ElementSpec menu, int layer) {
    std::unique_lock held(model_->lock);
    auto* app = model_->app(pid);
    if (!app) return {};
    if (menu.role.empty()) menu.role = "AXMenu";
    menu.attributes["AXLayer"] = double(layer);
    auto element = app->element;
    auto id = model_->build(pid, element, std::move(menu));
    model_->nodes[element].children.push_back(id);
    model_->apps[pid].menus.push_back(id);
    return Element{id};
}

void Desktop::setMenuBarOwner(std::optional<int> pid) {
    std::unique_lock held(model_->lock);
    model_->menuBarOwner = pid;
}

void Desktop::setPermissions(Permissions permissions) {
    std::unique_lock held(model_->lock);
    model_->permissions = permissions;
}

Permissions Desktop::permissions() {
    std::unique_lock held(model_->lock);
    return model_->permissions;
}

void Desktop::setScreens(std::vector<Screen> screens) {
    {
        std::unique_lock held(model_->lock);
        // An id of 0 asks for a new one. A caller that wants a display to stay the same one across
        // a change must pass the id it already has.
        for (auto& screen : screens)
            if (screen.displayId == 0) screen.displayId = model_->nextDisplayId++;
        model_->screens = std::move(screens);
    }
    postOnMain(Notifications::screenParametersChanged, nullptr, Center::Default);
}

void Desktop::setMainScreen(std::optional<size_t> index) {
    std::unique_lock held(model_->lock);
    model_->mainScreen = index;
}

// Only the notification is sent; windows and the front application stay as they are.
void Desktop::switchSpace() {
    postOnMain(Notifications::activeSpaceChanged, nullptr, Center::Workspace);
}

// Sets the position directly, without putting a mouse event into the stream.
void Desktop::movePointer(Point location) {
    std::unique_lock held(model_->lock);
    model_->pointer = location;
}

void Desktop::setMenuBarHidesAutomatically(bool hides) {
    {
        // Notes that a setting shared by all applications was written, so that the destructor
        // knows to take it away again and it doesn't leak into the next scenario.
        std::unique_lock held(model_->lock);
        model_->setGlobalDomain = true;
    }
    Defaults::domain(Defaults::globalDomain).set("_HIHideMenuBar", hides);
}

// Windows that are ordered out are listed too, with the flag that says so. The list is empty until
// the own pid names a living application.
std::vector<PublishedWindow> Desktop::ownWindows() {
    std::unique_lock held(model_->lock);
    std::vector<PublishedWindow> list;
    auto* own = model_->app(model_->ownPid);
    if (!own) return list;
    for (auto id : own->windows)
        if (auto* node = model_->node(id))
            list.push_back({static_cast<long long>(id), node->spec.title, node->spec.frame, node->panelStyle,
                            node->orderedIn});
    return list;
}

void Desktop::setTapTimeout(Duration timeout) {
    std::unique_lock held(model_->lock);
    model_->tapTimeout = timeout;
}

void Desktop::disableTapsByUserInput() {
    // The qualified name is needed: without it the call would find this member function instead of
    // the free one. No lock is taken here.
    Sim::disableTapsByUserInput(*model_);
}

void Desktop::setSystemKeyMapping(std::map<std::uint32_t, std::uint32_t> mapping) {
    std::unique_lock held(model_->lock);
    model_->keyMapping = std::move(mapping);
}

std::map<std::uint32_t, std::uint32_t> Desktop::systemKeyMapping() {
    std::unique_lock held(model_->lock);
    return model_->keyMapping;
}

std::vector<std::string> Desktop::toolInvocations() {
    std::unique_lock held(model_->lock);
    return model_->toolCalls;
}

void Desktop::setHidToolKnobs(HidToolKnobs knobs) {
    std::unique_lock held(model_->lock);
    model_->hidTool = knobs;
}

void Desktop::setPrivacyToolKnobs(ToolKnobs knobs) {
    std::unique_lock held(model_->lock);
    model_->privacyTool = knobs;
}

// A scheme has one handler, so a second registration replaces the first.
void Desktop::handleURLs(const std::string& scheme, std::function<void(const std::string&)> handler) {
    std::unique_lock held(model_->lock);
    model_->urlHandlers[scheme] = std::move(handler);
}

std::vector<DragSession> Desktop::dragSessions() {
    std::unique_lock held(model_->lock);
    return model_->dragSessions;
}

std::vector<HidRun> Desktop::hidRuns() {
    std::unique_lock held(model_->lock);
    return model_->hidRuns;
}

bool Desktop::hardwareKeyDown(std::uint16_t keyCode) {
    std::unique_lock held(model_->lock);
    return model_->hardwareKeysDown.contains(keyCode);
}

void Desktop::registerTool(std::string path, SimulatedTool tool) {
    std::unique_lock held(model_->lock);
    model_->tools[std::move(path)] = std::move(tool);
}

// The source is added but not selected. Lookups by identifier stop at the first match, so a
// repeated identifier leaves the earlier source in use.
void Desktop::addInputSource(InputSource source) {
    std::unique_lock held(model_->lock);
    model_->sources.push_back(std::move(source));
}

std::string Desktop::currentInputSourceId() {
    std::unique_lock held(model_->lock);
    return model_->currentSource;
}

void Desktop::postHardware(Event event) {
    postHardware(std::move(event), Clock::now());
}

void Desktop::postHardware(Event event, Clock::time_point due) {
    std::unique_lock held(model_->lock);
    auto& waiting = model_->scheduledHardware;
    // Events keep the order they are posted in: an event due at 3 behind one due at 5 waits until
    // 5. For the same reason an event that is already due goes straight to the stream only when
    // nothing is waiting; otherwise it would overtake the queue.
    if (!waiting.empty()) due = std::max(due, waiting.back().first);
    if (due <= Clock::now() && waiting.empty())
        model_->stream.push_back({std::move(event), TapLocation::HID, true});
    else
        waiting.emplace_back(due, std::move(event));
    model_->streamChanged.notifyAll();
}

void Desktop::setHeldFlags(std::uint64_t flags) {
    std::unique_lock held(model_->lock);
    model_->heldFlags = flags;
}

size_t Desktop::pendingEvents() {
    std::unique_lock held(model_->lock);
    // Zero means that nothing is left to deliver. Scheduled events count before they are due, and
    // so does work that has left the stream but is still in progress. Applications that have ended
    // are left out, so that their unfinished work can't keep the count above zero.
    size_t pending = model_->stream.size() + model_->scheduledHardware.size() +
                     static_cast<size_t>(model_->delivering) + static_cast<size_t>(model_->drifting);
    for (auto& [pid, app] : model_->apps)
        if (app.alive) pending += static_cast<size_t>(app.applying);
    return pending;
}

} // namespace Platform::Sim
