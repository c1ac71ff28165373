#include "Platform/Sim/Desktop.hpp"

#include "Platform/NotificationCenter.hpp"
#include "Platform/Process.hpp"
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

// Services --------------------------------------------------------------------------------------------

namespace {

class SimWorkspace final : public Workspace {
  public:
    explicit SimWorkspace(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}
    std::vector<RunningApplication> runningApplications() override {
        std::unique_lock held(model_->lock);
        std::vector<RunningApplication> list;
        for (auto& [pid, app] : model_->apps)
            if (app.alive) list.push_back(describe(app));
        return list;
    }
    std::optional<RunningApplication> frontmostApplication() override {
        std::unique_lock held(model_->lock);
        if (!model_->frontmost) return std::nullopt;
        auto* app = model_->app(*model_->frontmost);
        if (!app) return std::nullopt;
        return describe(*app);
    }
    bool activate(int pid) override;
    std::vector<WindowInfo> windowList() override {
        std::unique_lock held(model_->lock);
        std::vector<WindowInfo> list;
        auto add = [&](App& app) {
            for (auto id : app.windows) {
                auto* node = model_->node(id);
                if (!node) continue;
                int layer = app.spec.layer;
                if (auto found = node->spec.attributes.find("AXLayer"); found != node->spec.attributes.end())
                    if (auto* number = found->second.get<double>()) layer = static_cast<int>(*number);
                list.push_back({static_cast<long long>(id), app.pid, app.spec.name, layer, node->spec.frame,
                                node->spec.title, true});
            }
        };
        if (model_->frontmost)
            if (auto* front = model_->app(*model_->frontmost)) add(*front);
        for (auto& [pid, app] : model_->apps)
            if (app.alive && (!model_->frontmost || pid != *model_->frontmost)) add(app);
        return list;
    }
    std::vector<Screen> screens() override {
        std::unique_lock held(model_->lock);
        return model_->screens;
    }
    int currentPid() override {
        std::unique_lock held(model_->lock);
        return model_->ownPid;
    }
    void setActivationPolicy(ActivationPolicy policy) override {
        std::unique_lock held(model_->lock);
        if (auto* own = model_->app(model_->ownPid)) own->spec.activationPolicy = policy;
    }

    long long publishWindow(const std::string& title, Rect frame, int layer) override {
        std::unique_lock held(model_->lock);
        auto* own = model_->app(model_->ownPid);
        if (!own) return 0;
        ElementSpec window;
        window.role = "AXWindow";
        window.title = title;
        window.frame = frame;
        window.attributes["AXLayer"] = double(layer);
        auto id = model_->build(own->pid, own->element, std::move(window));
        model_->nodes[own->element].children.push_back(id);
        own->windows.push_back(id);
        return static_cast<long long>(id);
    }
    void moveWindow(long long window, Rect frame) override {
        std::unique_lock held(model_->lock);
        if (auto* node = model_->node(static_cast<std::uint64_t>(window));
            node && node->pid == model_->ownPid)
            node->spec.frame = frame;
    }
    void withdrawWindow(long long window) override {
        std::unique_lock held(model_->lock);
        auto id = static_cast<std::uint64_t>(window);
        auto* node = model_->node(id);
        if (!node || node->pid != model_->ownPid) return;
        node->alive = false;
        if (auto* own = model_->app(model_->ownPid)) {
            std::erase(own->windows, id);
            std::erase(model_->nodes[own->element].children, id);
        }
    }

