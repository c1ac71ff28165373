// The accessibility API over the simulated desktop. Each call first waits the target
// application's accessibility latency (bounded by the messaging timeout in force); a hung
// application makes the call wait the whole timeout and fail with CannotComplete. Every call on an
// element is recorded with it, as the application saw it asked.

#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/SimTextMarkers.hpp"
#include "Platform/Sim/TextLayout.hpp"
#include "Platform/Thread.hpp"

#include <algorithm>
#include <cmath>

namespace Platform::Sim {

namespace {

// The fixture code an element has for a name, copied out so that it runs without the lock.
template <class Handler>
Handler handlerFor(Desktop::Model& model, std::uint64_t id,
                   std::map<std::string, Handler> ElementSpec::*table, const std::string& name) {
    std::unique_lock held(model.lock);
    auto* node = model.node(id);
    if (!node) return {};
    // The pointer to member picks the table, so one lookup serves both the parameterized
    // attributes and the action handlers. An element that has died and a name without an entry
    // both give an empty handler, which callers must test before calling.
    auto& handlers = node->spec.*table;
    auto found = handlers.find(name);
    return found == handlers.end() ? Handler{} : found->second;
}

// Requests take one of two routes. What the model can answer itself goes through call(), which
// runs a body under the model's lock. Fixture code goes through askApplication(), which runs it on
// the application's accessibility thread without that lock. The private helpers that take a Node
// pointer expect the lock to be held already, while call(), askApplication(), later() and
// driftCaret() take it themselves. Node pointers must not be kept across an unlock; ids are passed
// on and looked up again.
class SimAccessibility final : public Accessibility {
  public:
    explicit SimAccessibility(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}

    // Reads one of the two switches that call() checks: with accessibilityAPIDisabled set, the
    // process still counts as trusted here while its requests fail with APIDisabled.
    bool isProcessTrusted() override {
        std::unique_lock held(model_->lock);
        return model_->permissions.accessibility;
    }

    Element systemWide() override { return Element{systemWideId}; }

    Element application(int pid) override {
        std::unique_lock held(model_->lock);
        auto* app = model_->app(pid);
        return app ? Element{app->element} : Element{};
    }

    // Answered without call(), so there is no latency, no hang and no entry in the request log. On
    // an error the caller's `pid` is left as it was.
    AXError pid(Element element, int& pid) override {
        std::unique_lock held(model_->lock);
        if (!model_->permissions.accessibility) return AXError::APIDisabled;
        // The process is part of the element reference itself: it is known after the element died.
        auto found = model_->nodes.find(element.id);
        if (found == model_->nodes.end()) return AXError::InvalidElement;
        pid = found->second.pid;
        return AXError::Success;
    }

    // The access is noted on the element before the latency is waited out, so a read that a hung
    // application fails is still on record.
    AXError copyAttribute(Element element, std::string_view attribute, AXValue& value) override {
        return call(
            element, [&](Node* node) { return read(node, attribute, value); },
            AccessRecord{AttributeAccess::Read, std::string(attribute)});
    }

    AXError copyMultipleAttributeValues(Element element, const std::vector<std::string>& attributes,
                                        std::vector<AXValue>& values) override {
        // One request, so one latency for all of them, as the application answers them together.
        std::string names;
        // The joined names, such as "AXRole,AXTitle", become the label of the single entry in the
        // request log.
        for (auto& attribute : attributes)
            names += (names.empty() ? "" : ",") + attribute;
        return call(
            element,
            [&](Node* node) {
            // The results match the requested names by position. An attribute that can't be read
            // leaves an empty value in its place and the request as a whole still succeeds, so
            // callers must check each value.
            values.clear();
            for (auto& attribute : attributes) {
                // call() was given no access record, so each attribute is noted here one by one.
                // This runs after the latency, so a request that hangs leaves no such notes on the
                // element.
                if (node) node->accesses.push_back({AttributeAccess::Read, attribute});
                AXValue value;
                if (read(node, attribute, value) != AXError::Success) value = AXValue{};
                values.push_back(std::move(value));
            }
            return AXError::Success;
        },
            std::nullopt, names);
    }

    AXError copyAttributeNames(Element element, std::vector<std::string>& names) override {
        return call(element, [&](Node* node) {
            names = {"AXRole", "AXParent", "AXChildren"};
            if (!node) {
                names = {"AXRole", "AXFocusedUIElement", "AXFocusedApplication"};
                return AXError::Success;
            }
            // The optional groups follow what read() can answer: text attributes for elements with
            // text, marker attributes for web text, and last whatever the fixture defined.
            for (auto* name :
                 {"AXSubrole", "AXTitle", "AXPosition", "AXSize", "AXWindow", "AXFocused", "AXEnabled"})
                names.push_back(name);
            if (node->spec.text)
                for (auto* name : {"AXValue", "AXSelectedTextRange", "AXSelectedText", "AXNumberOfCharacters",
                                   "AXVisibleCharacterRange", "AXInsertionPointLineNumber"})
                    names.push_back(name);
            if (node->spec.text && node->spec.text->web)
                for (auto* name : {"AXSelectedTextMarkerRange", "AXStartTextMarker", "AXEndTextMarker"})
                    names.push_back(name);
            for (auto& [name, _] : node->spec.attributes)
                names.push_back(name);
            return AXError::Success;
        });
    }

