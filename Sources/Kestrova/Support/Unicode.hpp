#pragma once
// The few Unicode services the key and layout code needs: the first grapheme cluster of a text,
// lower- and upper-casing and code points.

#include <string>
#include <string_view>
#include <vector>

namespace Kestrova::Unicode {

// The first extended grapheme cluster of UTF-8 text, or the empty string.
std::string firstCharacter(std::string_view text);
// Every extended grapheme cluster of UTF-8 text, in order.
std::vector<std::string> characters(std::string_view text);
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
std::u32string codePoints(std::string_view text);
std::string fromCodePoint(char32_t codePoint);

} // namespace Kestrova::Unicode
