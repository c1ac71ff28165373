/*
 * Runs the life of the mode, from finding the areas to picking one, reading its keys and drawing
 * its outlines and status. `activate` queues `reset` and then `discover`; keys arriving through
 * `handle` wait in `queuedKeys_` until `ready_` is set and then go to `process`, in the order they
 * came. `process` picks an area while none is selected and otherwise passes the key to
 * `scrollKey`, which changes area or starts a motion. State is changed on the serial queue, whose
 * blocks hold the mode weakly, so `active` and the activation number tell a late block whether its
 * work still counts.
 */
#include "Kestrova/Scroll/ScrollMode.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Usage.hpp"
#include "Kestrova/Indicator/HintBar.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Workspace.hpp"

#include <unicode/uchar.h>

#include <cmath>

namespace Kestrova {

namespace {

namespace KeyCode = Platform::KeyCode;
using Platform::EventFlags::shift;

constexpr auto kIdleCheck = Platform::seconds(1);
constexpr auto kPulse = Platform::milliseconds(140);
constexpr std::size_t kShownKeys = 6;

// Speeds are per second and ramps are in seconds; the fast speed is for a direction key held with
// Shift.
constexpr double kHoldSpeed = 1800, kFastHoldSpeed = 3600, kHoldRamp = 0.25;
constexpr double kPageHoldSpeed = 6000, kPageHoldRamp = 0.35;

struct KeyName {
    std::uint16_t keyCode;
    std::string_view name;
};
constexpr KeyName kKeyNames[] = {
    {KeyCode::tab, "⇥"}, {KeyCode::space, "␣"}, {KeyCode::down, "↓"}, {KeyCode::up, "↑"}};

// The page keys: the share of the area's height and the time it takes. Positive is up.
struct PageKey {
    std::string_view ch;
    double share;
    double duration;
};
// Matched against the typed character, so case counts: "d" is a half page and "D" is not.
constexpr PageKey kPageKeys[] = {
    {"d", -0.5, 0.22}, {"u", 0.5, 0.22}, {"f", -0.9, 0.3}, {" ", -0.9, 0.3}, {"b", 0.9, 0.3}};

// The direction keys in the order they are tested (down, up, left, right), by their position in
// `scrollKeys`, and the direction each scrolls before the sign is applied.
struct Direction {
    int position;
    double dirX, dirY;
};
constexpr Direction kDirections[] = {{1, 0, -1}, {2, 0, 1}, {0, 1, 0}, {3, -1, 0}};

// A character's whole-number value (the digits of any script); absent for anything else.
std::optional<int> wholeNumber(const std::string& character) {
    auto points = Unicode::codePoints(character);
    if (points.empty()) return std::nullopt;
    double value = u_getNumericValue(static_cast<UChar32>(points.front()));
    if (value == U_NO_NUMERIC_VALUE || value < 0 || value != std::floor(value) || value > 1e6)
        return std::nullopt;
    return static_cast<int>(value);
}

std::string firstOr(const std::string& text, std::string_view otherwise) {
    auto first = Unicode::firstCharacter(text);
    return first.empty() ? std::string(otherwise) : first;
}

// The setting counts only with exactly four code points, in the order left, down, up, right;
// anything else gives h, j, k, l. They are lowercased because `scrollKey` compares them with the
// lowercased unshifted character, so Shift can change the speed without changing the key.
std::vector<std::string> directionKeys() {
    auto setting = Prefs::shared()[Settings::scrollKeys].value_or("");
    auto points = Unicode::codePoints(setting);
    if (points.size() != 4) return {"h", "j", "k", "l"};
    std::vector<std::string> keys;
    for (auto point : points)
        keys.push_back(Unicode::lowercased(Unicode::fromCodePoint(point)));
    return keys;
}

} // namespace

// `animLast_` may copy `lastActivity_` because members are initialised in the order of their
// declaration, where `lastActivity_` comes first.
ScrollMode::ScrollMode()
    : queue_(Platform::Queue::serial("kestrova.scroll")), overlay_(Overlay::make()),
      lastActivity_(Platform::Clock::now()), animLast_(lastActivity_) {}

void ScrollMode::activate() {
    // The exchange tests and claims in one step, so of two simultaneous calls only one goes on.
    // With no frontmost application the claim is given back below.
    if (active.exchange(true)) return;
    Usage::use(Usage::Feature::scroll);
    auto frontmost = Platform::workspace().frontmostApplication();
    if (!frontmost) {
        active = false;
        return;
    }
    auto generation = ++generation_;
    // The state belongs to the queue, which may still be busy with the last activation's keys or
    // motion: it is reset there, as this activation's first piece of work.
    queue_->async([weak = weak_from_this(), generation] {
        if (auto self = weak.lock()) self->reset(generation);
    });
    HintBar::shared().show({"SCROLL", std::nullopt, std::nullopt, "Finding scroll areas…", {}});
    queue_->async([weak = weak_from_this(), generation, pid = frontmost->pid] {
        if (auto self = weak.lock()) self->discover(generation, pid);
    });
}

void ScrollMode::reset(Generation generation) {
    ready_ = false;
    selected_.reset();
    areas_.clear();
    pressed_.clear();
    queuedKeys_.clear();
    pendingG_ = false;
    // The idle pause is counted from this activation; with the time of the last one, the first
    // check could end the mode at once.
    lastActivity_ = Platform::Clock::now();
    timer_ = Platform::Timer::repeating(queue_, kIdleCheck, kIdleCheck, [weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (self && self->generation_ == generation) self->idleCheck();
    });
}

void ScrollMode::discover(Generation generation, int pid) {
    AX::enableEnhancedAccessibility(pid);
    auto found = findAreas(pid);
    Log::write("scroll mode: " + std::to_string(found.size()) + " areas");
    // Both tests are needed: a mode ended and started again during the walk is active, but under a
    // higher number. Nothing has been stored yet, so returning leaves the newer activation's state
    // alone.
    if (!active || generation_ != generation) return; // ended or superseded while the walk ran
    areas_ = std::move(found);
    ready_ = true;
    // A single area needs no picking, so the first key already scrolls it.
    if (areas_.size() == 1) selected_ = areas_.front();
    redraw(false);
    // Replayed only after the areas, `ready_` and any selection are set, since `process` depends
    // on them. `clear` gives the moved-from vector a definite empty state.
    auto keys = std::move(queuedKeys_);
    queuedKeys_.clear();
    for (auto& key : keys)
        process(key);
}

// A setting of 0 or less turns the idle end off. The check runs once a second, so a pause of 5
// seconds usually ends the mode between 5 and 6 seconds after the last key.
void ScrollMode::idleCheck() {
    if (!active) return;
    auto idle = Prefs::shared()[Settings::scrollIdleSeconds];
    if (idle > 0 && Platform::Clock::now() - lastActivity_ > Platform::seconds(idle)) deactivate();
}

void ScrollMode::deactivate() {
    // Cleared before anything is queued, so keys still waiting are dropped when their turn comes.
    // The timer and the motion belong to the queue and are stopped there.
    active = false;
    queue_->async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->timer_.reset();
        self->stopAnimation();
    });
    overlay_->hide();
    Island::shared().hide("requested");
}

