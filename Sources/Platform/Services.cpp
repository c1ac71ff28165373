// Installation of the system-facing services (each world has its own), and what stands in for them on a machine that has
// no desktop: an untrusted accessibility API, an event system that creates no tap, an empty
// workspace, no input sources, an in-memory pasteboard.

#include "Platform/Accessibility.hpp"
#include "Platform/Application.hpp"
#include "Platform/CodeSigning.hpp"
#include "Platform/MetricManager.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Events.hpp"
#include "Platform/FileManager.hpp"
#include "Platform/InputSources.hpp"
#include "Platform/Lock.hpp"
#include "Platform/LoginItems.hpp"
#include "Platform/OpenPanel.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Workspace.hpp"
#include "Platform/World.hpp"

#include <atomic>
#include <unistd.h>

namespace Platform {

namespace {

// Reports the process as untrusted and fails each operation that returns an AXError with
// APIDisabled. The output arguments are left untouched, so callers must look at the error before
// reading them.
class NoAccessibility final : public Accessibility {
  public:
    bool isProcessTrusted() override { return false; }
    // A non-default handle, but queries made on it here still fail with APIDisabled.
    Element systemWide() override { return Element{1}; }
    Element application(int) override { return {}; }
    AXError pid(Element, int&) override { return AXError::APIDisabled; }
    AXError copyAttribute(Element, std::string_view, AXValue&) override { return AXError::APIDisabled; }
    AXError copyMultipleAttributeValues(Element, const std::vector<std::string>&, std::vector<AXValue>&) override {
        return AXError::APIDisabled;
    }
    AXError copyAttributeNames(Element, std::vector<std::string>&) override { return AXError::APIDisabled; }
    AXError isAttributeSettable(Element, std::string_view, bool&) override { return AXError::APIDisabled; }
    AXError setAttribute(Element, std::string_view, const AXValue&) override { return AXError::APIDisabled; }
    AXError copyParameterizedAttribute(Element, std::string_view, const AXValue&, AXValue&) override {
        return AXError::APIDisabled;
    }
    AXError copyParameterizedAttributeNames(Element, std::vector<std::string>&) override {
        return AXError::APIDisabled;
    }
    AXError copyActionNames(Element, std::vector<std::string>&) override { return AXError::APIDisabled; }
    AXError performAction(Element, std::string_view) override { return AXError::APIDisabled; }
    AXError setMessagingTimeout(Element, double) override { return AXError::APIDisabled; }
    AXError elementAtPosition(Element, Point, Element&) override { return AXError::APIDisabled; }
    // Agrees with the two functions below, which have no marker to give for any range.
    bool markerRangeFunctionsAvailable() override { return false; }
    std::optional<TextMarker> markerRangeStart(const TextMarkerRange&) override { return std::nullopt; }
    std::optional<TextMarker> markerRangeEnd(const TextMarkerRange&) override { return std::nullopt; }
};

// Posted events are dropped, and the pointer and key queries answer with fixed values: the default
// point, no flags and no key down.
class NoEvents final : public EventSystem {
  public:
    void post(TapLocation, const Event&) override {}
    std::shared_ptr<EventTap> createTap(TapLocation, TapPlacement, TapOptions, std::uint64_t,
                                        TapCallback) override {
        // Callers must check for null before using the tap; the callback is discarded and will not
        // be called.
        return nullptr;
    }
    bool preflightListenAccess() override { return false; }
    Point pointerLocation() override { return {}; }
    std::uint64_t currentFlags() override { return 0; }
    bool hardwareKeyDown(std::uint16_t) override { return false; }
};

// Has neither a current source nor a list to choose from, so select refuses every identifier.
class NoInputSources final : public InputSources {
  public:
    std::optional<InputSource> currentKeyboardInputSource() override { return std::nullopt; }
    std::optional<InputSource> currentKeyboardLayoutInputSource() override { return std::nullopt; }
    std::vector<InputSource> list(bool) override { return {}; }
    bool select(const std::string&) override { return false; }
    std::uint32_t keyboardType() override { return 40; }
};

// Holds its items in this process only. Each method takes the lock for its whole body, so a reader
// gets the items from before or after a write, not a half-written list.
class MemoryPasteboard final : public Pasteboard {
  public:
    long long changeCount() override {
        std::unique_lock held(lock_);
        return count_;
    }
    long long clearContents() override {
        std::unique_lock held(lock_);
        items_.clear();
        // Only clearing moves the count. Starting at 0, a clear followed by two writes leaves it
        // at 1, and clearing an already empty pasteboard still counts as a change.
        return ++count_;
    }
    bool writeItems(const std::vector<PasteboardItem>& items) override {
        std::unique_lock held(lock_);
        // Adds to what is there, so replacing the contents takes a clearContents first. An empty
        // list adds nothing and still succeeds.
        items_.insert(items_.end(), items.begin(), items.end());
        return true;
    }
    std::vector<PasteboardItem> items() override {
        std::unique_lock held(lock_);
        // Returned as a copy, so the caller can go through the items after the lock is released
        // while others write.
        return items_;
    }

