#pragma once
// How an application's text fields are edited: through their accessible text, by posted key
// chords, or not at all. The settings keep the choice as a word ("auto", "ax", "keyboard",
// "off"); it is read into this once, where a key or a watcher tick starts.

#include <optional>
#include <string_view>

namespace Kestrova {

enum class TextStrategy { automatic, accessibility, keyboard, off };

// The stored word's strategy; a word this build does not know means automatic.
TextStrategy textStrategy(std::string_view stored);
// The word the settings keep for it.
std::string_view storedWord(TextStrategy strategy);
// The strategy the settings give the application (automatic without a bundle identifier).
TextStrategy configuredStrategy(std::optional<std::string_view> bundle);

} // namespace Kestrova