    AXError isAttributeSettable(Element element, std::string_view attribute, bool& settable) override {
        return call(element, [&](Node* node) {
            if (!node) return AXError::IllegalArgument;
            bool text = node->spec.text && node->spec.text->editable;
            // Four sources make an attribute settable: the fixture's own list, the value of a
            // scroll bar, the content and selection of editable text, and focus, which any element
            // reports as settable. Read-only text with nothing listed by the fixture therefore
            // answers true for AXFocused alone.
            settable = node->spec.settable.count(std::string(attribute)) || (node->barOf && attribute == "AXValue") ||
                       (text && (attribute == "AXValue" || attribute == "AXSelectedTextRange" ||
                                 attribute == "AXSelectedText")) ||
                       (text && node->spec.text->web && attribute == "AXSelectedTextMarkerRange") ||
                       attribute == "AXFocused";
            return AXError::Success;
        });
    }

    // The body either writes at once or merely accepts the write, depending on lateness().
    // Follow-up work is queued after call() has returned, because later() and driftCaret() take
    // the model's lock themselves.
    AXError setAttribute(Element element, std::string_view attribute, const AXValue& value) override {
        std::optional<Duration> drift;
        std::optional<Duration> late;
        auto error = call(
            element,
            [&](Node* node) {
                late = lateness(node, attribute, value);
                if (!late) return write(node, attribute, value, drift);
                // Answered now; the application makes the change a moment later.
                return node ? AXError::Success : AXError::IllegalArgument;
            },
            AccessRecord{AttributeAccess::Write, std::string(attribute)});
        // Nothing is queued when the call failed, so a write to a hung application or a dead
        // element does not land afterwards.
        if (late && error == AXError::Success)
            later(element.id, *late, [this, attribute = std::string(attribute), value](Node* node) {
                // The caller has had its Success by now, so the outcome of the late write goes
                // unreported, even when the value turns out to have the wrong type. Caret drift is
                // not scheduled from here either.
                std::optional<Duration> ignored;
                write(node, attribute, value, ignored);
            });
        if (drift) driftCaret(element.id, *drift);
        return error;
    }

    AXError copyParameterizedAttribute(Element element, std::string_view attribute, const AXValue& parameter,
                                       AXValue& value) override {
        // Two steps: the first pays the latency and answers built-in attributes, the second runs
        // the fixture's handler if there is one. The waits add up, so a fixture attribute can take
        // the latency plus a further messaging timeout.
        bool byFixture = false;
        auto error = call(
            element,
            [&](Node* node) {
                if (!node) return AXError::IllegalArgument;
                // A fixture handler takes precedence over the built-in attribute of the same name.
                // It is merely noted here, because this body runs under the lock and the handler
                // must not.
                byFixture = node->spec.parameterized.count(std::string(attribute)) > 0;
                return byFixture ? AXError::Success : parameterized(node, attribute, parameter, value);
            },
            AccessRecord{AttributeAccess::ParameterizedRead, std::string(attribute)});
        if (error != AXError::Success || !byFixture) return error;
        using Answer = std::optional<AXValue>;
        // The two optionals mean different things. The outer one is absent when the application
        // did not answer in time or is gone; the inner one is absent when the handler disappeared
        // between the two steps. They end as CannotComplete and ParameterizedAttributeUnsupported,
        // while an empty value from the handler becomes NoValue.
        auto answer = askApplication<Answer>(
            element.id,
            [name = std::string(attribute), parameter](Desktop::Model& model, std::uint64_t id) -> Answer {
                auto handler = handlerFor(model, id, &ElementSpec::parameterized, name);
                if (!handler) return std::nullopt;
                return handler(parameter); // fixture code runs without the desktop's lock
            });
        if (!answer) return AXError::CannotComplete;
        if (!*answer) return AXError::ParameterizedAttributeUnsupported;
        value = **answer;
        return value.isNone() ? AXError::NoValue : AXError::Success;
    }

    AXError copyParameterizedAttributeNames(Element element, std::vector<std::string>& names) override {
        return call(element, [&](Node* node) {
            names.clear();
            if (!node) return AXError::Success;
            if (node->spec.text)
                names = {"AXStringForRange", "AXBoundsForRange", "AXLineForIndex", "AXRangeForLine"};
            // The same editorOf() test comes first in parameterized(), so marker names are listed
            // for the elements whose marker queries are tried. An element needs no text of its own
            // to get them.
            if (WebMarkers::editorOf(*model_, node))
                for (auto* name :
                     {"AXTextMarkerRangeForUIElement", "AXTextMarkerRangeForUnorderedTextMarkers",
                      "AXLengthForTextMarkerRange", "AXStringForTextMarkerRange",
                      "AXNextTextMarkerForTextMarker", "AXPreviousTextMarkerForTextMarker",
                      "AXUIElementForTextMarker", "AXLineForTextMarker"})
                    names.push_back(name);
            for (auto& [name, _] : node->spec.parameterized)
                names.push_back(name);
            return AXError::Success;
        });
    }

    AXError copyActionNames(Element element, std::vector<std::string>& names) override {
        return call(element, [&](Node* node) {
            names = node ? node->spec.actions : std::vector<std::string>{};
            return AXError::Success;
        });
    }

