#pragma once
// What the Esc experiments read of the focus and the program between their key presses, and the
// guarded keys they set fields up with. Worker thread.

#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace Kestrova::FocusReads {

// The element's frame when it has one that can stand as numbers: another application may report
// a NaN, an infinity or a coordinate past any screen, and such a frame counts as unreadable.
std::optional<Platform::Rect> readableFrame(Platform::Element element);

// "pid|role|x,y,w" of the focused element (the frame truncated toward zero, its height left out;
// "-" for the frame when it has none or none readable), "none" when nothing has the focus.
std::string focusID();

// The role in an identity: its second piece, "?" when there is none.
std::string roleOf(const std::string& identity);

// The engine's mode as the lab names it, from a copy taken while no key is handled; "?" when the
// engine stayed busy or there is no engine.
std::string modeName();

// Whether the indicator shows a hint now (read on the main thread).
bool hintShown();

// True while the frontmost application has this bundle identifier.
KeyPoster::Guard frontmostIs(std::string bundleIdentifier);

// Command with the layout's key for `character` (key code `fallback` where the layout has none),
// posted only while `guard` holds; a refused key is logged and answers false.
bool command(char character, std::uint16_t fallback, const KeyPoster::Guard& guard, const std::string& to);

} // namespace Kestrova::FocusReads
