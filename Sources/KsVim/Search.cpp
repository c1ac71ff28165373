// The / ? and : prompts and searching the buffer.
#include "KsVim/VimEngine.hpp"

namespace KsVim {

void VimEngine::startSearch(bool, std::optional<Cmd>) {}
void VimEngine::startCommandLine(const std::string&) {}
void VimEngine::handleSearchEntry(const Key&) {}
void VimEngine::handleCommandEntry(const Key&) {}
void VimEngine::finishSearch() {}
std::optional<Index> VimEngine::searchMatch(const std::string&, bool, Index) { return std::nullopt; }

} // namespace KsVim
