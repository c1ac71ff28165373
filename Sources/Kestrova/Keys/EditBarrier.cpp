#include "Kestrova/Keys/EditBarrier.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

namespace Kestrova::EditBarrier {

namespace {

using Platform::Clock;
using Platform::Event;
using Platform::milliseconds;

constexpr Platform::Duration confirmLimit = Platform::seconds(1.2);
constexpr Platform::Duration firstPoll = milliseconds(20), nextPoll = milliseconds(15);
constexpr Platform::Duration slowSettle = milliseconds(120), settle = milliseconds(25);
constexpr Platform::Duration replayGap = milliseconds(12);
// A replay that the tap never sees (its tap switched off meanwhile) stops blocking the rest.
constexpr Platform::Duration replaySeenLimit = milliseconds(500);

// Replayed keys carry this instead of the program's event marker: the tap routes them as the
// user's keys, and the barrier still knows its own replay when it comes by.
constexpr std::int64_t replayTag = 0x4B535250; // "KSRP"

struct State {
    Platform::Lock lock;
    Platform::Condition replaySeen;
    bool active = false;
    bool finishing = false;
    // Held keys go out one at a time; until the last has, new keys queue behind them.
    bool releasing = false;
    bool replayInFlight = false;
    // A key's work runs on past the tap's budget; keys wait behind it.
    bool lateKey = false;
    std::deque<Event> held;
    // A key of a password field is among the held ones: how many were held is its length.
    bool heldSecret = false;
    std::function<void()> completion;
    std::shared_ptr<Platform::Queue> queue = Platform::Queue::serial("kestrova.editbarrier");
};

State& state() {
    return Platform::shared<State>();
}

bool debugging() {
    return Prefs::shared()[Settings::debugNonText];
}

// Whether the keys now typed go into a password field. Asked only for a debug line: with the
// switch off, the tap thread makes no accessibility request here.
bool focusIsSecret() {
    auto focused = AX::focusedElement();
    return focused && AX::isSecure(*focused);
}

bool isReplay(const Event& event) {
    return event.integerField(Platform::EventField::EventSourceUserData) == replayTag;
}

void start(std::function<void()> worker) {
    auto& barrier = state();
    {
        std::lock_guard held(barrier.lock);
        barrier.active = true;
        barrier.finishing = false;
        barrier.completion = nullptr;
    }
    barrier.queue->async(std::move(worker));
}

// Posts the held keys one by one. A replay that starts a new edit leaves the keys after it held
// for that edit; keys that arrive meanwhile join the end of the line.
void releaseHeld() {
    auto& barrier = state();
    for (;;) {
        Event next;
        {
            std::lock_guard held(barrier.lock);
            if (barrier.active || barrier.lateKey || barrier.held.empty()) {
                barrier.releasing = false;
                return;
            }
            next = barrier.held.front();
            barrier.held.pop_front();
            barrier.replayInFlight = true;
        }
        next.setIntegerField(Platform::EventField::EventSourceUserData, replayTag);
        Platform::events().post(Platform::TapLocation::HID, next);
        {
            std::unique_lock held(barrier.lock);
            barrier.replaySeen.waitUntil(held, Clock::now() + replaySeenLimit,
                                         [&] { return !barrier.replayInFlight; });
            barrier.replayInFlight = false;
        }
        Platform::sleepFor(replayGap);
    }
}

enum class ReleaseLine { logged, silent };

// Steps shared by both workers once the wait is over: the follow-up, the settle pause, the release.
void finish(Platform::Duration pause, ReleaseLine line) {
    auto& barrier = state();
    std::function<void()> completion;
    {
        std::lock_guard held(barrier.lock);
        barrier.finishing = true;
        completion.swap(barrier.completion);
    }
    if (completion) completion();
    Platform::sleepFor(pause);
    std::size_t count = 0;
    bool secret = false;
    {
        std::lock_guard held(barrier.lock);
        count = barrier.held.size();
        secret = std::exchange(barrier.heldSecret, false);
        barrier.active = false;
        barrier.finishing = false;
        barrier.releasing = true;
    }
    if (line == ReleaseLine::logged && debugging() && !secret)
        Log::write("barrier releases " + std::to_string(count) + " events");
    releaseHeld();
}

std::string hexList(const std::u32string& scalars, std::size_t from) {
    std::string out = "[";
    for (auto at = from; at < std::min(scalars.size(), from + 3); ++at) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(scalars[at]));
        out += (at > from ? ", \"" : "\"") + std::string(hex) + "\"";
    }
    return out + "]";
}

std::string quotedPiece(const std::u32string& scalars, std::size_t from, std::size_t to) {
    std::string out = "\"";
    for (auto at = from; at < std::min(to, scalars.size()); ++at) {
        auto c = scalars[at];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u{%X}", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += Unicode::fromCodePoint(c);
        }
    }
    return out + "\"";
}

} // namespace

