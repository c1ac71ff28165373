#pragma once
// The differential test's verdict on one case and the block a failed case adds to the report.
// Pure: the test feeds it what Vim computed and what the field showed.

#include "KsVim/Types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrova::LiveVerdict {

struct Position {
    std::int64_t line = 0, col = 0;
    bool operator==(const Position&) const = default;
};

// Keys whose cursor after an undo or redo Vim and a field place differently: "u" (not counting
// "gu") or "<C-r>".
bool undoLike(std::string_view keys);

// Passes on Vim's text with Vim's cursor; in Visual, Visual Line, search and command-line mode
// and for undo-like keys the text alone counts. An unknown mode exempts nothing.
bool passes(bool sameText, std::optional<KsVim::Mode> mode, std::string_view keys, Position live,
            Position vim);

// "normal", "insert", "visual", "visualLine", "search", "command"; an unknown mode reads "command".
std::string modeName(std::optional<KsVim::Mode> mode);

struct Failure {
    std::int64_t index = 0;
    std::string keys;
    Position start;
    std::string text;
    std::string vimText;
    Position vim;
    std::string targetName;
    std::string liveText;
    Position live;
    std::optional<KsVim::Mode> mode;
};
// Four lines, each ended by a line feed.
std::string block(const Failure& failure);

} // namespace Kestrova::LiveVerdict
