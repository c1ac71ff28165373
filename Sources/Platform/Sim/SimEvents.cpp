// The event stream of the simulated machine: posting, event taps with the system's timeout, and
// delivery to the application that receives the event.

#include "Platform/KeyInput.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/TextLayout.hpp"
#include "Platform/Window.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace Platform::Sim {

namespace {

// Modifier changes count as keys, so they too are withheld under secure input and go to the
// application that has the keyboard.
bool isKeyType(EventType type) {
    return type == EventType::KeyDown || type == EventType::KeyUp || type == EventType::FlagsChanged;
}

// On the same scale as the levels of windows and menus: a candidate above 24 is tried before the
// menu bar, one below it after.
constexpr int menuBarLevel = 24;

// The scroll wheel is left out on purpose, and callers test for it separately: it takes its
// location from the pointer instead of moving it.
bool isMouseType(EventType type) {
    switch (type) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::MouseMoved:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp:
    case EventType::OtherMouseDragged:
        return true;
    default:
        return false;
    }
}

// The notice is queued on the tap's own run loop, so it comes after a callback still running
// there. A tap that was not added to a loop hears nothing, and the callback's answer to a notice
// is ignored.
void sendNotice(const std::shared_ptr<TapState>& tap, EventType notice) {
    auto loop = tap->loop;
    if (!loop) return;
    auto callback = tap->callback;
    loop->perform([callback, notice] {
        Event event;
        event.setType(notice);
        callback(notice, event);
    });
}

// The program's handle on a tap. The TapState is shared with the model's list, and destroying the
// handle takes the tap out of that list.
class SimTap final : public EventTap {
  public:
    SimTap(std::shared_ptr<Desktop::Model> model, std::shared_ptr<TapState> state)
        : model_(std::move(model)), state_(std::move(state)) {}
    ~SimTap() override { invalidate(); }

    void addToRunLoop(std::shared_ptr<RunLoop> loop) override {
        std::unique_lock held(model_->lock);
        state_->loop = std::move(loop);
    }
    void enable(bool enabled) override {
        std::unique_lock held(model_->lock);
        state_->enabled = enabled;
    }
    // Both flags count: enabling a tap after invalidate still reports false.
    bool isEnabled() const override {
        std::unique_lock held(model_->lock);
        return state_->enabled && state_->valid;
    }
    void invalidate() override {
        std::unique_lock held(model_->lock);
        // Erasing from the list is not enough, because passTaps may be walking a copy that holds
        // this tap; the flag makes it skip the tap when its turn comes. Calling this again, as the
        // destructor does, changes nothing.
        state_->valid = false;
        std::erase(model_->taps, state_);
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
    std::shared_ptr<TapState> state_;
};

class SimEventSystem final : public EventSystem {
  public:
    explicit SimEventSystem(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}

    // Only queues the event and wakes the thread in runEventStream; taps and delivery happen
    // there. The last field marks it as not coming from hardware, so it is not passed to
    // noteHardware.
    void post(TapLocation location, const Event& event) override {
        std::unique_lock held(model_->lock);
        // A posted event keeps the time it was made at, as the system's events do.
        model_->stream.push_back({event, location, false});
        // A timestamp of zero counts as unset. The stamp goes on the queued copy, as the caller's
        // event is const.
        if (auto& posted = model_->stream.back().event; posted.timestamp() == 0)
            posted.setTimestamp(static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()));
        model_->streamChanged.notifyAll();
    }

    std::shared_ptr<EventTap> createTap(TapLocation location, TapPlacement placement, TapOptions options,
                                        std::uint64_t mask, TapCallback callback) override {
        std::unique_lock held(model_->lock);
        // The two kinds depend on different permissions: listening needs listenEvents and
        // listenTapCreation, an active tap needs accessibility and a scenario that does not refuse
        // active taps. A refusal, like an empty callback, gives a null pointer.
        bool allowed = options == TapOptions::ListenOnly
                           ? model_->permissions.listenEvents && model_->permissions.listenTapCreation
                           : model_->permissions.accessibility && !model_->refusesActiveTaps;
        if (!allowed || !callback) return nullptr;
        auto state = std::make_shared<TapState>();
        state->location = location;
        state->options = options;
        state->mask = mask;
        state->callback = std::move(callback);
        // List order is calling order: with taps A and B in place, a head insert of C gives C, A,
        // B, and C sees an event first. The new tap has no run loop yet, so it gets no events
        // before addToRunLoop.
        if (placement == TapPlacement::HeadInsert)
            model_->taps.insert(model_->taps.begin(), state);
        else
            model_->taps.push_back(state);
        return std::make_shared<SimTap>(model_, state);
    }

