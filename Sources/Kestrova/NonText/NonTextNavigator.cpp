/*
 * Drives an app's lists, controls and menus with Vim-style keys where no text is being edited, by
 * turning each key into synthetic key taps, accessibility writes or scroll events. Keys enter
 * through handle, which passes them on, or sends them to the menu, the command line, or the Normal
 * and Visual tables, whose entries are member functions. Actions share the mode, the typed count,
 * the pending prefix and the two ends of the Visual selection, all kept as row indices. Slow or
 * order-dependent work collects in deferred_ during a key and is handed to EditBarrier when the
 * key ends, so an action that must follow earlier taps has to go through then or rep.
 */
#include "Kestrova/NonText/NonTextNavigator.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Indicator/ModeDisplay.hpp"
#include "Kestrova/NonText/NonTextTargets.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"

#include <algorithm>
#include <limits>

namespace Kestrova {

namespace {

using Platform::Element;
namespace KeyCode = Platform::KeyCode;
namespace Flags = Platform::EventFlags;
using KsVim::Key;
using KsVim::Special;

// Points that one line counts for in scroll; Control-E and Control-Y move three lines, 54 points,
// per count.
constexpr double lineHeight = 18;
// How many rows edge tries, counting inwards from the end, before it gives up looking for one that
// accepts the selection.
constexpr int edgeCandidates = 8;
constexpr Platform::Duration valueSettle = Platform::milliseconds(30);
constexpr Platform::Duration pointerReturn = Platform::milliseconds(30);
constexpr Platform::Duration saveBeforeClose = Platform::milliseconds(150);
// The longest a Visual arrow key waits for the list to show its new selection. The wait ends early
// as soon as the selection differs from the one before the taps, so the full time passes only when
// nothing moved, as at the last row.
constexpr Platform::Duration selectionShows = Platform::milliseconds(150);
constexpr Platform::Duration selectionPoll = Platform::milliseconds(10);

// Zero and negative counts become 1, so a repeated action happens at least once, and a huge typed
// count cannot send more than maxTaps.
std::int64_t clampTaps(std::int64_t times) {
    return std::clamp<std::int64_t>(times, 1, NonTextNavigator::maxTaps);
}

// Sends the taps back to back with no pause and no upper limit of its own, so callers bound the
// number. Zero or less sends nothing.
void tapTimes(std::uint16_t keyCode, std::uint64_t flags, std::int64_t times) {
    for (std::int64_t i = 0; i < times; ++i)
        Synth::tap(keyCode, flags);
}

// Command with the current layout's key for `character`; nothing when the layout has none.
void cmd(std::string_view character, std::uint64_t extra = 0) {
    auto key = Layout::reverse(character);
    if (!key) return;
    Synth::tap(key->keyCode, Flags::command | extra);
}

// Unlike cmd, this takes the complete flags, so the caller passes Command itself and adds Shift
// for redo.
void undoTap(std::uint64_t flags) {
    auto z = Layout::reverse("z");
    if (!z) return;
    Synth::tap(z->keyCode, flags);
}

// Gives 0 for a key made of several code points. No table holds 0, so such a key matches no entry.
char32_t characterOf(const Key& key) {
    return key.ch.isSingle() ? key.ch.first() : 0;
}

bool debugging() {
    return Prefs::shared()[Settings::debugNonText];
}

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

using namespace NonTextTargets;

// Tables ------------------------------------------------------------------------------------------

struct NonTextNavigator::CharacterEntry {
    char32_t key;
    Action normal;
    Action visual;
};
// One entry can serve several second keys: keys is a set of characters that all run the same
// action after the prefix.
struct NonTextNavigator::PendingEntry {
    PendingPrefix prefix;
    std::u32string_view keys;
    Action action;
};
struct NonTextNavigator::ControlEntry {
    char32_t key;
    Action action;
};
struct NonTextNavigator::SpecialEntry {
    Special key;
    Action action;
};

using N = NonTextNavigator;

// Keys with nothing pending. The prefix keys (g, z, Z, and d, c, y in Normal mode), digits, ":",
// space and G with a count are handled before this table.
const N::CharacterEntry N::characterTable[] = {
    {U'h', &N::left, &N::left},
    {U'l', &N::right, &N::right},
    {U'j', &N::down, &N::down},
    {U'+', &N::down, &N::down},
    {U'k', &N::up, &N::up},
    {U'-', &N::up, &N::up},
    {U'0', &N::lineStart, &N::lineStart},
    {U'^', &N::lineStart, &N::lineStart},
    {U'$', &N::lineEnd, &N::lineEnd},
    {U'G', &N::bottom, &N::bottom},
    {U'd', nullptr, &N::deleteToNormal},
    {U'c', nullptr, &N::deleteToInsert},
    {U'y', nullptr, &N::yankToNormal},
    {U'x', &N::deleteRows, &N::deleteToNormal},
    {U'X', &N::deleteRows, &N::deleteToNormal},
    {U'D', &N::deleteRows, &N::deleteRows},
    {U'C', &N::deleteToInsert, &N::deleteToInsert},
    {U'p', &N::paste, &N::paste},
    {U'P', &N::paste, &N::paste},
    {U'u', &N::undo, &N::undo},
    {U'v', &N::toggleVisual, &N::toggleVisual},
    {U'V', &N::toggleVisual, &N::toggleVisual},
    {U'o', &N::insertKey, &N::swapEnds},
    {U'i', &N::insertKey, &N::insertKey},
    {U'a', &N::insertKey, &N::insertKey},
    {U'I', &N::insertKey, &N::insertKey},
    {U'A', &N::insertKey, &N::insertKey},
    {U'O', &N::insertKey, &N::insertKey},
    {U's', &N::insertKey, &N::insertKey},
    {U'S', &N::insertKey, &N::insertKey},
    {U'/', &N::search, &N::search},
    {U'?', &N::search, &N::search},
    {U'n', &N::findNext, &N::findNext},
    {U'N', &N::findPrevious, &N::findPrevious},
    {U':', &N::openCommandLine, &N::openCommandLine},
};

// An entry matches when both the prefix and the key fit. A pair missing from the table is
// swallowed just like one mapped to nothing, since handleNormal consumes whatever follows a
// prefix.
const N::PendingEntry N::pendingTable[] = {
    {PendingPrefix::g, U"g", &N::top},
    {PendingPrefix::g, U"t", &N::nextTab},
    {PendingPrefix::g, U"T", &N::previousTabs},
    {PendingPrefix::g, U"j", &N::down},
    {PendingPrefix::g, U"k", &N::up},
    {PendingPrefix::d, U"d", &N::deleteRows},
    {PendingPrefix::c, U"c", &N::deleteToInsert},
    {PendingPrefix::d, U"G", &N::deleteBottom},
    {PendingPrefix::c, U"G", &N::changeBottom},
    {PendingPrefix::d, U"j", &N::deleteDown},
    {PendingPrefix::d, U"k", &N::deleteUp},
    {PendingPrefix::dg, U"g", &N::deleteTop},
    {PendingPrefix::cg, U"g", &N::changeTop},
    {PendingPrefix::y, U"y", &N::yank},
    {PendingPrefix::z, U"oOv", &N::expandRow},
    {PendingPrefix::z, U"cC", &N::collapseRow},
    {PendingPrefix::z, U"ztb", &N::nothing},
    {PendingPrefix::Z, U"Z", &N::saveAndClose},
    {PendingPrefix::Z, U"Q", &N::closeWindow},
};

const N::ControlEntry N::controlTable[] = {
    {U'h', &N::left},    {U'j', &N::down},         {U'n', &N::down},       {U'm', &N::down},
    {U'p', &N::up},      {U'd', &N::halfPageDown}, {U'u', &N::halfPageUp}, {U'e', &N::linesDown},
    {U'y', &N::linesUp}, {U'f', &N::pageDown},     {U'b', &N::pageUp},     {U'r', &N::redo},
    {U'o', &N::back},    {U'i', &N::forward},
};

// Special keys missing here are consumed without effect as well, because handleNormal consumes the
// whole kind. The entries mapped to nothing therefore spell out keys that are deliberately inert.
const N::SpecialEntry N::specialTable[] = {
    {Special::left, &N::left},
    {Special::right, &N::right},
    {Special::up, &N::up},
    {Special::down, &N::down},
    {Special::home, &N::lineStart},
    {Special::end, &N::lineEnd},
    {Special::pageUp, &N::pageUp},
    {Special::pageDown, &N::pageDown},
    {Special::forwardDelete, &N::deleteToNormal},
    {Special::ctrlLeft, &N::nothing},
    {Special::ctrlRight, &N::nothing},
    {Special::shiftLeft, &N::nothing},
    {Special::shiftRight, &N::nothing},
    {Special::shiftUp, &N::nothing},
    {Special::shiftDown, &N::nothing},
};

struct ExEntry {
    std::string_view name;
    NonTextNavigator::ExAction action;
};
// Names are compared whole and by case: "tabn" goes to the next tab and "tabN" to the previous
// one. Abbreviations work only if they are listed.
constexpr ExEntry exCommands[] = {
    {"w", N::ExAction::save},           {"w!", N::ExAction::save},
    {"up", N::ExAction::save},          {"update", N::ExAction::save},
    {"q", N::ExAction::close},          {"q!", N::ExAction::close},
    {"quit", N::ExAction::close},       {"clo", N::ExAction::close},
    {"close", N::ExAction::close},      {"wq", N::ExAction::saveAndClose},
    {"wq!", N::ExAction::saveAndClose}, {"x", N::ExAction::saveAndClose},
    {"xit", N::ExAction::saveAndClose}, {"exit", N::ExAction::saveAndClose},
    {"qa", N::ExAction::quitAll},       {"qa!", N::ExAction::quitAll},
    {"qall", N::ExAction::quitAll},     {"tabnew", N::ExAction::newTab},
    {"tabe", N::ExAction::newTab},      {"new", N::ExAction::newTab},
    {"tabn", N::ExAction::nextTab},     {"tabnext", N::ExAction::nextTab},
    {"tabp", N::ExAction::previousTab}, {"tabprevious", N::ExAction::previousTab},
    {"tabN", N::ExAction::previousTab},
};

// Model -------------------------------------------------------------------------------------------

std::string_view NonTextNavigator::rawValue(Mode mode) {
    // Indexed by the enumerator's number, so the order here must stay the same as insert, normal,
    // visual in Mode.
    constexpr std::string_view names[] = {"insert", "normal", "visual"};
    return names[static_cast<int>(mode)];
}

// self_ holds a pointer to this navigator, and deferred steps keep only a weak_ptr to it. Once the
// navigator and its self_ are gone the lock fails, and the step skips its update.
NonTextNavigator::NonTextNavigator() : self_(std::make_shared<NonTextNavigator*>(this)) {}
NonTextNavigator::~NonTextNavigator() = default;

// Looks for a listed name first, then reads the text as a row number with an optional sign. Typed
// rows count from 1 and the result from 0, so "12" and "+12" both give row 11, while "0" gives row
// 0. Empty text, a lone sign or anything with another character gives an empty ExCommand.
NonTextNavigator::ExCommand NonTextNavigator::exCommand(std::string_view text) {
    for (auto& entry : exCommands)
        if (entry.name == text) return {entry.action, 0};
    auto digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    // There is no relative movement: a minus sign with any number means the first row.
    if (negative) return {ExAction::goToRow, 0};
    std::int64_t value = 0;
    for (char c : digits)
        value = PendingCount::grown(value, c - '0');
    return {ExAction::goToRow, std::max<std::int64_t>(value - 1, 0)};
}

// Drops everything tied to the element or app in use, and publishes last so that listeners see
// Insert with no leftover detail.
void NonTextNavigator::reset() {
    mode = Mode::insert;
    clear();
    command.reset();
    visualAnchor.reset();
    visualHead.reset();
    publish();
}

// An open command line takes precedence, shown with its colon even while it is empty; otherwise
// the pending prefix and count are described.
std::string NonTextNavigator::pendingDescription() const {
    if (command) return ":" + *command;
    return description();
}

// Tells the callback first and the shared display second, both with the same mode and detail. A
// command line opened from Visual mode is still shown as Visual, with the typed text as its
// detail. The hint appears only in Normal mode with nothing pending, so it does not compete with a
// half-typed command.
void NonTextNavigator::publish() {
    auto shown = ShownMode::insert;
    if (mode == Mode::visual)
        shown = ShownMode::visual;
    else if (mode == Mode::normal)
        shown = command ? ShownMode::command : ShownMode::normal;
    auto detail = pendingDescription();
    if (onModeChange) onModeChange(shown, detail);
    ModeDisplay::Publication publication{.mode = shown, .detail = detail, .context = "nontext"};
    if (shown == ShownMode::insert)
        publication.hideIsland = "non-text insert";
    else if (shown == ShownMode::normal && detail.empty())
        publication.hint = "i returns to the app";
    ModeDisplay::shared().publish(publication);
}

// A count of 0 means none was typed and acts as 1. Actions that must tell "G" from "1G" read count
// itself.
std::int64_t NonTextNavigator::n() const {
    return std::max<std::int64_t>(count, 1);
}

// Shift makes the app extend its own selection, which is what a motion means in Visual mode.
std::uint64_t NonTextNavigator::motionFlags() const {
    return mode == Mode::visual ? Flags::shift : 0;
}

// Returns true when the key is consumed and false when the app should still receive it. The order
// of the checks matters: a change of process resets the state before the key is read, page content
// and Command shortcuts pass through untouched, and in Insert only Esc with no menu open is taken,
// to enter Normal. An open menu comes before the command line, and both come before the tables.
bool NonTextNavigator::handle(const KeyInput& input, Element element, MenuState menu) {
    bool menuOpen = menu == MenuState::open;
    if (debugging())
        Log::write("nontext key=" + std::to_string(input.keyCode) + " menu=" + (menuOpen ? "true" : "false") +
                   " mode=" + std::string(rawValue(mode)) +
                   " role=" + AX::string(element, "AXRole").value_or("?"));
    if (auto pid = AX::pid(element); pid && *pid != appPid) {
        appPid = *pid;
        if (mode != Mode::insert) reset();
    }
    if ((!menuOpen && isPageContent(element)) || (input.flags & Flags::command)) return false;
    auto key = input.vimKey();
    if (!key) return false;
    if (mode == Mode::insert) {
        if (key->kind != Key::Kind::esc || menuOpen) return false;
        mode = Mode::normal;
        clear();
        publish();
        return true;
    }
    if (menuOpen) return handleMenu(*key);
    if (command) return handleCommandLine(*key);
    // goTo has no target parameter and works on this element. A ":12" typed later also relies on
    // it, since the command line's keys return above without setting it again.
    current = element;
    bool consumed = handleNormal(*key, Target{element, roleOf(element)});
    publish();
    // Must come after the action, which may have queued taps. The mode is already published by
    // then, so the display does not wait for them.
    flushDeferred();
    return consumed;
}

// Menus and the command line ----------------------------------------------------------------------

bool NonTextNavigator::handleMenu(const Key& key) {
    // Digits and a first "g" are only remembered. For every other key the count is copied into
    // times and the "g" into wasG before clear wipes them, so "3j" sends three Down taps and "gg"
    // is recognised on its second letter.
    if (key.isDigitChar() && takeDigit(characterOf(key))) return true;
    auto c = key.isChar() ? characterOf(key) : 0;
    if (c == U'g' && pending == PendingPrefix::none) {
        pending = PendingPrefix::g;
        return true;
    }
    bool wasG = pending == PendingPrefix::g;
    auto times = n();
    clear();
    auto taps = [this, times](std::uint16_t code) { rep(times, [code] { Synth::tap(code, 0); }); };
    if (c == U'j' || c == U'+' || key.isCtrl(U'n') || key.isCtrl(U'j')) {
        taps(KeyCode::down);
    } else if (c == U'k' || c == U'-' || key.isCtrl(U'p')) {
        taps(KeyCode::up);
    } else if (c == U'h') {
        taps(KeyCode::left);
    } else if (c == U'l') {
        taps(KeyCode::right);
    } else if (c == U'G') {
        Synth::tap(KeyCode::end, 0);
        Synth::tap(KeyCode::down, Flags::option);
    } else if (c == U'g' && wasG) {
        Synth::tap(KeyCode::home, 0);
        Synth::tap(KeyCode::up, Flags::option);
    } else if (key.kind == Key::Kind::enter) {
        // Enter is passed on so that the menu chooses its item, and the mode falls back to Insert
        // for whatever the item opens. Other unlisted keys also reach the menu but leave the mode
        // alone.
        mode = Mode::insert;
        publish();
        return false;
    } else {
        return false;
    }
    flushDeferred();
    return true;
}

// While the command line is open each key is consumed, known or not, so none leaks into the app.
// Backspace on an empty line closes it, as Esc does.
bool NonTextNavigator::handleCommandLine(const Key& key) {
    switch (key.kind) {
    case Key::Kind::character:
        *command += key.ch.utf8();
        break;
    case Key::Kind::backspace:
        if (command->empty()) {
            command.reset();
        } else {
            // Back over one whole UTF-8 sequence.
            auto end = command->size() - 1;
            // Continuation bytes have the form 10xxxxxx. For the two bytes C3 A9 the loop starts
            // on A9, steps back to C3, and the erase then removes both.
            while (end > 0 && (static_cast<unsigned char>((*command)[end]) & 0xC0) == 0x80)
                --end;
            command->erase(end);
        }
        break;
    case Key::Kind::esc:
        command.reset();
        break;
    case Key::Kind::enter: {
        // The text has to be copied out before the reset destroys it. Closing the line before the
        // command runs also means the publish below shows the plain mode again.
        auto text = trimmed(*command);
        command.reset();
        run(exCommand(text));
        break;
    }
    default:
        break;
    }
    publish();
    return true;
}

// Actions are sent as the app's usual shortcuts, so the app decides what saving or closing means
// and whether to ask.
void NonTextNavigator::run(const ExCommand& ex) {
    switch (ex.action) {
    case ExAction::none:
        return;
    case ExAction::save:
        return cmd("s");
    case ExAction::close:
        return cmd("w");
    case ExAction::saveAndClose:
        cmd("s");
        // The app handles the two shortcuts on its own time, so the pause gives the save a head
        // start before the window is told to close.
        Platform::sleepFor(saveBeforeClose);
        return cmd("w");
    case ExAction::quitAll:
        return cmd("q");
    case ExAction::newTab:
        return cmd("t");
    case ExAction::nextTab:
        return Synth::tap(KeyCode::tab, Flags::control);
    case ExAction::previousTab:
        return Synth::tap(KeyCode::tab, Flags::control | Flags::shift);
    case ExAction::goToRow:
        return goTo(ex.row);
    }
}

// The Normal and Visual table ---------------------------------------------------------------------

bool NonTextNavigator::handleNormal(const Key& key, const Target& target) {
    // The prefix is taken out before the second key is handled, because handlePending may set a
    // new one for "dg" or "cg". The count then survives for the third key; in all other cases it
    // ends here. Any key after a prefix is consumed, so Esc merely cancels it.
    if (pending != PendingPrefix::none) {
        auto prefix = std::exchange(pending, PendingPrefix::none);
        bool kept = handlePending(prefix, key, target);
        if (!kept) count = 0;
        return true;
    }
    // Every path that completes a command goes through this, so that a count never carries over to
    // the next one.
    auto finish = [this](bool consumed) {
        count = 0;
        return consumed;
    };
    switch (key.kind) {
    case Key::Kind::character: {
        auto c = characterOf(key);
        // A digit returns without finish to keep the count growing. A "0" that takeDigit declines
        // falls through to the table, where it is the line-start motion.
        if (key.isDigitChar() && takeDigit(c)) return true;
        // d, c and y wait for a motion only in Normal mode; in Visual the selection already
        // exists, so they act at once through the table. That is why their Normal entries are
        // null. The count stays: "3dj" reaches deleteDown with count 3.
        bool prefix = c == U'g' || c == U'z' || c == U'Z' ||
                      (mode == Mode::normal && (c == U'd' || c == U'c' || c == U'y'));
        if (prefix) {
            pending = *prefixOf(c);
            return true;
        }
        // Space belongs to the app, which may use it to press or toggle the focused control, but
        // it still ends a count.
        if (c == U' ') return finish(false);
        for (auto& entry : characterTable) {
            if (entry.key != c) continue;
            auto action = mode == Mode::visual ? entry.visual : entry.normal;
            if (action) (this->*action)(target);
            break;
        }
        return finish(true);
    }
    case Key::Kind::ctrl:
        for (auto& entry : controlTable)
            if (key.ch.is(entry.key)) {
                (this->*entry.action)(target);
                break;
            }
        return finish(true);
    case Key::Kind::special:
        for (auto& entry : specialTable)
            if (entry.key == key.special) {
                (this->*entry.action)(target);
                break;
            }
        return finish(true);
    case Key::Kind::backspace:
        left(target);
        return finish(true);
    case Key::Kind::esc:
        if (mode == Mode::visual) {
            exitVisual(target);
            return finish(true);
        }
        // Esc first cancels a typed count. With nothing to cancel it goes to the app, for example
        // to close a dialog.
        if (count >= 1) return finish(true);
        return finish(false);
    case Key::Kind::enter:
        // The app acts on Enter itself, and since that often opens a field or a document, the
        // following keys are left to it too.
        toInsert();
        return finish(false);
    case Key::Kind::tab:
        return finish(false);
    }
    return finish(true);
}

// True when the count stays for the next key (the second letter of "dg" and "cg").
bool NonTextNavigator::handlePending(PendingPrefix prefix, const Key& key, const Target& target) {
    // A key that is not a character, such as an arrow or Esc, drops the prefix without running an
    // action.
    if (!key.isChar()) return false;
    auto c = characterOf(key);
    if ((prefix == PendingPrefix::d || prefix == PendingPrefix::c) && c == U'g') {
        pending = prefix == PendingPrefix::d ? PendingPrefix::dg : PendingPrefix::cg;
        return true;
    }
    for (auto& entry : pendingTable)
        if (entry.prefix == prefix && entry.keys.find(c) != std::u32string_view::npos) {
            (this->*entry.action)(target);
            break;
        }
    return false;
}

// Actions -----------------------------------------------------------------------------------------

void NonTextNavigator::arrows(std::uint16_t keyCode, const Target& target) {
    // Outside Visual mode, or without a row container, the taps alone are enough. In Visual mode
    // on a list the app moves the selection, so visualHead has to be read back afterwards by
    // trackHead.
    auto flags = motionFlags();
    auto container = mode == Mode::visual ? rowContainer(target.element) : std::nullopt;
    if (!container) return rep(n(), [keyCode, flags] { Synth::tap(keyCode, flags); });
    // The taps reach the list only after this key returns: the head is read behind the barrier,
    // once the list shows them, and the user's next keys wait for it.
    auto before = selectedIndices(*container, rowsOf(*container));
    // Creating the queue first forces rep to queue even a single tap, which keeps it ahead of the
    // waiting step added below. The count is read now because handleNormal clears it before the
    // queue runs.
    if (!deferred_) deferred_.emplace();
    rep(n(), [keyCode, flags] { Synth::tap(keyCode, flags); });
    // Runs after this call has returned, so it holds its own copies of the element, the list and
    // the earlier selection.
    then([weak = std::weak_ptr(self_), element = target.element, list = *container, before] {
        auto deadline = Platform::Clock::now() + selectionShows;
        while (Platform::Clock::now() < deadline && selectedIndices(list, rowsOf(list)) == before)
            Platform::sleepFor(selectionPoll);
        if (auto self = weak.lock()) (*self)->trackHead(element);
    });
}

void NonTextNavigator::left(const Target& t) {
    arrows(KeyCode::left, t);
}
void NonTextNavigator::right(const Target& t) {
    arrows(KeyCode::right, t);
}
void NonTextNavigator::down(const Target& t) {
    arrows(KeyCode::down, t);
}
void NonTextNavigator::up(const Target& t) {
    arrows(KeyCode::up, t);
}
void NonTextNavigator::lineStart(const Target&) {
    Synth::tap(KeyCode::home, motionFlags());
}
void NonTextNavigator::lineEnd(const Target&) {
    Synth::tap(KeyCode::end, motionFlags());
}

// "5G" goes to row 4, counting from 0. Without a count, Visual mode extends to the last row in one
// selection, while Normal mode uses edge, which can step past rows that refuse it.
void NonTextNavigator::bottom(const Target& t) {
    if (count >= 1) return goTo(count - 1);
    if (mode == Mode::visual) return selectTo(End::bottom, t);
    edge(End::bottom, t);
}

void NonTextNavigator::top(const Target& t) {
    if (count >= 1) return goTo(count - 1);
    edge(End::top, t);
}

// Goes through then so that a long run of queued Shift taps finishes before the selection is
// deleted; with nothing queued it deletes at once.
void NonTextNavigator::deleteRows(const Target& t) {
    then([element = t.element] { deleteSelection(element); });
}

void NonTextNavigator::deleteToInsert(const Target& t) {
    deleteRows(t);
    toInsert();
}

// Also serves forward delete in Normal mode, where there are no Visual ends to drop. The selection
// is not collapsed first, since its rows are what is being deleted.
void NonTextNavigator::deleteToNormal(const Target& t) {
    deleteRows(t);
    if (mode != Mode::visual) return;
    mode = Mode::normal;
    visualAnchor.reset();
    visualHead.reset();
}

void NonTextNavigator::deleteBottom(const Target& t) {
    selectTo(End::bottom, t);
    deleteRows(t);
}
void NonTextNavigator::changeBottom(const Target& t) {
    deleteBottom(t);
    toInsert();
}
void NonTextNavigator::deleteTop(const Target& t) {
    selectTo(End::top, t);
    deleteRows(t);
}
void NonTextNavigator::changeTop(const Target& t) {
    deleteTop(t);
    toInsert();
}
// Selects by Shift-Down from the current row, so "3dj" takes that row and the three below it
// before deleting.
void NonTextNavigator::deleteDown(const Target& t) {
    extend(KeyCode::down);
    deleteRows(t);
}
void NonTextNavigator::deleteUp(const Target& t) {
    extend(KeyCode::up);
    deleteRows(t);
}

void NonTextNavigator::yank(const Target&) {
    cmd("c");
}
// Leaves the copied rows selected, unlike exitVisual, which collapses the selection to the head.
void NonTextNavigator::yankToNormal(const Target& t) {
    yank(t);
    mode = Mode::normal;
    visualAnchor.reset();
    visualHead.reset();
}
void NonTextNavigator::paste(const Target&) {
    cmd("v");
}
void NonTextNavigator::undo(const Target&) {
    rep(n(), [] { undoTap(Flags::command); });
}
void NonTextNavigator::redo(const Target&) {
    rep(n(), [] { undoTap(Flags::command | Flags::shift); });
}

// v and V do the same thing, as rows have no characterwise selection.
void NonTextNavigator::toggleVisual(const Target& t) {
    if (mode == Mode::visual) return exitVisual(t);
    enterVisual(t);
}

// Changes only the stored ends, not what is selected. With anchor 2 and head 5, a later "gg" runs
// from anchor 5 and selects rows 0 to 5.
void NonTextNavigator::swapEnds(const Target&) {
    std::swap(visualAnchor, visualHead);
}
void NonTextNavigator::insertKey(const Target&) {
    toInsert();
}

// Insert mode follows at once so that the search text goes to the app's own find field instead of
// being read as commands.
void NonTextNavigator::search(const Target&) {
    cmd("f");
    toInsert();
}
void NonTextNavigator::findNext(const Target&) {
    cmd("g");
}
void NonTextNavigator::findPrevious(const Target&) {
    cmd("g", Flags::shift);
}
// An empty string, not an absent one, is what marks the command line as open; handle checks for
// its presence before the tables.
void NonTextNavigator::openCommandLine(const Target&) {
    command = std::string();
}
// Sends a single Control-Tab whatever the count, while previousTabs repeats by it.
void NonTextNavigator::nextTab(const Target&) {
    Synth::tap(KeyCode::tab, Flags::control);
}
void NonTextNavigator::previousTabs(const Target&) {
    rep(n(), [] { Synth::tap(KeyCode::tab, Flags::control | Flags::shift); });
}
void NonTextNavigator::expandRow(const Target&) {
    Synth::tap(KeyCode::right, 0);
}
void NonTextNavigator::collapseRow(const Target&) {
    Synth::tap(KeyCode::left, 0);
}
void NonTextNavigator::saveAndClose(const Target&) {
    run({ExAction::saveAndClose, 0});
}
void NonTextNavigator::closeWindow(const Target&) {
    cmd("w");
}
void NonTextNavigator::halfPageDown(const Target& t) {
    scroll(t.element, 0.5, 0);
}
void NonTextNavigator::halfPageUp(const Target& t) {
    scroll(t.element, -0.5, 0);
}
void NonTextNavigator::linesDown(const Target& t) {
    scroll(t.element, 0, 3);
}
void NonTextNavigator::linesUp(const Target& t) {
    scroll(t.element, 0, -3);
}
// Sent without Shift in every mode, so paging does not itself ask the app to extend a Visual
// selection.
void NonTextNavigator::pageDown(const Target&) {
    rep(n(), [] { Synth::tap(KeyCode::pageDown, 0); });
}
void NonTextNavigator::pageUp(const Target&) {
    rep(n(), [] { Synth::tap(KeyCode::pageUp, 0); });
}
void NonTextNavigator::back(const Target&) {
    cmd("[");
}
void NonTextNavigator::forward(const Target&) {
    cmd("]");
}
void NonTextNavigator::nothing(const Target&) {}

// Leaves publishing to handle, which does it once the action is over, and the count to
// handleNormal.
void NonTextNavigator::toInsert() {
    mode = Mode::insert;
    visualAnchor.reset();
    visualHead.reset();
}

void NonTextNavigator::extend(std::uint16_t keyCode) {
    rep(n(), [keyCode] { Synth::tap(keyCode, Flags::shift); });
}

// Runs body with a pause between repeats but none before the first. Few enough repeats run inline;
// a longer series is queued so that the key handler does not sleep through it. Once anything is
// queued, even a short series joins the queue, or it would overtake the earlier taps. The body may
// run after the caller has returned, so it must capture by value.
void NonTextNavigator::rep(std::int64_t times, std::function<void()> body) {
    times = clampTaps(times);
    auto loop = [times, body = std::move(body)] {
        for (std::int64_t i = 0; i < times; ++i) {
            if (i > 0) Platform::sleepFor(tapGap);
            body();
        }
    };
    if (!deferred_ && (times - 1) * tapGap <= longestInlinePauses) return loop();
    if (!deferred_) deferred_.emplace();
    deferred_->push_back(std::move(loop));
}

void NonTextNavigator::flushDeferred() {
    if (!deferred_) return;
    // The list is moved out and cleared before it is handed over, so the next key starts without a
    // queue and can again run short work inline.
    auto steps = std::move(*deferred_);
    deferred_.reset();
    // The user's next keys wait behind the barrier until the taps are out, in order.
    EditBarrier::run([steps = std::move(steps)] {
        for (auto& step : steps)
            step();
    });
}

// Keeps a step in order with earlier taps: at once if nothing is queued, otherwise after them.
void NonTextNavigator::then(std::function<void()> step) {
    if (!deferred_) return step();
    deferred_->push_back(std::move(step));
}

// Targets -----------------------------------------------------------------------------------------

void NonTextNavigator::goTo(std::int64_t row) {
    // Takes a row counted from 0 and cuts it to the list, so a too large number lands on the last
    // row. In Visual mode the anchor stays and the range between it and the row is selected,
    // whichever comes first; otherwise that one row is selected and any old head is forgotten.
    if (!current) return;
    if (auto container = rowContainer(*current)) {
        auto rows = rowsOf(*container);
        if (!rows.empty()) {
            auto target = std::clamp<std::int64_t>(row, 0, static_cast<std::int64_t>(rows.size()) - 1);
            if (mode == Mode::visual && visualAnchor) {
                visualHead = target;
                select(*container, rows, std::min(*visualAnchor, target), std::max(*visualAnchor, target),
                       visualHead);
            } else {
                visualHead.reset();
                select(*container, rows, target, target, std::nullopt);
            }
            return;
        }
    }
    auto children = static_cast<std::int64_t>(AX::children(*current).size());
    if (children == 0) return;
    // Without rows to select, the position is found by keys: enough Ups to reach the first child,
    // then Downs from there. With 6 children and row 2 that is 6 Ups and 2 Downs.
    tapTimes(KeyCode::up, 0, std::min<std::int64_t>(children, maxTaps));
    tapTimes(KeyCode::down, 0, std::min(std::max<std::int64_t>(row, 0), children - 1));
}

void NonTextNavigator::edge(End end, const Target& target) {
    bool top = end == End::top;
    if (auto container = rowContainer(target.element)) {
        auto rows = rowsOf(*container);
        if (!rows.empty()) {
            auto last = static_cast<std::int64_t>(rows.size()) - 1;
            // Some rows may refuse selection, so each try is read back and the next row inwards
            // follows if it did not take. In a list of 20, going to the bottom tries rows 19 down
            // to 12 at most.
            for (int tried = 0; tried < edgeCandidates && tried <= last; ++tried) {
                auto candidate = top ? tried : last - tried;
                goTo(candidate);
                auto selected = selectedIndices(*container, rows);
                if (std::find(selected.begin(), selected.end(), candidate) != selected.end()) break;
            }
            return;
        }
    }
    if (listed(valueRoles, target.role)) {
        auto before = number(target.element, "AXValue");
        auto low = number(target.element, "AXMinValue"), high = number(target.element, "AXMaxValue");
        // For a control with a value, top means the maximum and bottom the minimum. If either
        // limit is unreadable nothing is written, the value stays the same, and the key below does
        // the work.
        if (low && high)
            Platform::accessibility().setAttribute(target.element, "AXValue",
                                                   Platform::AXValue(top ? *high : *low));
        Platform::sleepFor(valueSettle);
        // A control that ignores the write still answers its own keys.
        if (before && number(target.element, "AXValue") == before)
            Synth::tap(top ? KeyCode::end : KeyCode::home, 0);
        return;
    }
    auto children = static_cast<std::int64_t>(AX::children(target.element).size());
    if (children > 0 && listed(childSteppingRoles, target.role)) {
        // As many taps as there are children reach the end from any position, limited to maxTaps.
        tapTimes(top ? KeyCode::up : KeyCode::down, 0, std::min(children, maxTaps));
        return;
    }
    Synth::tap(top ? KeyCode::home : KeyCode::end, 0);
}

// Selects everything from the anchor to one end. The anchor is the Visual one, else the first
// selected row, else row 0. In a list of 10 with row 6 selected, "dG" selects rows 6 to 9 and
// "dgg" rows 0 to 6. Without a row container, Shift with Home or End leaves the range to the app.
void NonTextNavigator::selectTo(End end, const Target& target) {
    bool top = end == End::top;
    auto container = rowContainer(target.element);
    if (!container) return Synth::tap(top ? KeyCode::home : KeyCode::end, Flags::shift);
    auto rows = rowsOf(*container);
    if (rows.empty()) return;
    std::int64_t anchor = 0;
    if (visualAnchor) {
        anchor = *visualAnchor;
    } else if (auto selected = selectedIndices(*container, rows); !selected.empty()) {
        anchor = selected.front();
    }
    std::int64_t edgeRow = top ? 0 : static_cast<std::int64_t>(rows.size()) - 1;
    visualHead = edgeRow;
    select(*container, rows, std::min(anchor, edgeRow), std::max(anchor, edgeRow), visualHead);
}

// The mode changes even when there is no row container, since Shift with the arrows still extends
// a selection there. In a list both ends start on the first selected row, or on row 0, which is
// then selected if the list has any rows.
void NonTextNavigator::enterVisual(const Target& target) {
    mode = Mode::visual;
    auto container = rowContainer(target.element);
    if (!container) return;
    auto rows = rowsOf(*container);
    if (auto selected = selectedIndices(*container, rows); !selected.empty()) {
        visualAnchor = visualHead = selected.front();
        return;
    }
    visualAnchor = visualHead = 0;
    if (!rows.empty()) select(*container, rows, 0, 0, std::nullopt);
}

// Collapses the selection to the head, the end the user last moved, as long as a list and a head
// are known. The head is copied first because it is cleared before select runs.
void NonTextNavigator::exitVisual(const Target& target) {
    auto container = rowContainer(target.element);
    if (container && visualHead) {
        auto head = *visualHead;
        visualHead.reset();
        select(*container, rowsOf(*container), head, head, std::nullopt);
    }
    mode = Mode::normal;
    visualAnchor.reset();
    visualHead.reset();
}

// Works out the moving end from what the list now shows. With anchor 5, a selection of rows 3 to 5
// puts the head on 3, and one of rows 5 to 8 puts it on 8. This relies on the indices being in
// ascending order. An empty selection leaves the old head in place.
void NonTextNavigator::trackHead(Element element) {
    auto container = rowContainer(element);
    if (!container || !visualAnchor) return;
    auto selected = selectedIndices(*container, rowsOf(*container));
    if (selected.empty()) return;
    visualHead = selected.front() < *visualAnchor ? selected.front() : selected.back();
}

// Positive pages and lines move down, multiplied by the count. The scroll bar is preferred, since
// writing its value does not involve the pointer; a scroll event is the fallback.
void NonTextNavigator::scroll(Element element, double pages, double lines) {
    auto factor = static_cast<double>(n());
    if (auto bar = scrollBar(element)) {
        if (auto value = number(bar->bar, "AXValue")) {
            // The bar's value runs from 0 to 1, so the distance is divided by the extent. With a
            // height of 600 and an extent of 2000, half a page is 300 and adds 0.15. The clamp
            // below stops at either end.
            auto moved = *value + (lines * lineHeight + pages * bar->height) * factor / bar->extent;
            Platform::accessibility().setAttribute(bar->bar, "AXValue",
                                                   Platform::AXValue(std::clamp(moved, 0.0, 1.0)));
            return;
        }
    }
    auto target = scrollTarget(element);
    if (!target) return;
    // The event is aimed at the target's centre, so the pointer's place is noted beforehand and
    // restored after a short pause that lets the scroll arrive. The sign is turned round because a
    // downward scroll is a negative wheel amount.
    auto pointer = Platform::events().pointerLocation();
    Synth::scroll(target->centre, 0, pixels(-(lines * lineHeight + pages * target->height) * factor));
    Platform::sleepFor(pointerReturn);
    Synth::moveMouse(pointer);
}

} // namespace Kestrova
