// The workspace of the simulated machine: running applications, activation, the window list and
// screens, and the program's own published windows.

#include "Platform/Files.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Files.hpp"

#include <nlohmann/json.hpp>

namespace Platform::Sim {

namespace {

// Every query copies its answer out under the model's lock, so a caller holds no pointer into the
// desktop. Calls that leave the model, such as URL handlers, terminateApp and posted notices, are
// made after the lock is released.
class SimWorkspace final : public Workspace {
  public:
    explicit SimWorkspace(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}
    std::vector<RunningApplication> runningApplications() override {
        std::unique_lock held(model_->lock);
        std::vector<RunningApplication> list;
        // An application that has ended can still have an entry here, so the alive flag decides,
        // not presence in the map.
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
    std::optional<RunningApplication> menuBarOwningApplication() override {
        std::unique_lock held(model_->lock);
        // The frontmost application stands in only when no owner is set. A set owner that the
        // model cannot resolve gives nullopt, without a second try at the frontmost one.
        auto owner = model_->menuBarOwner ? model_->menuBarOwner : model_->frontmost;
        auto* app = owner ? model_->app(*owner) : nullptr;
        if (!app) return std::nullopt;
        return describe(*app);
    }
    bool activate(int pid) override;
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) override {
        std::optional<std::string> onDisk;
        {
            std::unique_lock held(model_->lock);
            if (auto found = model_->applicationBundles.find(bundleIdentifier);
                found != model_->applicationBundles.end())
                onDisk = found->second;
        }
        // A bundle thrown away is found no more; the disk is asked outside the desktop's lock.
        if (onDisk && Files::isDirectory(*onDisk)) return onDisk;
        // The lock is taken anew for the fallback: a live application with this identifier answers
        // with its own bundle URL when no registered bundle was found on disk. One without a URL
        // is passed over.
        std::unique_lock held(model_->lock);
        for (auto& [pid, app] : model_->apps)
            if (app.alive && app.spec.bundleIdentifier == bundleIdentifier && app.spec.bundleURL)
                return app.spec.bundleURL;
        return std::nullopt;
    }
    std::vector<WindowInfo> windowList() override {
        std::unique_lock held(model_->lock);
        std::vector<WindowInfo> list;
        // Appends one application's entries, menus ahead of windows. A menu is listed as on
        // screen, while a window reports its orderedIn flag, so a hidden one stays in the list.
        // Ids the model no longer resolves are skipped.
        auto add = [&](App& app) {
            for (auto id : app.menus) {
                auto* node = model_->node(id);
                if (!node) continue;
                list.push_back({static_cast<long long>(id), app.pid, app.spec.name, node->level(app.spec.layer),
                                node->spec.frame, node->spec.title, true});
            }
            for (auto id : app.windows) {
                auto* node = model_->node(id);
                if (!node) continue;
                list.push_back({static_cast<long long>(id), app.pid, app.spec.name, node->level(app.spec.layer),
                                node->spec.frame,
                                node->spec.title, node->orderedIn});
            }
        };
        // The frontmost application leads, and the loop below leaves it out so that it isn't
        // listed twice. With 3 in front among live 2, 3 and 5, the entries of 3 come first and the
        // loop adds those of 2 and 5.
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
    std::optional<Screen> mainScreen() override {
        std::unique_lock held(model_->lock);
        // The main screen is kept as an index, which may be out of range for the current list:
        // index 1 with a single screen gives nullopt instead of reading past the end.
        if (!model_->mainScreen || *model_->mainScreen >= model_->screens.size()) return std::nullopt;
        return model_->screens[*model_->mainScreen];
    }
    int currentPid() override {
        std::unique_lock held(model_->lock);
        return model_->ownPid;
    }
    void setActivationPolicy(ActivationPolicy policy) override {
        std::unique_lock held(model_->lock);
        // The request is recorded even when the program has no application entry; the spec changes
        // only if there is one, and activationPolicy reads it back from there.
        model_->application.activationPolicies.push_back(policy);
        if (auto* own = model_->app(model_->ownPid)) own->spec.activationPolicy = policy;
    }
    ActivationPolicy activationPolicy() override {
        std::unique_lock held(model_->lock);
        auto* own = model_->app(model_->ownPid);
        return own ? own->spec.activationPolicy : ActivationPolicy::Regular;
    }
    bool openURL(const std::string& url) override {
        // A copy of the handler, so the call can go on after the lock is released even if the
        // registration is replaced meanwhile.
        std::function<void(const std::string&)> handler;
        {
            std::unique_lock held(model_->lock);
            // Recorded before the lookup, so a URL that nothing handles is kept too, and the call
            // still returns true.
            model_->application.openedURLs.push_back(url);
            // The scheme is the text before the first colon: "abc:def?x" gives "abc". Without a
            // colon, find returns npos and the whole string is looked up.
            auto scheme = url.substr(0, url.find(':'));
            if (auto found = model_->urlHandlers.find(scheme); found != model_->urlHandlers.end())
                handler = found->second;
        }
        // The handling application launches and takes the desktop's lock itself.
        if (handler) handler(url);
        return true;
    }
    bool beginDraggingSession(const DragSession& session) override {
        std::unique_lock held(model_->lock);
        model_->dragSessions.push_back(session);
        return true;
    }
    bool openFile(const std::string& path) override {
        // A missing path is refused before anything is recorded, so openedFiles holds only paths
        // that existed when asked for.
        if (!Files::exists(path)) return false;
        std::unique_lock held(model_->lock);
        model_->application.openedFiles.push_back(path);
        return true;
    }
    void revealInFileViewer(const std::vector<std::string>& paths) override {
        std::unique_lock held(model_->lock);
        model_->application.revealedInViewer.push_back(paths);
    }

    bool terminateApplication(int pid) override {
        {
            std::unique_lock held(model_->lock);
            // An unknown pid leaves no quit request behind.
            if (!model_->app(pid)) return false;
            model_->application.quitRequests.push_back(pid);
        }
        terminateApp(model_, pid);
        return true;
    }
    // Launches nothing: it records the request and reports the configured openError. The
    // completion may be empty, and it is queued rather than called from here. The queued block
    // owns its copies and doesn't touch the model.
    void openApplication(const std::string& path, Instance instance,
                         std::function<void(std::optional<std::string>)> completion) override {
        std::optional<std::string> error;
        {
            std::unique_lock held(model_->lock);
            model_->application.openedApplications.emplace_back(path, instance);
            error = model_->fileFailures.openError;
        }
        // The system answers on a thread of its own.
        Queue::global()->async([error, completion = std::move(completion)] {
            if (completion) completion(error);
        });
    }

    long long publishWindow(const std::string& title, Rect frame, int layer) override {
        std::unique_lock held(model_->lock);
        return publishLocked(title, frame, layer);
    }
    // A panel is published like a window and then hidden under the same lock, so no reader of the
    // window list sees it on screen before orderWindow brings it to the front.
    long long publishPanel(const std::string& title, Rect frame, WindowStyle style) override {
        std::unique_lock held(model_->lock);
        auto window = publishLocked(title, frame, style.level);
        if (auto* node = model_->node(static_cast<std::uint64_t>(window))) {
            node->panelStyle = style;
            node->orderedIn = false;
        }
        return window;
    }
    // Acts on the program's own windows only; an id of another application is ignored. Any order
    // other than Front hides the window.
    void orderWindow(long long window, WindowOrder order) override {
        std::unique_lock held(model_->lock);
        if (auto* node = model_->node(static_cast<std::uint64_t>(window)); node && node->pid == model_->ownPid)
            node->orderedIn = order == WindowOrder::Front;
    }
    // The caller must hold the model's lock. Returns 0 when the program has no application entry,
    // otherwise the new node's id.
    long long publishLocked(const std::string& title, Rect frame, int layer) {
        auto* own = model_->app(model_->ownPid);
        if (!own) return 0;
        ElementSpec window;
        window.role = "AXWindow";
        window.title = title;
        window.frame = frame;
        window.attributes["AXLayer"] = double(layer);
        auto id = model_->build(own->pid, own->element, std::move(window));
        // The id goes into both the element's children and the application's window list.
        // withdrawWindow has to remove it from both.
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
        // The node is marked dead but stays in the model's node table; only the two references
        // made by publishLocked are erased.
        node->alive = false;
        if (auto* own = model_->app(model_->ownPid)) {
            std::erase(own->windows, id);
            std::erase(model_->nodes[own->element].children, id);
        }
    }

    // Builds a detached copy, so its callers run it while they hold the lock. An empty name is
    // reported as nullopt, not as an empty string.
    static RunningApplication describe(const App& app) {
        return {app.pid, app.spec.bundleIdentifier, app.spec.bundleURL,
                app.spec.name.empty() ? std::nullopt : std::optional(app.spec.name),
                app.spec.activationPolicy};
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

// Needs the model's lock. False means no such application. True with info still null means nothing
// came to the front, either because the application refuses activation or because it was already
// there. With 4 in front, activating 4 only unhides it, while activating 5 makes 5 frontmost and
// fills info.
bool activateLocked(Desktop::Model& model, int pid, nlohmann::json& info) {
    auto* app = model.app(pid);
    if (!app) return false;
    if (app->spec.knobs.refusesActivation) return true;
    model.unhide(*app);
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
    // A non-null info is the sign that the frontmost application changed, so repeated activation
    // posts no second notice.
    if (!info.is_null()) postOnMain(Notifications::applicationActivated, info, Center::Workspace);
    return true;
}

} // namespace

std::shared_ptr<Workspace> makeWorkspace(std::shared_ptr<Desktop::Model> model) {
    return std::make_shared<SimWorkspace>(std::move(model));
}

// Observers run later on the main queue, not inside this call, so the closure owns the name and
// info. The centre is looked up when the block runs; a value other than Workspace or Default means
// the distributed one.
void postOnMain(std::string name, nlohmann::json info, Center center) {
    Queue::main()->async([name = std::move(name), info = std::move(info), center] {
        auto& target = center == Center::Workspace   ? NotificationCenter::workspace()
                       : center == Center::Default ? NotificationCenter::shared()
                                                   : NotificationCenter::distributed();
        target.post(name, info);
    });
}

// The identifier's key is left out when there is none, so a reader must test for it: pid 12 alone
// gives {"pid": 12}.
nlohmann::json appInfo(const App& app) {
    nlohmann::json info{{"pid", app.pid}};
    if (app.spec.bundleIdentifier) info["bundleIdentifier"] = *app.spec.bundleIdentifier;
    return info;
}

} // namespace Platform::Sim