    bool preflightListenAccess() override {
        std::unique_lock held(model_->lock);
        return model_->permissions.listenEvents;
    }

    Point pointerLocation() override {
        std::unique_lock held(model_->lock);
        return model_->pointer;
    }

    std::uint64_t currentFlags() override {
        std::unique_lock held(model_->lock);
        return model_->heldFlags;
    }

    bool hardwareKeyDown(std::uint16_t keyCode) override {
        std::unique_lock held(model_->lock);
        return model_->hardwareKeysDown.contains(keyCode);
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

// Shared by the thread that waits and the tap's thread, so a callback that finishes after the
// timeout still has somewhere to report. The done flag is needed beside the result because an
// empty result is a valid answer: the tap swallowed the event.
struct TapCall {
    Lock lock;
    Condition finished;
    bool done = false;
    bool abandoned = false;
    std::optional<Event> result;
};

// Hands the event to an active tap and waits for its answer, at most the system's timeout.
std::optional<Event> callTap(const std::shared_ptr<Desktop::Model>& model,
                             const std::shared_ptr<TapState>& tap, const Event& event, Duration timeout) {
    auto call = std::make_shared<TapCall>();
    auto callback = tap->callback;
    tap->loop->perform([call, callback, event] {
        // The callback works on its own copy, so a change counts only through the event it
        // returns.
        auto copy = event;
        auto answer = callback(copy.type(), copy);
        std::unique_lock held(call->lock);
        // An answer after the timeout is dropped, as the event has already gone on without it.
        if (!call->abandoned) call->result = std::move(answer);
        call->done = true;
        call->finished.notifyAll();
    });
    std::unique_lock held(call->lock);
    // The condition is tested before waiting too, so an answer given before this point is not
    // missed.
    if (call->finished.waitUntil(held, Clock::now() + timeout, [&] { return call->done; }))
        return call->result;
    // Overran: the event passes unchanged, the tap is off until re-enabled, and the notice follows
    // the late callback on the tap's thread.
    call->abandoned = true;
    // Released before the model's lock is taken, so the two are not held together here and a late
    // callback can finish.
    held.unlock();
    {
        std::unique_lock desk(model->lock);
        tap->enabled = false;
    }
    sendNotice(tap, EventType::TapDisabledByTimeout);
    return event;
}

// The caller must hold the model's lock. The result shares the tap states and keeps their order,
// so the model's list may change while callbacks run.
std::vector<std::shared_ptr<TapState>> tapsAt(Desktop::Model& model, TapLocation location) {
    std::vector<std::shared_ptr<TapState>> taps;
    for (auto& tap : model.taps)
        if (tap->location == location) taps.push_back(tap);
    return taps;
}

// Runs the event through the taps of one location; false when a tap swallowed it.
bool passTaps(const std::shared_ptr<Desktop::Model>& model, TapLocation location, Event& event) {
    std::vector<std::shared_ptr<TapState>> taps;
    Duration timeout;
    bool secure = false;
    Permissions permissions;
    {
        // Which taps are asked, the permissions and secure input are fixed here for one pass;
        // callbacks must run without the lock, as they may create, enable or drop taps.
        std::unique_lock held(model->lock);
        taps = tapsAt(*model, location);
        timeout = model->tapTimeout;
        permissions = model->permissions;
        if (auto* focused = model->node(model->focusedNode()); focused && focused->spec.text)
            secure = focused->spec.text->secureInput;
    }
    auto mask = eventMask(event.type());
    for (auto& tap : taps) {
        {
            std::unique_lock held(model->lock);
            // Read again for each tap, since an earlier callback may have disabled or invalidated
            // this one. The loop test also guards the calls through tap->loop below.
            if (!tap->valid || !tap->enabled || !tap->loop || !(tap->mask & mask)) continue;
        }
        bool listenOnly = tap->options == TapOptions::ListenOnly;
        // Permission is needed for receiving as well as for creating, so a tap made earlier falls
        // silent once its permission is withdrawn.
        if (!(listenOnly ? permissions.listenEvents : permissions.accessibility)) continue;
        // While the focused text element has secure input, keys reach taps at the HID location
        // only.
        if (secure && location != TapLocation::HID && isKeyType(event.type())) continue;
        if (listenOnly) {
            auto callback = tap->callback;
            // Nobody waits for a listening tap: it cannot change, swallow or time out an event. It
            // sees the event as the active taps before it left it.
            tap->loop->perform([callback, event] {
                auto copy = event;
                callback(copy.type(), copy);
            });
            continue;
        }
        auto answer = callTap(model, tap, event, timeout);
        // An empty answer swallows the event: later taps are not called, and process stops before
        // delivery.
        if (!answer) return false;
        // The next tap, and finally the receiving application, get the version this tap returned.
        event = *answer;
    }
    return true;
}

void process(const std::shared_ptr<Desktop::Model>& model, Posted posted) {
    auto& event = posted.event;
    if (event.timestamp() == 0)
        event.setTimestamp(static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()));
    if (isMouseType(event.type()) || event.type() == EventType::ScrollWheel) {
        std::unique_lock held(model->lock);
        // A hardware-level mouse event moves the pointer before any tap is asked, so the pointer
        // moves even if a tap swallows the event. Mouse events posted at other locations leave it
        // alone.
        if (posted.location == TapLocation::HID && event.type() != EventType::ScrollWheel)
            model->pointer = event.location();
        else if (event.type() == EventType::ScrollWheel)
            event.setLocation(model->pointer);
    }
    // An event enters at its own location and passes the ones after it: HID goes through all
    // three, Session skips HID, and AnnotatedSession goes through the last alone.
    if (posted.location == TapLocation::HID && !passTaps(model, TapLocation::HID, event)) return;
    if (posted.location != TapLocation::AnnotatedSession && !passTaps(model, TapLocation::Session, event))
        return;
    if (!passTaps(model, TapLocation::AnnotatedSession, event)) return;
    deliver(model, event);
}

} // namespace

