#include "KsCorpus/Corpus.hpp"

#include "KsVim/Character.hpp"

#include <algorithm>
#include <cstdio>

namespace KsCorpus {

namespace {

bool isControl(char32_t cp) {
    return cp < 0x20 || cp == 0x7f;
}

bool hasControl(const KsVim::Character& c) {
    for (char32_t cp : c.codePoints())
        if (isControl(cp)) return true;
    return false;
}

// A quote or a backslash ends or bends a Vim string wherever it stands, also as the first code
// point of a cluster with combining marks after it.
bool hasStringSpecial(const KsVim::Character& c) {
    for (char32_t cp : c.codePoints())
        if (cp == U'"' || cp == U'\\') return true;
    return false;
}

constexpr std::pair<char32_t, std::string_view> kNamedKeys[] = {
    {U'\x1b', "\\<Esc>"}, {U'\r', "\\<CR>"}, {U'\x7f', "\\<BS>"}, {U'\t', "\\<Tab>"},
};

// Writes one character in its Vim string form, code point by code point. With encodeControls,
// control characters that have no key name become "\x" escapes (NUL, which would end a Vim
// string, becomes "\<Nul>").
void appendVimForm(std::string& out, const KsVim::Character& c, bool encodeControls) {
    for (const auto& [key, name] : kNamedKeys)
        if (c.is(key)) return void(out += name);
    for (char32_t cp : c.codePoints()) {
        if (cp == U'\\') {
            out += "\\\\";
        } else if (cp == U'"') {
            out += "\\\"";
        } else if (encodeControls && cp == 0) {
            out += "\\<Nul>";
        } else if (encodeControls && isControl(cp)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            KsVim::Character(cp).appendUtf8(out);
        }
    }
}

std::string escape(std::string_view keys, bool encodeControls) {
    const std::vector<KsVim::Character> c = KsVim::splitCharacters(keys);
    const std::size_t n = c.size();
    std::string out;
    out.reserve(keys.size() + 8);
    std::size_t i = 0;
    while (i < n) {
        if (c[i].is(U'<')) {
            std::size_t limit = std::min(i + 10, n);
            std::size_t j = i + 1;
            while (j < limit && !c[j].is(U'>'))
                ++j;
            if (j < limit) {
                std::string name = KsVim::joinCharacters(c, i + 1, j);
                bool controlLetter = j - i - 1 == 3 && c[i + 1].is(U'C') && c[i + 2].is(U'-');
                bool named = vimTokens().contains(name) || controlLetter;
                if (named && encodeControls && controlLetter) {
                    // Ctrl-\ is the one byte Vim makes of it; a quote or a control character
                    // inside a name could end the script string or line, so those names are
                    // typed character by character instead.
                    if (c[i + 3].is(U'\\')) {
                        out += "\\x1c";
                        i = j + 1;
                        continue;
                    }
                    if (c[i + 3].is(U'"') || hasControl(c[i + 3])) named = false;
                }
                // Vim reads one code point after "C-"; a quote or backslash with marks after it
                // would end the name early and the string with it.
                if (controlLetter && !c[i + 3].isSingle() && hasStringSpecial(c[i + 3])) named = false;
                if (named) {
                    out += "\\<";
                    out += name;
                    out += ">";
                    i = j + 1;
                    continue;
                }
            }
        }
        appendVimForm(out, c[i], encodeControls);
        ++i;
    }
    return out;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

} // namespace

const std::set<std::string>& vimTokens() {
    static const std::set<std::string> names{
        "Left",    "Right",  "Up",      "Down", "Home",   "End", "PageUp", "PageDown", "Del", "C-Left",
        "C-Right", "S-Left", "S-Right", "S-Up", "S-Down", "BS",  "CR",     "Esc",      "Tab",
    };
    return names;
}

std::string vimEscape(std::string_view keys) {
    return escape(keys, false);
}

std::string vimScriptKeys(std::string_view keys) {
    return escape(keys, true);
}

std::int64_t startOffset(std::string_view text, std::int64_t line, std::int64_t col) {
    const std::vector<std::string> pieces = splitLines(text);
    std::int64_t offset = 0;
    for (std::int64_t i = 0; i < line && i < static_cast<std::int64_t>(pieces.size()); ++i)
        offset +=
            static_cast<std::int64_t>(KsVim::splitCharacters(pieces[static_cast<std::size_t>(i)]).size()) + 1;
    return offset + col;
}

namespace Corpus {

const std::map<std::string, std::string>& engineRuleDifferences() {
    static const std::map<std::string, std::string> table{
        {"ddu", "undo puts the cursor back where it stood before the change; Vim puts it at the start of the line"},
        {"ddjdduu", "undo puts the cursor back where it stood before each change; Vim uses the line start"},
        {"ddu<C-r>", "redo puts the cursor where it stood when the change was undone; Vim uses the line start"},
        {":s/o/0/\ru", "undo of an ex line puts the cursor back where it stood before the line; Vim uses the line start"},
        {":%s/o/0/g\ru<C-r>", "redo of an ex line restores the cursor the change left; Vim uses the first changed line"},
        {"ixy<Del>\033", "Del at the end of a line joins the next line; Vim started without settings has an empty "
                          "'backspace' and does not"},
    };
    return table;
}

bool isKnownDifference(const std::string& keys) {
    return knownDifferences().contains(keys) || engineRuleDifferences().contains(keys);
}

const std::vector<std::string>& allTexts() {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> all = texts();
        all.insert(all.end(), proseTexts().begin(), proseTexts().end());
        return all;
    }();
    return table;
}

const std::vector<std::vector<Position>>& allStarts() {
    static const std::vector<std::vector<Position>> table = [] {
        std::vector<std::vector<Position>> all = starts();
        all.insert(all.end(), proseStarts().begin(), proseStarts().end());
        return all;
    }();
    return table;
}

const std::vector<std::string>& allSequences() {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> all = motions();
        all.insert(all.end(), operators().begin(), operators().end());
        all.insert(all.end(), extended().begin(), extended().end());
        return all;
    }();
    return table;
}

std::vector<Case> crossProduct() {
    std::vector<Case> cases;
    for (std::size_t t = 0; t < allTexts().size(); ++t)
        for (const Position& p : allStarts()[t])
            for (const std::string& keys : allSequences())
                cases.push_back(Case{allTexts()[t], p.line, p.col, keys, std::nullopt});
    return cases;
}

const std::vector<RecordedCase>& recordedCases() {
    auto typed = [](std::string text, std::int64_t line, std::int64_t col, std::string keys,
                    std::string result, std::int64_t resultLine, std::int64_t resultCol) {
        return RecordedCase{Case{std::move(text), line, col, std::move(keys), std::nullopt, Delivery::typed},
                            std::move(result), resultLine, resultCol};
    };
    static const std::vector<RecordedCase> table{
        // A . that runs but changes nothing is an undo step of its own; a failed one is not.
        typed("Ab", 0, 0, "guu.u", "ab", 0, 0),
        typed("ab", 0, 1, "rx.u", "ax", 0, 1),
        typed("Ab", 0, 0, "vlu.u", "ab", 0, 0),
        typed("aa\nbb\ncc\ndd", 0, 0, "jjJ.u", "aa\nbb\ncc\ndd", 2, 0),
        // A J that runs out of lines is remembered with the count that took effect.
        typed("a\nb\nc\nd\ne", 3, 0, "5Jgg.", "a b\nc\nd e", 0, 1),
        typed("a\nb\nc\nd\ne\nf", 3, 0, "5Jgg.", "a b c\nd e f", 0, 3),
        // A failed count. keeps the remembered count; a ~ with nothing to toggle is not remembered.
        typed("ab", 0, 0, "rx3.l.", "xx", 0, 1),
        typed("ab\n\ncd", 0, 0, "xj~j.", "b\n\nd", 2, 0),
        // After an append to a named register the unnamed one holds the whole of it.
        typed("ab cd", 0, 0, "\"ayw\"Ayyp", "ab cd\nab \nab cd", 1, 0),
        // :s with g makes no empty match at the end of a line that already had one.
        typed("abc", 0, 0, ":s/x*/-/g\r", "-a-b-c", 0, 0),
        typed("abc", 0, 0, ":s/b*/-/g\r", "-a-c", 0, 0),
        typed("abc", 0, 0, ":s/c*/-/g\r", "-a-b-", 0, 0),
        typed("abc", 0, 0, ":s/$/-/g\r", "abc-", 0, 0),
        // Visual i} on an empty pair.
        typed("x{}y", 0, 1, "vi}d", "x}y", 0, 1),
        typed("x{}y", 0, 2, "vi}d", "x{y", 0, 2),
        typed("x () y", 0, 0, "vi(d", "x  y", 0, 2),
        typed("a{{}}b", 0, 3, "vi}d", "a{}b", 0, 2),
        typed("x{a}{}y", 0, 4, "vi}d", "x{}{}y", 0, 2),
        // aw on the first word of an indented line leaves the indent.
        typed("  foo", 0, 2, "daw", "  ", 0, 1),
        typed("\tfoo\nbar", 0, 1, "daw", "\t\nbar", 0, 0),
        typed("  foo bar", 0, 2, "daw", "  bar", 0, 2),
        // :global with :s, :> and :j on its lines: marks of joined lines go, and once a :s has
        // replaced something the cursor ends at the first non-blank of the last marked line.
        typed("  one (x)\n\ttwo  \n\nthree\n)four\n  five", 1, 0, ":g/e/s/n/N/\r",
              "  oNe (x)\n\ttwo  \n\nthree\n)four\n  five", 5, 2),
        typed("  one (x)\n\ttwo  \n\nthree\n)four\n  five", 1, 0, ":g/./s/o/\\r/\r",
              "  \nne (x)\n\ttw\n  \n\nthree\n)f\nur\n  five", 8, 2),
        typed("  one (x)\n\ttwo  \n\nthree\n)four\n  five", 1, 0, ":g/./>\r",
              "      one (x)\n            two  \n\n    three\n    )four\n      five", 5, 6),
        typed("  one (x)\n\ttwo  \n\nthree\n)four\n  five", 1, 0, ":g/x/>>\r",
              "          one (x)\n\ttwo  \n\nthree\n)four\n  five", 0, 10),
        typed("  one (x)\n\ttwo  \n\nthree\n)four\n  five", 1, 0, ":g/./j\r",
              "  one (x) two  \n\nthree)four\n  five", 3, 0),
        typed("  one (x)\n\ttwo  \n\nthree\n)four\n  five", 1, 0, ":g/^/j!\r",
              "  one (x)\ttwo  \nthree\n)four  five", 2, 0),
        typed("x\n  a\n\n  \nb x\nx", 1, 0, ":g/./>\r", "    x\n      a\n\n      \n    b x\n    x", 5, 4),
        typed("x\n  a\n\n  \nb x\nx", 1, 0, ":g/a/j\r", "x\n  a\n  \nb x\nx", 1, 2),
        typed("x\n  a\n\n  \nb x\nx", 1, 0, ":g/x/s/x/yy/g\r", "yy\n  a\n\n  \nb yy\nyy", 5, 0),
    };
    return table;
}

std::vector<Case> allCases() {
    std::vector<Case> cases = crossProduct();
    for (const RecordedCase& r : recordedCases())
        cases.push_back(r.c);
    return cases;
}

} // namespace Corpus

} // namespace KsCorpus
