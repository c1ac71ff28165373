/*
 * Decides whether one differential case passed and formats the report text for one that did not.
 * passes looks at the text first, then lets the mode and undoLike settle whether the cursor
 * counts. block turns a Failure into report lines, sending its strings through shown and shownKeys
 * so that line feeds, escapes and returns stay visible and long texts stay short. Nothing here
 * keeps state between calls, so they may come in any order.
 */
#include "Kestrova/LiveLab/Verdict.hpp"

#include "Kestrova/Support/Unicode.hpp"

namespace Kestrova::LiveVerdict {

namespace {

using KsVim::Mode;

// Line feeds as "⏎", then the first `most` characters.
std::string shown(const std::string& text, std::size_t most) {
    // Counts characters rather than bytes, so a cut never splits one: "a\nbc" with most 3 gives
    // "a⏎b".
    std::string out;
    std::size_t taken = 0;
    for (auto& character : Unicode::characters(text)) {
        if (taken++ == most) break;
        out += character == "\n" ? "\u23CE" : character;
    }
    return out;
}

std::string shownKeys(std::string_view keys) {
    std::string out;
    for (char c : keys) {
        if (c == '\x1b')
            out += "<Esc>";
        else if (c == '\r')
            out += "<CR>";
        else
            out += c;
    }
    return out;
}

std::string at(Position position) {
    return "  @" + std::to_string(position.line) + ":" + std::to_string(position.col);
}

} // namespace

bool undoLike(std::string_view keys) {
    std::string withoutGu;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Steps over both letters of the pair, one here and one in the loop header: "gue" leaves
        // "e" and is no undo, while "xu" keeps its u.
        if (keys.substr(i, 2) == "gu") {
            ++i;
            continue;
        }
        withoutGu += keys[i];
    }
    return withoutGu.find('u') != std::string::npos || keys.find("<C-r>") != std::string_view::npos;
}

bool passes(bool sameText, std::optional<Mode> mode, std::string_view keys, Position live, Position vim) {
    // Different text fails before any exemption is considered.
    if (!sameText) return false;
    bool modeExempts = mode && (*mode == Mode::visual || *mode == Mode::visualLine || *mode == Mode::search ||
                                *mode == Mode::command);
    return modeExempts || undoLike(keys) || live == vim;
}

std::string modeName(std::optional<Mode> mode) {
    if (!mode) return "command";
    switch (*mode) {
    case Mode::normal:
        return "normal";
    case Mode::insert:
        return "insert";
    case Mode::visual:
        return "visual";
    case Mode::visualLine:
        return "visualLine";
    case Mode::search:
    case Mode::command:
        break;
    }
    return *mode == Mode::search ? "search" : "command";
}

std::string block(const Failure& failure) {
    return "FAIL [" + std::to_string(failure.index) + "] keys=" + shownKeys(failure.keys) + " start=(" +
           std::to_string(failure.start.line) + "," + std::to_string(failure.start.col) + ")\n" +
           "   text    : " + shown(failure.text, 120) + "\n" + "   vim     : " + shown(failure.vimText, 160) +
           at(failure.vim) + "\n" + "   " + failure.targetName + ": " + shown(failure.liveText, 160) +
           at(failure.live) + "  mode=" + modeName(failure.mode) + "\n";
}

} // namespace Kestrova::LiveVerdict
