#include "Platform/Sim/Desktop.hpp"

#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"
#include "Platform/Thread.hpp"

#include <nlohmann/json.hpp>

namespace Platform::Sim {

// Model helpers ---------------------------------------------------------------------------------------

std::uint64_t Desktop::Model::build(int pid, std::uint64_t parent, ElementSpec spec) {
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
    if (focused)
        if (auto* owner = app(pid)) owner->focused = id;
    recordText(nodes[id]);
    for (auto& child : children) {
        auto childId = build(pid, id, std::move(child));
        nodes[id].children.push_back(childId);
    }
    return id;
}

void Desktop::Model::recordText(Node& node) {
    if (!node.spec.text) return;
    auto now = Clock::now();
    node.history.push_back({now, node.spec.text->value, node.spec.text->anchor, node.spec.text->head});
    Duration keep = seconds(0.5);
    if (auto* owner = app(node.pid)) keep = std::max(keep, owner->spec.knobs.staleReads * 2);
    while (node.history.size() > 2 && node.history[1].at <= now - keep)
        node.history.pop_front();
}

const InputSource* Desktop::Model::currentLayoutSource() const {
    for (auto& source : sources)
        if (source.identifier == currentSource) return &source;
    return nullptr;
}

std::uint64_t Desktop::Model::focusedNode() {
    if (!frontmost) return 0;
    auto* owner = app(*frontmost);
    if (!owner || !node(owner->focused)) return 0;
    return owner->focused;
}

// Desktop ---------------------------------------------------------------------------------------------

Desktop::Desktop() : model_(std::make_shared<Model>()) {
    model_->screens = {{{{0, 0}, {1512, 982}}, {{0, 38}, {1512, 944}}, 38, "Built-in Retina Display"}};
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
}

Desktop::~Desktop() {
    uninstall();
}

void Desktop::install() {
    installAccessibility(makeAccessibility(model_));
    installEvents(makeEventSystem(model_));
    installWorkspace(makeWorkspace(model_));
    installInputSources(makeInputSources(model_));
    installPasteboard(makePasteboard(model_));
    installProcessLauncher(makeLauncher(model_));
    auto model = model_;
    std::unique_lock held(model_->lock);
    if (!model_->streamStarted) {
        model_->streamStarted = true;
        held.unlock();
        startThread("WindowServer", [model] { runEventStream(model); });
    }
}

void Desktop::uninstall() {
    installAccessibility(nullptr);
    installEvents(nullptr);
    installWorkspace(nullptr);
    installInputSources(nullptr);
    installPasteboard(nullptr);
    installProcessLauncher(nullptr);
}

int Desktop::launch(ApplicationSpec spec) {
    int pid;
    std::shared_ptr<RunLoop> loop, axLoop;
    nlohmann::json info;
    {
        std::unique_lock held(model_->lock);
        pid = model_->nextPid++;
        auto windows = std::move(spec.windows);
        spec.windows.clear();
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
            auto id = model_->build(pid, app.element, std::move(window));
            model_->nodes[app.element].children.push_back(id);
            model_->apps[pid].windows.push_back(id);
        }
        info = appInfo(model_->apps[pid]);
    }
    startThread("app." + std::to_string(pid), [loop] { loop->run(); });
    startThread("app." + std::to_string(pid) + ".ax", [axLoop] { axLoop->run(); });
    postOnMain(Notifications::applicationLaunched, info, Center::Workspace);
    return pid;
}

void Desktop::terminate(int pid) {
    nlohmann::json info;
    std::shared_ptr<RunLoop> loop, axLoop;
    {
        std::unique_lock held(model_->lock);
        auto* app = model_->app(pid);
        if (!app) return;
        app->alive = false;
        loop = app->loop;
        axLoop = app->axLoop;
        for (auto& [id, node] : model_->nodes)
            if (node.pid == pid) node.alive = false;
        if (model_->frontmost == pid) model_->frontmost.reset();
        info = appInfo(*app);
    }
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
    model_->appChanged.notifyAll();
}

