// :substitute and :global.
#include "KsVim/VimEngine.hpp"

namespace KsVim {

void VimEngine::substitute(const std::string&, Index, Index) {}
void VimEngine::global(const std::string&, bool, Index, Index) {}

} // namespace KsVim
