// Vim patterns translated to ICU regular expressions, and time-bounded matching.
#include "KsVim/VimRegex.hpp"

namespace KsVim {

namespace VimRegex {
Translation translate(std::string_view vimPattern) { return Translation{std::string(vimPattern), false}; }
} // namespace VimRegex

struct CompiledPattern::Impl {};
CompiledPattern::CompiledPattern(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompiledPattern::CompiledPattern(CompiledPattern&&) noexcept = default;
CompiledPattern& CompiledPattern::operator=(CompiledPattern&&) noexcept = default;
CompiledPattern::~CompiledPattern() = default;
std::optional<CompiledPattern> CompiledPattern::compileVim(std::string_view, bool) { return std::nullopt; }
CompiledPattern::Result CompiledPattern::findAll(const std::u16string&, bool) const { return {}; }

} // namespace KsVim
