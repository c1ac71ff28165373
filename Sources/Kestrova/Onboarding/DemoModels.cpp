/*
 * Runs three interactive demos, for clicking by label, scrolling and Vim editing, each fed one key
 * at a time through handle, which returns true when the key is consumed. The click and scroll
 * demos wait for their shortcut, then swallow every key until they are left. The Vim demo passes
 * keys to an engine and compares its state before and after to mark progress. Delayed resets go
 * through later, which needs the click and scroll models to be owned by a shared_ptr.
 */
#include "Kestrova/Onboarding/DemoModels.hpp"

#include "Kestrova/Click/ElementFinder.hpp"
#include "Kestrova/Keys/Shortcut.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/KeyCodes.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace Kestrova {

namespace {

namespace Code = Platform::KeyCode;
namespace Flag = Platform::EventFlags;

// Label characters are grapheme clusters, so a prefix is one in clusters, never in bytes.
bool startsWithCharacters(std::string_view text, std::string_view prefix) {
    auto whole = Unicode::characters(text);
    auto start = Unicode::characters(prefix);
    // The size test comes first because equal reads as many clusters from whole as start has. A
    // plain "e" is no prefix of an "e" with a combining accent, although its bytes are.
    return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
}

// The whole-number value of one character ("1", "١", "１"), when it has one.
std::optional<double> wholeNumber(const std::string& character) {
    auto points = Unicode::codePoints(character);
    if (points.size() != 1) return std::nullopt;
    double value = u_getNumericValue(static_cast<UChar32>(points.front()));
    // The no-value marker is itself a whole number, so it needs its own test. The cast comparison
    // turns away fractions such as "½", where 0.5 becomes 0.
    if (value == U_NO_NUMERIC_VALUE || value != static_cast<double>(static_cast<long long>(value)))
        return std::nullopt;
    return value;
}

// Runs `work` on the demo `after` from now on the main queue, unless the demo has gone by then.
template <class Demo, class Work> void later(const std::shared_ptr<Demo>& demo, double seconds, Work work) {
    // The weak pointer keeps a waiting task from prolonging the demo's life; the lock holds it
    // only while the work runs.
    std::weak_ptr<Demo> weak = demo;
    Platform::Queue::main()->asyncAfter(Platform::seconds(seconds), [weak, work] {
        if (auto alive = weak.lock()) work(*alive);
    });
}

} // namespace

bool matchesShortcut(const KeyInput& key, std::string_view shortcut) {
    auto parsed = Shortcut::parse(shortcut);
    // Modifiers inside the mask must match exactly, so an extra one fails, while flags outside it
    // are ignored. A shortcut that cannot be parsed matches no key.
    return parsed && key.keyCode == parsed->keyCode && (key.flags & shortcutModifierMask) == parsed->flags;
}

// Click ----------------------------------------------------------------------------------------------

const std::vector<std::string>& ClickDemoModel::ids() {
    static const std::vector<std::string> list{"new",   "share",   "trash", "search", "inbox",
                                               "today", "archive", "reply", "forward"};
    return list;
}

const std::map<std::string, std::string>& ClickDemoModel::names() {
    static const std::map<std::string, std::string> table{
        {"new", "New message"}, {"share", "Share"}, {"trash", "Delete"},
        {"search", "Search"},   {"inbox", "Inbox"}, {"today", "Today"},
        {"archive", "Archive"}, {"reply", "Reply"}, {"forward", "Forward"}};
    return table;
}

std::map<std::string, std::string> ClickDemoModel::labels() const {
    auto made =
        ElementFinder::labels(static_cast<int>(ids().size()), ElementFinder::labelAlphabet().characters);
    std::map<std::string, std::string> paired;
    // Labels pair with ids by position, stopping at the shorter list, so an id may be left without
    // a label.
    for (size_t index = 0; index < made.size() && index < ids().size(); ++index)
        paired[ids()[index]] = made[index];
    return paired;
}