    // A close button closes its window: the application hears the will-close notice on its own
    // thread, then the window goes.
    void closeWindowOf(std::uint64_t button) {
        // The work has three phases: find the window and copy its notice under the lock, run the
        // notice without it, then lock again and remove the window. The result is dropped, so
        // performAction() does not report a notice that outlasts the timeout; the window still
        // goes once the notice returns.
        askApplication<bool>(button, [](Desktop::Model& model, std::uint64_t id) {
            ActionHandler notice;
            std::uint64_t window = 0;
            {
                std::unique_lock held(model.lock);
                auto* node = model.node(id);
                // The search starts at the button itself and climbs until it meets a window. An
                // element outside any window closes nothing.
                while (node && node->spec.role != "AXWindow")
                    node = model.node(node->parent);
                if (!node) return false;
                window = node->id;
                notice = node->spec.willClose;
            }
            if (notice) notice();
            std::unique_lock held(model.lock);
            // Looked up again by id, because the notice ran unlocked and may have removed the
            // window itself. In that case there is nothing left to do.
            auto* node = model.node(window);
            if (!node) return true;
            if (auto* app = model.app(node->pid)) {
                // The window is taken out of the application's window list and out of its
                // element's children before the nodes are destroyed, so neither list keeps a dead
                // id.
                std::erase(app->windows, window);
                std::erase(model.nodes[app->element].children, window);
            }
            model.destroySubtree(window);
            return true;
        });
    }

    // The checks and the bookkeeping happen under the lock, and the two flags carry the decision
    // out of it, so that closing a window and running a fixture's handler can happen on the
    // application's thread afterwards.
    AXError performAction(Element element, std::string_view action) override {
        bool byFixture = false, closes = false;
        auto error = call(element, [&](Node* node) {
            if (!node) return AXError::IllegalArgument;
            auto& actions = node->spec.actions;
            if (std::find(actions.begin(), actions.end(), action) == actions.end())
                return AXError::ActionUnsupported;
            // A failing action returns before it is added to the model's actions, so that list
            // holds the actions that took effect and not each attempt.
            if (node->spec.failingActions.count(std::string(action))) return AXError::CannotComplete;
            model_->actions.push_back({element, std::string(action)});
            controlActionPerformed(*model_, *node, action);
            byFixture = node->spec.actionHandlers.count(std::string(action)) > 0;
            closes = action == "AXPress" && node->spec.subrole == "AXCloseButton";
            return AXError::Success;
        });
        if (error == AXError::Success && closes) closeWindowOf(element.id);
        if (error != AXError::Success || !byFixture) return error;
        // The result tells whether the application got through the work in time. A handler that
        // has vanished since the first step counts as done, while a timeout or a vanished
        // application gives CannotComplete.
        auto done = askApplication<bool>(
            element.id, [name = std::string(action)](Desktop::Model& model, std::uint64_t id) {
                auto handler = handlerFor(model, id, &ElementSpec::actionHandlers, name);
                if (handler) handler();
                return true;
            });
        return done ? AXError::Success : AXError::CannotComplete;
    }

    // Zero means "no setting of its own": on the system-wide element it restores 6 seconds, on any
    // other element it removes that element's timeout so that limitFor() falls back to the next
    // level. Negative values are refused. The setting takes effect at once, without latency.
    AXError setMessagingTimeout(Element element, double seconds) override {
        std::unique_lock held(model_->lock);
        if (seconds < 0) return AXError::IllegalArgument;
        if (element.id == systemWideId) {
            model_->globalTimeout = seconds > 0 ? seconds : 6.0;
            return AXError::Success;
        }
        auto* node = model_->node(element.id);
        if (!node) return AXError::InvalidElement;
        node->timeout = seconds > 0 ? std::optional(seconds) : std::nullopt;
        // A timeout set on the application's own element is copied to the application, where
        // limitFor() finds it for the elements that have none themselves.
        if (auto* app = model_->app(node->pid); app && app->element == element.id)
            app->timeout = node->timeout;
        return AXError::Success;
    }

    // Walks the tree depth first with an explicit stack and keeps the last element that contains
    // the point. Children are visited after their parent and siblings in order, so deeper elements
    // win over their ancestors and later siblings over earlier ones. With overlapping windows A
    // and B in that order, the visit goes A, A's children, B, and the answer lies in B.
    AXError elementAtPosition(Element application, Point point, Element& element) override {
        return call(application, [&](Node* root) {
            std::vector<std::uint64_t> candidates;
            if (root) {
                // A search from a given element stays inside its subtree. From the system-wide
                // element it covers the frontmost application, and without one the stack stays
                // empty and the answer is NoValue.
                candidates.push_back(root->id);
            } else if (model_->frontmost) {
                if (auto* app = model_->app(*model_->frontmost)) candidates.push_back(app->element);
            }
            std::uint64_t best = 0;
            while (!candidates.empty()) {
                auto id = candidates.back();
                candidates.pop_back();
                auto* node = model_->node(id);
                if (!node) continue;
                bool isRoot = node->spec.role == "AXApplication";
                // An element that misses the point is dropped with its whole subtree, so a child
                // that sticks out of its parent is not found there. Application elements skip the
                // frame test and are not themselves an answer.
                if (!isRoot && !node->spec.frame.contains(point)) continue;
                if (!isRoot) best = id;
                // Pushed in reverse, so that the first child is on top of the stack and is visited
                // first.
                candidates.insert(candidates.end(), node->children.rbegin(), node->children.rend());
            }
            if (!best) return AXError::NoValue;
            element = Element{best};
            return AXError::Success;
        });
    }

