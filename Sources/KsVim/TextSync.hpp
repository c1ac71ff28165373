#pragma once

#include "KsVim/TextBuffer.hpp"

#include <string_view>

namespace KsVim {

// Makes `text` the characters of `utf8`. Only the stretch between what the two share at the
// start and at the end is split again, widened to cluster boundaries the change cannot move, so
// a small edit to a large field costs what the edit costs plus one comparison.
void syncText(Text& text, std::string_view utf8);

} // namespace KsVim
