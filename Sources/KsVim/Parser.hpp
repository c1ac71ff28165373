#pragma once

#include "KsVim/Types.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace KsVim::Parser {

// Single-character operators of Normal mode.
constexpr std::u32string_view operatorKeys = U"dcy><";
// Single-character motions.
constexpr std::u32string_view simpleMotionKeys = U"hjklwWbBeE0^$G_|{}%;,nN*#+- ()HML";

// Parses the pending keys (at least one) of a Normal-mode (visual false) or Visual-mode
// command. Pure: the same keys always give the same answer.
Parsed parse(const std::vector<Key>& keys, Mode mode);
// Reads one motion at position p; on success p moves past the keys it used.
Parsed parseMotion(const std::vector<Key>& keys, std::size_t& p);

} // namespace KsVim::Parser