    bool markerRangeFunctionsAvailable() override {
        std::unique_lock held(model_->lock);
        return model_->markerRangeFunctions;
    }
    // The start, like the end below, is taken from the range itself, so there is no request to the
    // application and no latency. Without the marker range functions, both give nothing.
    std::optional<TextMarker> markerRangeStart(const TextMarkerRange& range) override {
        std::unique_lock held(model_->lock);
        if (!model_->markerRangeFunctions) return std::nullopt;
        return range.start;
    }
    std::optional<TextMarker> markerRangeEnd(const TextMarkerRange& range) override {
        std::unique_lock held(model_->lock);
        if (!model_->markerRangeFunctions) return std::nullopt;
        return range.end;
    }

  private:
    // The messaging timeout in force for a call on the node (null: the system-wide element).
    Duration limitFor(Node* node, App* app) {
        double timeout = model_->globalTimeout;
        // The element's own timeout comes first, then the application's, then the global one. With
        // 6 seconds globally, 1.5 on the application and none on the element, the limit is 1.5. A
        // node must come with its application. For the system-wide element the global timeout
        // holds, whatever the frontmost application has set.
        if (node) timeout = node->timeout.value_or(app->timeout.value_or(timeout));
        return seconds(timeout);
    }

    // Runs `body` under the lock after the application's latency. `body` gets null for the
    // system-wide element, whose calls the frontmost application answers: they pay its latency
    // and hang with it, as on the real system.
    template <class Body>
    AXError call(Element element, Body body, std::optional<AccessRecord> record = std::nullopt,
                 std::string label = "other") {
        // Locks twice, with the wait in between. The first part checks permission, logs the
        // request and works out the wait; the second finds the element again and runs the body.
        // Sleeping unlocked lets the application's threads and other callers carry on, so anything
        // read in the first part may be outdated by the second.
        Duration wait{};
        bool hung = false;
        {
            std::unique_lock held(model_->lock);
            // A refused request is neither counted nor logged.
            if (!model_->permissions.accessibility || model_->permissions.accessibilityAPIDisabled)
                return AXError::APIDisabled;
            ++model_->accessibilityRequests;
            Node* node = nullptr;
            App* app = nullptr;
            // Calls without an access record are logged as reads under their label, "other" unless
            // the caller gave one. The entry copies the attribute's name before the record is
            // moved onto the node further down.
            RequestRecord logged{0, record ? record->kind : AttributeAccess::Read,
                                 record ? record->attribute : label, Clock::now(), currentThreadName()};
            if (element.id == systemWideId) {
                // With no frontmost application the pid is logged as 0, there is nothing to wait
                // for and the body runs straight away.
                if (model_->frontmost) app = model_->app(*model_->frontmost);
                logged.pid = app ? app->pid : 0;
                model_->requestRecord.push_back(logged);
            } else {
                node = model_->node(element.id);
                if (node) logged.pid = node->pid;
                // Logged before the check, so a request to a dead element still appears, with pid
                // 0.
                model_->requestRecord.push_back(logged);
                if (!node) return AXError::InvalidElement;
                app = model_->app(node->pid);
                if (!app) return AXError::InvalidElement;
                if (record) node->accesses.push_back(std::move(*record));
            }
            if (app) {
                auto limit = limitFor(node, app);
                // A latency longer than the limit is treated like a hang. With a latency of 2
                // seconds and a timeout of 1.5, the caller waits 1.5 and gets CannotComplete; a
                // latency exactly equal to the limit is still answered.
                hung = app->spec.knobs.hung || app->spec.knobs.accessibilityLatency > limit;
                wait = hung ? limit : app->spec.knobs.accessibilityLatency;
            }
        }
        if (wait > Duration::zero()) sleepFor(wait);
        // The body has not run, so a read leaves the caller's value untouched and a write changes
        // nothing.
        if (hung) return AXError::CannotComplete;
        std::unique_lock held(model_->lock);
        if (element.id == systemWideId) return body(nullptr);
        // The element may have been destroyed during the wait, so the pointer from the first part
        // can't be used.
        auto* node = model_->node(element.id);
        if (!node) return AXError::InvalidElement;
        return body(node);
    }

    // Runs fixture code on the accessibility thread of the application that owns the element,
    // which finds what to run by the element's id; waits at most the messaging timeout. Absent:
    // the application did not answer in time (its late answer is dropped).
    template <class T>
    std::optional<T> askApplication(std::uint64_t element,
                                    std::function<T(Desktop::Model&, std::uint64_t)> work) {
        // Shared between the waiting caller and the queued work. Whichever finishes last releases
        // it, so an answer that comes after the timeout still has somewhere to go.
        struct Reply {
            Lock lock;
            Condition done;
            std::optional<T> answer;
        };
        std::shared_ptr<RunLoop> loop;
        Duration limit;
        {
            std::unique_lock held(model_->lock);
            auto* node = model_->node(element);
            auto* app = node ? model_->app(node->pid) : nullptr;
            if (!app) return std::nullopt;
            loop = app->axLoop;
            limit = limitFor(node, app);
        }
        auto reply = std::make_shared<Reply>();
        // Captures everything by value or shared ownership, because the caller may have timed out
        // and returned before this runs.
        loop->perform([reply, model = model_, element, work = std::move(work)] {
            // The work runs before the reply's lock is taken. Holding that lock during a slow
            // handler would keep the caller from waking at its timeout.
            auto answer = work(*model, element);
            std::unique_lock held(reply->lock);
            reply->answer = std::move(answer);
            reply->done.notifyAll();
        });
        std::unique_lock held(reply->lock);
        reply->done.waitUntil(held, Clock::now() + limit, [&] { return reply->answer.has_value(); });
        return reply->answer;
    }