void ScrollMode::handle(const KeyInput& key) {
    queue_->async([weak = weak_from_this(), key] {
        auto self = weak.lock();
        if (!self || !self->active) return;
        self->lastActivity_ = Platform::Clock::now();
        if (self->ready_)
            self->process(key);
        else
            self->queuedKeys_.push_back(key);
    });
}

// Goes through the same queue as the key-down, so a release cannot overtake its press and leave a
// hold with nothing to end it.
void ScrollMode::release(std::uint16_t keyCode) {
    queue_->async([weak = weak_from_this(), keyCode] {
        if (auto self = weak.lock()) self->releaseHold(keyCode);
    });
}

void ScrollMode::process(const KeyInput& key) {
    if (key.keyCode == KeyCode::escape) {
        Platform::Queue::main()->async([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->deactivate();
        });
        return;
    }
    auto ch = firstOr(key.characters, " ");
    auto lc = Unicode::lowercased(firstOr(key.unshifted, " "));
    record(key);
    if (selected_) {
        scrollKey(key, ch, lc);
    } else if (auto number = wholeNumber(ch)) {
        // Keys count from 1 and indices from 0: "1" picks index 0, and "0" picks index 9, the
        // tenth area.
        select(*number == 0 ? 9 : *number - 1);
    } else if ((key.keyCode == KeyCode::down || key.keyCode == KeyCode::tab) && !areas_.empty()) {
        selected_ = areas_.front();
        redraw(false);
    }
    if (selected_ && Prefs::shared()[Settings::scrollPulse]) return; // the pulse redraws
    redraw(false);
}

