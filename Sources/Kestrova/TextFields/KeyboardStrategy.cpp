#include "Kestrova/TextFields/KeyboardStrategy.hpp"

#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Platform/KeyCodes.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace Kestrova {

namespace {

namespace KeyCode = Platform::KeyCode;
namespace Flags = Platform::EventFlags;
using Mode = KeyboardStrategy::Mode;

// How often a chord is posted: once, the count, or one more than the count (a linewise j or k
// selects the current line too).
enum class Times : std::uint8_t { once, n, nPlusOne };
// Motions extend the selection in Visual mode: those chords take Shift there.
enum class Extend : std::uint8_t { no, inVisual };

struct Chord {
    std::uint16_t code = 0;
    // A command letter ("z", "x", "c", "v"): its key is the one the current layout types it with,
    // since the application matches Command shortcuts by character, not by key position.
    char letter = 0;
    std::uint64_t flags = 0;
    Extend extend = Extend::no;
    Times times = Times::once;
};

constexpr Chord key(std::uint16_t code, std::uint64_t flags = 0, Times times = Times::once,
                    Extend extend = Extend::no) {
    return {code, 0, flags, extend, times};
}
constexpr Chord motion(std::uint16_t code, std::uint64_t flags, Times times) {
    return {code, 0, flags, Extend::inVisual, times};
}
constexpr Chord command(char letter, std::uint64_t flags = Flags::command, Times times = Times::once) {
    return {0, letter, flags, Extend::no, times};
}

constexpr std::uint64_t cmd = Flags::command, shift = Flags::shift, option = Flags::option;

enum class When : std::uint8_t { any, normal, visual };
enum class After : std::uint8_t { unchanged, normal, insert, toggleVisual, pending };

struct Command {
    char32_t key;
    When when;
    std::array<Chord, 3> chords; // the unused tail has code and letter 0
    std::size_t used;
    After after;
};

constexpr Command row(char32_t c, When when, std::initializer_list<Chord> chords, After after) {
    Command out{c, when, {}, 0, after};
    for (auto& chord : chords)
        out.chords[out.used++] = chord;
    return out;
}

// The keys with nothing pending.
constexpr Command kCommands[] = {
    row('h', When::any, {motion(KeyCode::left, 0, Times::n)}, After::unchanged),
    row('l', When::any, {motion(KeyCode::right, 0, Times::n)}, After::unchanged),
    row(' ', When::any, {motion(KeyCode::right, 0, Times::n)}, After::unchanged),
    row('j', When::any, {motion(KeyCode::down, 0, Times::n)}, After::unchanged),
    row('k', When::any, {motion(KeyCode::up, 0, Times::n)}, After::unchanged),
    row('w', When::any, {motion(KeyCode::right, option, Times::n)}, After::unchanged),
    row('e', When::any, {motion(KeyCode::right, option, Times::n)}, After::unchanged),
    row('b', When::any, {motion(KeyCode::left, option, Times::n)}, After::unchanged),
    row('0', When::any, {motion(KeyCode::left, cmd, Times::once)}, After::unchanged),
    row('^', When::any, {motion(KeyCode::left, cmd, Times::once)}, After::unchanged),
    row('$', When::any, {motion(KeyCode::right, cmd, Times::once)}, After::unchanged),
    row('G', When::any, {motion(KeyCode::down, cmd, Times::once)}, After::unchanged),
    row('g', When::any, {}, After::pending),
    row('d', When::normal, {}, After::pending),
    row('c', When::normal, {}, After::pending),
    row('y', When::normal, {}, After::pending),
    row('d', When::visual, {command('x')}, After::normal),
    row('c', When::visual, {command('x')}, After::insert),
    row('y', When::visual, {command('c'), key(KeyCode::left)}, After::normal),
    row('x', When::normal, {key(KeyCode::forwardDelete, 0, Times::n)}, After::normal),
    row('x', When::visual, {command('x')}, After::normal),
    row('X', When::any, {key(KeyCode::deleteKey, 0, Times::n)}, After::unchanged),
    row('D', When::any, {key(KeyCode::right, cmd | shift), command('x')}, After::unchanged),
    row('C', When::any, {key(KeyCode::right, cmd | shift), command('x')}, After::insert),
    row('p', When::any, {key(KeyCode::right), command('v')}, After::unchanged),
    row('P', When::any, {command('v')}, After::unchanged),
    row('u', When::any, {command('z', cmd, Times::n)}, After::unchanged),
    row('v', When::any, {}, After::toggleVisual),
    row('i', When::any, {}, After::insert),
    row('a', When::any, {key(KeyCode::right)}, After::insert),
    row('A', When::any, {key(KeyCode::right, cmd)}, After::insert),
    row('I', When::any, {key(KeyCode::left, cmd)}, After::insert),
    row('o', When::any, {key(KeyCode::right, cmd), key(KeyCode::returnKey)}, After::insert),
    row('O', When::any, {key(KeyCode::left, cmd), key(KeyCode::returnKey), key(KeyCode::up)}, After::insert),
    row('s', When::any, {key(KeyCode::forwardDelete)}, After::insert),
};

// What an operator's second key selects (always with Shift). The operator's own letter (dd, cc,
// yy) selects whole lines and is worked out from the count.
struct OperatorMotion {
    char32_t key;
    std::array<Chord, 2> chords;
    std::size_t used;
};

constexpr OperatorMotion kOperatorMotions[] = {
    {'w', {key(KeyCode::right, shift | option, Times::n)}, 1},
    {'e', {key(KeyCode::right, shift | option, Times::n)}, 1},
    {'b', {key(KeyCode::left, shift | option, Times::n)}, 1},
    {'$', {key(KeyCode::right, cmd | shift)}, 1},
    {'0', {key(KeyCode::left, cmd | shift)}, 1},
    {'^', {key(KeyCode::left, cmd | shift)}, 1},
    {'j', {key(KeyCode::left, cmd), key(KeyCode::down, shift, Times::nPlusOne)}, 2},
    {'k', {key(KeyCode::right, cmd), key(KeyCode::up, shift, Times::nPlusOne)}, 2},
    {'l', {key(KeyCode::right, shift, Times::n)}, 1},
    {'h', {key(KeyCode::left, shift, Times::n)}, 1},
    {'G', {key(KeyCode::down, cmd | shift)}, 1},
};

// A resolved chord: the key code to post, how often.
struct Post {
    std::uint16_t code;
    std::uint64_t flags;
    std::int64_t times;
};

class Plan {
  public:
    Plan(std::int64_t count, Mode mode) : count_(count), mode_(mode) {}

