/*
 * Labels elements of the frontmost application and turns key presses into a click on one of them.
 * activate() queues reset() and discover() on a serial queue, which owns the hints, typed
 * characters, query and selection; handle() sends later keys to process() on the same queue. There
 * a key moves the selection, filters the hints or reaches finish(), which ends the mode, waits,
 * performs the click and may start the mode again. The active flag and a generation number, raised
 * for a new activation, tell queued work whether its activation is still current.
 */
#include "Kestrova/Click/ClickMode.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Usage.hpp"
#include "Kestrova/Indicator/HintBar.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Application.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Workspace.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

namespace Kestrova {

namespace {

using Platform::EventFlags::command;
using Platform::EventFlags::control;
using Platform::EventFlags::shift;
namespace KeyCode = Platform::KeyCode;

struct KindName {
    ClickMode::Kind kind;
    std::string_view name;
};
constexpr KindName kKindNames[] = {{ClickMode::Kind::press, "press"},
                                   {ClickMode::Kind::right, "right"},
                                   {ClickMode::Kind::doubleClick, "double"},
                                   {ClickMode::Kind::commandClick, "commandClick"}};

// Clicking into these starts typing, so the mode never comes back after them.
constexpr std::array<std::string_view, 4> kTextRoles{"AXTextField", "AXTextArea", "AXComboBox", "AXSearchField"};
bool isTextRole(const std::string& role) {
    return std::find(kTextRoles.begin(), kTextRoles.end(), role) != kTextRoles.end();
}

constexpr auto kBeforeClick = Platform::milliseconds(60);
constexpr auto kBeforeChain = Platform::milliseconds(350);

struct Budget {
    double seconds;
    int nodes;
};
constexpr Budget kQuick{0.7, 3000}, kExhaustive{2.0, 8000};

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A coordinate as the system prints a point: always with a fraction ("512.0", "12.5").
std::string coordinate(double value) {
    std::array<char, 64> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

Platform::Point centre(const Rect& frame) {
    return {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
}

std::vector<std::string> alphabet() {
    auto alphabet = ElementFinder::labelAlphabet();
    if (alphabet.fellBack) Log::write(ElementFinder::kAlphabetFallbackLine);
    return std::move(alphabet.characters);
}

void dropLastCharacter(std::string& text) {
    if (text.empty()) return;
    // Works on code points, since removing one byte could cut a UTF-8 character in half: "aé"
    // becomes "a".
    auto points = Unicode::codePoints(text);
    points.pop_back();
    std::string shorter;
    for (auto point : points)
        shorter += Unicode::fromCodePoint(point);
    text = std::move(shorter);
}

// Shift is tested first, so Shift with Command gives a right click here, while kindForLabel()
// gives a command click for the same pair. Control is not looked at.
ClickMode::Kind kindForEnter(std::uint64_t flags) {
    if (flags & shift) return ClickMode::Kind::right;
    if (flags & command) return ClickMode::Kind::commandClick;
    return ClickMode::Kind::press;
}

ClickMode::Kind kindForLabel(std::uint64_t flags) {
    if (flags & command) return ClickMode::Kind::commandClick;
    if (flags & shift) return ClickMode::Kind::right;
    if (flags & control) return ClickMode::Kind::doubleClick;
    return ClickMode::Kind::press;
}

// The label character of a key: its unshifted character, lower-cased, when that is exactly one.
std::optional<std::string> labelCharacter(const KeyInput& key) {
    auto character = Unicode::firstCharacter(key.unshifted);
    if (character.empty() || character.size() != key.unshifted.size()) return std::nullopt;
    return Unicode::lowercased(character);
}

} // namespace

std::string_view ClickMode::name(Kind kind) {
    for (auto entry : kKindNames)
        if (entry.kind == kind) return entry.name;
    return {};
}

ClickMode::ClickMode() : queue_(Platform::Queue::serial("kestrova.click")), overlay_(Overlay::make()) {}

bool ClickMode::current(Generation generation) const {
    return active && generation_ == generation;
}

void ClickMode::activate() {
    if (active) return;
    auto frontmost = Platform::workspace().frontmostApplication();
    if (frontmost && frontmost->bundleIdentifier) {
        auto ignored = Prefs::shared()[Settings::clickIgnored].value_or(std::vector<std::string>{});
        if (std::find(ignored.begin(), ignored.end(), *frontmost->bundleIdentifier) != ignored.end()) return;
    }
    // The test at the top only saves work when the mode is already on. This exchange decides: of
    // two calls that both passed that test, one goes on.
    if (active.exchange(true)) return;
    Usage::use(Usage::Feature::click);
    if (!frontmost) {
        active = false;
        return;
    }
    auto generation = ++generation_;
    bool search = Prefs::shared()[Settings::clickSearch];
    // The state belongs to the queue, which may still be running a key or a discovery: it is
    // reset there, as the activation's first piece of work.
    queue_->async([weak = weak_from_this(), search] {
        if (auto self = weak.lock()) self->reset(search);
    });
    // The pid is taken at activation, so the walk covers the application that was in front then,
    // even if another has come forward since.
    queue_->async([weak = weak_from_this(), generation, pid = frontmost->pid] {
        if (auto self = weak.lock()) self->discover(generation, pid);
    });
    HintBar::shared().show({"CLICK", std::nullopt, std::nullopt, "Finding elements…", {}});
}

void ClickMode::reset(bool searchWorkflow) {
    ready_ = false;
    typed_.clear();
    query_.clear();
    selected_ = 0;
    hints_.clear();
    searchWorkflow_ = searchWorkflow;
    pendingKind_ = Kind::press;
}

void ClickMode::discover(Generation generation, int pid) {
    // Bounded first: a hung application would otherwise hold these two writes for the system's
    // default timeout before the walk sets its own.
    Platform::accessibility().setMessagingTimeout(Platform::accessibility().application(pid), 0.3);
    AX::enableEnhancedAccessibility(pid);
    auto& prefs = Prefs::shared();
    auto budget = prefs[Settings::clickExhaustive] ? kExhaustive : kQuick;
    auto found = ElementFinder::collect(pid, {.includeMenuBar = prefs[Settings::clickMenuBar],
                                              .includeDock = prefs[Settings::clickDock],
                                              .budget = budget.seconds,
                                              .limit = budget.nodes});
    // Sorted before labelling, because labels are handed out by position and the resize below cuts
    // from the end: with 30 elements and 26 labels, the last 4 in reading order are dropped.
    ElementFinder::sortInReadingOrder(found);
    auto labels = ElementFinder::labels(static_cast<int>(found.size()), alphabet());
    // Elements beyond what the labels can name are not offered at all.
    found.resize(std::min(found.size(), labels.size()));
    for (size_t index = 0; index < found.size(); ++index)
        found[index].label = labels[index];
    hints_ = std::move(found);
    ready_ = true;
    Log::write("click mode: " + std::to_string(hints_.size()) + " elements");
    if (!current(generation)) return; // ended or superseded while the walk ran
    redraw();
    // Label characters taken before the elements were known are applied now. Passing false only
    // filters, so a label already complete is not clicked by itself.
    if (!typed_.empty()) applyLabels(false);
}

// Returns copies of the hints that pass both filters. query_ is stored in lower case, hence the
// lowered title; a title can match anywhere, but a label only from its start.
std::vector<Hint> ClickMode::visible() const {
    std::vector<Hint> shown;
    for (auto& hint : hints_) {
        if (searchWorkflow_ && !query_.empty() &&
            Unicode::lowercased(hint.title).find(query_) == std::string::npos)
            continue;
        if (!startsWith(hint.label, typed_)) continue;
        shown.push_back(hint);
    }
    return shown;
}

void ClickMode::redraw() {
    auto shown = visible();
    std::vector<OverlayItem> items;
    int typed = static_cast<int>(Unicode::codePoints(typed_).size());
    items.reserve(shown.size() + 1);
    for (auto& hint : shown)
        items.emplace_back(OverlayMarks::Badge{hint.frame, hint.label, typed});
    // selected_ can lie past the end once typing has narrowed the list, so it is held to the last
    // hint: 7 with three shown outlines index 2.
    if (searchWorkflow_ && !shown.empty())
        items.emplace_back(
            OverlayMarks::Outline{shown[std::min(shown.size() - 1, static_cast<size_t>(selected_))].frame});
    overlay_->show(std::move(items));
    std::vector<std::string> keys;
    for (auto point : Unicode::codePoints(typed_))
        keys.push_back(Unicode::fromCodePoint(static_cast<char32_t>(u_toupper(static_cast<UChar32>(point)))));
    int count = static_cast<int>(shown.size());
    if (searchWorkflow_) {
        HintBar::shared().show({"CLICK", query_, count, std::nullopt, keys});
        return;
    }
    HintBar::shared().show({"CLICK", std::nullopt, std::nullopt, std::to_string(count) + " elements", keys});
}

void ClickMode::handle(const KeyInput& key) {
    // Escape skips the queue, so it ends the mode at once even while a walk or an earlier key is
    // still running. Other keys carry the generation that was current when they arrived.
    if (key.keyCode == KeyCode::escape) {
        deactivate();
        return;
    }
    queue_->async([weak = weak_from_this(), generation = generation_.load(), key] {
        if (auto self = weak.lock()) self->process(generation, key);
    });
}

void ClickMode::process(Generation generation, const KeyInput& key) {
    // A key queued before the mode ended (or for an earlier activation) is not for these labels.
    if (!current(generation)) return;
    auto code = key.keyCode;
    bool shifted = key.flags & shift, controlled = key.flags & control;
    if ((code == KeyCode::tab && !shifted) || code == KeyCode::down || (controlled && key.unshifted == "n")) {
        move(1);
        return;
    }
    bool previous = controlled ? code == KeyCode::up || (code == KeyCode::tab && shifted) || key.unshifted == "p"
                               : (code == KeyCode::tab && shifted) || code == KeyCode::up;
    if (previous) {
        move(-1);
        return;
    }
    if (code == KeyCode::returnKey || code == KeyCode::keypadEnter) {
        confirmSelected(key.flags);
        return;
    }
    // In the search workflow the characters of a half-typed jump label go first, and the query
    // only after them. The selection returns to the first hint because the list may have changed.
    if (code == KeyCode::deleteKey) {
        if (searchWorkflow_ && typed_.empty())
            dropLastCharacter(query_);
        else
            dropLastCharacter(typed_);
        selected_ = 0;
        redraw();
        return;
    }
    // Without automatic clicking, Space confirms the selected hint when nothing is typed, else the
    // label typed so far. With clickAuto on it falls through and is ignored by the last test in
    // this method.
    if (code == KeyCode::space && !searchWorkflow_ && !Prefs::shared()[Settings::clickAuto]) {
        if (typed_.empty())
            confirmSelected(key.flags);
        else
            applyLabels(true);
        return;
    }
    auto character = Unicode::firstCharacter(key.characters);
    // With Control held the key produces a control character; what the user pressed is the
    // unshifted character.
    if (!character.empty() && u_iscntrl(static_cast<UChar32>(Unicode::codePoints(character).front())))
        character = Unicode::firstCharacter(key.unshifted);
    if (character.empty()) return;
    auto first = static_cast<UChar32>(Unicode::codePoints(character).front());
    bool wordy = u_isalnum(first) || first == ' ';
    // In the search workflow plain letters feed the query, so Shift marks a character as part of a
    // label.
    if (searchWorkflow_ && shifted && wordy) {
        jump(key);
        return;
    }
    // Punctuation searches only as typed without Shift: "?" is Shift with "/", a character the
    // user did not mean as search text, and is ignored like any other.
    if (searchWorkflow_ && (wordy || (!shifted && u_ispunct(first)))) {
        if (first == ' ' && query_.empty()) {
            redraw();
            return;
        }
        query_ += Unicode::lowercased(character);
        selected_ = 0;
        redraw();
        return;
    }
    if (!searchWorkflow_ && wordy && first != ' ') typeLabelCharacter(key);
}

void ClickMode::move(int step) {
    auto count = static_cast<int>(visible().size());
    if (count == 0) return;
    // Adding count keeps the remainder from going negative, so the selection wraps: with 4 shown,
    // a step of -1 from 0 gives (0 - 1 + 4) % 4 = 3.
    selected_ = (selected_ + step + count) % count;
    redraw();
}

void ClickMode::confirmSelected(std::uint64_t flags) {
    auto shown = visible();
    if (!ready_ || shown.empty()) return;
    // The kind comes from the modifiers of the confirming key itself, not from pendingKind_, which
    // belongs to typed labels.
    finish(shown[std::min(shown.size() - 1, static_cast<size_t>(selected_))], kindForEnter(flags));
}

void ClickMode::typeLabelCharacter(const KeyInput& key) {
    auto character = labelCharacter(key);
    if (!character) return;
    typed_ += *character;
    // The latest character decides the kind: "a" and then Shift with "s" gives a right click. It
    // is stored because Space may confirm the label later through applyLabels().
    pendingKind_ = kindForLabel(key.flags);
    if (ready_) applyLabels(Prefs::shared()[Settings::clickAuto]);
}

// Looks at labels only, not at the query. The pointers lead into hints_ and hold only until it
// changes, which is why callers copy what they keep.
ClickMode::Matches ClickMode::matching() const {
    Matches found;
    for (auto& hint : hints_) {
        if (!startsWith(hint.label, typed_)) continue;
        found.all.push_back(&hint);
        if (hint.label == typed_) found.exact = &hint;
    }
    return found;
}

// Moves the selection by label without clicking. A character that matches no label is taken back;
// one that leaves several is kept and narrows the badges. Once the label is settled, typed_ is
// cleared before the list is built, so the index found is a position in the list that redraw()
// then shows.
void ClickMode::jump(const KeyInput& key) {
    auto character = labelCharacter(key);
    if (!character) return;
    typed_ += *character;
    auto [matches, exact] = matching();
    if (matches.empty()) {
        dropLastCharacter(typed_);
        redraw();
        return;
    }
    if (matches.size() > 1 && !exact) {
        redraw();
        return;
    }
    auto label = (exact ? exact : matches.front())->label;
    typed_.clear();
    auto shown = visible();
    for (size_t index = 0; index < shown.size(); ++index)
        if (shown[index].label == label) selected_ = static_cast<int>(index);
    redraw();
}

void ClickMode::applyLabels(bool confirm) {
    auto [matches, exact] = matching();
    if (matches.empty()) {
        dropLastCharacter(typed_); // a mistyped character is dropped again
        redraw();
        return;
    }
    // An exact label wins even when longer ones share its start. Otherwise a single remaining
    // match is enough: with labels "as" and "df", typing "d" already picks the second.
    auto* target = exact ? exact : (matches.size() == 1 ? matches.front() : nullptr);
    if (confirm && target) {
        auto hint = *target;
        finish(hint, pendingKind_);
        return;
    }
    selected_ = 0;
    redraw();
}

// Runs on the queue and blocks it through both waits. Keys sent for this activation meanwhile are
// handled afterwards, when process() finds it over and drops them.
void ClickMode::finish(const Hint& hint, Kind kind) {
    bool chain = Prefs::shared()[Settings::clickChain];
    auto generation = generation_.load();
    Platform::Queue::main()->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->deactivate();
    });
    // Gives the main queue time to hide the overlay before the click goes out.
    Platform::sleepFor(kBeforeClick);
    // Only the generation is compared: current() also asks for active, which the deactivate()
    // posted above clears.
    if (generation_ != generation) return; // a new activation started meanwhile: not its click
    perform(hint, kind);
    if (!chain || isTextRole(hint.role)) return;
    Platform::sleepFor(kBeforeChain);
    if (generation_ != generation) return;
    Platform::Queue::main()->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->activate();
    });
}

