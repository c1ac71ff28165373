#include "KsVim/KeyMap.hpp"
#include "KsVim/Parser.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace KsVim;

namespace {

Key keyOf(char32_t code) {
    if (code == KeyCode::enter) return Key::enter();
    if (code == KeyCode::backspace) return Key::backspace();
    if (code >= KeyCode::ctrlBase) return Key::ctrl(Character(code - KeyCode::ctrlBase));
    if (code >= KeyCode::specialBase)
        return Key::specialKey(static_cast<Special>(code - KeyCode::specialBase));
    return Key::character(Character(code));
}

std::vector<Key> keysOf(std::u32string_view codes) {
    std::vector<Key> out;
    for (char32_t c : codes)
        out.push_back(keyOf(c));
    return out;
}

// Every key the map could spell: printable ASCII, Control with a letter, the special keys,
// Enter and Backspace.
std::vector<char32_t> everyKey() {
    std::vector<char32_t> out;
    for (char32_t c = 0x20; c < 0x7f; ++c)
        out.push_back(c);
    for (char32_t c = U'a'; c <= U'z'; ++c)
        out.push_back(KeyCode::ctrl(c));
    for (int s = 0; s <= static_cast<int>(Special::shiftDown); ++s)
        out.push_back(KeyCode::special(static_cast<Special>(s)));
    out.push_back(KeyCode::enter);
    out.push_back(KeyCode::backspace);
    return out;
}

std::string describe(std::u32string_view codes) {
    std::string out;
    for (char32_t c : codes)
        out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">";
    return out;
}

} // namespace

TEST(KeyMap, EveryEntryHasItsHandlerAndKeysOfItsOwn) {
    std::set<std::u32string_view> seen;
    for (const KeyEntry& e : KeyMap::entries()) {
        SCOPED_TRACE(describe(e.keys));
        ASSERT_FALSE(e.keys.empty());
        EXPECT_LE(e.keys.size(), 2u); // the parser reads two keys ahead at most
        EXPECT_TRUE(seen.insert(e.keys).second) << "two entries for one key sequence";
        switch (e.kind) {
        case KeyKind::motion:
            EXPECT_NE(e.runMotion, nullptr);
            break;
        case KeyKind::simple:
            EXPECT_NE(e.runSimple, nullptr);
            break;
        case KeyKind::operatorKey:
            EXPECT_EQ(operatorName(e.op), describe(e.keys));
            break;
        }
        // No entry's keys begin another's: the keys typed so far name at most one entry.
        for (const KeyEntry& other : KeyMap::entries()) {
            if (&other != &e && other.keys.size() > e.keys.size()) {
                EXPECT_NE(other.keys.substr(0, e.keys.size()), e.keys) << describe(other.keys);
            }
        }
    }
    // Each motion and operator has an entry.
    for (int id = 0; id <= static_cast<int>(MotionId::screenLineMiddle); ++id)
        EXPECT_EQ(KeyMap::motion(static_cast<MotionId>(id)).motion, static_cast<MotionId>(id));
    for (int op = 0; op <= static_cast<int>(Operator::rot13); ++op)
        EXPECT_EQ(KeyMap::operatorEntry(static_cast<Operator>(op)).op, static_cast<Operator>(op));
}