    void add(const Chord& chord) {
        auto code = chord.code;
        if (chord.letter) {
            // Without the letter on this layout the command posts nothing at all: a half-done
            // edit (a selection never cut) is worse than none.
            auto found = Layout::reverse(std::string(1, chord.letter));
            if (!found) {
                missing_ = true;
                return;
            }
            code = found->keyCode;
        }
        auto flags = chord.flags | (chord.extend == Extend::inVisual && mode_ == Mode::visual ? shift : 0);
        posts_.push_back({code, flags, repeats(chord.times)});
    }
    void add(std::uint16_t code, std::uint64_t flags, std::int64_t times) { posts_.push_back({code, flags, times}); }

    void post() const {
        if (missing_) return;
        for (auto& each : posts_)
            for (std::int64_t i = 0; i < each.times; ++i)
                Synth::tap(each.code, each.flags);
    }

    bool complete() const { return !missing_; }
    std::int64_t n() const { return std::min(std::max<std::int64_t>(count_, 1), KeyboardStrategy::maxRepeats); }

  private:
    std::int64_t repeats(Times times) const {
        switch (times) {
        case Times::once:
            return 1;
        case Times::n:
            return n();
        case Times::nPlusOne:
            return std::min(n() + 1, KeyboardStrategy::maxRepeats);
        }
        return 1;
    }

    std::int64_t count_;
    Mode mode_;
    std::vector<Post> posts_;
    bool missing_ = false;
};

bool matches(When when, Mode mode) {
    return when == When::any || (when == When::normal && mode == Mode::normal) ||
           (when == When::visual && mode == Mode::visual);
}

} // namespace

void KeyboardStrategy::restart(Mode start) {
    mode = start;
    clear();
}

