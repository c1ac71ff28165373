#pragma once

// Pieces the Vim runs and the engine runs share; not part of the module's public face.

#include "KsVim/VimEngine.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KsCorpus::Support {

struct LineCol {
    std::int64_t line = 0;
    std::int64_t col = 0;
};

// A fresh engine that edits its own buffer in Insert mode, loaded with text at (line, col).
std::unique_ptr<KsVim::VimEngine> makeEngine(std::string_view text, std::int64_t line, std::int64_t col,
                                             bool abortFeedOnFailure);

// Line and column of a character offset x into the engine's text.
LineCol lineColOf(const KsVim::Text& text, std::int64_t x);

// A path as a single-quoted Vim string literal; empty when the path holds a control character,
// which no script line or command argument can carry safely.
std::string vimQuotedPath(const std::filesystem::path& path);

// Vim's options for every run: no vimrc, no viminfo, no swap file (nothing left behind when a
// run is cut off), restricted (no shell) and no modelines, so neither the keys nor a line of the
// text can reach beyond the buffer.
std::vector<std::string> vimPreamble();

// Runs Vim with these arguments (no shell) with its standard streams on the null device, nothing
// else inherited, in a process group of its own; past the deadline the group is terminated, then
// killed. True when Vim ended by itself; it is reaped on every path.
bool runVimToItsEnd(const std::vector<std::string>& arguments, std::chrono::milliseconds deadline);

// Vim's cursor file: "<1-based line>:<0-based column>", white space around it ignored.
std::optional<LineCol> parseCursorLine(std::string_view text);

bool isDecimal(std::string_view s);
std::int64_t decimalValue(std::string_view s); // saturates

} // namespace KsCorpus::Support
