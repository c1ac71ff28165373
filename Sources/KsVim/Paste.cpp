// Paste, increment and repeat.
#include "KsVim/VimEngine.hpp"

namespace KsVim {

void VimEngine::paste(bool, const std::optional<Character>&, Index, const std::optional<Register>&) {}
void VimEngine::incrementNumber(Index) {}
void VimEngine::repeatLast(std::optional<Index>) {}
void VimEngine::repeatVisualChange(const VisualChange&) {}

} // namespace KsVim
