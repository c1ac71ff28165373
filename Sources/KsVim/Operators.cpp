// Running Normal-mode commands, operators and the line edits they share.
#include "KsVim/VimEngine.hpp"

namespace KsVim {

void VimEngine::runNormal(const Cmd&) {}
void VimEngine::runOperator(const std::string&, const Cmd&) {}
std::optional<ObjRange> VimEngine::motionRange(const std::string&, const Motion&, std::optional<Index>) { return std::nullopt; }
std::optional<ObjRange> VimEngine::rangeFromResult(const MotionResult&) const { return std::nullopt; }
void VimEngine::applyOperator(const std::string&, ObjRange, const std::optional<Character>&, Index, bool) {}
void VimEngine::deleteLines(Index, Index, const std::optional<Character>&) {}
void VimEngine::shiftLines(Index, Index, bool, Index) {}
void VimEngine::joinLines(Index, bool) {}
void VimEngine::transformCase(Index, Index, const std::string&) {}

} // namespace KsVim