// Every key sequence of one or two keys the Normal parser accepts comes from exactly one entry:
// the entry its keys spell, giving the entry's motion, operator or command.
TEST(KeyMap, EveryKeyTheParserKnowsHasExactlyOneEntry) {
    auto entryFor = [](const std::vector<Key>& keys) -> const KeyEntry* {
        const KeyEntry* found = nullptr;
        int matches = 0;
        for (const KeyEntry& e : KeyMap::entries()) {
            const std::size_t need = e.keys.size() + (has(e.flags, KeyFlag::takesCharacter) ? 1 : 0);
            if (need != keys.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < e.keys.size(); ++k)
                same = same && KeyCode::of(keys[k]) == e.keys[k];
            if (same) {
                found = &e;
                ++matches;
            }
        }
        return matches == 1 ? found : nullptr;
    };
    const std::vector<char32_t> all = everyKey();
    std::size_t known = 0;
    auto check = [&](const std::vector<Key>& keys, const std::string& spelled) {
        const Parsed p = Parser::parse(keys, Mode::normal);
        if (p.kind != Parsed::Kind::cmd) return;
        const Cmd& c = p.cmd;
        if (c.count1) return; // a count: not a key of the map
        // A Control key without an entry is a command that does nothing.
        if (keys.size() == 1 && keys[0].kind == Key::Kind::ctrl &&
            c.target.kind == Cmd::Target::Kind::simple && !KeyMap::simple(c.target.name))
            return;
        ++known;
        SCOPED_TRACE(spelled);
        std::vector<Key> head = keys;
        if (c.op) {
            // An operator and a one-key motion or its doubled key: the operator is the entry.
            const std::u32string_view opKeys = KeyMap::operatorEntry(*c.op).keys;
            head = keysOf(opKeys);
            ASSERT_LE(head.size(), keys.size());
            for (std::size_t k = 0; k < head.size(); ++k)
                EXPECT_EQ(KeyCode::of(keys[k]), opKeys[k]);
            return;
        }
        const KeyEntry* e = entryFor(keys);
        ASSERT_NE(e, nullptr) << "no single entry";
        if (c.target.kind == Cmd::Target::Kind::motion) {
            EXPECT_EQ(e->kind, KeyKind::motion);
            EXPECT_EQ(e->motion, c.target.motion.id);
        } else {
            ASSERT_EQ(c.target.kind, Cmd::Target::Kind::simple);
            EXPECT_EQ(e->kind, KeyKind::simple);
            EXPECT_EQ(e->simple, c.target.name);
        }
    };
    for (char32_t a : all) {
        check({keyOf(a)}, describe(std::u32string(1, a)));
        // Keys arrive one at a time: a second key follows only a first that is incomplete.
        if (Parser::parse({keyOf(a)}, Mode::normal).kind != Parsed::Kind::incomplete) continue;
        for (char32_t b : all)
            check({keyOf(a), keyOf(b)}, describe(std::u32string{a, b}));
    }
    EXPECT_GT(known, KeyMap::entries().size());
    // And every entry parses as itself.
    for (const KeyEntry& e : KeyMap::entries()) {
        SCOPED_TRACE(describe(e.keys));
        std::vector<Key> keys = keysOf(e.keys);
        if (has(e.flags, KeyFlag::takesCharacter)) keys.push_back(Key::character(Character(U'x')));
        if (e.kind == KeyKind::operatorKey) keys.push_back(Key::character(Character(U'l')));
        const Parsed p = Parser::parse(keys, Mode::normal);
        ASSERT_EQ(p.kind, Parsed::Kind::cmd);
        switch (e.kind) {
        case KeyKind::motion:
            EXPECT_EQ(p.cmd.target.motion.id, e.motion);
            break;
        case KeyKind::operatorKey:
            EXPECT_EQ(p.cmd.op, e.op);
            break;
        case KeyKind::simple:
            EXPECT_EQ(p.cmd.target.name, e.simple);
            break;
        }
    }
}

TEST(KeyMap, VisualModeReadsEachKeysVisualActionFromTheTable) {
    // The keys whose Visual meaning differs from their Normal one, and a few that keep it.
    struct Row {
        std::u32string_view keys;
        VisualAction action;
    };
    const Row rows[] = {
        {U"d", VisualAction::del},
        {U"x", VisualAction::del},
        {U"\uE008", VisualAction::del},
        {U"X", VisualAction::delLines},
        {U"D", VisualAction::delLines},
        {U"y", VisualAction::yank},
        {U"Y", VisualAction::yankLines},
        {U"c", VisualAction::change},
        {U"s", VisualAction::change},
        {U"C", VisualAction::changeLines},
        {U"S", VisualAction::changeLines},
        {U"R", VisualAction::changeLines},
        {U">", VisualAction::shiftRight},
        {U"<", VisualAction::shiftLeft},
        {U"~", VisualAction::toggleCase},
        {U"u", VisualAction::lowerCase},
        {U"U", VisualAction::upperCase},
        {U"J", VisualAction::join},
        {U"gJ", VisualAction::joinWithoutSpaces},
        {U"rz", VisualAction::replace},
        {U"p", VisualAction::put},
        {U"P", VisualAction::putKeepingRegister},
        {U"o", VisualAction::swapEnds},
        {U"O", VisualAction::swapEnds},
        {U"v", VisualAction::characterMode},
        {U"V", VisualAction::lineMode},
        {U"/", VisualAction::searchForward},
        {U"?", VisualAction::searchBackward},
        {U":", VisualAction::commandLine},
        {U"A", VisualAction::none},
        {U"gv", VisualAction::none},
        {U".", VisualAction::none},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(describe(r.keys));
        const Parsed p = Parser::parse(keysOf(r.keys), Mode::visual);
        ASSERT_EQ(p.kind, Parsed::Kind::cmd);
        ASSERT_EQ(p.cmd.target.kind, Cmd::Target::Kind::simple);
        EXPECT_EQ(p.cmd.target.visual, r.action);
    }
}
