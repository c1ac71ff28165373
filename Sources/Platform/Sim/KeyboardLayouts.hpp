#pragma once
// Simulated keyboard layouts: key-code tables that translate like the system's layout data,
// including Option layers, Caps Lock, control characters with Control and dead keys.

#include "Platform/InputSources.hpp"
#include "Platform/KeyCodes.hpp"

#include <map>
#include <memory>
#include <string>

namespace Platform::Sim {

class TableLayout final : public KeyboardLayout {
  public:
    struct Key {
        std::u16string plain, shift, option, shiftOption;
    };
    struct DeadKey {
        char16_t standalone;                  // typed when the next key does not combine
        std::map<char16_t, char16_t> combine; // base character -> composed character
    };

    bool translate(std::uint16_t keyCode, KeyAction action, std::uint32_t modifierKeyState,
                   std::uint32_t keyboardType, bool noDeadKeys, std::uint32_t& deadKeyState, size_t maxLength,
                   std::u16string& output) const override;

    std::map<std::uint16_t, Key> keys;
    // Dead keys by (key code, layer: 0 plain, 1 shift, 2 option, 3 shift+option); state = index + 1.
    std::map<std::pair<std::uint16_t, int>, int> deadKeys;
    std::vector<DeadKey> deadKeyTable;
};

// The layouts the simulated machine has installed.
std::shared_ptr<const TableLayout> usLayout();
std::shared_ptr<const TableLayout> germanLayout();
std::shared_ptr<const TableLayout> frenchLayout(); // AZERTY
std::shared_ptr<const TableLayout> dvorakLayout();
std::shared_ptr<const TableLayout> russianLayout(); // no Latin letters at all

// The key translation's modifier key state for an event's flags (Command plays no part).
std::uint32_t modifierState(std::uint64_t flags);

bool isFunctionKey(std::uint16_t keyCode); // F1-F20 and the navigation block: carry Fn
bool isArrowKey(std::uint16_t keyCode);    // carry Fn and the numeric-pad flag
bool isKeypadKey(std::uint16_t keyCode);   // carry the numeric-pad flag

} // namespace Platform::Sim