    static RunningApplication describe(const App& app) {
        return {app.pid, app.spec.bundleIdentifier, app.spec.bundleURL,
                app.spec.name.empty() ? std::nullopt : std::optional(app.spec.name),
                app.spec.activationPolicy};
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

void postOnMain(std::string name, nlohmann::json info,
                NotificationCenter& center = NotificationCenter::workspace()) {
    Queue::main()->async(
        [name = std::move(name), info = std::move(info), &center] { center.post(name, info); });
}

nlohmann::json appInfo(const App& app) {
    nlohmann::json info{{"pid", app.pid}};
    if (app.spec.bundleIdentifier) info["bundleIdentifier"] = *app.spec.bundleIdentifier;
    return info;
}

bool activateLocked(Desktop::Model& model, int pid, nlohmann::json& info) {
    auto* app = model.app(pid);
    if (!app) return false;
    if (model.frontmost == pid) return true;
    model.frontmost = pid;
    info = appInfo(*app);
    return true;
}

bool SimWorkspace::activate(int pid) {
    nlohmann::json info;
    {
        std::unique_lock held(model_->lock);
        if (!activateLocked(*model_, pid, info)) return false;
    }
    if (!info.is_null()) postOnMain(Notifications::applicationActivated, info);
    return true;
}

class SimInputSources final : public InputSources {
  public:
    explicit SimInputSources(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}
    std::optional<InputSource> currentKeyboardInputSource() override {
        std::unique_lock held(model_->lock);
        if (auto* source = model_->currentLayoutSource()) return *source;
        return std::nullopt;
    }
    std::optional<InputSource> currentKeyboardLayoutInputSource() override {
        return currentKeyboardInputSource();
    }
    std::vector<InputSource> list(bool includeAllInstalled) override {
        std::unique_lock held(model_->lock);
        std::vector<InputSource> result;
        for (auto& source : model_->sources)
            if (includeAllInstalled || source.enabled) result.push_back(source);
        return result;
    }
    bool select(const std::string& identifier) override {
        {
            std::unique_lock held(model_->lock);
            bool known = false;
            for (auto& source : model_->sources)
                known = known || source.identifier == identifier;
            if (!known) return false;
            model_->currentSource = identifier;
        }
        postOnMain(Notifications::inputSourceChanged, {{"identifier", identifier}},
                   NotificationCenter::distributed());
        return true;
    }
    std::uint32_t keyboardType() override { return 40; }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

class SimPasteboard final : public Pasteboard {
  public:
    explicit SimPasteboard(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}
    long long changeCount() override {
        std::unique_lock held(model_->lock);
        return model_->pasteboardCount;
    }
    long long clearContents() override {
        std::unique_lock held(model_->lock);
        model_->pasteboard.clear();
        return ++model_->pasteboardCount;
    }
    bool writeItems(const std::vector<PasteboardItem>& items) override {
        std::unique_lock held(model_->lock);
        model_->pasteboard.insert(model_->pasteboard.end(), items.begin(), items.end());
        return true;
    }
    std::vector<PasteboardItem> items() override {
        std::unique_lock held(model_->lock);
        return model_->pasteboard;
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

// The HID tool: "property --set <json>" with a UserKeyMapping replaces the system key mapping.
ToolOutcome hidutil(const std::shared_ptr<Desktop::Model>& model, const ToolInvocation& call) {
    std::string joined;
    for (auto& argument : call.arguments)
        joined += (joined.empty() ? "" : " ") + argument;
    std::unique_lock held(model->lock);
    model->toolCalls.push_back("/usr/bin/hidutil " + joined);
    if (call.arguments.size() != 3 || call.arguments[0] != "property" || call.arguments[1] != "--set")
        return {0, {}, {}};
    auto parsed = nlohmann::json::parse(call.arguments[2], nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return {1, {}, "invalid property\n"};
    auto mapping = parsed.find("UserKeyMapping");
    if (mapping == parsed.end() || !mapping->is_array()) return {0, {}, {}};
    model->keyMapping.clear();
    for (auto& entry : *mapping) {
        auto source = entry.value("HIDKeyboardModifierMappingSrc", 0ULL);
        auto target = entry.value("HIDKeyboardModifierMappingDst", 0ULL);
        model->keyMapping[static_cast<std::uint32_t>(source & 0xFFFFFFFF)] =
            static_cast<std::uint32_t>(target & 0xFFFFFFFF);
    }
    return {0, {}, {}};
}

const char* recordedTools[] = {"/usr/bin/tccutil", "/usr/bin/open", "/usr/sbin/diskutil"};

} // namespace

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
    installWorkspace(std::make_shared<SimWorkspace>(model_));
    installInputSources(std::make_shared<SimInputSources>(model_));
    installPasteboard(std::make_shared<SimPasteboard>(model_));
    auto model = model_;
    registerSimulatedTool("/usr/bin/hidutil",
                          [model](const ToolInvocation& call) { return hidutil(model, call); });
    for (auto* path : recordedTools) {
        std::string tool = path;
        registerSimulatedTool(tool, [model, tool](const ToolInvocation& call) {
            std::string line = tool;
            for (auto& argument : call.arguments)
                line += " " + argument;
            std::unique_lock held(model->lock);
            model->toolCalls.push_back(line);
            return ToolOutcome{0, {}, {}};
        });
    }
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
    removeSimulatedTool("/usr/bin/hidutil");
    for (auto* path : recordedTools)
        removeSimulatedTool(path);
}

int Desktop::launch(ApplicationSpec spec) {
    int pid;
    std::shared_ptr<RunLoop> loop;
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
    postOnMain(Notifications::applicationLaunched, info);
    return pid;
}

void Desktop::terminate(int pid) {
    nlohmann::json info;
    std::shared_ptr<RunLoop> loop;
    {
        std::unique_lock held(model_->lock);
        auto* app = model_->app(pid);
        if (!app) return;
        app->alive = false;
        loop = app->loop;
        for (auto& [id, node] : model_->nodes)
            if (node.pid == pid) node.alive = false;
        if (model_->frontmost == pid) model_->frontmost.reset();
        info = appInfo(*app);
    }
    loop->stop();
    postOnMain(Notifications::applicationTerminated, info);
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
    return model_->stream.size() + static_cast<size_t>(model_->delivering);
}

} // namespace Platform::Sim
