/*
 * Models the program's windows: their frames, title-bar layout, key state, and the path from
 * creation through ordering in and out to closing. Frame changes funnel through `setFrame` and
 * `frameChanged`, which bring the saved defaults, the content and the published desktop window
 * into line before the delegate hears of a resize. The windows of one world share a `WindowServer`
 * record that names at most one key window. Delegates are called synchronously in the middle of
 * these operations, so state is updated before they are told.
 */
#include "Platform/Window.hpp"

#include "Platform/Components.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace Platform {

// The world's windows and which of them is key.
struct detail::WindowServer {
    // Weak, so the list keeps no window alive; `all` skips those that have gone.
    std::vector<std::weak_ptr<Window>> windows;
    // Not owning: `resignKey` and the window's destructor clear it, so it does not outlive its
    // window.
    Window* key = nullptr;
};

namespace {

detail::WindowServer& server() {
    return shared<detail::WindowServer>();
}

std::string autosaveKey(const std::string& name) {
    return "NSWindow Frame " + name;
}

// All four numbers must parse; anything less counts as no saved frame.
std::optional<Rect> savedFrame(const std::string& name) {
    auto text = Defaults::standard().string(autosaveKey(name));
    if (!text) return std::nullopt;
    Rect frame;
    if (std::sscanf(text->c_str(), "%lf %lf %lf %lf", &frame.origin.x, &frame.origin.y, &frame.size.width,
                    &frame.size.height) != 4)
        return std::nullopt;
    return frame;
}

std::string describe(const Rect& frame) {
    char text[128];
    std::snprintf(text, sizeof text, "%g %g %g %g", frame.origin.x, frame.origin.y, frame.size.width,
                  frame.size.height);
    return text;
}

std::optional<Screen> displayForWindows() {
    if (auto main = workspace().mainScreen()) return main;
    auto screens = workspace().screens();
    if (screens.empty()) return std::nullopt;
    return screens.front();
}

} // namespace

std::shared_ptr<Window> Window::make(Rect contentRect, unsigned styleMask) {
    std::shared_ptr<Window> window(new Window(contentRect, styleMask));
    server().windows.push_back(window);
    return window;
}

// The views point at one another inside this object, which is one reason a window must not be
// copied.
Window::Window(Rect frame, unsigned styleMask)
    : server_(sharedPointer<detail::WindowServer>()), styleMask_(styleMask), frame_(frame) {
    titlebar_.superview = &container_;
    for (auto* button : {&close_, &miniaturize_, &zoom_}) button->superview = &titlebar_;
    systemLayoutTitlebar();
}

Window::~Window() {
    // Goes through the window's own `server_`, since the world's lookup may no longer work when
    // the window dies late. The delegate hears nothing of this loss of key state.
    if (server_->key == this) server_->key = nullptr;
    if (published_) workspace().withdrawWindow(published_);
}

std::vector<std::shared_ptr<Window>> Window::all() {
    std::vector<std::shared_ptr<Window>> list;
    for (auto& weak : server().windows)
        if (auto window = weak.lock()) list.push_back(std::move(window));
    return list;
}

template <class Call> void Window::tell(Call call) {
    if (auto listener = delegate.lock()) call(*listener);
}

// Origins are at the bottom left, so a window 600 high has its title bar at y = 572. The buttons
// start at x = 7, 27 and 47.
void Window::systemLayoutTitlebar() {
    double width = frame_.size.width, height = frame_.size.height;
    container_.frame = {{0, height - systemTitlebarHeight}, {width, systemTitlebarHeight}};
    titlebar_.frame = container_.bounds();
    double x = 7;
    for (auto* button : {&close_, &miniaturize_, &zoom_}) {
        button->frame = {{x, 6}, {14, 16}};
        x += 20;
    }
}

void Window::frameChanged() {
    // A full-screen frame is not saved, so the defaults keep the windowed one.
    if (!autosaveName_.empty() && !isFullScreen()) Defaults::standard().set(autosaveKey(autosaveName_), describe(frame_));
    if (content_) content_->setFrame(frame_);
    if (published_) workspace().moveWindow(published_, frame_);
}

void Window::setFrame(Rect frame) {
    frame.size.width = std::max(frame.size.width, minSize.width);
    frame.size.height = std::max(frame.size.height, minSize.height);
    // Compared after the minimum size is applied. A pure move ends early, without a new title-bar
    // layout or a resize notice, and a delegate that sets the same size again does not recurse.
    bool resized = frame.size.width != frame_.size.width || frame.size.height != frame_.size.height;
    frame_ = frame;
    frameChanged();
    if (!resized) return;
    systemLayoutTitlebar();
    tell([](WindowDelegate& listener) { listener.windowDidResize(); });
}

void Window::setContentSize(Size size) {
    setFrame({frame_.origin, size});
}

void Window::center() {
    auto display = displayForWindows();
    if (!display) return;
    auto& area = display->visibleFrame;
    // With a visible area of 1440 by 875 at (0, 25), a window of 640 by 475 goes to (400, 225).
    setFrame({{area.origin.x + (area.size.width - frame_.size.width) / 2,
               area.origin.y + (area.size.height - frame_.size.height) / 2},
              frame_.size});
}

bool Window::setFrameAutosaveName(const std::string& name) {
    for (auto& other : all())
        if (other.get() != this && other->autosaveName_ == name) return false;
    // Set before the frame is applied, so a saved frame raised to the minimum size is written
    // back. With nothing saved, the current frame is stored at once.
    autosaveName_ = name;
    if (auto saved = savedFrame(name)) setFrame(*saved);
    else frameChanged();
    return true;
}