bool ClickDemoModel::handle(const KeyInput& key) {
    if (!active()) {
        if (!matchesShortcut(key, shortcut())) return false;
        active = true;
        typed = "";
        // Said once per activation; the labels are read on every draw.
        if (ElementFinder::labelAlphabet().fellBack) Log::write(ElementFinder::kAlphabetFallbackLine);
        return true;
    }
    if (key.keyCode == Code::escape) {
        active = false;
        return true;
    }
    auto character = Unicode::lowercased(Unicode::firstCharacter(key.characters));
    // Keys without a character, and Control or Command chords below, are swallowed without
    // disturbing the label typed so far.
    if (character.empty()) return true;
    if (key.flags & (Flag::control | Flag::command)) return true;

    // An exact match is tried before a prefix, so a finished label clicks at once. With a label
    // "sa", "s" is kept as a prefix and "a" then clicks.
    auto candidate = typed() + character;
    auto labelled = labels();
    for (auto& id : ids()) {
        auto found = labelled.find(id);
        if (found == labelled.end() || found->second != candidate) continue;
        active = false;
        typed = "";
        click(id);
        return true;
    }
    bool starts = std::any_of(labelled.begin(), labelled.end(),
                              [&](auto& entry) { return startsWithCharacters(entry.second, candidate); });
    // A character that fits no label clears the whole sequence and is not retried as a new first
    // character.
    typed = starts ? candidate : std::string();
    return true;
}

void ClickDemoModel::click(const std::string& id) {
    clicks = clicks() + 1;
    flash = id;
    auto name = names().contains(id) ? names().at(id) : id;
    log = "Clicked \u201C" + name + "\u201D";
    later(shared_from_this(), 0.7, [id](ClickDemoModel& demo) {
        // If another item was clicked within the 0.7 seconds, the flash belongs to that item and
        // stays.
        if (demo.flash() == id) demo.flash = std::nullopt;
    });
}

// Scroll ---------------------------------------------------------------------------------------------

double ScrollDemoModel::largestOffset(int pane) {
    // Content shorter than the viewport gives 0 rather than a negative limit, which keeps the
    // clamp range in move valid.
    return std::max(contentHeights.at(static_cast<size_t>(pane)) - viewportHeight, 0.0);
}

bool ScrollDemoModel::handle(const KeyInput& key) {
    if (!active()) {
        if (!matchesShortcut(key, shortcut())) return false;
        active = true;
        selected = std::nullopt;
        scrolls = 0;
        return true;
    }
    if (key.keyCode == Code::escape) {
        active = false;
        selected = std::nullopt;
        return true;
    }
    auto ch = Unicode::firstCharacter(key.characters);
    if (ch.empty()) ch = " ";
    auto u = Unicode::lowercased(Unicode::firstCharacter(key.unshifted));
    if (u.empty()) u = " ";

    // Any digit form with the value 1 or 2 picks a pane, stored zero-based: "٢" selects pane 1.
    if (auto number = wholeNumber(ch); number && (*number == 1 || *number == 2)) {
        selected = static_cast<int>(*number) - 1;
        return true;
    }
    if (key.keyCode == Code::tab) {
        // With nothing selected, -1 + 1 gives pane 0; after that Tab alternates between 1 and 0.
        selected = (selected().value_or(-1) + 1) % 2;
        return true;
    }
    if (!selected()) return true;
    int pane = *selected();

    std::string down = "j", up = "k";
    auto chosen =
        Unicode::characters(Unicode::lowercased(Prefs::shared()[Settings::scrollKeys].value_or("")));
    // Only a setting of exactly four characters is used, its second and third being down and up:
    // "hjkl" gives "j" and "k". Any other length keeps the defaults.
    if (chosen.size() == 4) {
        down = chosen[1];
        up = chosen[2];
    }
    double offset = offsets()[static_cast<size_t>(pane)];
    // The wait for a second "g" ends with the next key that gets this far. If that is not "g" it
    // still acts as itself, so "g" then "d" scrolls down by 150.
    if (pendingG_) {
        pendingG_ = false;
        if (ch == "g") {
            move(pane, 0, Easing::Yes, 0.45);
            return true;
        }
    }
    double factor = (key.flags & Flag::shift) ? 3 : 1;
    // The step keys compare the unshifted character, so Shift keeps the key and triples the step
    // from 70 to 210. The others compare the typed character, which tells "g" from "G". Configured
    // step keys are tested first and win over a letter used below.
    if (u == down)
        move(pane, offset + 70 * factor, Easing::No, 0.45);
    else if (u == up)
        move(pane, offset - 70 * factor, Easing::No, 0.45);
    else if (ch == "d")
        move(pane, offset + 150, Easing::Yes, 0.22);
    else if (ch == "u")
        move(pane, offset - 150, Easing::Yes, 0.22);
    else if (ch == "f" || ch == " ")
        move(pane, offset + 270, Easing::Yes, 0.3);
    else if (ch == "b")
        move(pane, offset - 270, Easing::Yes, 0.3);
    else if (ch == "g")
        pendingG_ = true;
    else if (ch == "G")
        move(pane, largestOffset(pane), Easing::Yes, 0.45);
    return true;
}