// Pointer events are matched against windows by position, keys go to the application that has the
// keyboard. The lock is held while the model changes and dropped before work is handed to an
// application's loop, so pointers into the model must not be used after that.
void deliver(const std::shared_ptr<Desktop::Model>& model, const Event& event) {
    std::unique_lock held(model->lock);
    auto type = event.type();
    if (isMouseType(type) || type == EventType::ScrollWheel) {
        // Pointer events go to the topmost window under the pointer; a press brings its
        // application forward and gives the focus to a text element under the pointer.
        // Windows of a higher level (panels, overlays) lie above every ordinary window; within a
        // level the frontmost application's come first.
        struct Candidate {
            int pid;
            std::uint64_t window;
            int level;
        };
        std::vector<Candidate> candidates;
        // Menus go in before windows, and the stable sort keeps that order where levels are equal,
        // so an open menu wins over a window of its own level.
        auto collect = [&](App& app) {
            for (auto id : app.menus) {
                auto* node = model->node(id);
                if (!node) continue;
                candidates.push_back({app.pid, id, node->level(app.spec.layer)});
            }
            for (auto id : app.windows) {
                auto* node = model->node(id);
                if (!node) continue;
                candidates.push_back({app.pid, id, node->level(app.spec.layer)});
            }
        };
        if (model->frontmost)
            if (auto* front = model->app(*model->frontmost)) collect(*front);
        // The frontmost application was collected above and is left out here, so its windows do
        // not appear twice.
        for (auto& [pid, app] : model->apps)
            if (app.alive && (!model->frontmost || pid != *model->frontmost)) collect(app);
        // The menu bar shows its owner's menus, above ordinary windows and below menus and panels.
        auto owner = model->menuBarOwner ? model->menuBarOwner : model->frontmost;
        // An explicit menu bar owner takes precedence over the frontmost application.
        if (auto* app = owner ? model->app(*owner) : nullptr; app && model->node(app->menuBar))
            candidates.push_back({app->pid, app->menuBar, menuBarLevel});
        // Highest level first, ties in the order collected. A frontmost window at level 0, another
        // application's panel at 3 and the menu bar at 24 come out as bar, panel, window.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.level > b.level; });
        // A drag that began on one of the program's windows stays that window's.
        if (model->ownWindowPress &&
            (type == EventType::LeftMouseDragged || type == EventType::LeftMouseUp)) {
            // No hit test is made here, so the drag keeps reaching the window when the pointer has
            // left its frame.
            auto window = static_cast<long long>(*model->ownWindowPress);
            // The release is still sent to that window, but ends its hold on the pointer.
            if (type == EventType::LeftMouseUp) model->ownWindowPress.reset();
            Queue::main()->async(
                [window, type, at = event.location()] { Window::serverMouse(window, type, at); });
            return;
        }
        std::uint64_t hit = 0, hitWindow = 0;
        int hitPid = 0;
        for (size_t index = 0; index < candidates.size(); ++index) {
            const auto& candidate = candidates[index];
            // Walks the window's tree with a stack, and each node that contains the point
            // overwrites the hit, so the last one visited stays: a child wins over its parent.
            std::vector<std::uint64_t> pending{candidate.window};
            while (!pending.empty()) {
                auto id = pending.back();
                pending.pop_back();
                auto* node = model->node(id);
                // A node that fails cuts off its whole subtree, so a child that reaches outside
                // its parent's frame cannot be hit there.
                if (!node || !node->hitByPointer() || !node->spec.frame.contains(event.location())) continue;
                hit = id;
                hitWindow = candidate.window;
                hitPid = candidate.pid;
                // Pushed in reverse so that they are popped in order. If children A and B both
                // hold the point, A is visited first and B last, so B, the later sibling, is hit.
                pending.insert(pending.end(), node->children.rbegin(), node->children.rend());
            }
            // Within one application and level, a later window that holds the point wins.
            bool groupEnds = index + 1 == candidates.size() || candidates[index + 1].pid != candidate.pid ||
                             candidates[index + 1].level != candidate.level;
            // Stops at the first group of one application and level with a hit, so whatever lies
            // beneath is not considered.
            if (hit && groupEnds) break;
        }
        // Plain moves end here: they have moved the pointer and passed the taps, but are not
        // recorded as delivered.
        if (!hit || type == EventType::MouseMoved) return;
        model->delivered.push_back({hitPid, event});
        // A new press drops a hold left over from a press whose release never came through.
        if (type == EventType::LeftMouseDown) model->ownWindowPress.reset();
        if (type == EventType::LeftMouseDown && hitPid == model->ownPid) {
            auto* window = model->node(hitWindow);
            // Only the program's windows without panel style take hold of the drag. The number is
            // passed on, not the node, because the task runs later, when the node may be gone.
            if (window && !window->panelStyle) {
                model->ownWindowPress = hitWindow;
                Queue::main()->async([number = static_cast<long long>(hitWindow), at = event.location()] {
                    Window::serverMouse(number, EventType::LeftMouseDown, at);
                });
            }
        }
        if (type == EventType::ScrollWheel) {
            // Climbs from the element under the pointer to the nearest one that scrolls. If none
            // does, the event stays recorded as delivered but moves nothing.
            auto* view = model->node(hit);
            while (view && !view->spec.scroll)
                view = model->node(view->parent);
            if (!view) return;
            auto dy = event.integerField(EventField::ScrollWheelEventPointDeltaAxis1);
            auto dx = event.integerField(EventField::ScrollWheelEventPointDeltaAxis2);
            model->scrollBy(*view, static_cast<double>(dx), static_cast<double>(dy));
            // Recorded after scrollBy, so the offset is the one the scrolling led to.
            model->wheels.push_back({Element{view->id}, Clock::now(), static_cast<std::int32_t>(dx),
                                     static_cast<std::int32_t>(dy), view->spec.scroll->offset});
            return;
        }
        bool press = type == EventType::LeftMouseDown || type == EventType::RightMouseDown ||
                     type == EventType::OtherMouseDown;
        // Releases and drags go no further than the delivery record; focus, clicks and activation
        // come from presses.
        if (!press) return;
        // A Dock item or a menu title: the click presses it, and its application stays behind.
        if (auto* pressed = model->node(hit);
            pressed && pressed->spec.pressedByClick && type == EventType::LeftMouseDown) {
            // The click is recorded before the handler is looked up, so an item without an AXPress
            // handler still shows it. The last field is true when the event carries non-zero user
            // data.
            model->clicks.push_back({hitPid, Element{hit}, event.location(), MouseButton::Left,
                                     event.integerField(EventField::MouseEventClickState), event.flags(),
                                     event.integerField(EventField::EventSourceUserData) != 0});
            auto handler = pressed->spec.actionHandlers.find("AXPress");
            if (handler == pressed->spec.actionHandlers.end()) return;
            model->actions.push_back({Element{hit}, "AXPress"});
            // Loop and handler are copied while the lock is held, since the node and the
            // application may change once it is released. The handler then runs on the
            // application's own loop.
            auto loop = model->app(hitPid)->loop;
            auto work = handler->second;
            held.unlock();
            loop->perform(std::move(work));
            return;
        }
        // Records the innermost element hit, before the search below moves the focus to an
        // enclosing one.
        model->clicks.push_back({hitPid, Element{hit}, event.location(),
                                 static_cast<MouseButton>(event.integerField(EventField::MouseEventButtonNumber)),
                                 event.integerField(EventField::MouseEventClickState), event.flags(),
                                 event.integerField(EventField::EventSourceUserData) != 0});
        auto* pressedApp = model->app(hitPid);
        // The application's own behaviour is asked first. If it takes the press, the default focus
        // and caret handling is skipped, but the application still comes to the front.
        bool taken = pressedApp->behaviour &&
                     pressedApp->behaviour->pointerPressed(*model, *pressedApp, *model->node(hit), event);
        // A click on a web editor's paragraph lands in the editor that holds it; one on an empty
        // part of a page gives the page the focus.
        auto* node = taken ? nullptr : model->node(hit);
        while (node && !node->spec.text && node->spec.role != "AXWebArea")
            node = model->node(node->parent);
        if (node && !node->spec.text) {
            model->app(hitPid)->focused = node->id;
        } else if (node) {
            hit = node->id;
            model->app(hitPid)->focused = hit;
            auto& text = *node->spec.text;
            // Puts an empty selection, the caret, at the character under the click; topLine
            // accounts for text scrolled out above the frame.
            text.select(TextLayout::indexAt(text.value, event.location(), node->spec.frame, text.topLine), 0);
            node->typing = false;
            model->textChanged(*node);
        }
        // A click in the application already in front posts no notification. Otherwise its info is
        // built under the lock and posted after it.
        if (model->frontmost != hitPid) {
            model->frontmost = hitPid;
            auto info = appInfo(*model->app(hitPid));
            held.unlock();
            postOnMain(Notifications::applicationActivated, info, Center::Workspace);
        }
        return;
    }
    if (!isKeyType(type) || !model->frontmost) return;
    int pid = *model->frontmost;
    // A menu the system opened for an application that is never in front (the Dock's, a status
    // item's) has the keyboard while it is open.
    auto hasMenu = [&](const App& app) {
        // An identifier counts only while its node exists, so a closed menu left in the list does
        // not hold the keyboard.
        return std::any_of(app.menus.begin(), app.menus.end(), [&](auto id) { return model->node(id); });
    };
    // A frontmost application with a menu open keeps its keys. Otherwise a non-regular application
    // with an open menu takes them; if several have one, the last in the order of model->apps
    // does.
    if (auto* front = model->app(pid); front && !hasMenu(*front))
        for (auto& [other, candidate] : model->apps)
            if (candidate.alive && other != model->ownPid && hasMenu(candidate) &&
                candidate.spec.activationPolicy != ActivationPolicy::Regular)
                pid = other;
    auto* app = model->app(pid);
    if (!app) return;
    model->delivered.push_back({pid, event});
    if (pid == model->ownPid) {
        // The program's own key window: its toolkit takes the key on the main thread.
        held.unlock();
        Queue::main()->async([event] { KeyInput::deliver(event); });
        return;
    }
    // Raised before the lock is released, so there is no moment at which the key is neither queued
    // nor counted.
    ++app->applying;
    auto loop = app->loop;
    held.unlock();
    // Latency is a lag, not a rate: each key lands that long after it was delivered, in order, so
    // keys typed together land together.
    auto deliveredAt = Clock::now();
    // With a latency of 50 ms, keys delivered at 0 and 2 ms are due at 50 and 52 ms: the second
    // waits for its own due time, not another 50 ms after the first.
    loop->perform([model, pid, event, deliveredAt] {
        // Counted until applied, so that a settling test waits for it.
        struct Applied {
            // Lowers the count on every way out of the task. It is declared outside the block that
            // holds the inner lock, so that lock is released before this destructor takes it. The
            // application is looked up again because it may have gone meanwhile.
            Desktop::Model& model;
            int pid;
            ~Applied() {
                std::unique_lock done(model.lock);
                if (auto found = model.apps.find(pid); found != model.apps.end()) --found->second.applying;
            }
        } applied{*model, pid};
        Duration latency;
        {
            std::unique_lock inner(model->lock);
            auto* target = model->app(pid);
            if (!target) return;
            // A hung application applies nothing until it recovers.
            model->appChanged.wait(inner, [&] {
                auto* current = model->app(pid);
                return !current || !current->spec.knobs.hung;
            });
            // Looked up afresh: the wait released the lock, and the application may have been
            // removed in that time.
            target = model->app(pid);
            if (!target) return;
            latency = target->spec.knobs.keyLatency;
        }
        // Sleeps without the lock, so a slow application does not hold up the rest of the machine.
        sleepUntil(deliveredAt + latency);
        applyKey(model, pid, event);
    });
}

