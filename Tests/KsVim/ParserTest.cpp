/*
 * Checks which command a key sequence parses to in a given mode. Each table row's key notation is
 * turned into keys, passed to the parser, and the result rendered as one short string, so a single
 * comparison covers the parse state, register, both counts, operator and target. No engine
 * instance is made and no command runs; the engine class only supplies the notation reader. The
 * last test covers how the two counts of a command combine.
 */
#include "KsVim/Parser.hpp"
#include "KsVim/VimEngine.hpp"

#include <gtest/gtest.h>

using namespace KsVim;

namespace {

// A compact rendering of a parse result, so a table row can say what it expects.
std::string describe(const Parsed& p) {
    // The kind is settled before cmd is read, so rows for unfinished or rejected keys compare one
    // bare word and say nothing about a partly filled command.
    if (p.kind == Parsed::Kind::incomplete) return "incomplete";
    if (p.kind == Parsed::Kind::invalid) return "invalid";
    const Cmd& c = p.cmd;
    std::string out;
    // Each optional part adds a label and a trailing space, or nothing when it is absent. "2d3w"
    // therefore gives "c1=2 op=d c2=3 motion:w", and a missing count stays distinct from a count
    // of 1.
    if (c.reg) out += "reg=" + c.reg->utf8() + " ";
    if (c.count1) out += "c1=" + std::to_string(*c.count1) + " ";
    if (c.op) out += "op=" + std::string(operatorName(*c.op)) + " ";
    if (c.count2) out += "c2=" + std::to_string(*c.count2) + " ";
    switch (c.target.kind) {
    case Cmd::Target::Kind::motion:
        out += "motion:" + std::string(motionName(c.target.motion.id));
        if (c.target.motion.arg) out += "(" + c.target.motion.arg->utf8() + ")";
        break;
    case Cmd::Target::Kind::object:
        // The std::string around the first literal is needed: without it, + would be applied to
        // two char pointers.
        out += std::string("object:") + (c.target.scope == ObjectScope::inner ? "i" : "a") +
               c.target.objectChar.utf8();
        break;
    case Cmd::Target::Kind::simple:
        out += "simple:" + c.target.name;
        if (c.target.arg) out += "(" + c.target.arg->utf8() + ")";
        break;
    case Cmd::Target::Kind::doubled:
        // The operator is not named again because op= has already shown it, which is why "gUU" and
        // "gUgU" expect the same string.
        out += "doubled";
        break;
    case Cmd::Target::Kind::none:
        out += "none";
        break;
    }
    return out;
}

struct Row {
    // Key notation, in which a name in angle brackets is one key: "f<Left>" is two keys, not
    // seven.
    const char* keys;
    Mode mode;
    const char* expected;
};

} // namespace