bool KeyboardStrategy::handle(const KeyInput& input) {
    auto key = input.vimKey();
    if (!key) return false;
    if (mode != Mode::insert) return handleCommand(*key);
    if (key->kind != KsVim::Key::Kind::esc) return false;
    restart(Mode::normal);
    return true;
}

bool KeyboardStrategy::handleCommand(const KsVim::Key& key) {
    using Kind = KsVim::Key::Kind;
    switch (key.kind) {
    case Kind::esc:
        if (mode == Mode::visual) {
            Synth::tap(KeyCode::right, 0); // collapses the selection at its end
            restart(Mode::normal);
            return true;
        }
        if (pending == PendingPrefix::none && count == 0) return false; // the application's own Esc
        clear();
        return true;
    case Kind::ctrl:
        if (!key.isCtrl(U'r')) return true;
        {
            Plan plan(count, mode);
            plan.add(command('z', cmd | shift, Times::n));
            plan.post();
        }
        clear();
        return true;
    case Kind::special:
    case Kind::enter:
    case Kind::backspace:
    case Kind::tab:
        return true;
    case Kind::character:
        if (!key.ch.isSingle()) {
            clear();
            return true;
        }
        handleCharacter(key.ch.first());
        return true;
    }
    return true;
}

void KeyboardStrategy::handleCharacter(char32_t c) {
    if (pending == PendingPrefix::none && takeDigit(c)) return;
    if (pending == PendingPrefix::g) {
        Plan plan(count, mode);
        if (c == U'g') plan.add(motion(KeyCode::up, cmd, Times::once));
        plan.post();
        clear();
        return;
    }
    if (pending != PendingPrefix::none) return operatorMotion(c);

    auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                              [&](const Command& each) { return each.key == c && matches(each.when, mode); });
    if (found == std::end(kCommands)) return clear();
    Plan plan(count, mode);
    for (std::size_t i = 0; i < found->used; ++i)
        plan.add(found->chords[i]);
    plan.post();
    switch (found->after) {
    case After::pending:
        pending = prefixOf(c).value_or(PendingPrefix::none);
        return; // the count carries into the prefix
    case After::unchanged:
        break;
    case After::normal:
        mode = Mode::normal;
        break;
    case After::insert:
        mode = Mode::insert;
        break;
    case After::toggleVisual:
        mode = mode == Mode::visual ? Mode::normal : Mode::visual;
        break;
    }
    clear();
}

void KeyboardStrategy::operatorMotion(char32_t c) {
    auto op = pending;
    Plan plan(count, mode);
    if (prefixOf(c) == op) {
        // Whole lines: from the start of this one to the end of the last, and the line break
        // after it when only one line is taken. One line takes no Shift+Down: from a line's
        // start it would reach the next line, whose end Command+Shift+Right then selects, and
        // dd would take two lines. cc keeps the break: what is typed next replaces the line
        // instead of joining the one below.
        plan.add(key(KeyCode::left, cmd));
        if (count > 1) plan.add(KeyCode::down, shift, std::min(count - 1, maxRepeats));
        plan.add(key(KeyCode::right, cmd | shift));
        if (count <= 1 && op != PendingPrefix::c) plan.add(key(KeyCode::right, shift));
    } else {
        auto found = std::find_if(std::begin(kOperatorMotions), std::end(kOperatorMotions),
                                  [&](const OperatorMotion& each) { return each.key == c; });
        if (found == std::end(kOperatorMotions)) return clear();
        for (std::size_t i = 0; i < found->used; ++i)
            plan.add(found->chords[i]);
    }
    switch (op) {
    case PendingPrefix::y:
        plan.add(command('c'));
        plan.add(key(KeyCode::left));
        break;
    case PendingPrefix::d:
        plan.add(command('x'));
        break;
    case PendingPrefix::c:
        plan.add(command('x'));
        if (plan.complete()) mode = Mode::insert;
        break;
    default:
        break;
    }
    plan.post();
    clear();
}

ShownMode KeyboardStrategy::shownMode() const {
    switch (mode) {
    case Mode::insert:
        return ShownMode::insert;
    case Mode::normal:
        return ShownMode::normalKeys;
    case Mode::visual:
        return ShownMode::visualKeys;
    }
    return ShownMode::insert;
}

} // namespace Kestrova
