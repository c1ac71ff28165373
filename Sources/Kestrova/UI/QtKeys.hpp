#pragma once
// A Qt key press in the system's terms: the virtual key code of the key (its place on the US layout;
// the native code this platform reports is not the system's) and the modifiers held.

#include "Platform/Events.hpp"

#include <QKeyEvent>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Kestrova::UI::QtKeys {

std::optional<std::uint16_t> keyCode(const QKeyEvent& event);

// The key event a platform key event makes for a Qt window: the Qt key of its key code, the
// modifiers held (Command as Meta), the characters it types, and the platform event itself in the
// native fields (its key code as the native virtual key, its flags as the native modifiers).
// Absent for an event that is not a key-down or key-up.
std::unique_ptr<QKeyEvent> keyEvent(const Platform::Event& event);
Qt::KeyboardModifiers modifiers(std::uint64_t flags);
// A press of a modifier key alone, which the system reports as a change of flags, not a key-down.
bool isModifierOnly(const QKeyEvent& event);
// A key-down as the recorders take it: a modifier alone (a change of flags, which the system
// never reports as a key-down), Esc, a key that has no name in the shortcut strings, or a named key.
enum class PressKind { modifierOnly, escape, unnamed, named };
struct Press {
    PressKind kind;
    std::string name; // for a named key
};
Press press(const QKeyEvent& event);

// The held modifiers as shortcut strings write them: "cmd+", "ctrl+", "opt+", "shift+", in that order.
std::string modifierPrefix(Qt::KeyboardModifiers modifiers);

} // namespace Kestrova::UI::QtKeys
