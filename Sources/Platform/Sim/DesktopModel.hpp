#pragma once
// The desktop's internal state, shared by the files that implement the platform interfaces over
// it. Not for product code or tests.

#include "Platform/CodeSigning.hpp"
#include "Platform/FileManager.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Process.hpp"
#include "Platform/Sim/Desktop.hpp"
#include "Platform/Sim/SimLists.hpp"
#include "Platform/Utf.hpp"

#include <nlohmann/json_fwd.hpp>

namespace Platform::Sim {

inline constexpr std::uint64_t systemWideId = 1;

struct TextSnapshot {
    Clock::time_point at;
    std::u16string value;
    long long anchor, head;
};

struct Node {
    std::uint64_t id = 0;
    int pid = 0;
    ElementSpec spec; // children moved out into `children`
    std::uint64_t parent = 0;
    std::vector<std::uint64_t> children;
    bool alive = true;
    std::optional<double> timeout;
    std::deque<TextSnapshot> history; // recent text states, for stale reads
    std::vector<TextSnapshot> undo, redo;
    bool typing = false; // the last edit typed characters: further typing joins its undo step
    std::vector<AccessRecord> accesses;
    // The program's own panels: how they stand, and whether they are ordered in.
    std::optional<WindowStyle> panelStyle;
    bool orderedIn = true;
    std::uint64_t verticalBar = 0; // a scroll view's bar
    std::uint64_t barOf = 0;       // a bar's scroll view
    // A window's level: its own where it has one ("AXLayer"), else its application's.
    int level(int applicationLayer) const {
        auto found = spec.attributes.find("AXLayer");
        if (found == spec.attributes.end()) return applicationLayer;
        auto* number = found->second.get<double>();
        return number ? static_cast<int>(*number) : applicationLayer;
    }
    bool hitByPointer() const { return orderedIn && (!panelStyle || panelStyle->mouse == MouseEvents::Accepted); }
};

// How an edit joins the undo history: typed characters run together into one step.
enum class UndoGrouping { NewStep, ContinueTyping };
enum class UndoDirection { Back, Forward };

inline TextSnapshot snapshotOf(const TextState& text) {
    return {Clock::now(), text.value, text.anchor, text.head};
}

struct App {
    int pid = 0;
    ApplicationSpec spec;
    std::uint64_t element = 0;
    std::vector<std::uint64_t> windows;
    std::vector<std::uint64_t> menus; // open menus, on screen as windows of their own
    std::uint64_t menuBar = 0, extrasMenuBar = 0;
    std::uint64_t focused = 0;
    std::shared_ptr<RunLoop> loop;   // applies delivered keys
    std::shared_ptr<RunLoop> axLoop; // answers accessibility calls that run fixture code
    std::optional<double> timeout;
    std::uint32_t deadKeyState = 0;
    int applying = 0; // delivered keys still waiting out the application's latency
    std::shared_ptr<Behaviour> behaviour;
    bool alive = true;
    bool hidden = false; // Command+H: its windows are off screen until it comes forward
    // EscapeKey::LeavesField: the presses in a row on the field `escapesIn`.
    std::uint64_t escapesIn = 0;
    int escapes = 0;
};

struct TapState {
    TapLocation location = TapLocation::Session;
    TapOptions options = TapOptions::Default;
    std::uint64_t mask = 0;
    TapCallback callback;
    bool enabled = true;
    bool valid = true;
    std::shared_ptr<RunLoop> loop;   // applies delivered keys
    std::shared_ptr<RunLoop> axLoop; // answers accessibility calls that run fixture code
};

struct Posted {
    Event event;
    TapLocation location;
    bool hardware;
};

struct Desktop::Model {
    Lock lock;
    Condition streamChanged;
    Condition appChanged; // an application was un-hung

    std::map<std::uint64_t, Node> nodes;
    std::uint64_t nextId = 100;
    std::map<int, App> apps;
    int nextPid = 500;
    std::optional<int> frontmost;
    int ownPid = 0;