void ScrollMode::scrollKey(const KeyInput& key, const std::string& ch, const std::string& lc) {
    bool shifted = key.flags & shift;
    // The arrows and Tab change the area and do not scroll. An unshifted Tab has returned by the
    // next line, so a Tab seen there is Shift-Tab.
    if (key.keyCode == KeyCode::down || (key.keyCode == KeyCode::tab && !shifted)) return step(1);
    if (key.keyCode == KeyCode::up || key.keyCode == KeyCode::tab) return step(-1);
    // The flag lasts for one key: a second "g" goes to the top, and any other key clears it and
    // then acts as usual.
    if (pendingG_) {
        pendingG_ = false;
        if (ch == "g") return scrollToEdge(*selected_, true);
    }
    auto& prefs = Prefs::shared();
    double sign = prefs[Settings::scrollInvert] ? -1 : 1;
    auto keys = directionKeys();
    double speed = shifted && lc != "g" ? kFastHoldSpeed : kHoldSpeed;
    // Directions are tried before the page keys, "g" and the digits, so a letter chosen in the
    // setting wins over its other meaning. With the defaults "j" is position 1 and gives a
    // vertical direction of -1, or 1 when inverted.
    for (auto direction : kDirections)
        if (lc == keys[static_cast<size_t>(direction.position)])
            return startHold(key.keyCode, *selected_, sign * direction.dirX, sign * direction.dirY, speed,
                             kHoldRamp);
    for (auto page : kPageKeys) {
        if (ch != page.ch) continue;
        // In an area 600 high, "d" gives -0.5 × 600 = -300, covered in 0.22 seconds on the first
        // press. Key repeats switch to a continuous hold instead, so distances do not pile up.
        double dy = page.share * selected_->frame.size.height;
        if (!key.isRepeat) return longScroll(*selected_, dy, page.duration);
        return startHold(key.keyCode, *selected_, 0, dy > 0 ? sign : -sign, kPageHoldSpeed, kPageHoldRamp);
    }
    if (ch == "g") {
        pendingG_ = true;
        return;
    }
    if (ch == "G") return scrollToEdge(*selected_, false);
    auto number = wholeNumber(ch);
    if (!number) return;
    // 0 names the tenth area here too, as it does while picking.
    select(*number == 0 ? 9 : *number - 1);
}

void ScrollMode::select(int index) {
    // A number with no area behind it is ignored and the selection stays.
    if (index < 0 || index >= static_cast<int>(areas_.size())) return;
    selected_ = areas_[static_cast<size_t>(index)];
    redraw(false);
}

int ScrollMode::selectedIndex() const {
    if (!selected_) return -1;
    for (size_t index = 0; index < areas_.size(); ++index)
        if (areas_[index].frame == selected_->frame) return static_cast<int>(index);
    return -1;
}

void ScrollMode::step(int by) {
    auto index = selectedIndex();
    // Also guards the remainder below: an index of 0 or more means there is at least one area, so
    // `count` is not zero.
    if (index < 0) return;
    auto count = static_cast<int>(areas_.size());
    // Adding `count` keeps the sum from going negative: from index 0 of 3, a step of -1 gives (0 -
    // 1 + 3) % 3 = 2, the last area.
    select((index + by + count) % count);
}

void ScrollMode::record(const KeyInput& key) {
    std::string name = key.characters.empty() ? key.unshifted : key.characters;
    // The symbols replace whatever text these keys carry, so the hint bar shows a visible mark for
    // Tab and Space.
    for (auto entry : kKeyNames)
        if (entry.keyCode == key.keyCode) name = entry.name;
    pressed_.push_back(std::move(name));
    if (pressed_.size() > kShownKeys) pressed_.erase(pressed_.begin(), pressed_.end() - kShownKeys);
}

void ScrollMode::redraw(bool pulse) {
    // Badges need at least two areas. They show index + 1, the number the digit keys take, with
    // the tenth reached by "0".
    bool numbers = Prefs::shared()[Settings::scrollNumbers] && areas_.size() >= 2;
    std::vector<OverlayItem> items;
    for (size_t index = 0; index < areas_.size(); ++index) {
        auto& frame = areas_[index].frame;
        bool isActive = selected_ && selected_->frame == frame;
        items.emplace_back(OverlayMarks::AreaOutline{frame, isActive, pulse && isActive, SystemColors::blue});
        if (numbers) items.emplace_back(OverlayMarks::AreaBadge{frame, static_cast<int>(index) + 1, isActive});
    }
    overlay_->show(std::move(items));
    std::string status = "Scrolling";
    if (!selected_)
        status = "Pick an area";
    else if (areas_.size() >= 2)
        status = "Area " + std::to_string(std::max(selectedIndex(), 0) + 1) + " of " + std::to_string(areas_.size());
    HintBar::shared().show({"SCROLL", std::nullopt, std::nullopt, status, pressed_});
}

void ScrollMode::pulse() {
    if (!Prefs::shared()[Settings::scrollPulse]) return;
    redraw(true);
    queue_->asyncAfter(kPulse, [weak = weak_from_this()] {
        auto self = weak.lock();
        // The mode may have ended during the 140 ms; redrawing then would bring back the hidden
        // outlines.
        if (self && self->active) self->redraw(false);
    });
}

} // namespace Kestrova