void ScrollDemoModel::move(int pane, double target, Easing easing, double seconds) {
    if (pane < 0 || pane > 1) return;
    scrolls = scrolls() + 1;
    auto transition = easing == Easing::Yes ? Transition::easeInOut(seconds) : Transition::linear(0.1);
    auto moved = offsets();
    // With a limit of 600, a step from 560 to 630 stops at 600. The scroll is counted and pulsed
    // even when the offset does not change.
    moved[static_cast<size_t>(pane)] = std::clamp(target, 0.0, largestOffset(pane));
    offsets.set(moved, transition);
    pulse = true;
    later(shared_from_this(), 0.18, [](ScrollDemoModel& demo) { demo.pulse = false; });
}

// Vim ------------------------------------------------------------------------------------------------

VimDemoModel::VimDemoModel() : engine(text, static_cast<KsVim::Index>(Unicode::characters(text).size())) {
    engine.simulateInsert = true;
    engine.resetBuffer(text, engine.characterCount(), true);
}

bool VimDemoModel::handle(const KeyInput& key) {
    // Command chords, and keys with no Vim equivalent, are left unconsumed and never reach the
    // engine.
    if (key.flags & Flag::command) return false;
    auto vimKey = key.vimKey();
    if (!vimKey) return false;
    // The engine changes in place, so these values must be taken before it handles the key.
    auto modeBefore = engine.mode;
    auto cursorBefore = engine.cursor;
    auto countBefore = engine.characterCount();
    engine.handle(*vimKey);
    auto modeAfter = engine.mode;
    auto countAfter = engine.characterCount();

    using KsVim::Mode;
    if (modeAfter == Mode::normal) enteredNormal = true;
    // The key that enters Normal mode does not count as a move, since the mode must be Normal both
    // before and after. An unchanged length keeps edits that shift the cursor from counting.
    if (enteredNormal() && modeBefore == Mode::normal && modeAfter == Mode::normal &&
        engine.cursor != cursorBefore && countAfter == countBefore)
        moved = true;
    // The steps build on each other: a shorter text counts only after Normal mode was reached, and
    // typing again only after a deletion. Going from 20 to 19 characters sets deleted; growing to
    // 20 from Insert mode then sets typedAgain, while a paste from Normal mode does not.
    if (enteredNormal() && countAfter < countBefore) deleted = true;
    if (deleted() && modeBefore == Mode::insert && countAfter > countBefore) typedAgain = true;
    tick = tick() + 1;
    return true;
}

void VimDemoModel::reset() {
    engine.resetBuffer(text, static_cast<KsVim::Index>(Unicode::characters(text).size()), true);
    enteredNormal = false;
    moved = false;
    deleted = false;
    typedAgain = false;
    // The tick goes on counting instead of returning to zero, so a reset also shows up as a
    // change.
    tick = tick() + 1;
}

} // namespace Kestrova