    // The text state a read sees: with stale reads, the one of `staleReads` ago.
    TextSnapshot visibleText(Node* node) {
        // The node must have text; callers check this first.
        auto& text = *node->spec.text;
        TextSnapshot current{Clock::now(), text.value, text.anchor, text.head};
        auto* app = model_->app(node->pid);
        if (!app || app->spec.knobs.staleReads <= Duration::zero()) return current;
        // The last snapshot taken at or before the cutoff wins. With reads 200 ms stale and
        // snapshots at 0, 100 and 300 ms, a read at 350 ms has its cutoff at 150 and sees the one
        // from 100.
        auto cutoff = Clock::now() - app->spec.knobs.staleReads;
        const TextSnapshot* seen = nullptr;
        for (auto& snapshot : node->history)
            if (snapshot.at <= cutoff) seen = &snapshot;
        // If no snapshot is old enough the first one in the history stands in, and the current
        // state serves when there is no history.
        return seen ? *seen : (node->history.empty() ? current : node->history.front());
    }

    std::uint64_t windowOf(Node* node) {
        // Starts at the node itself, so a window or sheet is its own answer, and an element in a
        // sheet gets the sheet and not the window around it. 0 means there is none.
        for (auto* current = node; current; current = model_->node(current->parent))
            if (current->spec.role == "AXWindow" || current->spec.role == "AXSheet") return current->id;
        return 0;
    }

    // A scroll view's vertical position as its bar shows it: 0 at the top, 1 at the bottom.
    static double barValue(const Node& view) {
        auto& scroll = *view.spec.scroll;
        // The range is the distance the content can travel. Content 5000 tall in a frame of 170
        // has a range of 4830, so an offset of 2415 reads as 0.5. Content that fits its frame
        // reads as 0, which also avoids a division by zero.
        auto range = scroll.content.height - view.spec.frame.size.height;
        return range > 0 ? scroll.offset.y / range : 0;
    }

    // The order of the tests decides who answers: scroll bar links, then the fixture's own
    // attributes, then the general ones, then those of controls, and text last. Moving a test
    // changes which source wins for a name they share.
    AXError read(Node* node, std::string_view attribute, AXValue& value) {
        if (!node) return readSystemWide(attribute, value);
        auto& spec = node->spec;
        if (node->verticalBar && attribute == "AXVerticalScrollBar" && model_->node(node->verticalBar))
            return answer(value, Element{node->verticalBar});
        if (node->barOf && attribute == "AXValue")
            if (auto* view = model_->node(node->barOf)) return answer(value, barValue(*view));
        // The fixture's value overrides the built-in one, even for AXRole or AXValue. An empty
        // value there hides the built-in attribute behind NoValue.
        if (auto found = spec.attributes.find(std::string(attribute)); found != spec.attributes.end()) {
            value = found->second;
            return value.isNone() ? AXError::NoValue : AXError::Success;
        }
        auto* app = model_->app(node->pid);
        if (attribute == "AXRole") return answer(value, spec.role);
        if (attribute == "AXSubrole")
            return spec.subrole.empty() ? AXError::NoValue : answer(value, spec.subrole);
        if (attribute == "AXTitle") return answer(value, spec.title);
        if (attribute == "AXChildren") {
            AXArray children;
            for (auto id : node->children)
                if (model_->node(id)) children.push_back(Element{id});
            return answer(value, children);
        }
        if (attribute == "AXParent")
            return node->parent ? answer(value, Element{node->parent}) : AXError::NoValue;
        // Applications have their own set of attributes and leave here, so position, size and the
        // text attributes below are not answered for them.
        if (spec.role == "AXApplication") return readApplication(app, attribute, value);
        if (attribute == "AXPosition") return answer(value, spec.frame.origin);
        if (attribute == "AXSize") return answer(value, spec.frame.size);
        if (attribute == "AXWindow" || attribute == "AXTopLevelUIElement") {
            auto window = windowOf(node);
            return window ? answer(value, Element{window}) : AXError::NoValue;
        }
        if (attribute == "AXFocused") return answer(value, app && app->focused == node->id);
        if (attribute == "AXEnabled") return answer(value, true);
        if (auto control = readControl(*model_, *node, attribute, value)) return *control;
        if (!spec.text) return AXError::AttributeUnsupported;
        if (spec.text->unreadable) return AXError::NoValue;
        // One snapshot serves value, selection and length, so that within a read they belong to
        // the same moment even when reads are stale.
        auto text = visibleText(node);
        // Markers are tried first, because an editor with markersOnly answers those and refuses
        // the plain text attributes that follow.
        if (spec.text->web) {
            if (auto marked = WebMarkers::read(*node, text, attribute, value)) return *marked;
            if (spec.text->web->markersOnly) return AXError::AttributeUnsupported;
        }
        if (spec.text->secure) {
            // A password field shows one bullet per character and gives nothing else away.
            if (attribute == "AXSelectedText") return AXError::NoValue;
            // Bullets are counted in UTF-16 units, so the string is as long as
            // AXNumberOfCharacters says; a character stored as a surrogate pair shows two.
            if (attribute == "AXValue")
                return answer(value, toUtf8(std::u16string(text.value.size(), u'\u2022')));
        }
        // The anchor may lie behind the head after a backward selection: anchor 7 and head 3 give
        // location 3 and length 4.
        Range selection{std::min(text.anchor, text.head), std::abs(text.head - text.anchor)};
        // An empty field may show other text in place of its value. AXNumberOfCharacters still
        // answers 0 then, so the two can disagree.
        if (attribute == "AXValue")
            return answer(value,
                          toUtf8(text.value.empty() ? spec.text->shownWhenEmpty.value_or(u"") : text.value));
        if (attribute == "AXSelectedTextRange")
            return spec.text->selectionUnreadable ? AXError::NoValue : answer(value, selection);
        if (attribute == "AXSelectedText")
            return answer(value, toUtf8(text.value.substr(static_cast<size_t>(selection.location),
                                                          static_cast<size_t>(selection.length))));
        if (attribute == "AXNumberOfCharacters") return answer(value, double(text.value.size()));
        if (attribute == "AXVisibleCharacterRange") return answer(value, visibleRange(node, text.value));
        if (attribute == "AXInsertionPointLineNumber")
            return answer(value, double(TextLayout::lineOf(text.value, text.head)));
        return AXError::AttributeUnsupported;
    }