  private:
    Lock lock_;
    long long count_ = 0;
    std::vector<PasteboardItem> items_;
};

// Without a service manager nothing can become a login item.
class NoLoginItems final : public LoginItems {
  public:
    LoginItemStatus status() override { return LoginItemStatus::notFound; }
    bool registerMainApp(std::string& error) override {
        error = "login items are not available on this machine";
        return false;
    }
    // Fails in the same way as registering, with the same text in error.
    bool unregisterMainApp(std::string& error) override { return registerMainApp(error); }
};

// Without a desktop there is nobody to answer a panel: every panel is cancelled.
class NoOpenPanel final : public OpenPanel {
  public:
    std::optional<std::string> runModal(const OpenPanelOptions&) override { return std::nullopt; }
};

// Shows no applications, windows or screens and refuses to activate, open or terminate anything.
// The process id is real, and the activation policy is remembered. Windows and panels get numbers
// but are not recorded, so windowList stays empty after publishing.
class NoWorkspace final : public Workspace {
  public:
    std::vector<RunningApplication> runningApplications() override { return {}; }
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    bool activate(int) override { return false; }
    std::vector<WindowInfo> windowList() override { return {}; }
    std::vector<Screen> screens() override { return {}; }
    std::optional<Screen> mainScreen() override { return std::nullopt; }
    std::optional<RunningApplication> menuBarOwningApplication() override { return std::nullopt; }
    int currentPid() override { return static_cast<int>(::getpid()); }
    // Stored only so that activationPolicy reads back what was set; it starts as Regular.
    void setActivationPolicy(ActivationPolicy policy) override { policy_ = policy; }
    ActivationPolicy activationPolicy() override { return policy_; }
    bool openURL(const std::string&) override { return false; }
    bool terminateApplication(int) override { return false; }
    void openApplication(const std::string& path, Instance,
                         std::function<void(std::optional<std::string>)> completion) override {
        // The path is captured by copy because the caller's string may be gone when the work runs.
        // The completion may be empty, so it is tested before the call.
        Queue::global()->async([path, completion = std::move(completion)] {
            if (completion) completion("no application can be opened here: " + path);
        });
    }
    // Numbers start at 1 and come from the counter that publishPanel uses too: a window and then a
    // panel get 1 and 2, so no two share a number.
    long long publishWindow(const std::string&, Rect, int) override { return ++windows_; }
    void moveWindow(long long, Rect) override {}
    void withdrawWindow(long long) override {}
    long long publishPanel(const std::string&, Rect, WindowStyle) override { return ++windows_; }
    void orderWindow(long long, WindowOrder) override {}

