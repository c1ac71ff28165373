// Text objects: word, WORD, sentence, paragraph, quote and bracket, inner and around.
#include "KsVim/VimEngine.hpp"

namespace KsVim {

std::optional<ObjRange> VimEngine::objectRange(bool, const Character&, Index) { return std::nullopt; }
std::optional<ObjRange> VimEngine::wordObject(Index, bool, bool, Index) const { return std::nullopt; }
std::optional<ObjRange> VimEngine::paragraphObject(Index, bool, Index) const { return std::nullopt; }
std::optional<ObjRange> VimEngine::sentenceObject(Index, bool, Index) const { return std::nullopt; }
std::optional<ObjRange> VimEngine::quoteObject(Index, const Character&, bool) const { return std::nullopt; }
std::optional<ObjRange> VimEngine::bracketObject(Index, char32_t, char32_t, bool, Index) const { return std::nullopt; }

} // namespace KsVim
