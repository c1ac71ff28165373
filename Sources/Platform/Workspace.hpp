#pragma once
// Workspace: running applications, activation, the window list and the screens.
//
// Activation, launch and termination notices are posted on the main thread through
// `NotificationCenter::workspace()` with the pid (and bundle identifier when there is one) in the
// user info. The window list is front to back; layer 0 is ordinary windows. Screen frames use
// top-left-origin global coordinates; the first screen is the one with the menu bar. Changing the
// display arrangement posts the screen-parameters notice on the default centre, and a change of
// Space the active-Space notice on the workspace centre, both on the main thread.

#include "Platform/Geometry.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

enum class ActivationPolicy { Regular, Accessory, Prohibited };

struct RunningApplication {
    int pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> bundleURL;
    std::optional<std::string> localizedName;
    ActivationPolicy activationPolicy = ActivationPolicy::Regular;
    bool operator==(const RunningApplication&) const = default;
};

struct WindowInfo {
    long long windowNumber = 0;
    int ownerPid = 0;
    std::string ownerName;
    int layer = 0;
    Rect bounds;
    std::string name;
    bool onScreen = true;
};

struct Screen {
    Rect frame;
    Rect visibleFrame; // without the menu bar (and the Dock)
    double safeAreaTop = 0; // the notch's height, 0 without one
    std::string name;
    // The menu-bar areas left and right of the notch, where the display reports them.
    std::optional<Rect> auxiliaryTopLeftArea = std::nullopt;
    std::optional<Rect> auxiliaryTopRightArea = std::nullopt;
    // The display's identity while it stays connected; the same display compares equal however its
    // frames change.
    long long displayId = 0;
};

// Whether opening an application that already runs starts a second instance of it.
enum class Instance { Existing, New };
// How one of the program's own windows stands on the desktop.
enum class MouseEvents { Accepted, PassThrough };
enum class Spaces { Current, All };
struct WindowStyle {
    int level = 0;
    MouseEvents mouse = MouseEvents::Accepted;
    Spaces spaces = Spaces::Current;
    bool operator==(const WindowStyle&) const = default;
};
enum class WindowOrder { Front, Out };

// An icon as the workspace hands it out: the icon of a file, or the generic one of a content type.
struct Icon {
    std::optional<std::string> file;
    std::string contentType;
    bool operator==(const Icon&) const = default;
};

// A drag out of one of the program's views, as the view hands it to the system: the file URLs it
// carries, the image shown under the pointer and its frame in the view's coordinates, and the
// operations a drop may perform. The system runs the drag itself; the view returns at once.
enum class DragOperation { copy, link, generic, move, remove };
struct DragSession {
    std::vector<std::string> fileURLs;
    Icon image;
    Rect imageFrame;
    std::vector<DragOperation> operations;
    bool operator==(const DragSession&) const = default;
};

class Workspace {
  public:
    virtual ~Workspace() = default;
    virtual std::vector<RunningApplication> runningApplications() = 0;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // The application whose menus the menu bar shows (usually the frontmost one).
    virtual std::optional<RunningApplication> menuBarOwningApplication() = 0;
    virtual bool activate(int pid) = 0;
    virtual std::vector<WindowInfo> windowList() = 0;
    virtual std::vector<Screen> screens() = 0;
    // The display with the key window (absent when nothing is on a display at all).
    virtual std::optional<Screen> mainScreen() = 0;
    // This process as the workspace knows it.
    virtual int currentPid() = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual ActivationPolicy activationPolicy() = 0;
    // Opens a web page or a system settings page in the application that handles its scheme.
    virtual bool openURL(const std::string& url) = 0;
    // Asks the application to quit (not a forced termination); false when it is not running.
    virtual bool terminateApplication(int pid) = 0;
    // Opens the application bundle at `path`; `completion` runs later on some other thread with
    // an error description, or absent once the application was opened.
    virtual void openApplication(const std::string& path, Instance instance,
                                 std::function<void(std::optional<std::string> error)> completion) = 0;

    // The program's own windows and panels, published like any application's: they appear in
    // the window list and as "AXWindow" elements of this process. Answers the window number.
    virtual long long publishWindow(const std::string& title, Rect frame, int layer) = 0;
    virtual void moveWindow(long long window, Rect frame) = 0;
    virtual void withdrawWindow(long long window) = 0;
    // A panel starts ordered out; ordered out, it is neither on screen nor hit by the pointer, and
    // one that lets mouse events pass is never hit.
    virtual long long publishPanel(const std::string& title, Rect frame, WindowStyle style) = 0;
    virtual void orderWindow(long long window, WindowOrder order) = 0;

    // The path of the application with this bundle identifier, wherever the system finds one.
    virtual std::optional<std::string> urlForApplication(const std::string& /*bundleIdentifier*/) {
        return std::nullopt;
    }
    virtual Icon iconForFile(const std::string& path) { return {path, {}}; }
    // Opens the file in the application the system picks for it; false when none opens it (no
    // such file).
    virtual bool openFile(const std::string& /*path*/) { return false; }
    // Opens a file-viewer window on the folder holding each path, with the path selected.
    virtual void revealInFileViewer(const std::vector<std::string>& /*paths*/) {}
    virtual Icon iconForContentType(const std::string& contentType) { return {std::nullopt, contentType}; }
    // Starts a drag session from a mouse-dragged event; false when none could start.
    virtual bool beginDraggingSession(const DragSession& /*session*/) { return false; }
};

Workspace& workspace();
void installWorkspace(std::shared_ptr<Workspace> implementation);

} // namespace Platform
