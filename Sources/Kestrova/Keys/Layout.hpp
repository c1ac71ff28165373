#pragma once
// The current keyboard layout as two tables: key code and modifier state to the characters typed,
// and a character back to the key and modifiers that type it. Rebuilt on every input-source change.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrova {

struct LayoutKey {
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0; // 0, Shift, Option or both
    bool operator==(const LayoutKey&) const = default;
};

class Layout {
  public:
    // Main thread: builds the tables and follows input-source changes from then on.
    static void start();
    // Main thread only.
    static void rebuild();
    // Any thread. The characters of a key with that Shift and Option state, or absent.
    static std::optional<std::string> character(std::uint16_t keyCode, bool shift, bool option);
    // Any thread. The key that types one character with at most Shift and Option, or absent.
    static std::optional<LayoutKey> reverse(std::string_view character);
    // Any thread. How many (key, modifier state) entries the forward table holds.
    static std::size_t entries();
};

} // namespace Kestrova
