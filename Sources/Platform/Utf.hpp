#pragma once
// UTF-8 <-> UTF-16 conversion. Accessibility strings are UTF-8 here, while text offsets count
// UTF-16 units as the system's do. Malformed input becomes U+FFFD.

#include <string>

namespace Platform {

std::u16string toUtf16(const std::string& text);
std::string toUtf8(const std::u16string& text);

} // namespace Platform