  private:
    // Atomic, since publishing and the policy calls take no lock and may come from several
    // threads.
    std::atomic<long long> windows_{0};
    std::atomic<ActivationPolicy> policy_{ActivationPolicy::Regular};
};

} // namespace

// Fills every slot that get() reads, because get() dereferences the pointer without a test. A new
// kind of service needs a line here as well as its accessor and install function. The process
// information and time zone are not set here.
std::unique_ptr<detail::Services> detail::makeServices() {
    auto services = std::make_unique<Services>();
    services->accessibility = std::make_shared<NoAccessibility>();
    services->events = std::make_shared<NoEvents>();
    services->inputSources = std::make_shared<NoInputSources>();
    services->pasteboard = std::make_shared<MemoryPasteboard>();
    services->workspace = std::make_shared<NoWorkspace>();
    // This service and the next three come from makers defined with their own services; the
    // install functions below use the same makers as fallbacks.
    services->fileManager = makeFileManager();
    services->application = makeApplication();
    services->codeSigning = makeCodeSigning();
    services->metricManager = makeMetricManager();
    services->loginItems = std::make_shared<NoLoginItems>();
    services->openPanel = std::make_shared<NoOpenPanel>();
    return services;
}

namespace {

// Services are swapped only while no product thread of the world uses them (before a scenario
// starts); an empty one puts the stand-in back.
template <class Service> Service& get(std::shared_ptr<Service> detail::Services::*slot) {
    auto& services = *detail::currentWorld().services;
    std::unique_lock held(services.lock);
    // The lock covers only the reading of the pointer. The returned reference does not own the
    // service; the slot does, until another one is installed.
    return *(services.*slot);
}

// Stores the given service or, when it is empty, what fallback makes, so the slot does not become
// null. The fallback is called with the services' lock held, and the old service may end there
// too, so neither may ask for that lock.
template <class Service>
void set(std::shared_ptr<Service> detail::Services::*slot, std::shared_ptr<Service> service,
         std::shared_ptr<Service> (*fallback)()) {
    auto& services = *detail::currentWorld().services;
    std::unique_lock held(services.lock);
    services.*slot = service ? std::move(service) : fallback();
}

template <class Service, class Fallback>
void set(std::shared_ptr<Service> detail::Services::*slot, std::shared_ptr<Service> service) {
    // The lambda captures nothing, so it converts to the plain function pointer that the other
    // form takes. That conversion needs the exact return type, hence the cast to the interface.
    set<Service>(slot, std::move(service), [] { return std::static_pointer_cast<Service>(std::make_shared<Fallback>()); });
}

} // namespace

// Looks the service up in the current world on each call, so code that keeps the reference goes on
// using the old object after an install.
Accessibility& accessibility() {
    return get(&detail::Services::accessibility);
}
void installAccessibility(std::shared_ptr<Accessibility> implementation) {
    set<Accessibility, NoAccessibility>(&detail::Services::accessibility, std::move(implementation));
}
EventSystem& events() {
    return get(&detail::Services::events);
}
void installEvents(std::shared_ptr<EventSystem> implementation) {
    set<EventSystem, NoEvents>(&detail::Services::events, std::move(implementation));
}
InputSources& inputSources() {
    return get(&detail::Services::inputSources);
}
void installInputSources(std::shared_ptr<InputSources> implementation) {
    set<InputSources, NoInputSources>(&detail::Services::inputSources, std::move(implementation));
}
Pasteboard& generalPasteboard() {
    return get(&detail::Services::pasteboard);
}
// An empty pointer gives a new MemoryPasteboard, so its items are gone and its change count starts
// again at 0.
void installPasteboard(std::shared_ptr<Pasteboard> implementation) {
    set<Pasteboard, MemoryPasteboard>(&detail::Services::pasteboard, std::move(implementation));
}
LoginItems& loginItems() {
    return get(&detail::Services::loginItems);
}
void installLoginItems(std::shared_ptr<LoginItems> implementation) {
    set<LoginItems, NoLoginItems>(&detail::Services::loginItems, std::move(implementation));
}
OpenPanel& openPanel() {
    return get(&detail::Services::openPanel);
}
void installOpenPanel(std::shared_ptr<OpenPanel> implementation) {
    set<OpenPanel, NoOpenPanel>(&detail::Services::openPanel, std::move(implementation));
}
Workspace& workspace() {
    return get(&detail::Services::workspace);
}
// An empty pointer gives a new NoWorkspace, with the policy back at Regular and the next window
// numbered 1.
void installWorkspace(std::shared_ptr<Workspace> implementation) {
    set<Workspace, NoWorkspace>(&detail::Services::workspace, std::move(implementation));
}

FileManager& fileManager() {
    return get(&detail::Services::fileManager);
}
// Goes back to the maker that makeServices used, since the default here is not one of the classes
// above. The service type is deduced from the slot and the maker.
void installFileManager(std::shared_ptr<FileManager> implementation) {
    set(&detail::Services::fileManager, std::move(implementation), &detail::makeFileManager);
}
Application& application() {
    return get(&detail::Services::application);
}
// As for the file manager, an empty pointer builds a new default instead of bringing back the
// object made at the start.
void installApplication(std::shared_ptr<Application> implementation) {
    set(&detail::Services::application, std::move(implementation), &detail::makeApplication);
}

CodeSigning& codeSigning() {
    return get(&detail::Services::codeSigning);
}
void installCodeSigning(std::shared_ptr<CodeSigning> implementation) {
    set(&detail::Services::codeSigning, std::move(implementation), &detail::makeCodeSigning);
}
MetricManager& metricManager() {
    return get(&detail::Services::metricManager);
}
void installMetricManager(std::shared_ptr<MetricManager> implementation) {
    set(&detail::Services::metricManager, std::move(implementation), &detail::makeMetricManager);
}

// Gives the text of the first item that has any: with an item without text, then "a", then "b",
// the answer is "a". Nothing is joined, and an item holding an empty string still counts as found.
std::optional<std::string> Pasteboard::string() {
    for (auto& item : items())
        if (auto found = item.data.find(pasteboardStringType); found != item.data.end()) return found->second;
    return std::nullopt;
}

bool Pasteboard::setString(const std::string& text) {
    // Clearing comes first because writeItems may add to the present items, as MemoryPasteboard
    // does. There it is also the step that raises the change count.
    clearContents();
    // One item with a single entry, under the same type that string() looks for.
    return writeItems({PasteboardItem{{{pasteboardStringType, text}}}});
}

} // namespace Platform