    // The lines a multi-line view shows, whole; a field shows all of its text.
    Range visibleRange(Node* node, const std::u16string& text) {
        auto size = static_cast<long long>(text.size());
        if (!node->spec.text->multiLine) return {0, size};
        auto top = std::min(node->spec.text->topLine, TextLayout::lineCount(text) - 1);
        auto bottom =
            std::min(top + TextLayout::visibleRows(node->spec.frame), TextLayout::lineCount(text)) - 1;
        auto first = TextLayout::lineRange(text, top)->location;
        auto last = *TextLayout::lineRange(text, bottom);
        return {first, last.location + last.length - first};
    }

    AXError readApplication(App* app, std::string_view attribute, AXValue& value) {
        if (!app) return AXError::InvalidElement;
        // Refusals apply to what is answered from here on. Role, title, children, parent and the
        // fixture's own attributes were dealt with in read() before this point.
        if (auto refused = app->spec.refusedAttributes.find(std::string(attribute));
            refused != app->spec.refusedAttributes.end())
            return refused->second;
        if (attribute == "AXFocusedUIElement")
            return model_->node(app->focused) ? answer(value, Element{app->focused}) : AXError::NoValue;
        // Both names get the same answer: the window holding the focused element, or else the
        // first window in the list that still exists.
        if (attribute == "AXFocusedWindow" || attribute == "AXMainWindow") {
            if (auto* focused = model_->node(app->focused))
                if (auto window = windowOf(focused)) return answer(value, Element{window});
            for (auto id : app->windows)
                if (model_->node(id)) return answer(value, Element{id});
            return AXError::NoValue;
        }
        if (attribute == "AXWindows") {
            AXArray windows;
            for (auto id : app->windows)
                if (model_->node(id)) windows.push_back(Element{id});
            return answer(value, windows);
        }
        if (attribute == "AXFrontmost") return answer(value, model_->frontmost == app->pid);
        if (attribute == "AXHidden") return answer(value, app->hidden);
        if (attribute == "AXMenuBar")
            return model_->node(app->menuBar) ? answer(value, Element{app->menuBar}) : AXError::NoValue;
        if (attribute == "AXExtrasMenuBar")
            return model_->node(app->extrasMenuBar) ? answer(value, Element{app->extrasMenuBar})
                                                    : AXError::NoValue;
        return AXError::AttributeUnsupported;
    }

    AXError readSystemWide(std::string_view attribute, AXValue& value) {
        if (attribute == "AXRole") return answer(value, std::string("AXSystemWide"));
        if (attribute == "AXFocusedApplication") {
            if (!model_->frontmost) return AXError::NoValue;
            auto* app = model_->app(*model_->frontmost);
            return app ? answer(value, Element{app->element}) : AXError::NoValue;
        }
        if (attribute == "AXFocusedUIElement") {
            auto focused = model_->focusedNode();
            return focused ? answer(value, Element{focused}) : AXError::NoValue;
        }
        return AXError::AttributeUnsupported;
    }

