// The single Normal-mode commands.
#include "KsVim/VimEngine.hpp"

namespace KsVim {

bool VimEngine::isChangingSimple(std::string_view) { return false; }
void VimEngine::simple(const std::string&, const std::optional<Character>&, const Cmd&) {}
void VimEngine::beginInsert(const std::string&, Index) {}
void VimEngine::replaceChars(const std::optional<Character>&, Index) {}
void VimEngine::toggleCase(Index) {}
void VimEngine::moveLines(bool, Index) {}

} // namespace KsVim
