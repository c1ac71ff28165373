#pragma once
// Window: one of the program's full windows (titled, with a title bar and its close, minimise
// and zoom buttons), as the system's window object keeps it.
//
// The frame is in the platform's top-left screen coordinates; the views inside the window (the
// title-bar container, the title-bar view, the buttons) are in the window's own coordinates, origin
// at the bottom left, as the system lays them out. The system lays the title bar out again, in
// its own default place, whenever the window resizes, changes key state or leaves full screen; a
// program that wants it elsewhere moves it back from its delegate.
//
// A frame autosave name keeps the frame under "NSWindow Frame <name>" in the program's defaults:
// naming it takes the saved frame, and every later change is saved. The content is drawn by the
// toolkit (`WindowContent`); it tells the window when the toolkit moves the keyboard focus and,
// for content whose height follows its text, when that height changes, so the window keeps the
// first-responder record and its content size as the toolkit has them. A shown window is published
// to the desktop like any application's.
//
// A window may have a background colour of its own (what the window server shows where the content
// draws nothing), an appearance of its own that its content draws in whatever the system's, and
// be movable by its background: a press that lands on no control and drags moves the window, as
// the window server does it, without the program seeing the drag. Main thread only.

#include "Platform/Appearance.hpp"
#include "Platform/Events.hpp"
#include "Platform/Geometry.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

namespace detail {
struct WindowServer;
}

namespace WindowMask {
inline constexpr unsigned titled = 1u << 0, closable = 1u << 1, miniaturizable = 1u << 2, resizable = 1u << 3,
                          fullScreen = 1u << 14, fullSizeContentView = 1u << 15;
} // namespace WindowMask

enum class WindowButton { Close, Miniaturize, Zoom };

// A colour in sRGB, each component from 0 to 1.
struct RGBA {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const RGBA&) const = default;
};

struct View {
    Rect frame; // in its superview's coordinates, origin at the bottom left
    View* superview = nullptr;
    Rect bounds() const { return {{0, 0}, frame.size}; }
};

class WindowDelegate {
  public:
    virtual ~WindowDelegate() = default;
    virtual void windowWillClose() {}
    virtual void windowDidResize() {}
    virtual void windowDidEndLiveResize() {}
    virtual void windowDidBecomeKey() {}
    virtual void windowDidResignKey() {}
    virtual void windowDidExitFullScreen() {}
};

// What the toolkit shows inside a window.
class WindowContent {
  public:
    virtual ~WindowContent() = default;
    virtual Size fittingSize() = 0;
    virtual void setFrame(Rect frame) = 0; // the window's frame, top-left screen coordinates
    virtual void show() = 0;
    virtual void hide() = 0;
    // Nothing in the content keeps the keyboard focus.
    virtual void clearFocus() = 0;
    // A key for this window while it is key: the toolkit hands it to its focused control, else to
    // the content itself. Content that takes no keys lets it go.
    virtual void keyEvent(const Event& /*event*/) {}
    // The appearance the window asks its content to draw in; absent, the system's.
    virtual void setAppearance(std::optional<Appearance::Mode> /*appearance*/) {}
    // Whether a press at `point` (window coordinates, origin at the top left) lands on none of the
    // content's controls, so that a window movable by its background may be dragged from there.
    virtual bool isBackground(Point /*point*/) { return true; }

    // What the window hears from its content: the toolkit giving one of its controls the keyboard
    // focus or taking it away, and a new fitting size of content whose height follows its text.
    struct Listener {
        std::function<void(bool focused)> focusChanged;
        std::function<void(Size fitting)> fittingSizeChanged;
    };
    void listen(Listener listener) { listener_ = std::move(listener); }

  protected:
    void reportFocus(bool focused) {
        if (listener_.focusChanged) listener_.focusChanged(focused);
    }
    void reportFittingSize(Size fitting) {
        if (listener_.fittingSizeChanged) listener_.fittingSizeChanged(fitting);
    }

  private:
    Listener listener_;
};

class Window : public std::enable_shared_from_this<Window> {
  public:
    // The content rectangle's size becomes the frame's (the content view fills the window).
    static std::shared_ptr<Window> make(Rect contentRect, unsigned styleMask);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    std::string title;
    bool titleVisible = true;
    bool titlebarAppearsTransparent = false;
    bool titlebarSeparator = true;
    bool releasedWhenClosed = true;
    Size minSize{0, 0};
    bool movableByWindowBackground = false;
    std::weak_ptr<WindowDelegate> delegate;

    void setBackgroundColor(std::optional<RGBA> color) { background_ = color; }
    std::optional<RGBA> backgroundColor() const { return background_; }
    void setAppearance(std::optional<Appearance::Mode> appearance);
    std::optional<Appearance::Mode> appearance() const { return appearance_; }
    // The window's own appearance, else the system's.
    Appearance::Mode effectiveAppearance() const;

    unsigned styleMask() const { return styleMask_; }
    bool isFullScreen() const { return (styleMask_ & WindowMask::fullScreen) != 0; }
    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    void setContentSize(Size size);
    // Centred on the main display's visible area.
    void center();
    // False when another window already uses the name.
    bool setFrameAutosaveName(const std::string& name);
    const std::string& frameAutosaveName() const { return autosaveName_; }

    void setContentView(std::shared_ptr<WindowContent> content);
    WindowContent* contentView() const { return content_.get(); }

    void makeKeyAndOrderFront();
    void orderOut();
    // As the close button does: the delegate hears it, then the window is ordered out.
    void performClose();
    bool isVisible() const { return visible_; }
    // The window server's number for the window: 0 until it was first ordered in.
    long long windowNumber() const { return published_; }
    bool isKeyWindow() const;
    // Absent: the window itself holds the first-responder role, so no control has the focus.
    void makeFirstResponder(std::nullptr_t);
    bool hasFocusedControl() const { return focusedControl_; }

    View* standardWindowButton(WindowButton button);

    // The user and the system --------------------------------------------------------------------
    // A live resize by the user; the minimum size holds.
    void userResize(Size size);
    void toggleFullScreen();
    // Another window, or another application, takes the key state.
    void resignKey();
    // The toolkit reports that a control took the keyboard focus.
    void noteFocusedControl(bool focused) { focusedControl_ = focused; }
    // The left mouse button as the window server sees it over this window (a press, a drag, a
    // release; `location` in screen points): a drag that started on the background of a window
    // movable by it moves the window along.
    void serverMouse(EventType type, Point location);
    // The same for the window with that server number, if it is one of the program's.
    static void serverMouse(long long windowNumber, EventType type, Point location);

    // The world's windows, oldest first.
    static std::vector<std::shared_ptr<Window>> all();
    // The title-bar height and button positions the system uses on its own.
    static constexpr double systemTitlebarHeight = 28;

  private:
    Window(Rect frame, unsigned styleMask);
    void systemLayoutTitlebar();
    void frameChanged();
    void becomeKey();
    template <class Call> void tell(Call call);

    std::shared_ptr<detail::WindowServer> server_; // outlives the window even as its world ends
    unsigned styleMask_;
    Rect frame_;
    Rect windowedFrame_;
    std::string autosaveName_;
    std::shared_ptr<WindowContent> content_;
    std::optional<RGBA> background_;
    std::optional<Appearance::Mode> appearance_;
    struct Drag {
        Point start, origin;
    };
    std::optional<Drag> drag_; // a drag of the window by its background, while the button is down
    bool visible_ = false;
    bool focusedControl_ = false;
    long long published_ = 0;
    View container_, titlebar_, close_, miniaturize_, zoom_;
};

} // namespace Platform