ApplicationKnobs Desktop::knobs(int pid) {
    std::unique_lock held(model_->lock);
    auto* app = model_->app(pid);
    return app ? app->spec.knobs : ApplicationKnobs{};
}

Element Desktop::find(int pid, const std::function<bool(const ElementSpec&)>& match) {
    std::unique_lock held(model_->lock);
    for (auto& [id, node] : model_->nodes)
        if (node.alive && node.pid == pid && match(node.spec)) return Element{id};
    return {};
}

Element Desktop::findByRole(int pid, const std::string& role, int index) {
    std::unique_lock held(model_->lock);
    for (auto& [id, node] : model_->nodes)
        if (node.alive && node.pid == pid && node.spec.role == role && index-- == 0) return Element{id};
    return {};
}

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
    std::vector<std::uint64_t> pending{element.id};
    while (!pending.empty()) {
        auto id = pending.back();
        pending.pop_back();
        auto* node = model_->node(id);
        if (!node) continue;
        node->alive = false;
        pending.insert(pending.end(), node->children.begin(), node->children.end());
    }
    for (auto& [id, node] : model_->nodes)
        std::erase(node.children, element.id);
}

Element Desktop::replace(Element element) {
    std::unique_lock held(model_->lock);
    auto* old = model_->node(element.id);
    if (!old) return {};
    auto id = model_->nextId++;
    Node copy = *old;
    copy.id = id;
    old->alive = false;
    for (auto& [other, node] : model_->nodes)
        for (auto& child : node.children)
            if (child == element.id) child = id;
    for (auto child : copy.children)
        if (auto* node = model_->node(child)) node->parent = id;
    if (auto* app = model_->app(copy.pid)) {
        if (app->focused == element.id) app->focused = id;
        for (auto& window : app->windows)
            if (window == element.id) window = id;
    }
    model_->nodes[id] = std::move(copy);
    return Element{id};
}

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

void Desktop::setText(Element element, const std::u16string& value, long long caret) {
    std::unique_lock held(model_->lock);
    auto* node = model_->node(element.id);
    if (!node || !node->spec.text) return;
    node->spec.text->value = value;
    caret = std::clamp<long long>(caret, 0, static_cast<long long>(value.size()));
    node->spec.text->select(caret, 0);
    model_->recordText(*node);
}

void Desktop::setAttribute(Element element, const std::string& name, AXValue value) {
    std::unique_lock held(model_->lock);
    if (auto* node = model_->node(element.id)) node->spec.attributes[name] = std::move(value);
}

std::vector<std::pair<Element, std::string>> Desktop::performedActions() {
    std::unique_lock held(model_->lock);
    return model_->actions;
}

std::vector<Delivered> Desktop::delivered() {
    std::unique_lock held(model_->lock);
    return model_->delivered;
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
    std::unique_lock held(model_->lock);
    model_->screens = std::move(screens);
}

void Desktop::setTapTimeout(Duration timeout) {
    std::unique_lock held(model_->lock);
    model_->tapTimeout = timeout;
}

void Desktop::disableTapsByUserInput() {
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

void Desktop::registerTool(std::string path, SimulatedTool tool) {
    std::unique_lock held(model_->lock);
    model_->tools[std::move(path)] = std::move(tool);
}

void Desktop::addInputSource(InputSource source) {
    std::unique_lock held(model_->lock);
    model_->sources.push_back(std::move(source));
}

std::string Desktop::currentInputSourceId() {
    std::unique_lock held(model_->lock);
    return model_->currentSource;
}

void Desktop::postHardware(Event event) {
    std::unique_lock held(model_->lock);
    model_->stream.push_back({std::move(event), TapLocation::HID, true});
    model_->streamChanged.notifyAll();
}

void Desktop::setHeldFlags(std::uint64_t flags) {
    std::unique_lock held(model_->lock);
    model_->heldFlags = flags;
}

size_t Desktop::pendingEvents() {
    std::unique_lock held(model_->lock);
    size_t pending = model_->stream.size() + static_cast<size_t>(model_->delivering);
    for (auto& [pid, app] : model_->apps)
        if (app.alive) pending += static_cast<size_t>(app.applying);
    return pending;
}

} // namespace Platform::Sim
