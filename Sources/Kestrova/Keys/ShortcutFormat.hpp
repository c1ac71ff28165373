#pragma once
// Turns a shortcut string ("cmd+shift+space") into the labels drawn as separate key caps. Control,
// Option and Command together are the Hyper key and show as one cap. Pure; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace Kestrova::ShortcutFormat {

// The modifier caps in display order, then exactly one key label (empty when the string names no
// key). `includeShift`: the user's Hyper key adds Shift as well.
std::vector<std::string> caps(std::string_view shortcut, bool includeShift);

} // namespace Kestrova::ShortcutFormat
