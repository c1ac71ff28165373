#include "KsVim/Parser.hpp"

#include <limits>

namespace KsVim::Parser {

namespace {

bool isOneOf(const Key& k, std::u32string_view set) {
    return k.kind == Key::Kind::character && k.ch.isSingle() && set.find(k.ch.first()) != std::u32string_view::npos;
}

// Counts stop growing at the largest representable value instead of overflowing.
std::optional<Index> readCount(const std::vector<Key>& keys, std::size_t& p) {
    std::optional<Index> value;
    while (p < keys.size() && keys[p].isDigitChar()) {
        if (!value && keys[p].isChar(U'0')) break;
        Index digit = static_cast<Index>(keys[p].ch.first() - U'0');
        value = satAdd(satMul(value.value_or(0), 10), digit);
        ++p;
    }
    return value;
}

Parsed motionCmd(const std::string& name, std::optional<Character> arg = std::nullopt) {
    Cmd c;
    c.target = Cmd::Target::ofMotion(Motion{name, std::move(arg)});
    return Parsed::of(std::move(c));
}

constexpr std::u32string_view kGMotionKeys = U"geE_jk0^$m";
constexpr std::u32string_view kSimpleCommandKeys = U"xXsSDCYpPJoOaAiIuU.vV~&/?ydc><:R";
constexpr std::u32string_view kGSimpleKeys = U"JivItTpP";

Parsed parseSimple(const std::vector<Key>& keys, std::size_t p) {
    const Key& k = keys[p];
    const bool hasNext = p + 1 < keys.size();
    switch (k.kind) {
    case Key::Kind::special:
        if (k.special == Special::forwardDelete) return Parsed::of(Cmd{{}, {}, {}, {}, Cmd::Target::ofSimple("x")});
        if (k.special == Special::pageUp || k.special == Special::shiftUp)
            return Parsed::of(Cmd{{}, {}, {}, {}, Cmd::Target::ofSimple("ctrl-b")});
        if (k.special == Special::pageDown || k.special == Special::shiftDown)
            return Parsed::of(Cmd{{}, {}, {}, {}, Cmd::Target::ofSimple("ctrl-f")});
        return Parsed::invalid();
    case Key::Kind::ctrl:
        return Parsed::of(Cmd{{}, {}, {}, {}, Cmd::Target::ofSimple("ctrl-" + k.ch.utf8())});
    case Key::Kind::character:
        break;
    default:
        return Parsed::invalid();
    }
    if (k.isChar(U'r')) {
        if (!hasNext) return Parsed::incomplete();
        if (!keys[p + 1].isChar()) return Parsed::invalid();
        return Parsed::of(Cmd{{}, {}, {}, {}, Cmd::Target::ofSimple("r", keys[p + 1].ch)});
    }
    if (k.isChar(U'g')) {
        if (!hasNext) return Parsed::incomplete();
        if (!isOneOf(keys[p + 1], kGSimpleKeys)) return Parsed::invalid();
        return Parsed::of(Cmd{{}, {}, {}, {}, Cmd::Target::ofSimple("g" + keys[p + 1].ch.utf8())});
    }
    if (k.isChar(U'Z')) {
        if (!hasNext) return Parsed::incomplete();
        if (keys[p + 1].isChar(U'Z')) return Parsed::of(Cmd{{}, {}, {}, {}, Cmd::Target::ofSimple("ZZ")});
        if (keys[p + 1].isChar(U'Q')) return Parsed::of(Cmd{{}, {}, {}, {}, Cmd::Target::ofSimple("ZQ")});
        return Parsed::invalid();
    }
    if (isOneOf(k, kSimpleCommandKeys)) return Parsed::of(Cmd{{}, {}, {}, {}, Cmd::Target::ofSimple(k.ch.utf8())});
    return Parsed::invalid();
}

// Motion or simple command starting at p; carries the register and first count.
Parsed motionOrSimple(const std::vector<Key>& keys, std::size_t p, const std::optional<Character>& reg,
                      std::optional<Index> count1) {
    std::size_t q = p;
    Parsed m = parseMotion(keys, q);
    if (m.kind == Parsed::Kind::incomplete) return m;
    if (m.kind == Parsed::Kind::invalid) m = parseSimple(keys, p);
    if (m.kind != Parsed::Kind::cmd) return m;
    m.cmd.reg = reg;
    m.cmd.count1 = count1;
    return m;
}

} // namespace

Parsed parseMotion(const std::vector<Key>& keys, std::size_t& p) {
    if (p >= keys.size()) return Parsed::incomplete();
    const Key& k = keys[p];
    const bool hasNext = p + 1 < keys.size();
    switch (k.kind) {
    case Key::Kind::character: {
        if (isOneOf(k, simpleMotionKeys)) {
            ++p;
            return motionCmd(k.ch.utf8());
        }
        if (isOneOf(k, U"fFtT")) {
            if (!hasNext) return Parsed::incomplete();
            if (!keys[p + 1].isChar()) return Parsed::invalid();
            Character arg = keys[p + 1].ch;
            p += 2;
            return motionCmd(k.ch.utf8(), arg);
        }
        if (k.isChar(U'g')) {
            if (!hasNext) return Parsed::incomplete();
            const Key& n = keys[p + 1];
            if (isOneOf(n, kGMotionKeys)) {
                p += 2;
                return motionCmd("g" + n.ch.utf8());
            }
            if (n.kind == Key::Kind::special) {
                const char* name = n.special == Special::down   ? "gj"
                                   : n.special == Special::up   ? "gk"
                                   : n.special == Special::home ? "g0"
                                   : n.special == Special::end  ? "g$"
                                                                : nullptr;
                if (name) {
                    p += 2;
                    return motionCmd(name);
                }
            }
            return Parsed::invalid();
        }
        if (k.isChar(U'[') || k.isChar(U']')) {
            if (!hasNext) return Parsed::incomplete();
            if (!isOneOf(keys[p + 1], U"(){}")) return Parsed::invalid();
            std::string name = k.ch.utf8() + keys[p + 1].ch.utf8();
            p += 2;
            return motionCmd(name);
        }
        return Parsed::invalid();
    }
    case Key::Kind::ctrl: {
        const char* name = k.isCtrl(U'h')   ? "h"
                           : k.isCtrl(U'j') ? "j"
                           : k.isCtrl(U'n') ? "j"
                           : k.isCtrl(U'p') ? "k"
                           : k.isCtrl(U'm') ? "+"
                                            : nullptr;
        if (!name) return Parsed::invalid();
        ++p;
        return motionCmd(name);
    }
    case Key::Kind::special: {
        const char* name = nullptr;
        switch (k.special) {
        case Special::left: name = "h"; break;
        case Special::right: name = "l"; break;
        case Special::up: name = "k"; break;
        case Special::down: name = "j"; break;
        case Special::home: name = "Home"; break;
        case Special::end: name = "$"; break;
        case Special::ctrlLeft: name = "B"; break;
        case Special::ctrlRight: name = "W"; break;
        case Special::shiftLeft: name = "b"; break;
        case Special::shiftRight: name = "w"; break;
        default: break;
        }
        if (!name) return Parsed::invalid();
        ++p;
        return motionCmd(name);
    }
    case Key::Kind::enter:
        ++p;
        return motionCmd("+");
    case Key::Kind::backspace:
        ++p;
        return motionCmd("h");
    case Key::Kind::esc:
    case Key::Kind::tab:
        return Parsed::invalid();
    }
    return Parsed::invalid();
}

Parsed parse(const std::vector<Key>& keys, Mode mode) {
    if (keys.empty()) return Parsed::incomplete();
    std::size_t p = 0;
    std::optional<Character> reg;
    if (keys[0].isChar(U'"')) {
        if (keys.size() < 2) return Parsed::incomplete();
        if (!keys[1].isChar()) return Parsed::invalid();
        reg = keys[1].ch;
        p = 2;
    }
    std::optional<Index> count1 = readCount(keys, p);
    if (p >= keys.size()) return Parsed::incomplete();
    const std::size_t kPos = p;
    const Key& k = keys[p++];
    const bool normal = mode == Mode::normal;

    std::optional<std::string> op;
    if (normal && k.isChar()) {
        if (isOneOf(k, operatorKeys)) {
            op = k.ch.utf8();
        } else if (k.isChar(U'g')) {
            if (p >= keys.size()) return Parsed::incomplete();
            if (isOneOf(keys[p], U"~uU?")) {
                op = "g" + keys[p].ch.utf8();
                ++p;
            }
        }
    } else if (!normal && (k.isChar(U'i') || k.isChar(U'a'))) {
        if (p >= keys.size()) return Parsed::incomplete();
        if (!keys[p].isChar()) return Parsed::invalid();
        return Parsed::of(Cmd{reg, count1, {}, {}, Cmd::Target::ofObject(k.isChar(U'i'), keys[p].ch)});
    }
    if (!op) return motionOrSimple(keys, kPos, reg, count1);

    // Operator: its own count, then a doubled key, a search, an object or a motion.
    std::optional<Index> count2 = readCount(keys, p);
    if (p >= keys.size()) return Parsed::incomplete();
    const Key& k2 = keys[p];
    const Character last = Character(static_cast<char32_t>(op->back()));
    auto make = [&](Cmd::Target t) { return Parsed::of(Cmd{reg, count1, op, count2, std::move(t)}); };
    if (k2.isChar() && k2.ch == last) return make(Cmd::Target::doubledTarget());
    if (op->size() == 2 && k2.isChar(U'g')) {
        if (p + 1 >= keys.size()) return Parsed::incomplete();
        if (keys[p + 1].isChar() && keys[p + 1].ch == last) return make(Cmd::Target::doubledTarget());
    }
    if (k2.isChar(U'/') || k2.isChar(U'?')) return make(Cmd::Target::ofSimple(k2.ch.utf8()));
    if (k2.isChar(U'i') || k2.isChar(U'a')) {
        if (p + 1 >= keys.size()) return Parsed::incomplete();
        if (!keys[p + 1].isChar()) return Parsed::invalid();
        return make(Cmd::Target::ofObject(k2.isChar(U'i'), keys[p + 1].ch));
    }
    Parsed m = parseMotion(keys, p);
    if (m.kind != Parsed::Kind::cmd) return m;
    return make(m.cmd.target);
}

} // namespace KsVim::Parser