// Turns off enabled active taps and tells each of them; listening taps stay on. The notices are
// only queued while the lock is held, and each callback runs on its tap's loop.
void disableTapsByUserInput(Desktop::Model& model) {
    std::unique_lock held(model.lock);
    for (auto& tap : model.taps) {
        if (!tap->valid || !tap->enabled || tap->options != TapOptions::Default) continue;
        tap->enabled = false;
        sendNotice(tap, EventType::TapDisabledByUserInput);
    }
}

// Loops without end and takes one event at a time. A slow active tap therefore delays all events
// behind it, at most by the timeout for each tap.
void runEventStream(std::shared_ptr<Desktop::Model> model) {
    for (;;) {
        Posted posted;
        {
            std::unique_lock held(model->lock);
            for (;;) {
                auto& waiting = model->scheduledHardware;
                // Only the front entry is looked at, so the scheduled events must be in order of
                // their due time.
                while (!waiting.empty() && waiting.front().first <= Clock::now()) {
                    auto& event = waiting.front().second;
                    // Changes as the event enters the queue, so currentFlags may already show a
                    // modifier whose event still waits behind others.
                    if (event.type() == EventType::FlagsChanged) model->heldFlags = event.flags();
                    model->stream.push_back({std::move(event), TapLocation::HID, true});
                    waiting.pop_front();
                }
                if (!model->stream.empty()) break;
                // With nothing scheduled it sleeps until notified, otherwise at most until the
                // next due time. Whatever woke it, the loop checks both queues again.
                if (waiting.empty())
                    model->streamChanged.wait(held);
                else
                    model->streamChanged.waitUntil(held, waiting.front().first);
            }
            posted = std::move(model->stream.front());
            model->stream.pop_front();
            // The keyboard's state moves with the stream, so a tap asked about a key sees it as it
            // stood when the event in hand was made.
            if (posted.hardware) model->noteHardware(posted.event);
            // Raised under the same lock that took the event out, so an empty stream with a count
            // of zero means no event is in hand.
            ++model->delivering;
        }
        // Runs without the lock, because it waits for tap callbacks that may need it.
        process(model, std::move(posted));
        std::unique_lock held(model->lock);
        --model->delivering;
    }
}

std::shared_ptr<EventSystem> makeEventSystem(std::shared_ptr<Desktop::Model> model) {
    return std::make_shared<SimEventSystem>(std::move(model));
}

} // namespace Platform::Sim
