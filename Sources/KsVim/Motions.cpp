// Motions and the buffer scans they share with the text objects.
#include "KsVim/VimEngine.hpp"

namespace KsVim {

std::optional<MotionResult> VimEngine::evalMotion(const Motion&, std::optional<Index>, bool) { return std::nullopt; }
void VimEngine::moveCursor(const Motion&, std::optional<Index>) { fail(); }
MotionResult VimEngine::columnTarget(Index) const { return {}; }
MotionResult VimEngine::lineTarget(Index, bool) const { return {}; }
std::optional<Index> VimEngine::findChar(const Character&, bool, bool, Index, bool) const { return std::nullopt; }
Index VimEngine::wordForward(Index p, bool) const { return p; }
Index VimEngine::wordBackward(Index p, bool) const { return p; }
Index VimEngine::wordEndForward(Index p, bool) const { return p; }
Index VimEngine::wordEndBackward(Index p, bool) const { return p; }
std::pair<Index, bool> VimEngine::paragraphForward(Index p) const { return {p, true}; }
Index VimEngine::paragraphBackward(Index p) const { return p; }
std::optional<Index> VimEngine::matchingBracket(Index) const { return std::nullopt; }
std::vector<Index> VimEngine::sentenceStarts() const { return {}; }
std::vector<Index> VimEngine::sentenceStartsForMotion() const { return {}; }
std::string VimEngine::vimLiteral(std::string_view word) { return std::string(word); }

} // namespace KsVim