std::string mismatchLine(const std::string& host, const std::string& expected) {
    auto h = Unicode::codePoints(host), e = Unicode::codePoints(expected);
    std::size_t i = 0;
    while (i < h.size() && i < e.size() && h[i] == e[i])
        ++i;
    auto from = i >= 5 ? i - 5 : 0;
    return "barrier mismatch host=" + std::to_string(h.size()) + " expected=" + std::to_string(e.size()) +
           " at " + std::to_string(i) + " hostHex=" + hexList(h, i) + " expHex=" + hexList(e, i) +
           " host=" + quotedPiece(h, from, i + 8) + " exp=" + quotedPiece(e, from, i + 8);
}

bool hold(const Event& event) {
    auto& barrier = state();
    bool replay = isReplay(event);
    {
        std::lock_guard held(barrier.lock);
        if (replay) {
            barrier.replayInFlight = false;
            barrier.replaySeen.notifyAll();
            // Our own replay goes through, unless an edit began since it was posted: then it is the
            // oldest of the keys that edit must hold.
            if (!barrier.active && !barrier.lateKey) return false;
            barrier.held.push_front(event);
        } else {
            if (!barrier.active && !barrier.releasing && !barrier.lateKey) return false;
            barrier.held.push_back(event);
        }
    }
    if (!debugging()) return true;
    // Nothing of a password's keys reaches the log, not even how many there were.
    if (focusIsSecret()) {
        std::lock_guard held(barrier.lock);
        barrier.heldSecret = true;
        return true;
    }
    Log::write("barrier holds key=" + std::to_string(event.keyCode()) +
               " down=" + (event.type() == Platform::EventType::KeyDown ? "true" : "false"));
    return true;
}

bool active() {
    auto& barrier = state();
    std::lock_guard held(barrier.lock);
    return barrier.active;
}

// Waits on the barrier's queue until the field's text satisfies `until` or the limit passes; true
// when the field repaints late.
static bool confirm(const Watched& field, const std::function<bool(const std::string&)>& until,
             const std::function<void()>& whenDone) {
    auto deadline = Clock::now() + confirmLimit;
    Platform::sleepFor(firstPoll);
    for (;;) {
        if (Clock::now() >= deadline) {
            Log::write("edit barrier: edit not confirmed, releasing keys");
            break;
        }
        auto text = field.text ? field.text() : std::nullopt;
        if (text && until(*text)) break;
        Platform::sleepFor(nextPoll);
    }
    if (whenDone) whenDone();
    return field.repaintsLate && field.repaintsLate();
}

void begin(Watched field, std::function<bool(const std::string&)> until, std::function<void()> whenDone) {
    // Begun by the barrier's own work: the keys are held already, and the wait happens right there.
    if (state().queue->isCurrent()) {
        confirm(field, until, whenDone);
        return;
    }
    start([field = std::move(field), until = std::move(until), whenDone = std::move(whenDone)] {
        finish(confirm(field, until, whenDone) ? slowSettle : settle, ReleaseLine::logged);
    });
}

void begin(Watched field, const std::string& expected, std::function<void()> whenDone) {
    begin(
        std::move(field),
        [expected](const std::string& text) {
            if (text == expected) return true;
            if (debugging()) Log::write(mismatchLine(text, expected));
            return false;
        },
        std::move(whenDone));
}

void run(std::function<void()> work) {
    if (state().queue->isCurrent()) {
        if (work) work();
        return;
    }
    start([work = std::move(work)] {
        if (work) work();
        finish(settle, ReleaseLine::silent);
    });
}

void keepOrder() {
    if (state().queue->isCurrent() || active()) return;
    // The posted events are in the stream already; the held keys are posted after them.
    start([] { finish(Platform::Duration::zero(), ReleaseLine::silent); });
}

void beginLateKey() {
    auto& barrier = state();
    std::lock_guard held(barrier.lock);
    barrier.lateKey = true;
}

void endLateKey(std::optional<Event> passOn) {
    auto& barrier = state();
    if (passOn) {
        // Marked: the tap lets it by, and it is posted before any held key is replayed.
        Synth::mark(*passOn);
        Platform::events().post(Platform::TapLocation::Session, *passOn);
        auto release = *passOn;
        release.setType(Platform::EventType::KeyUp);
        Platform::events().post(Platform::TapLocation::Session, release);
    }
    bool release = false;
    {
        std::lock_guard held(barrier.lock);
        barrier.lateKey = false;
        // A barrier the work began releases the keys itself when it is over.
        if (!barrier.active && !barrier.releasing && !barrier.held.empty()) {
            barrier.releasing = true;
            release = true;
        }
    }
    if (release) barrier.queue->async(releaseHeld);
}

void afterEdit(std::function<void()> work) {
    auto& barrier = state();
    {
        std::lock_guard held(barrier.lock);
        if (barrier.active && !barrier.finishing) {
            barrier.completion = [previous = std::move(barrier.completion), work = std::move(work)] {
                if (previous) previous();
                if (work) work();
            };
            return;
        }
    }
    if (work) work();
}

} // namespace Kestrova::EditBarrier
