/*
 * Turns the keys typed so far into one command in a single left-to-right pass: an optional
 * register, an optional count, then a key-map entry, and after an operator a second count and a
 * target. The position p moves along the keys as parts are read. Incomplete means the keys ran out
 * while the command could still be finished; invalid means more keys cannot help. parse hands the
 * motion after an operator to parseMotion, and both find entries through matchEntry.
 */
#include "KsVim/Parser.hpp"

#include "KsVim/KeyMap.hpp"

#include <array>
#include <limits>

namespace KsVim::Parser {

namespace {

// Counts stop growing at the largest representable value instead of overflowing.
std::optional<Index> readCount(const std::vector<Key>& keys, std::size_t& p) {
    std::optional<Index> value;
    while (p < keys.size() && keys[p].isDigitChar()) {
        // A leading 0 is left at p for the key map, so d0 reads no count, while the 0 in 10 is a
        // digit.
        if (!value && keys[p].isChar(U'0')) break;
        Index digit = static_cast<Index>(keys[p].ch.first() - U'0');
        value = satAdd(satMul(value.value_or(0), 10), digit);
        ++p;
    }
    return value;
}

// Which kinds of entry a position of the keys may start.
struct Kinds {
    bool motion = true;
    bool operatorKey = false;
    bool simple = false;
    bool allows(KeyKind k) const {
        return k == KeyKind::motion ? motion : k == KeyKind::operatorKey ? operatorKey : simple;
    }
};

// The entry the keys at p spell, with its character argument and the position after it.
struct Match {
    Parsed::Kind state = Parsed::Kind::invalid; // cmd: found
    const KeyEntry* entry = nullptr;
    std::optional<Character> arg;
    std::size_t end = 0;
};

Match matchEntry(const std::vector<Key>& keys, std::size_t p, Kinds kinds) {
    // The codes of the keys an entry can span (two at most), read once.
    constexpr std::size_t kLongest = 2;
    std::array<char32_t, kLongest> codes{};
    std::size_t known = 0;
    for (; known < kLongest && p + known < keys.size(); ++known) {
        const std::optional<char32_t> code = KeyCode::of(keys[p + known]);
        // A key without a code ends the run but still counts in available, so g followed by such a
        // key is a mismatch, not an unfinished entry.
        if (!code) break;
        codes[known] = *code;
    }
    const std::size_t available = keys.size() - p;
    if (known == 0) return Match{};
    // Remembered rather than returned at once, because a later entry may match in full, and a full
    // match wins.
    bool prefix = false;
    for (const KeyEntry* entry : KeyMap::startingWith(codes[0])) {
        const KeyEntry& e = *entry;
        if (!kinds.allows(e.kind)) continue;
        std::size_t k = 0;
        for (; k < e.keys.size(); ++k) {
            // known is tested before codes[k] is read, since a slot past it holds no key.
            if (k >= available || k >= known || codes[k] != e.keys[k]) break;
        }
        if (k < e.keys.size()) {
            if (k >= available) prefix = true; // the keys so far begin this entry
            continue;
        }
        Match m{Parsed::Kind::cmd, &e, std::nullopt, p + k};
        if (has(e.flags, KeyFlag::takesCharacter)) {
            if (m.end >= keys.size()) return Match{Parsed::Kind::incomplete, nullptr, std::nullopt, 0};
            // A key that is not a character ends the search here; later entries are not tried.
            if (!keys[m.end].isChar()) return Match{};
            m.arg = keys[m.end].ch;
            ++m.end;
        }
        return m;
    }
    return Match{prefix ? Parsed::Kind::incomplete : Parsed::Kind::invalid, nullptr, std::nullopt, 0};
}

// Operator entries must be handled before this call, since anything but a motion becomes a simple
// target.
Cmd::Target targetOf(const KeyEntry& e, const std::optional<Character>& arg) {
    if (e.kind == KeyKind::motion) return Cmd::Target::ofMotion(Motion{e.motion, arg});
    return Cmd::Target::ofSimple(std::string(e.simple), arg, e.visual);
}

// A single-key operator is a simple command of that name in Visual mode (Visual d).
const KeyEntry* singleKeyOperator(const std::vector<Key>& keys, std::size_t p) {
    const std::optional<char32_t> code = KeyCode::of(keys[p]);
    if (!code) return nullptr;
    for (const KeyEntry* e : KeyMap::startingWith(*code))
        if (e->kind == KeyKind::operatorKey && e->keys.size() == 1) return e;
    return nullptr;
}

} // namespace

Parsed parseMotion(const std::vector<Key>& keys, std::size_t& p) {
    if (p >= keys.size()) return Parsed::incomplete();
    const Match m = matchEntry(keys, p, Kinds{});
    if (m.state != Parsed::Kind::cmd)
        return m.state == Parsed::Kind::incomplete ? Parsed::incomplete() : Parsed::invalid();
    // p moves only here, so a failed call leaves the caller's position as it was.
    p = m.end;
    Cmd c;
    c.target = targetOf(*m.entry, m.arg);
    return Parsed::of(std::move(c));
}

Parsed parse(const std::vector<Key>& keys, Mode mode) {
    if (keys.empty()) return Parsed::incomplete();
    std::size_t p = 0;
    std::optional<Character> reg;
    // The register comes before the count: "a3x gives register a and count 3.
    if (keys[0].isChar(U'"')) {
        if (keys.size() < 2) return Parsed::incomplete();
        if (!keys[1].isChar()) return Parsed::invalid();
        reg = keys[1].ch;
        p = 2;
    }
    std::optional<Index> count1 = readCount(keys, p);
    if (p >= keys.size()) return Parsed::incomplete();
    const bool normal = mode == Mode::normal;
    const Key& k = keys[p];

    // Tested before the key map, so outside Normal mode i and a start a text object; in Normal
    // mode they are looked up like other keys.
    if (!normal && (k.isChar(U'i') || k.isChar(U'a'))) {
        if (p + 1 >= keys.size()) return Parsed::incomplete();
        if (!keys[p + 1].isChar()) return Parsed::invalid();
        const ObjectScope scope = k.isChar(U'i') ? ObjectScope::inner : ObjectScope::around;
        return Parsed::of(Cmd{reg, count1, {}, {}, Cmd::Target::ofObject(scope, keys[p + 1].ch)});
    }
    if (!normal)
        if (const KeyEntry* op = singleKeyOperator(keys, p))
            return Parsed::of(
                Cmd{reg, count1, {}, {}, Cmd::Target::ofSimple(k.ch.utf8(), std::nullopt, op->visual)});

    const Match first = matchEntry(keys, p, Kinds{true, normal, true});
    if (first.state == Parsed::Kind::incomplete) return Parsed::incomplete();
    if (first.state == Parsed::Kind::invalid) {
        // A Control key without an entry of its own is a command that does nothing.
        if (k.kind == Key::Kind::ctrl)
            return Parsed::of(Cmd{reg, count1, {}, {}, Cmd::Target::ofSimple("ctrl-" + k.ch.utf8())});
        return Parsed::invalid();
    }
    if (first.entry->kind != KeyKind::operatorKey)
        return Parsed::of(Cmd{reg, count1, {}, {}, targetOf(*first.entry, first.arg)});

    // Operator: its own count, then a doubled key, a search, an object or a motion.
    const Operator op = first.entry->op;
    p = first.end;
    // 2d3w keeps 2 in count1 and 3 in count2; they are not multiplied here.
    std::optional<Index> count2 = readCount(keys, p);
    if (p >= keys.size()) return Parsed::incomplete();
    const Key& k2 = keys[p];
    const std::u32string_view opKeys = first.entry->keys;
    const char32_t last = opKeys.back();
    auto make = [&](Cmd::Target t) { return Parsed::of(Cmd{reg, count1, op, count2, std::move(t)}); };
    // Repeating the operator's last key is enough: dd, or gUU for a two-key gU. This precedes the
    // search test, so an operator ending in ? reads ? as doubling.
    if (k2.isChar(last)) return make(Cmd::Target::doubledTarget());
    // The full repeat, as in gUgU. If another key follows the g, p has not moved and parseMotion
    // reads from the g, as for gg.
    if (opKeys.size() == 2 && k2.isChar(U'g')) {
        if (p + 1 >= keys.size()) return Parsed::incomplete();
        if (keys[p + 1].isChar(last)) return make(Cmd::Target::doubledTarget());
    }
    if (k2.isChar(U'/') || k2.isChar(U'?')) return make(Cmd::Target::ofSimple(k2.ch.utf8()));
    if (k2.isChar(U'i') || k2.isChar(U'a')) {
        if (p + 1 >= keys.size()) return Parsed::incomplete();
        if (!keys[p + 1].isChar()) return Parsed::invalid();
        const ObjectScope scope = k2.isChar(U'i') ? ObjectScope::inner : ObjectScope::around;
        return make(Cmd::Target::ofObject(scope, keys[p + 1].ch));
    }
    Parsed m = parseMotion(keys, p);
    if (m.kind != Parsed::Kind::cmd) return m;
    // Only the target is taken from the motion's command; the register, counts and operator come
    // from this function.
    return make(m.cmd.target);
}

} // namespace KsVim::Parser