    // Runs for immediate writes and, through later(), for late ones. `drift` is filled in by
    // select() alone, when the caret is to move by itself afterwards.
    AXError write(Node* node, std::string_view attribute, const AXValue& value,
                  std::optional<Duration>& drift) {
        if (!node) return AXError::IllegalArgument;
        auto* app = model_->app(node->pid);
        if (!app) return AXError::InvalidElement;
        auto& spec = node->spec;
        if (attribute == "AXFocused") {
            auto* flag = value.get<bool>();
            if (!flag) return AXError::IllegalArgument;
            // Writing false is accepted and leaves the focus where it is.
            if (*flag) app->focused = node->id;
            return AXError::Success;
        }
        if (node->barOf && attribute == "AXValue") {
            auto* view = model_->node(node->barOf);
            auto* number = value.get<double>();
            if (!view || !number) return AXError::IllegalArgument;
            // The reverse of barValue(): 0.5 on content 5000 tall in a frame of 170 sets the
            // offset to 2415. Values outside 0 to 1 are clamped, and content that fits its frame
            // stays at offset 0.
            auto range = std::max(0.0, view->spec.scroll->content.height - view->spec.frame.size.height);
            view->spec.scroll->offset.y = std::clamp(*number, 0.0, 1.0) * range;
            model_->documentFollows(*view);
            return AXError::Success;
        }
        bool editable = spec.text && spec.text->editable;
        bool plainText =
            attribute == "AXValue" || attribute == "AXSelectedText" || attribute == "AXSelectedTextRange";
        if (editable && plainText && spec.text->web && spec.text->web->markersOnly)
            return AXError::AttributeUnsupported;
        if (editable && attribute == "AXValue") {
            auto* text = value.get<std::string>();
            if (!text) return AXError::IllegalArgument;
            // Two kinds of uncooperative application: one reports the failure, the other claims
            // success and keeps its text. A value of the wrong type is refused before either
            // applies.
            if (app->spec.knobs.valueWritesFail) return AXError::CannotComplete;
            if (app->spec.knobs.ignoresValueWrites) return AXError::Success;
            // The snapshot has to be taken before the text changes, or undo would bring back the
            // new text.
            model_->rememberForUndo(*node, snapshotOf(*spec.text), UndoGrouping::NewStep);
            spec.text->value = toUtf16(*text);
            auto end = static_cast<long long>(spec.text->value.size());
            spec.text->select(end, 0);
            model_->textChanged(*node);
            return AXError::Success;
        }
        if (editable && attribute == "AXSelectedTextRange") {
            auto* range = value.get<Range>();
            if (!range) return AXError::IllegalArgument;
            if (!spec.text->web) return select(*node, *app, *range, drift);
            auto& web = *spec.text->web;
            // The refusal is reported, while a caret write that does not show still returns
            // Success, so a caller learns of the latter just by reading the selection back.
            if (web.plainSelectionRefused) return AXError::CannotComplete;
            if (web.caretWritesNeverShow) return AXError::Success;
            if (!web.caretSkipsLineBreak) return select(*node, *app, *range, drift);
            // Either end written in front of a line break lands after it.
            auto& units = spec.text->value;
            // In "ab\ncd" the line break is at 2, so a caret written at 2 lands at 3, and the
            // range from 0 of length 2 becomes length 3. Positions outside the text pass through
            // unchanged and are clamped in select().
            auto past = [&](long long at) {
                bool beforeBreak = at >= 0 && at < static_cast<long long>(units.size()) &&
                                   units[static_cast<size_t>(at)] == u'\n';
                return beforeBreak ? at + 1 : at;
            };
            auto from = past(range->location), to = past(range->location + range->length);
            return select(*node, *app, {from, to - from}, drift);
        }
        // The marker range is turned into a plain range and takes the same path from there. The
        // web settings tested above concern plain ranges and do not affect this one.
        if (editable && spec.text->web && attribute == "AXSelectedTextMarkerRange") {
            auto range = WebMarkers::selectionFor(*node, value);
            if (!range) return AXError::IllegalArgument;
            return select(*node, *app, *range, drift);
        }
        if (editable && attribute == "AXSelectedText") {
            auto* text = value.get<std::string>();
            if (!text) return AXError::IllegalArgument;
            if (app->spec.knobs.valueWritesFail) return AXError::CannotComplete;
            if (app->spec.knobs.ignoresValueWrites) return AXError::Success;
            model_->rememberForUndo(*node, snapshotOf(*spec.text), UndoGrouping::NewStep);
            // Read before the replacement, since the positions refer to the old text. With "hello"
            // and the selection at 1 of length 3, writing "X" gives "hXo" and the caret at 2. An
            // empty selection makes this a plain insertion.
            auto selection = spec.text->selection();
            auto inserted = toUtf16(*text);
            spec.text->value.replace(static_cast<size_t>(selection.location),
                                     static_cast<size_t>(selection.length), inserted);
            spec.text->select(selection.location + static_cast<long long>(inserted.size()), 0);
            model_->textChanged(*node);
            return AXError::Success;
        }
        if (auto control = writeControl(*model_, *node, attribute, value)) return *control;
        // Stored among the fixture's attributes, which read() consults early, so the value written
        // is the one read back.
        if (spec.settable.count(std::string(attribute))) {
            spec.attributes[std::string(attribute)] = value;
            return AXError::Success;
        }
        return AXError::AttributeUnsupported;
    }

    AXError select(Node& node, App& app, Range range, std::optional<Duration>& drift) {
        auto& knobs = app.spec.knobs;
        // Claims success without moving anything, and does not use up one of the counted caret
        // drifts.
        if (knobs.ignoresSelectionWrites) return AXError::Success;
        auto& text = *node.spec.text;
        auto size = static_cast<long long>(text.value.size());
        // Out-of-range selections are clamped, not refused. In a text of 10 units, location 8 with
        // length 5 becomes length 2, and location 12 becomes a caret at 10. The length is clamped
        // against the location already corrected.
        auto location = std::clamp<long long>(range.location, 0, size);
        auto length = std::clamp<long long>(range.length, 0, size - location);
        text.select(location, length);
        node.typing = false;
        model_->textChanged(node);
        if (auto behaviour = app.behaviour) behaviour->selectionWritten(*model_, app, node);
        // Counts down, so just the first writes are followed by a drift: with a count of 2 the
        // third selection write stays where it was put.
        if (knobs.caretDrift.writes > 0) {
            --knobs.caretDrift.writes;
            drift = knobs.caretDrift.after;
        }
        return AXError::Success;
    }

