// The program's application object on the simulated machine, and the system folders under the
// scenario's own root: nothing here reaches the machine's /Applications, /Volumes or Trash, and
// an exit is recorded instead of ending the test process.

#include "Platform/Sim/DesktopModel.hpp"

#include "Platform/Files.hpp"
#include "Platform/Sim/SimSafari.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>

namespace Platform::Sim {

namespace {

// The character after the prefix has to be a slash, or the path has to end there: "/Applications"
// and "/Applications/A.app" match, "/ApplicationsOld" does not.
bool underFolder(const std::string& path, std::string_view folder) {
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// Trash, copy and move first look at the scenario's failure switches, then do real file work
// through RealFiles on resolved paths. What a path may be used for is answered by SafariRules,
// apart from the folders the scenario made unwritable.
class SimFileManager final : public FileManager {
  public:
    explicit SimFileManager(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}

    // With a root of "/tmp/sim", "/Applications/A.app" becomes "/tmp/sim/Applications/A.app",
    // while "/Users/x/file" comes back unchanged. Callers hand in the unresolved path; the methods
    // below resolve it themselves.
    std::string resolve(const std::string& path) override {
        if (!underFolder(path, "/Applications") && !underFolder(path, "/Volumes")) return path;
        return root() + path;
    }
    // Carries the root already, so trashItem passes it on without resolving it.
    std::string trashFolder() override { return root() + "/.Trash"; }
    bool trashItem(const std::string& path, std::string& error) override {
        if (failures().trash) return refuse(path, error);
        return RealFiles::trashItem(resolve(path), trashFolder(), error);
    }
    bool copyItem(const std::string& from, const std::string& to, std::string& error) override {
        // The message names the destination here, since writing the copy is what is refused; trash
        // and move name the source item.
        if (failures().copy) return refuse(to, error);
        return RealFiles::copyItem(resolve(from), resolve(to), error);
    }
    bool moveItem(const std::string& from, const std::string& to, std::string& error) override {
        if (failures().move) return refuse(from, error);
        return RealFiles::moveItem(resolve(from), resolve(to), error);
    }
    bool mayRead(const std::string& path) override { return SafariRules::mayRead(path); }
    bool mayWrite(const std::string& path) override {
        // The failures are a copy taken under the lock, and the loop keeps that copy alive while
        // it runs. Paths are compared as the caller gave them, before resolving, so a listed
        // folder must be written the same way and without a trailing slash.
        for (auto& folder : failures().unwritableFolders)
            if (path == folder || path.starts_with(folder + "/")) return false;
        return SafariRules::mayWrite(path);
    }
    std::optional<std::string> groupContainer(const std::string& appGroup) override {
        return SafariRules::groupContainer(appGroup);
    }

  private:
    // Returns a copy, so the lock is free again before any file work starts.
    std::string root() {
        std::unique_lock held(model_->lock);
        return model_->systemRoot;
    }
    FileFailures failures() {
        std::unique_lock held(model_->lock);
        return model_->fileFailures;
    }
    // The result is false in every case, so a method can fill in the error and fail with one
    // return statement.
    static bool refuse(const std::string& path, std::string& error) {
        error = "You don't have permission to access \"" + path + "\".";
        return false;
    }
    std::shared_ptr<Desktop::Model> model_;
};

class SimApplication final : public Application {
  public:
    explicit SimApplication(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}

    void setQuitEventHandler(std::function<void(const AppleEvent&)> handler) override {
        std::unique_lock held(model_->lock);
        model_->quitHandler = std::move(handler);
    }
    // Becomes the frontmost application in the model and announces it only when that is a change;
    // a second call in a row raises the counter and posts nothing.
    void activateIgnoringOtherApps() override {
        nlohmann::json info;
        {
            std::unique_lock held(model_->lock);
            ++model_->application.activationsIgnoringOthers;
            // The program comes to the front, so that the keys typed next go to its key window.
            auto* own = model_->app(model_->ownPid);
            if (own && model_->frontmost != model_->ownPid) {
                model_->frontmost = model_->ownPid;
                info = appInfo(*own);
            }
        }
        // A null info means the program was in front already or has no entry in the model. Posting
        // waits until the lock is released.
        if (!info.is_null()) postOnMain(Notifications::applicationActivated, info, Center::Workspace);
    }
    void playSound(const std::string& name) override {
        std::unique_lock held(model_->lock);
        model_->application.sounds.push_back(name);
    }
    // Returns without waiting for a click: the alert is recorded, then the scenario's responder,
    // if one is set, plays the user's part on the calling thread.
    void runModalAlert(const Alert& alert) override {
        std::function<void(const Alert&)> responder;
        {
            std::unique_lock held(model_->lock);
            model_->application.alerts.push_back(alert);
            responder = model_->alertResponder;
        }
        // Called outside the lock, because a responder may well use Desktop functions that take
        // it.
        if (responder) responder(alert);
    }
    // Kept in order of registration; exitProcess walks the list backwards, so hooks added as A, B
    // run as B, A.
    void addExitHook(void (*hook)()) override {
        std::unique_lock held(model_->lock);
        model_->exitHooks.push_back(hook);
    }
    void ignoreSignal(int signal) override {
        std::unique_lock held(model_->lock);
        model_->application.ignoredSignals.push_back(signal);
    }
    // Installs no signal handler. Signals from repeated calls add up in the record, while the
    // prefix is that of the latest call.
    void terminateOnSignals(const std::vector<int>& signals, const std::string&, const std::string& prefix) override {
        std::unique_lock held(model_->lock);
        auto& record = model_->application;
        record.terminationSignals.insert(record.terminationSignals.end(), signals.begin(), signals.end());
        record.signalPrefix = prefix;
    }

  protected:
    bool grantsLocalMonitor() override {
        std::unique_lock held(model_->lock);
        return !model_->refusesLocalMonitors;
    }
    void localMonitorsChanged(int count) override {
        std::unique_lock held(model_->lock);
        model_->application.localMonitors = count;
    }
    // Unlike a real exit this returns to its caller, so code after it still runs. The recorded
    // status is what tells the rest of the simulation that the process has ended.
    void exitProcess(int status) override {
        std::vector<void (*)()> hooks;
        {
            std::unique_lock held(model_->lock);
            // The first status stays. A hook that ends up here again returns at once, so the hooks
            // do not run twice.
            if (model_->application.exitStatus) return;
            model_->application.exitStatus = status;
            // Hooks run from a copy and without the lock, since they may call back into the
            // simulation. One registered while they run is not in the copy and is not called.
            hooks = model_->exitHooks;
        }
        // As `exit` does: the last registered first.
        for (auto hook = hooks.rbegin(); hook != hooks.rend(); ++hook) {
            (*hook)();
            // The count goes up after the hook has returned, so it tells how many hooks finished.
            std::unique_lock held(model_->lock);
            ++model_->application.exitHooksRun;
        }
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

} // namespace

std::shared_ptr<FileManager> makeFileManager(std::shared_ptr<Desktop::Model> model) {
    return std::make_shared<SimFileManager>(std::move(model));
}

std::shared_ptr<Application> makeApplication(std::shared_ptr<Desktop::Model> model) {
    return std::make_shared<SimApplication>(std::move(model));
}

void Desktop::setBundle(Bundle bundle) {
    installMainBundle(std::move(bundle));
}

void Desktop::setProcessInfo(ProcessInfo info) {
    installProcessInfo(std::move(info));
}

const std::string& Desktop::systemRoot() const {
    return model_->systemRoot; // fixed at construction
}

// Replaces the whole set. The file manager reads it anew for each operation, so the change applies
// from the next one.
void Desktop::setFileFailures(FileFailures failures) {
    std::unique_lock held(model_->lock);
    model_->fileFailures = std::move(failures);
}

// A snapshot by value; later activity does not show in it.
ApplicationRecord Desktop::application() {
    std::unique_lock held(model_->lock);
    return model_->application;
}

void Desktop::setRefusesLocalMonitors(bool refuses) {
    std::unique_lock held(model_->lock);
    model_->refusesLocalMonitors = refuses;
}

// Read by createTap only when an active tap is requested, so taps that exist already keep working.
void Desktop::setRefusesActiveTaps(bool refuses) {
    std::unique_lock held(model_->lock);
    model_->refusesActiveTaps = refuses;
}

void Desktop::setAlertResponder(std::function<void(const Alert&)> responder) {
    std::unique_lock held(model_->lock);
    model_->alertResponder = std::move(responder);
}

// Runs later on the main queue and holds the model itself, so the task does not depend on this
// Desktop still existing. An installed handler replaces the default termination.
void Desktop::sendQuitEvent(std::optional<int> senderPid) {
    auto model = model_;
    Queue::main()->async([model, senderPid] {
        std::function<void(const AppleEvent&)> handler;
        {
            std::unique_lock held(model->lock);
            // Checked when the task runs, not when it was queued: of two quit events sent
            // together, the second is dropped if the first ended the program.
            if (model->application.exitStatus) return; // an ended process hears nothing
            handler = model->quitHandler;
        }
        // The lock is free by now, which matters because the handler may lead to exitProcess, and
        // that takes it.
        if (handler) {
            handler(AppleEvent{senderPid});
            return;
        }
        Platform::application().terminate(); // the application's own handling
    });
}

void Desktop::reopen(bool hasVisibleWindows) {
    auto model = model_;
    Queue::main()->async([model, hasVisibleWindows] {
        {
            // The inner block drops the lock before the application is called, since its reopen
            // code may use the model.
            std::unique_lock held(model->lock);
            if (model->application.exitStatus) return;
        }
        Platform::application().reopen(hasVisibleWindows);
    });
}

} // namespace Platform::Sim