    Permissions permissions;
    std::vector<Screen> screens;
    std::optional<size_t> mainScreen = 0; // index into `screens`
    long long nextDisplayId = 1;
    bool setGlobalDomain = false; // the scenario changed the shared settings; undone as it ends
    Duration tapTimeout = seconds(1);
    bool markerRangeFunctions = true;
    long long accessibilityRequests = 0;
    std::vector<RequestRecord> requestRecord;
    double globalTimeout = 6.0;

    std::vector<std::shared_ptr<TapState>> taps;
    std::deque<Posted> stream;
    std::deque<std::pair<Clock::time_point, Event>> scheduledHardware; // in order of time
    int delivering = 0;
    int drifting = 0; // caret drifts still to come
    bool streamStarted = false;
    bool stopping = false;
    Point pointer;
    // One of the program's own windows that took a left press: the window server hands it the
    // drag and the release, wherever the pointer goes.
    std::optional<std::uint64_t> ownWindowPress;
    std::uint64_t heldFlags = 0; // modifiers held on the hardware keyboard
    std::set<std::uint16_t> hardwareKeysDown; // key codes down on the hardware, as of the event in hand

    std::map<std::uint32_t, std::uint32_t> keyMapping;
    std::vector<std::string> toolCalls;
    std::map<std::string, SimulatedTool> tools;
    std::vector<std::pair<ServedMatcher, ServedEntry>> served;
    std::shared_ptr<StandardStreams> ownStreams; // the program's own, a scenario's to feed and read
    int nextToolPid = 70000;
    HidToolKnobs hidTool;
    ToolKnobs privacyTool; // the privacy database's reset tool
    std::map<std::string, std::function<void(const std::string&)>> urlHandlers; // by scheme
    std::vector<DragSession> dragSessions;
    std::vector<HidRun> hidRuns; // in the order the runs ended
    std::vector<InputSource> sources;
    std::string currentSource;

    std::vector<std::pair<Element, std::string>> actions;
    std::vector<Delivered> delivered;
    std::vector<ClickRecord> clicks;
    std::vector<WheelRecord> wheels;
    std::optional<int> menuBarOwner;
    ListRecords lists;

    ApplicationRecord application;
    bool refusesLocalMonitors = false;
    bool refusesActiveTaps = false;
    FileFailures fileFailures;
    std::function<void(const Alert&)> alertResponder;
    std::function<void(const AppleEvent&)> quitHandler;
    std::vector<void (*)()> exitHooks;
    std::string systemRoot;

    std::optional<std::string> signingTeam; // absent: nothing is signed
    std::vector<DiagnosticPayload> diagnostics; // waiting for a metric subscriber
    std::vector<std::weak_ptr<MetricSubscriber>> metricSubscribers;
    std::optional<std::string> crashCatcherFolder;

    std::map<std::string, std::string> applicationBundles; // bundle identifier -> path
    LoginItemAnswer loginItemAnswer = LoginItemAnswer::Registers;
    LoginItemStatus loginItemStatus = LoginItemStatus::notRegistered;
    std::deque<std::optional<std::string>> openPanelAnswers;
    std::vector<OpenPanelOptions> openPanels;

    long long pasteboardCount = 0;
    std::vector<PasteboardItem> pasteboard;

    std::map<std::string, SimMovie> movies; // path -> movie
    std::vector<MovieAction> movieActions;
    std::vector<HapticPattern> haptics;

