#pragma once

#include "KsVim/TextBuffer.hpp"

#include <string_view>

namespace KsVim {

// Makes `text` the characters of `utf8`. Only the stretch between what the two share at the
// start and at the end is split again, widened to cluster boundaries the change cannot move, so
// a small edit to a large field costs what the edit costs plus one comparison.
// Answers whether `text` now encodes to exactly these bytes (not so when they were malformed).
bool syncText(Text& text, std::string_view utf8);
// The same, when `text` is known to encode to exactly `previous`: what the two share at the
// start and at the end is then found by comparing bytes, at the speed of memory.
bool syncText(Text& text, std::string_view utf8, std::string_view previous);

} // namespace KsVim
