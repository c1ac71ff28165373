// Characterwise and linewise Visual mode.
#include "KsVim/VimEngine.hpp"

namespace KsVim {

void VimEngine::runVisual(const Cmd&) {}
void VimEngine::runVisualSimple(const std::string&, const std::optional<Character>&, const Cmd&) {}
ObjRange VimEngine::visualSpan() const { return {}; }

} // namespace KsVim
