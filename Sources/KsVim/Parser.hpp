#pragma once

#include "KsVim/Types.hpp"

#include <cstddef>
#include <vector>

namespace KsVim::Parser {

// Parses the pending keys (at least one) of a Normal-mode (visual false) or Visual-mode
// command through the key map (KeyMap.hpp). Pure: the same keys always give the same answer.
Parsed parse(const std::vector<Key>& keys, Mode mode);
// Reads one motion at position p; on success p moves past the keys it used.
Parsed parseMotion(const std::vector<Key>& keys, std::size_t& p);

} // namespace KsVim::Parser
