// The ex command line: ranges, the command table and the line commands.
#include "KsVim/VimEngine.hpp"

namespace KsVim {

void VimEngine::executeEx(const std::string&) {}
void VimEngine::run(const std::string&) {}
void VimEngine::deleteLinesEx(Index, Index) {}
void VimEngine::moveOrCopyLines(Index, Index, const std::string&, bool) {}

} // namespace KsVim