void ClickMode::perform(const Hint& hint, Kind kind) {
    auto at = centre(hint.frame);
    Log::write("click " + hint.role + " '" + hint.title + "' kind=" + std::string(name(kind)) + " at (" +
               coordinate(at.x) + ", " + coordinate(at.y) + ")");
    Usage::use(Usage::Feature::clickAction);
    if (Prefs::shared()[Settings::clickSounds])
        Platform::Queue::main()->async([] { Platform::application().playSound("Tink"); });
    auto& ax = Platform::accessibility();
    using Platform::MouseButton;
    switch (kind) {
    case Kind::press:
        if (isTextRole(hint.role)) {
            ax.setAttribute(hint.element, "AXFocused", true);
            Synth::click(at, MouseButton::Left, 1, 0);
            return;
        }
        // The accessibility action comes first because it acts on the element itself; a
        // synthesized click at the centre of its frame follows only when the action does not
        // succeed.
        if (ax.performAction(hint.element, "AXPress") != Platform::AXError::Success)
            Synth::click(at, MouseButton::Left, 1, 0);
        return;
    case Kind::right:
        if (ax.performAction(hint.element, "AXShowMenu") != Platform::AXError::Success)
            Synth::click(at, MouseButton::Right, 1, 0);
        return;
    case Kind::doubleClick:
        Synth::click(at, MouseButton::Left, 2, 0);
        return;
    case Kind::commandClick:
        Synth::click(at, MouseButton::Left, 1, command);
        return;
    }
}

// active drops first, so keys still in the queue are ignored from here on. The hints and strings
// are cleared on the queue, behind a finish() that may still be running and ahead of the reset()
// of a later activation.
void ClickMode::deactivate() {
    active = false;
    queue_->async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->hints_.clear();
        self->typed_.clear();
        self->query_.clear();
    });
    overlay_->hide();
    Island::shared().hide("requested");
}

// Waits for the work already queued, so a call made after activate() sees the labels of the
// finished walk. It must not be called from the queue itself, where it would wait for its own end.
std::vector<std::pair<std::string, std::string>> ClickMode::debugLabels() {
    std::vector<std::pair<std::string, std::string>> labels;
    queue_->sync([&] {
        for (auto& hint : hints_)
            labels.emplace_back(hint.label, hint.title);
    });
    return labels;
}

} // namespace Kestrova
