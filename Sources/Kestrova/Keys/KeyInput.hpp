#pragma once
// One tapped key press as every key consumer sees it, and its translation into an engine key.

#include "KsVim/Types.hpp"
#include "Platform/Events.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace Kestrova {

struct KeyInput {
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0;
    std::string characters; // UTF-8; what the key types
    std::string unshifted;  // the key's character without Shift
    bool isRepeat = false;

    KeyInput() = default;
    KeyInput(std::uint16_t keyCode, std::uint64_t flags, std::string characters, std::string unshifted,
             bool isRepeat = false)
        : keyCode(keyCode), flags(flags), characters(std::move(characters)), unshifted(std::move(unshifted)),
          isRepeat(isRepeat) {}
    explicit KeyInput(const Platform::Event& event);

    // The engine key for this press; absent when the engine must not see it.
    std::optional<KsVim::Key> vimKey() const;

    bool operator==(const KeyInput&) const = default;
};

} // namespace Kestrova
