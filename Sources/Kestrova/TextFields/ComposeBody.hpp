#pragma once
// The compose-body test: which of Mail's web areas is the message being written. A compose
// window holds header fields (To, Cc, Subject) beside its body; a viewer window holds none.

#include "Platform/Accessibility.hpp"

#include <optional>
#include <string>

namespace Kestrova::ComposeBody {

// A breadth-first walk of the focused window, bounded, that stops at the second header field.
bool isBody(Platform::Element element, const std::optional<std::string>& bundle);

} // namespace Kestrova::ComposeBody
