#pragma once

#include "KsCorpus/Corpus.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace KsCorpus {

// The end state of a case: text (no final line feed) and the cursor's line and column. From Vim
// the column is Vim's byte column, from the engine a character offset; they agree on ASCII.
struct Outcome {
    std::string text;
    std::int64_t line = 0;
    std::int64_t col = 0;
    bool operator==(const Outcome&) const = default;
};

// The case run in the real /usr/bin/vim, with its exchange files in dir; nothing when Vim cannot
// run, runs past its deadline or leaves no readable result. Blocks for at most about 10 seconds.
std::optional<Outcome> runVim(const Case& c, const std::filesystem::path& dir);

// True when the engine, fed the case's keys, stops early on a failing command.
bool vimWouldAbort(const Case& c);

// The case run in the program's own engine.
Outcome runEngine(const Case& c);

// The binary the oracle runs.
inline constexpr const char* kVimPath = "/usr/bin/vim";

} // namespace KsCorpus
