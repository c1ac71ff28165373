#pragma once
// Base64 of the standard alphabet with its "=" fill, read strictly: the whole input, nothing
// ignored (no whitespace, no line breaks, no other alphabet, no missing fill, no stray bits).

#include <optional>
#include <string>
#include <string_view>

namespace Kestrova::Base64 {

std::string encode(std::string_view bytes);
// Absent when the text is not exactly the encoding of some bytes.
std::optional<std::string> decode(std::string_view text);

} // namespace Kestrova::Base64
