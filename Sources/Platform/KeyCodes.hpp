#pragma once
// KeyCodes: the system's virtual key codes by name. A code names a key's place on the keyboard,
// not what it types: the names of the character keys are what they type on the US layout (the
// key named `q` types "a" on a French one).

#include <cstdint>

namespace Platform::KeyCode {

// Character keys.
inline constexpr std::uint16_t a = 0, s = 1, d = 2, f = 3, h = 4, g = 5, z = 6, x = 7, c = 8, v = 9;
inline constexpr std::uint16_t section = 10; // the extra key beside the left Shift of ISO keyboards
inline constexpr std::uint16_t b = 11, q = 12, w = 13, e = 14, r = 15, y = 16, t = 17;
inline constexpr std::uint16_t digit1 = 18, digit2 = 19, digit3 = 20, digit4 = 21, digit6 = 22, digit5 = 23;
inline constexpr std::uint16_t equal = 24, digit9 = 25, digit7 = 26, minus = 27, digit8 = 28, digit0 = 29;
inline constexpr std::uint16_t rightBracket = 30, o = 31, u = 32, leftBracket = 33, i = 34, p = 35;
inline constexpr std::uint16_t l = 37, j = 38, quote = 39, k = 40, semicolon = 41, backslash = 42;
inline constexpr std::uint16_t comma = 43, slash = 44, n = 45, m = 46, period = 47, grave = 50;

// Keys whose output does not depend on the layout.
inline constexpr std::uint16_t returnKey = 36, tab = 48, space = 49, deleteKey = 51, escape = 53;
inline constexpr std::uint16_t command = 55, shift = 56, capsLock = 57, option = 58, control = 59;
inline constexpr std::uint16_t rightCommand = 54, rightShift = 60, rightOption = 61, rightControl = 62;
inline constexpr std::uint16_t function = 63;
inline constexpr std::uint16_t help = 114, home = 115, pageUp = 116, forwardDelete = 117, end = 119;
inline constexpr std::uint16_t pageDown = 121, left = 123, right = 124, down = 125, up = 126;

inline constexpr std::uint16_t f1 = 122, f2 = 120, f3 = 99, f4 = 118, f5 = 96, f6 = 97, f7 = 98, f8 = 100;
inline constexpr std::uint16_t f9 = 101, f10 = 109, f11 = 103, f12 = 111, f13 = 105, f14 = 107, f15 = 113;
inline constexpr std::uint16_t f16 = 106, f17 = 64, f18 = 79, f19 = 80, f20 = 90;

inline constexpr std::uint16_t keypadDecimal = 65, keypadMultiply = 67, keypadPlus = 69, keypadClear = 71;
inline constexpr std::uint16_t keypadDivide = 75, keypadEnter = 76, keypadMinus = 78, keypadEquals = 81;
inline constexpr std::uint16_t keypad0 = 82, keypad1 = 83, keypad2 = 84, keypad3 = 85, keypad4 = 86;
inline constexpr std::uint16_t keypad5 = 87, keypad6 = 88, keypad7 = 89, keypad8 = 91, keypad9 = 92;

} // namespace Platform::KeyCode
