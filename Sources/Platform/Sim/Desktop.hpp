#pragma once
// Desktop: the simulated machine behind the platform interfaces.
//
// It holds applications (pid, bundle identifier, name, element tree, a thread of their own that
// applies delivered keys after the application's processing latency), the focus, the screens and
// window list, the permissions, the input sources, the pasteboard, the system key mapping and the
// event stream with its taps. Fixtures build applications from `ElementSpec` trees; knobs change
// an application's behaviour (latency, stale reads, ignored writes, a hang). Every handle the
// product sees is plain data (ids), and product code reaches all of this only through the
// platform interfaces, which `Desktop::install()` points here.
//
// One lock guards the whole model; it is never held while the product's code runs, while a
// thread sleeps or while a tap callback is waited for.

#include "Platform/Accessibility.hpp"
#include "Platform/Application.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Events.hpp"
#include "Platform/Haptics.hpp"
#include "Platform/InputSources.hpp"
#include "Platform/MetricManager.hpp"
#include "Platform/MoviePlayer.hpp"
#include "Platform/Lock.hpp"
#include "Platform/LoginItems.hpp"
#include "Platform/OpenPanel.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Process.hpp"
#include "Platform/StandardStreams.hpp"
#include "Platform/ProcessInfo.hpp"
#include "Platform/RunLoop.hpp"
#include "Platform/Workspace.hpp"

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Sim {

// How a script-driven editable area of a web page shows its text to accessibility: through text
// markers (opaque positions over the text, "AXSelectedTextMarkerRange" and the marker queries), and
// optionally as one "AXGroup" child per paragraph (a line of the text), each holding an
// "AXStaticText" with the paragraph's text. The blocks follow every change of the text; a block
// whose paragraph is empty carries the DOM class "is-empty" besides `blockClass`.
struct WebText {
    bool paragraphBlocks = false;
    std::string blockClass = "paragraph";
    bool plainSelectionRefused = false; // "AXSelectedTextRange" writes fail: markers only
    bool caretSkipsLineBreak = false;   // a selection end written in front of "\n" lands after it
    bool caretWritesNeverShow = false;  // caret writes by "AXSelectedTextRange" are taken and never applied
    Duration caretWritesLate{};         // caret writes by "AXSelectedTextRange" are taken and shown this late
    // The text is reached through markers alone: "AXValue", "AXSelectedTextRange" and the other
    // plain text attributes answer nothing and take no writes (Mail's compose body).
    bool markersOnly = false;
    // A typed space that ends its paragraph is kept as a no-break space (U+00A0), as a page keeps
    // it from collapsing; typing on after it makes it a plain space again.
    bool noBreakSpaceAtParagraphEnd = false;
    // Markers handed out before the text last changed are refused.
    bool staleMarkersAfterEdit = false;
};

// A text element's editable state, in UTF-16 units as accessibility counts them.
struct TextState {
    std::u16string value;
    long long anchor = 0, head = 0; // selection = [min, max]; head moves with Shift
    bool multiLine = true;
    bool secure = false;      // a password field: "AXValue" reads as bullets, nothing is copied
    bool secureInput = false; // while focused, the application hides keys from session taps
    bool editable = true;
    bool unreadable = false;  // the text attributes answer no value; keys still type and edit
    bool selectionUnreadable = false; // "AXSelectedTextRange" answers no value
    // What "AXValue" reports while the text is empty (a web editor's placeholder, an editor's
    // lone line break); the selection and the markers still see the empty text.
    std::optional<std::u16string> shownWhenEmpty;
    // The view always ends with a line break: a change that leaves none gets one appended.
    bool keepsFinalNewline = false;
    std::optional<WebText> web; // present: a web editor answering text markers
    long long topLine = 0;      // first line shown; a multi-line view scrolls to keep the caret in view
    Range selection() const { return {std::min(anchor, head), std::abs(head - anchor)}; }
    void select(long long location, long long length) {
        anchor = location;
        head = location + length;
    }
};

// Answers a parameterised attribute (text markers, fixture-specific queries); absent: unsupported.
using ParameterizedHandler = std::function<std::optional<AXValue>(const AXValue& parameter)>;
using ActionHandler = std::function<void()>;

// A scrollable view: content larger than its frame, shown from `offset` (the content point at the
// frame's top-left). Wheel events under the pointer move the offset, clamped at both ends; with
// `verticalBar` the view has an "AXScrollBar" child, its "AXVerticalScrollBar", whose settable
// "AXValue" (0 at the top, 1 at the bottom) follows and sets the vertical offset.
struct ScrollContent {
    Size content;
    Point offset;
    bool verticalBar = false;
};

struct ElementSpec {
    std::string role;
    std::string subrole;
    std::string title;
    Rect frame;
    std::map<std::string, AXValue> attributes; // any further attribute, by its system name
    std::set<std::string> settable;            // further attributes a write is accepted for
    std::vector<std::string> actions;          // "AXPress", "AXShowMenu", ...
    std::optional<TextState> text;             // present: behaves as a text view or field
    std::optional<ScrollContent> scroll;       // present: scrolls with the wheel
    bool focused = false;                      // the application's focused element
    std::vector<ElementSpec> children;
    std::map<std::string, ParameterizedHandler> parameterized;
    std::map<std::string, ActionHandler> actionHandlers;
    // Actions the element offers but cannot complete when asked (they answer CannotComplete).
    std::set<std::string> failingActions;
    // A window's will-close notice, on its application's thread, as its close button closes it.
    ActionHandler willClose;
    // A left click on it performs its "AXPress" instead of focusing or bringing its application
    // forward (a Dock item, a menu-bar item).
    bool pressedByClick = false;
};

// After a selection write the application moves the caret once more by itself: `writes` more
// selection writes are each followed, `after` later, by the selection collapsing to its end.
struct CaretDrift {
    int writes = 0;
    Duration after = milliseconds(10);
};

// What the application does with an Esc that reaches its focused field.
enum class EscapeKey {
    Ignored,       // the field keeps the focus
    ClosesWindow,  // a dialog: the field's window goes, and the focus with it
    ReplacesField, // the field stays but its element is replaced by a new one with the same frame
    // A one-line field of the application's own (not a web page's input, not a text view) gives
    // up the focus after `escapesToLeave` presses in a row: a press while it holds text clears the
    // text instead and starts the count again. The focus goes to the window's page, list or table,
    // else to the window.
    LeavesField,
};

struct ApplicationKnobs {
    Duration accessibilityLatency = milliseconds(1); // every accessibility call on the app
    Duration keyLatency = milliseconds(2);           // from delivery to applying a key
    Duration staleReads = Duration::zero();          // value and selection reads lag this much
    bool ignoresValueWrites = false;                 // writes answer success and change nothing
    bool valueWritesFail = false;                    // "AXValue" and "AXSelectedText" writes answer an error
    Duration writeLatency = Duration::zero();        // text writes answer at once and show this much later
    Duration selectionLatency = Duration::zero();    // selection writes answer at once and show later
    Duration pasteLatency = Duration::zero();        // Command+V pastes this long after the key lands
    bool ignoresSelectionWrites = false;
    bool ignoresEventStrings = false; // types from the key code even when a string was set
    bool hung = false;                // accessibility calls time out; keys wait
    bool zeroSizeBounds = false;      // "AXBoundsForRange" answers an empty rectangle at the origin
    CaretDrift caretDrift;
    bool ignoresPaste = false; // Command+V lands and pastes nothing
    EscapeKey onEscape = EscapeKey::Ignored;
    int escapesToLeave = 1; // EscapeKey::LeavesField
    // Requests to bring the application forward are answered yes and leave the front as it is.
    bool refusesActivation = false;
};

struct ApplicationSpec {
    std::optional<std::string> bundleIdentifier;
    std::string name;
    std::optional<std::string> bundleURL;
    ActivationPolicy activationPolicy = ActivationPolicy::Regular;
    std::vector<ElementSpec> windows; // role "AXWindow" by default
    ApplicationKnobs knobs;
    int layer = 0;
    std::optional<ElementSpec> menuBar;       // "AXMenuBar" of the application element
    std::optional<ElementSpec> extrasMenuBar; // "AXExtrasMenuBar": its status items
    // Attributes of the application element that answer this error instead of a value.
    std::map<std::string, AXError> refusedAttributes = {};
};

// How the service manager answers a request to register the program as a login item.
enum class LoginItemAnswer { Registers, Refuses, AwaitsApproval };

// A movie file as the media player finds it: how long it plays (virtual time), the frame it
// shows, and whether this machine can play it at all.
struct SimMovie {
    Duration duration = seconds(6);
    MovieFrame still;
    bool playable = true;
};
struct MovieAction {
    enum class Kind { play, stop };
    std::string path;
    Kind kind = Kind::play;
    bool operator==(const MovieAction&) const = default;
};

struct Permissions {
    bool accessibility = true;             // the process is trusted
    bool listenEvents = true;              // Input Monitoring: the listen preflight
    bool accessibilityAPIDisabled = false; // trusted, yet every accessibility call is refused
    bool listenTapCreation = true;         // a listen-only tap can be made (when the preflight passes)
};

// What the program's application object did, as far as a scenario can tell.
struct ApplicationRecord {
    std::optional<int> exitStatus; // set once the program exited
    int exitHooksRun = 0;
    std::vector<int> ignoredSignals;
    std::vector<int> terminationSignals;
    std::string signalPrefix;
    int activationsIgnoringOthers = 0;
    std::vector<Alert> alerts;
    std::vector<std::pair<std::string, Instance>> openedApplications;
    std::vector<int> quitRequests; // pids asked to quit
    std::vector<ActivationPolicy> activationPolicies; // every change asked for, in order
    std::vector<std::string> openedURLs;
    std::vector<std::string> openedFiles;                    // in their default applications
    std::vector<std::vector<std::string>> revealedInViewer; // each request's paths
    std::vector<std::string> sounds; // named system sounds played, in order
    int localMonitors = 0;           // local key-down monitors installed now
};

// Which bundle operations fail, and how the open call answers.
struct FileFailures {
    bool trash = false;
    bool copy = false;
    bool move = false;
    std::optional<std::string> openError;
    // Folders nothing may be written under, as on a full disk or a read-only volume.
    std::vector<std::string> unwritableFolders = {};
    static FileFailures unwritable(std::vector<std::string> folders) {
        FileFailures failures;
        failures.unwritableFolders = std::move(folders);
        return failures;
    }
};

// A stand-in for a system tool, run for each launch of its path.
struct ToolInvocation {
    std::vector<std::string> arguments;
    std::string input;
    // True once the run was killed: a tool that takes its time checks it before it acts.
    std::function<bool()> killed = [] { return false; };
};
struct ToolOutcome {
    int status = 0;
    std::string output;
    std::string errorOutput;
};
using SimulatedTool = std::function<ToolOutcome(const ToolInvocation&)>;

// The key-mapping tool: each run takes `latency` before it acts; `missing`: it is not installed and
// cannot be started; a non-zero `status`: every run ends with it and changes nothing.
struct HidToolKnobs {
    Duration latency = Duration::zero();
    bool missing = false;
    int status = 0;
};
// The same knobs for the desktop's other tools that act (the privacy database's reset tool).
using ToolKnobs = HidToolKnobs;
// A run of the key-mapping tool that ended (a killed run never acts and is not one).
struct HidRun {
    std::string mapping;
    int status = 0;
    bool operator==(const HidRun&) const = default;
};

// One accessibility call on an element, as the application saw it (also when it failed).
enum class AttributeAccess { Read, Write, ParameterizedRead };
struct AccessRecord {
    AttributeAccess kind;
    std::string attribute;
    bool operator==(const AccessRecord&) const = default;
};

// One accessibility request of the product, as the desktop's record keeps it: whom it asked (pid 0:
// the system-wide element before an application answered it), what, and when. A batched read is one
// request, named by its attributes joined with ",".
struct RequestRecord {
    int pid = 0;
    AttributeAccess kind = AttributeAccess::Read;
    std::string attribute;
    Clock::time_point at{};
    std::string thread; // the asking thread's name (a queue's label)
    bool operator==(const RequestRecord&) const = default;
};

// One of the program's own windows as the desktop shows it.
struct PublishedWindow {
    long long window = 0;
    std::string title;
    Rect frame;
    std::optional<WindowStyle> panelStyle; // present for panels
    bool orderedIn = true;
};

// What an application received: every key event delivered to it, for tests of non-text targets.
struct Delivered {
    int pid;
    Event event;
};

// A wheel event that reached a scroll view, with the view's offset after it.
struct WheelRecord {
    Element area;
    Clock::time_point at;
    std::int32_t dx = 0, dy = 0; // points; positive towards the content's top and left edge
    Point offset;
};

// A mouse button press that reached an application, with the element under the point.
struct ClickRecord {
    int pid = 0;
    Element element;
    Point at;
    MouseButton button = MouseButton::Left;
    std::int64_t clickState = 0;
    std::uint64_t flags = 0;
    bool marked = false; // carries a user-data value (a program's own event)
};

// A program of our own that a launch runs in process instead of for real (the test host): what
// its entry gets. The entry runs on a simulated thread of its own.
struct ServedLaunch {
    ProcessSpec spec;
    std::shared_ptr<StandardStreams> streams; // its standard input and output, piped to the launcher
    // The application it runs as: its pid is the process's from now on, and it ends with it.
    std::function<void(int pid)> runsAs;
    // Ends the program with this status: its pipes close and its application is terminated.
    std::function<void(int status)> exit;
    std::function<bool()> ended;
};
using ServedMatcher = std::function<bool(const ProcessSpec&)>;
using ServedEntry = std::function<void(const ServedLaunch&)>;

class Behaviour;

class Desktop {
  public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Points the current world's platform interfaces here and starts the event stream's thread.
    void install();
    void uninstall();

    // Applications -------------------------------------------------------------------------------
    int launch(ApplicationSpec spec);
    void terminate(int pid);
    void activate(int pid);
    // Hides the application as Command+H does: its windows leave the screen and the front passes
    // to Finder, else to another application with a window on screen. Bringing it forward shows
    // them again.
    void hide(int pid);
    bool hidden(int pid);
    std::optional<int> frontmostPid();
    Element applicationElement(int pid);
    // Work on the application's own thread (the one that applies its keys), in order.
    std::shared_ptr<Queue> applicationQueue(int pid);
    void setKnobs(int pid, ApplicationKnobs knobs);
    // The application's own reactions beyond its text views'.
    void setBehaviour(int pid, std::shared_ptr<Behaviour> behaviour);
    ApplicationKnobs knobs(int pid);
    // The program itself, published to the desktop like any application.
    void setOwnPid(int pid);

    // Elements -----------------------------------------------------------------------------------
    Element find(int pid, const std::function<bool(const ElementSpec&)>& match);
    Element findByRole(int pid, const std::string& role, int index = 0);
    Element add(Element parent, ElementSpec spec);
    void destroy(Element element);
    // A new element with the same frame and attributes in the old one's place (the old one dies).
    Element replace(Element element);
    void focus(Element element);
    Element focusedElement(int pid);
    std::optional<TextState> text(Element element);
    void setText(Element element, const std::u16string& value, long long caret);
    // Forgets the element's undo and redo steps.
    void clearUndo(Element element);
    // A web editor's marker behaviour (no effect on other elements).
    void setWebText(Element element, WebText web);
    // Whether the system's functions that take a marker range apart (its start and end marker)
    // can be found; available until said otherwise.
    void setMarkerRangeFunctions(bool available);
    void setAttribute(Element element, const std::string& name, AXValue value);
    // Scrolls a multi-line view so that `line` is the first one shown; the caret stays.
    void scrollTo(Element element, long long topLine);
    // Every attribute the product read, wrote or asked with a parameter of this element, in order.
    std::vector<AccessRecord> accesses(Element element);
    // Accessibility requests the product made so far, on any element (a batched read is one).
    long long accessibilityRequests();
    // Every request since the record was last cleared, in order.
    std::vector<RequestRecord> requestRecord();
    void clearRequestRecord();
    // True when any access of this element named one of `attributes`.
    bool wasAccessed(Element element, std::initializer_list<std::string_view> attributes);
    std::vector<std::pair<Element, std::string>> performedActions();
    std::vector<Delivered> delivered();
    std::vector<ClickRecord> clicks();
    // Every wheel event a scroll view took, in order; a view's offset and its vertical bar.
    std::vector<WheelRecord> wheels();
    Point scrollOffset(Element area);
    Element verticalScrollBar(Element area);
    Point pointer();
    // An open menu (a pop-up or context menu, role "AXMenu") of the application, on screen as a
    // window of its own at `layer`, and reachable as a child of the application element.
    Element openMenu(int pid, ElementSpec menu, int layer = 101);
    // Who owns the menu bar; absent: the frontmost application.
    void setMenuBarOwner(std::optional<int> pid);

    // System -------------------------------------------------------------------------------------
    void setPermissions(Permissions permissions);
    Permissions permissions();
    // Screens without a display id get a fresh one. Posts the screen-parameters notice.
    void setScreens(std::vector<Screen> screens);
    // The display with the key window, by its index among the screens; absent: none.
    void setMainScreen(std::optional<size_t> index);
    // The user moves to another Space: the active-Space notice goes out.
    void switchSpace();
    void movePointer(Point location);
    // The system setting that hides the menu bar until the pointer reaches the top of the screen.
    void setMenuBarHidesAutomatically(bool hides);
    std::vector<PublishedWindow> ownWindows();
    void setTapTimeout(Duration timeout);
    // The system disables every active tap as if the user's input had done it.
    void disableTapsByUserInput();
    void setSystemKeyMapping(std::map<std::uint32_t, std::uint32_t> mapping); // HID usage -> usage
    std::map<std::uint32_t, std::uint32_t> systemKeyMapping();
    std::vector<std::string> toolInvocations();
    void setHidToolKnobs(HidToolKnobs knobs);
    std::vector<HidRun> hidRuns();
    // "/usr/bin/tccutil reset <service> <identifier>": for the main bundle's identifier the grant
    // of that service ("Accessibility", "ListenEvent") goes off once the latency has passed.
    void setPrivacyToolKnobs(ToolKnobs knobs);
    // Links of `scheme` ("x-apple.systempreferences") open in this handler, on the opener's thread,
    // after the link is recorded.
    void handleURLs(const std::string& scheme, std::function<void(const std::string& url)> handler);
    // Every drag session the program started, in order.
    std::vector<DragSession> dragSessions();
    // Whether the key is down on the hardware keyboard right now (after the system key mapping).
    bool hardwareKeyDown(std::uint16_t keyCode);

    // The program itself ---------------------------------------------------------------------------
    // This world's main bundle and process facts (the program's own until set).
    void setBundle(Bundle bundle);
    void setProcessInfo(ProcessInfo info);
    // The real folder under which this scenario's system folders ("/Applications", "/Volumes",
    // the Trash) live; made with the desktop, removed with it.
    const std::string& systemRoot() const;
    void setFileFailures(FileFailures failures);
    ApplicationRecord application();
    // The system refuses every local key-down monitor asked for from now on.
    void setRefusesLocalMonitors(bool refuses);
    // Trusted, and still no active tap can be made from now on (listen-only taps are not affected).
    void setRefusesActiveTaps(bool refuses);
    // Answers each modal alert (it runs on the thread that shows it); by default it is
    // dismissed at once.
    void setAlertResponder(std::function<void(const Alert&)> responder);
    // The quit Apple event and a reopen, as the system sends them: on the main thread, and not
    // at all once the program has exited.
    void sendQuitEvent(std::optional<int> senderPid);
    void reopen(bool hasVisibleWindows);
    // Serves launches of `path` from now on (the desktop's own tools are there from the start).
    void registerTool(std::string path, SimulatedTool tool);
    // Launches the matcher takes run the entry in process from now on, behind a `Process` with
    // 64 KiB pipes; the first matcher added wins. A launch of the program's own executable that no
    // matcher takes is refused, never run (here it would be the test binary).
    void serveProgram(ServedMatcher matches, ServedEntry entry);
    // The program's own standard streams: what it reads, fed in order, and everything it wrote.
    void feedStandardInput(std::string_view bytes);
    void endStandardInput();
    std::string standardOutput();
    // The user's time zone (an IANA name); UTC until set.
    void setTimeZone(std::string name);
    // The team whose Developer ID signs the program's bundle; absent (the default): unsigned.
    void setSigningTeam(std::optional<std::string> team);
    // Crash diagnostics the system hands the program: at once to the metric subscribers added,
    // or to the next one added. Delivered on a background thread.
    void injectDiagnostics(std::vector<DiagnosticPayload> payloads);
    // The folder the program's crash catcher was installed with, once it was.
    std::optional<std::string> crashCatcherFolder();
    void addInputSource(InputSource source);
    std::string currentInputSourceId();
    // Login items: how a registration is answered (registered until set), and the status now.
    void setLoginItemAnswer(LoginItemAnswer answer);
    LoginItemStatus loginItemStatus();
    // The next open panel's answer, queued in order (a path, or absent for Cancel); a panel with no
    // answer queued is cancelled. The panels shown, with their options.
    void answerOpenPanel(std::optional<std::string> path);
    std::vector<OpenPanelOptions> openPanels();
    // An application bundle on the scenario's disk (its Info.plist with identifier and name),
    // found by the workspace through its identifier; a running application with a bundle URL is
    // found the same way. Bundles and running applications that no fixture gave a place are not.
    // With an icon, its file goes into Contents/Resources under `file` and Info.plist names it as
    // given in `named` (CFBundleIconFile, which may leave out ".icns"). A bundle whose folder is
    // removed from the disk is no longer found.
    struct BundleIcon {
        std::string named;
        std::string file;
        std::string bytes;
    };
    void addApplicationBundle(const std::string& path, const std::string& bundleIdentifier,
                              const std::string& name, std::optional<BundleIcon> icon = std::nullopt);
    // A resource in the program's own bundle (Contents/Resources/<name>.<ext>), or none there.
    void addBundleResource(const std::string& name, const std::string& ext, std::string_view bytes = {});
    void removeBundleResource(const std::string& name, const std::string& ext);
    // A movie the media player can open at that path (a bundle resource's path, say); a file with
    // no movie given cannot be played. Plays and stops in the order asked for.
    void addMovie(const std::string& path, SimMovie movie);
    std::vector<MovieAction> movieActions();
    // The haptic patterns played, in order.
    std::vector<HapticPattern> hapticsPlayed();

    // Hardware input enters the stream here (the keyboard and mouse of the machine), in order: an
    // event due later than now waits, and so does everything posted after it.
    void postHardware(Event event);
    void postHardware(Event event, Clock::time_point due);
    void setHeldFlags(std::uint64_t flags);
    // How many events are still waiting in the stream or for their time, being delivered, or
    // waiting out an application's key latency, and how many caret drifts are still to come.
    size_t pendingEvents();

    struct Model;
    Model& model() { return *model_; }

  private:
    std::shared_ptr<Model> model_;
};

struct Node;
struct App;
enum class UndoGrouping;
struct TextSnapshot;

// An application's own reactions beyond those of its text views (a page of separately editable
// blocks, say). Called on the application's thread with the desktop's lock held.
class Behaviour {
  public:
    virtual ~Behaviour() = default;
    // Before the focused text view sees a key; true when the application took it.
    virtual bool key(const std::shared_ptr<Desktop::Model>& model, App& app, const Event& event) = 0;
    // After a key changed the focused view's text.
    virtual void textEdited(Desktop::Model& model, App& app, Node& node, const TextSnapshot& before,
                            UndoGrouping grouping) = 0;
    // After a selection write on one of its views.
    virtual void selectionWritten(Desktop::Model& model, App& app, Node& node) = 0;
    // A key equivalent of the application's own (Command+N, a find bar), before its lists, menus
    // and views see the key; true when the application took it.
    virtual bool shortcut(const std::shared_ptr<Desktop::Model>&, App&, const Event&) { return false; }
    // A mouse button press on one of its elements, before the press moves the focus; true when the
    // application took it (a context menu opened, say) and the focus stays where it is.
    virtual bool pointerPressed(Desktop::Model&, App&, Node& /*hit*/, const Event&) { return false; }
};

} // namespace Platform::Sim
