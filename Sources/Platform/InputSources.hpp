#pragma once
// Keyboard layouts and input sources.
//
// An input source is named by its identifier ("com.apple.keylayout.US"). A keyboard layout
// translates a key code under a modifier key state into UTF-16 units the way the system's key
// translation does: modifier key state is the Carbon modifier bits shifted right by 8 (Shift 2,
// Caps Lock 4, Option 8, Control 16; Command 1); a dead key yields no units and leaves its state
// in `deadKeyState` unless `noDeadKeys` is asked for, and the next key combines with it.
// `select` changes the current source; the change notice
// ("kTISNotifySelectedKeyboardInputSourceChanged") arrives afterwards, asynchronously, on the main
// thread, through the distributed notification centre.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

enum class KeyAction { Down, Up, AutoKey, Display };

namespace ModifierKeyState {
inline constexpr std::uint32_t command = 1;
inline constexpr std::uint32_t shift = 2;
inline constexpr std::uint32_t capsLock = 4;
inline constexpr std::uint32_t option = 8;
inline constexpr std::uint32_t control = 16;
} // namespace ModifierKeyState

class KeyboardLayout {
  public:
    virtual ~KeyboardLayout() = default;
    // False when the translation fails (unknown key code).
    virtual bool translate(std::uint16_t keyCode, KeyAction action, std::uint32_t modifierKeyState,
                           std::uint32_t keyboardType, bool noDeadKeys, std::uint32_t& deadKeyState,
                           size_t maxLength, std::u16string& output) const = 0;
};

struct InputSource {
    std::string identifier;
    std::string localizedName; // may be empty: the source has no localized name
    std::string category = "TISCategoryKeyboardInputSource";
    bool enabled = true;
    bool selectable = true;
    std::shared_ptr<const KeyboardLayout> layout; // absent: no Unicode layout data
};

class InputSources {
  public:
    virtual ~InputSources() = default;
    virtual std::optional<InputSource> currentKeyboardInputSource() = 0;
    virtual std::optional<InputSource> currentKeyboardLayoutInputSource() = 0;
    // Sources in the system's order; `includeAllInstalled` adds installed but disabled ones.
    virtual std::vector<InputSource> list(bool includeAllInstalled) = 0;
    virtual bool select(const std::string& identifier) = 0;
    virtual std::uint32_t keyboardType() = 0;
};

InputSources& inputSources();
void installInputSources(std::shared_ptr<InputSources> implementation);

} // namespace Platform