    // Helpers; call with `lock` held.
    Node* node(std::uint64_t id) {
        auto found = nodes.find(id);
        return found == nodes.end() || !found->second.alive ? nullptr : &found->second;
    }
    App* app(int pid) {
        auto found = apps.find(pid);
        return found == apps.end() || !found->second.alive ? nullptr : &found->second;
    }
    std::uint64_t build(int pid, std::uint64_t parent, ElementSpec spec);
    // A scroll view's offset moved by wheel deltas (positive: towards the top and left), clamped.
    void scrollBy(Node& view, double dx, double dy);
    // After a scroll view's offset moved: a text view that is its document shows from there.
    void documentFollows(Node& view);
    // After every change of a text element: its own rules (final line break, scrolling the caret
    // into view, paragraph blocks), then the history that stale reads see.
    void textChanged(Node& node);
    // After an edit that changed the text: keeps the text as it was for Command+Z, and forgets
    // what was undone.
    void rememberForUndo(Node& node, TextSnapshot before, UndoGrouping grouping);
    // Command+Z and Command+Shift+Z: one step back or forward; false when there is none.
    bool undo(Node& node, UndoDirection direction);
    void destroySubtree(std::uint64_t id);
    // A hardware key event taken from the stream: the HID state of its key follows it.
    void noteHardware(const Event& event) {
        if (event.type() == EventType::KeyDown)
            hardwareKeysDown.insert(event.keyCode());
        else if (event.type() == EventType::KeyUp)
            hardwareKeysDown.erase(event.keyCode());
    }
    // A new node with the old one's frame, attributes and place (the old one dies); 0: none.
    std::uint64_t replaceNode(std::uint64_t id);
    const InputSource* currentLayoutSource() const;
    // Hides the application and answers the application that is frontmost now, if the front
    // moved to another one (its activation notice is the caller's to post, without the lock).
    std::optional<int> hide(App& app);
    void unhide(App& app);
    std::uint64_t focusedNode(); // the frontmost application's focused element, or 0
};

// Posts the activation notice of the application now frontmost (call without the lock).
void postActivated(const std::shared_ptr<Desktop::Model>& model, int pid);
// Applies a delivered key to the application's focused element (on the application's thread).
void applyKey(const std::shared_ptr<Desktop::Model>& model, int pid, const Event& event);
// Runs the event stream: taps, then the target application (on the stream's own thread).
void runEventStream(std::shared_ptr<Desktop::Model> model);
// Delivers a key or mouse event that passed the taps to its application.
void deliver(const std::shared_ptr<Desktop::Model>& model, const Event& event);

void disableTapsByUserInput(Desktop::Model& model);
// Ends an application as a quit would: its elements die and its termination notice goes out.
void terminateApp(const std::shared_ptr<Desktop::Model>& model, int pid);

std::shared_ptr<Accessibility> makeAccessibility(std::shared_ptr<Desktop::Model> model);
std::shared_ptr<EventSystem> makeEventSystem(std::shared_ptr<Desktop::Model> model);
std::shared_ptr<Workspace> makeWorkspace(std::shared_ptr<Desktop::Model> model);
std::shared_ptr<InputSources> makeInputSources(std::shared_ptr<Desktop::Model> model);
std::shared_ptr<Pasteboard> makePasteboard(std::shared_ptr<Desktop::Model> model);
std::shared_ptr<ProcessLauncher> makeLauncher(std::shared_ptr<Desktop::Model> model);
// A launch a served program takes, else absent (ServedPrograms.cpp).
std::shared_ptr<Process> launchServed(const std::shared_ptr<Desktop::Model>& model, const ProcessSpec& spec);
// True (with `error`) for a launch of the program's own executable that nothing serves.
std::shared_ptr<StandardStreams> makeScenarioStreams();
bool refusesOwnExecutable(const std::shared_ptr<Desktop::Model>& model, const ProcessSpec& spec, std::string& error);
std::shared_ptr<FileManager> makeFileManager(std::shared_ptr<Desktop::Model> model);
std::shared_ptr<Application> makeApplication(std::shared_ptr<Desktop::Model> model);
std::shared_ptr<CodeSigning> makeCodeSigning(std::shared_ptr<Desktop::Model> model);
std::shared_ptr<MetricManager> makeMetricManager(std::shared_ptr<Desktop::Model> model);
std::shared_ptr<LoginItems> makeLoginItems(std::shared_ptr<Desktop::Model> model);
std::shared_ptr<OpenPanel> makeOpenPanel(std::shared_ptr<Desktop::Model> model);
// Movies and haptics (SimMedia.cpp).
void installMedia(std::shared_ptr<Desktop::Model> model);

// Workspace notices go out on the main thread, as the system sends them.
enum class Center { Workspace, Distributed, Default };
void postOnMain(std::string name, nlohmann::json info, Center center);
nlohmann::json appInfo(const App& app);

using Platform::toUtf16;
using Platform::toUtf8;

} // namespace Platform::Sim