void Window::setContentView(std::shared_ptr<WindowContent> content) {
    content_ = std::move(content);
    if (!content_) return;
    // The window owns the content, so a strong capture in the content's listener would be a cycle
    // that keeps both alive.
    std::weak_ptr<Window> weak = weak_from_this();
    content_->listen({[weak](bool focused) {
                          if (auto window = weak.lock()) window->noteFocusedControl(focused);
                      },
                      [weak](Size fitting) {
                          if (auto window = weak.lock()) window->setContentSize(fitting);
                      }});
    // Appearance and frame are handed over before `show`, so the content first appears with both
    // in place.
    content_->setAppearance(appearance_);
    content_->setFrame(frame_);
    if (visible_) content_->show();
}

void Window::setAppearance(std::optional<Appearance::Mode> appearance) {
    appearance_ = appearance;
    if (content_) content_->setAppearance(appearance_);
}

Appearance::Mode Window::effectiveAppearance() const {
    return appearance_.value_or(Appearance::mode());
}

void Window::serverMouse(EventType type, Point location) {
    switch (type) {
    case EventType::LeftMouseDown: {
        drag_.reset();
        if (!movableByWindowBackground || !visible_ || isFullScreen()) return;
        // Both points have their origin at the top left, so a subtraction gives the window
        // coordinates `isBackground` expects.
        Point inside{location.x - frame_.origin.x, location.y - frame_.origin.y};
        if (content_ && !content_->isBackground(inside)) return;
        drag_ = Drag{location, frame_.origin};
        return;
    }
    case EventType::LeftMouseDragged:
    case EventType::LeftMouseUp: {
        if (!drag_) return;
        // Copied because a release clears `drag_` before its final position is applied.
        auto drag = *drag_;
        if (type == EventType::LeftMouseUp) drag_.reset();
        // Measured from the press, not from the last event, so steps do not add up errors. A press
        // at (100, 100) on a window at (50, 60), dragged to (130, 90), puts the window at (80,
        // 50).
        Point origin{drag.origin.x + location.x - drag.start.x, drag.origin.y + location.y - drag.start.y};
        if (origin != frame_.origin) setFrame({origin, frame_.size});
        return;
    }
    default:
        return;
    }
}

void Window::serverMouse(long long windowNumber, EventType type, Point location) {
    // Windows never ordered in all carry 0, so 0 must not be looked up.
    if (windowNumber == 0) return;
    for (auto& window : all())
        if (window->windowNumber() == windowNumber) return window->serverMouse(type, location);
}

void Window::makeKeyAndOrderFront() {
    // The first call publishes the window and obtains its number; later calls reuse that number
    // and only reorder.
    if (!published_) published_ = workspace().publishWindow(title, frame_, 0);
    else workspace().orderWindow(published_, WindowOrder::Front);
    visible_ = true;
    if (content_) content_->show();
    becomeKey();
}

void Window::becomeKey() {
    auto& windows = *server_;
    if (windows.key == this) return;
    // The old key window resigns first, so its delegate is told while no window is key, and before
    // the new one's delegate hears anything.
    if (auto* previous = windows.key) previous->resignKey();
    windows.key = this;
    systemLayoutTitlebar();
    tell([](WindowDelegate& listener) { listener.windowDidBecomeKey(); });
    NotificationCenter::shared().post(Notifications::windowDidBecomeKey, nullptr, this);
}

void Window::resignKey() {
    auto& windows = *server_;
    if (windows.key != this) return;
    windows.key = nullptr;
    systemLayoutTitlebar();
    tell([](WindowDelegate& listener) { listener.windowDidResignKey(); });
}

bool Window::isKeyWindow() const {
    return server_->key == this;
}

// Key state goes last, so a delegate told of the loss already finds the window invisible. If the
// window was not key, `resignKey` does nothing.
void Window::orderOut() {
    if (!visible_) return;
    visible_ = false;
    drag_.reset();
    if (content_) content_->hide();
    if (published_) workspace().orderWindow(published_, WindowOrder::Out);
    resignKey();
}

// The delegate is told while the window is still on screen; a window already ordered out still
// sends the notice.
void Window::performClose() {
    // Keeps the window alive while its delegate lets go of it.
    auto self = shared_from_this();
    tell([](WindowDelegate& listener) { listener.windowWillClose(); });
    orderOut();
}

void Window::makeFirstResponder(std::nullptr_t) {
    focusedControl_ = false;
    if (content_) content_->clearFocus();
}

View* Window::standardWindowButton(WindowButton button) {
    switch (button) {
    case WindowButton::Close: return &close_;
    case WindowButton::Miniaturize: return &miniaturize_;
    case WindowButton::Zoom: return &zoom_;
    }
    return nullptr;
}

// The end of the resize is reported even when the minimum size left the frame unchanged.
void Window::userResize(Size size) {
    setFrame({frame_.origin, size});
    tell([](WindowDelegate& listener) { listener.windowDidEndLiveResize(); });
}

void Window::toggleFullScreen() {
    if (!isFullScreen()) {
        windowedFrame_ = frame_;
        // Set before `setFrame`, so `frameChanged` already treats the display-sized frame as full
        // screen and does not save it. On the way back the bit is cleared first, so the windowed
        // frame is saved again.
        styleMask_ |= WindowMask::fullScreen;
        if (auto display = displayForWindows()) setFrame(display->frame);
        systemLayoutTitlebar();
        return;
    }
    styleMask_ &= ~WindowMask::fullScreen;
    setFrame(windowedFrame_);
    // Repeated because `setFrame` lays out only when the size differs. The delegate comes after
    // it, so its own placement of the title bar is not overwritten.
    systemLayoutTitlebar();
    tell([](WindowDelegate& listener) { listener.windowDidExitFullScreen(); });
}

} // namespace Platform