// The rows pin down order and context. A lone 0 is a motion, but after another digit it extends
// the count. A count may follow the register name but not precede it. In visual mode d is complete
// at once, where in normal mode it waits for a target. Counts too large for an Index stop at
// 9223372036854775807 instead of overflowing.
TEST(Parser, Table) {
    const Row rows[] = {
        {"0", Mode::normal, "motion:0"},
        {"10", Mode::normal, "incomplete"},
        {"10j", Mode::normal, "c1=10 motion:j"},
        {"\"", Mode::normal, "incomplete"},
        {"\"a", Mode::normal, "incomplete"},
        {"\"ayy", Mode::normal, "reg=a op=y doubled"},
        {"\"Ayy", Mode::normal, "reg=A op=y doubled"},
        {"2\"ayy", Mode::normal, "invalid"},
        {"\"<Esc>", Mode::normal, "invalid"},
        {"\"a3p", Mode::normal, "reg=a c1=3 simple:p"},
        {"2d3w", Mode::normal, "c1=2 op=d c2=3 motion:w"},
        {"d3", Mode::normal, "incomplete"},
        {"dd", Mode::normal, "op=d doubled"},
        {"3dd", Mode::normal, "c1=3 op=d doubled"},
        {"d3d", Mode::normal, "op=d c2=3 doubled"},
        {"gUU", Mode::normal, "op=gU doubled"},
        {"gUgU", Mode::normal, "op=gU doubled"},
        {"gUgg", Mode::normal, "op=gU motion:gg"},
        {"g??", Mode::normal, "op=g? doubled"},
        {"g~g~", Mode::normal, "op=g~ doubled"},
        {"dg", Mode::normal, "incomplete"},
        {"d/", Mode::normal, "op=d simple:/"},
        {"c?", Mode::normal, "op=c simple:?"},
        {"diw", Mode::normal, "op=d object:iw"},
        {"da(", Mode::normal, "op=d object:a("},
        {"di", Mode::normal, "incomplete"},
        {"di<Left>", Mode::normal, "invalid"},
        {"f", Mode::normal, "incomplete"},
        {"df", Mode::normal, "incomplete"},
        {"fx", Mode::normal, "motion:f(x)"},
        {"dtx", Mode::normal, "op=d motion:t(x)"},
        {"f<Left>", Mode::normal, "invalid"},
        {"g", Mode::normal, "incomplete"},
        {"gJ", Mode::normal, "simple:gJ"},
        {"gx", Mode::normal, "invalid"},
        {"g<Down>", Mode::normal, "motion:gj"},
        {"g<End>", Mode::normal, "motion:g$"},
        {"ge", Mode::normal, "motion:ge"},
        {"ZZ", Mode::normal, "simple:ZZ"},
        {"ZQ", Mode::normal, "simple:ZQ"},
        {"Z", Mode::normal, "incomplete"},
        {"Zx", Mode::normal, "invalid"},
        {"q", Mode::normal, "invalid"},
        {"m", Mode::normal, "invalid"},
        {"@", Mode::normal, "invalid"},
        {"'", Mode::normal, "invalid"},
        {"`", Mode::normal, "invalid"},
        {"z", Mode::normal, "invalid"},
        {"[(", Mode::normal, "motion:[("},
        {"]}", Mode::normal, "motion:]}"},
        {"[x", Mode::normal, "invalid"},
        {"r", Mode::normal, "incomplete"},
        {"rx", Mode::normal, "simple:r(x)"},
        {"r<CR>", Mode::normal, "invalid"},
        {"3rx", Mode::normal, "c1=3 simple:r(x)"},
        {"d", Mode::visual, "simple:d"},
        {"iw", Mode::visual, "object:iw"},
        {"2a\"", Mode::visualLine, "c1=2 object:a\""},
        {"gu", Mode::visual, "invalid"},
        {"gU", Mode::visual, "invalid"},
        {"g~", Mode::visual, "invalid"},
        {"g?", Mode::visual, "invalid"},
        {"<Del>", Mode::normal, "simple:x"},
        {"<PageDown>", Mode::normal, "simple:ctrl-f"},
        {"<S-Down>", Mode::normal, "simple:ctrl-f"},
        {"<PageUp>", Mode::normal, "simple:ctrl-b"},
        {"<S-Up>", Mode::normal, "simple:ctrl-b"},
        {"<C-v>", Mode::normal, "simple:ctrl-v"},
        {"<C-r>", Mode::normal, "simple:ctrl-r"},
        {"<C-n>", Mode::normal, "motion:j"},
        {"<C-p>", Mode::normal, "motion:k"},
        {"<C-m>", Mode::normal, "motion:+"},
        {"<CR>", Mode::normal, "motion:+"},
        {"<BS>", Mode::normal, "motion:h"},
        {"<Tab>", Mode::normal, "invalid"},
        {"<Home>", Mode::normal, "motion:Home"},
        {"<End>", Mode::normal, "motion:$"},
        {"<C-Left>", Mode::normal, "motion:B"},
        {"<S-Right>", Mode::normal, "motion:w"},
        {" ", Mode::normal, "motion: "},
        {":", Mode::normal, "simple::"},
        {"3:", Mode::normal, "c1=3 simple::"},
        {"x", Mode::normal, "simple:x"},
        {"&", Mode::normal, "simple:&"},
        {"99999999999999999999999j", Mode::normal, "c1=9223372036854775807 motion:j"},
        {"d99999999999999999999999w", Mode::normal, "op=d c2=9223372036854775807 motion:w"},
    };
    for (const auto& row : rows) {
        auto keys = VimEngine::keysFromNotation(row.keys);
        // All rows fail at this same place, so the keys are printed to tell them apart; EXPECT
        // lets the remaining rows run.
        EXPECT_EQ(describe(Parser::parse(keys, row.mode)), row.expected) << "keys: " << row.keys;
    }
}

TEST(Parser, EffectiveCountMultipliesAndSaturates) {
    Cmd c;
    // With neither count given the result is empty, not 1, so a caller can tell "no count" from a
    // typed 1.
    EXPECT_FALSE(c.effectiveCount());
    c.count2 = 3;
    EXPECT_EQ(c.effectiveCount(), 3);
    c.count1 = 2;
    EXPECT_EQ(c.effectiveCount(), 6);
    // count2 is still 3 here, so a plain product would overflow a signed Index; the result has to
    // stop at the maximum.
    c.count1 = std::numeric_limits<Index>::max();
    EXPECT_EQ(c.effectiveCount(), std::numeric_limits<Index>::max());
}