    // How late a write of this attribute shows, for an application whose writes land late.
    std::optional<Duration> lateness(Node* node, std::string_view attribute, const AXValue& value) {
        auto* app = node ? model_->app(node->pid) : nullptr;
        if (!app || !node->spec.text) return std::nullopt;
        auto& knobs = app->spec.knobs;
        auto* range = value.get<Range>();
        auto& web = node->spec.text->web;
        // Applies to a plain caret write, a range of length 0, and comes before the general
        // selection latency. A write that selects something falls through to that latency.
        if (web && web->caretWritesLate > Duration::zero() && attribute == "AXSelectedTextRange" && range &&
            range->length == 0)
            return web->caretWritesLate;
        bool text = attribute == "AXValue" || attribute == "AXSelectedText";
        bool selection = attribute == "AXSelectedTextRange" || attribute == "AXSelectedTextMarkerRange";
        // An application whose value writes fail is left out, so that its error reaches the caller
        // at once and is not covered by an early Success.
        if (text && !knobs.valueWritesFail && knobs.writeLatency > Duration::zero()) return knobs.writeLatency;
        if (selection && knobs.selectionLatency > Duration::zero()) return knobs.selectionLatency;
        return std::nullopt;
    }

    // Runs a change on the application's own thread after a delay; a settling test waits for it.
    void later(std::uint64_t element, Duration after, std::function<void(Node*)> change) {
        std::shared_ptr<RunLoop> loop;
        {
            std::unique_lock held(model_->lock);
            auto* node = model_->node(element);
            auto* app = node ? model_->app(node->pid) : nullptr;
            if (!app) return;
            loop = app->loop;
            // Counted before the work is queued and under the same lock that found the element, so
            // there is no moment at which a pending change is missing from the count.
            ++model_->drifting;
        }
        loop->perform([model = model_, element, after, change = std::move(change)] {
            // The delay is slept on the application's own thread, without the lock, so other work
            // for that thread waits behind it as it would in a busy application.
            sleepFor(after);
            std::unique_lock held(model->lock);
            // Counted down before the element is looked up, so the count returns to its old value
            // even if the element has died in the meantime.
            --model->drifting;
            if (auto* node = model->node(element)) change(node);
        });
    }

    // The application moves the caret by itself a moment after a selection write, on its own
    // thread: the selection collapses to its end.
    void driftCaret(std::uint64_t element, Duration after) {
        later(element, after, [model = model_](Node* node) {
            if (!node->spec.text) return;
            // Uses the selection as it is when the drift happens, which may differ from the one
            // written. A selection at 3 of length 4 becomes a caret at 7.
            auto end = node->spec.text->selection();
            node->spec.text->select(end.location + end.length, 0);
            model->textChanged(*node);
        });
    }

    AXError parameterized(Node* node, std::string_view attribute, const AXValue& parameter, AXValue& value) {
        // Marker queries go to the editor that editorOf() finds, and use that editor's text. An
        // attribute the query does not recognise falls through to the plain ones below.
        if (auto* editor = WebMarkers::editorOf(*model_, node))
            if (auto marked =
                    WebMarkers::query(*model_, *editor, visibleText(editor), attribute, parameter, value))
                return *marked;
        if (!node->spec.text) return AXError::ParameterizedAttributeUnsupported;
        if (node->spec.text->web && node->spec.text->web->markersOnly)
            return AXError::ParameterizedAttributeUnsupported;
        auto text = visibleText(node);
        // The characters of a password field are withheld, while bounds and line queries are still
        // answered.
        if (node->spec.text->secure && attribute == "AXStringForRange") return AXError::NoValue;
        auto size = static_cast<long long>(text.value.size());
        if (attribute == "AXStringForRange" || attribute == "AXBoundsForRange") {
            auto* range = parameter.get<Range>();
            // Unlike a selection write, a range that leaves the text is refused and not clamped:
            // location 8 with length 5 in a text of 10 units is an IllegalArgument.
            if (!range || range->location < 0 || range->length < 0 || range->location + range->length > size)
                return AXError::IllegalArgument;
            if (attribute == "AXStringForRange")
                return answer(value, toUtf8(text.value.substr(static_cast<size_t>(range->location),
                                                              static_cast<size_t>(range->length))));
            if (model_->app(node->pid)->spec.knobs.zeroSizeBounds) return answer(value, Rect{});
            return answer(value,
                          TextLayout::bounds(text.value, *range, node->spec.frame, node->spec.text->topLine));
        }
        if (attribute == "AXLineForIndex") {
            auto* index = parameter.get<double>();
            // An index equal to the length is allowed, since the caret can stand behind the last
            // character.
            if (!index || *index < 0 || *index > double(size)) return AXError::IllegalArgument;
            return answer(value, double(TextLayout::lineOf(text.value, static_cast<long long>(*index))));
        }
        if (attribute == "AXRangeForLine") {
            auto* line = parameter.get<double>();
            if (!line || *line < 0) return AXError::IllegalArgument;
            // A line beyond the end of the text has no range, which is reported as an
            // IllegalArgument.
            auto range = TextLayout::lineRange(text.value, static_cast<long long>(*line));
            return range ? answer(value, *range) : AXError::IllegalArgument;
        }
        return AXError::ParameterizedAttributeUnsupported;
    }

    // Stores the result and reports success in one expression, so that a branch of a read can be a
    // single return.
    template <class T> static AXError answer(AXValue& value, T result) {
        value = AXValue(std::move(result));
        return AXError::Success;
    }

    // Queued work copies this pointer where it may outlast the request, which keeps the model and
    // its lock alive until that work has run.
    std::shared_ptr<Desktop::Model> model_;
};

} // namespace

std::shared_ptr<Accessibility> makeAccessibility(std::shared_ptr<Desktop::Model> model) {
    // The object holds nothing but the model, so several of them over one desktop share timeouts,
    // logs and focus.
    return std::make_shared<SimAccessibility>(std::move(model));
}

} // namespace Platform::Sim
