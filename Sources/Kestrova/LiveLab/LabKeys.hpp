#pragma once
// The lab's key presses and clicks, posted at the HID level without the program's event marker,
// so that its tap takes them for the user's. Worker thread; each blocks for its pauses.

#include "Platform/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace Kestrova::LabKeys {

// The right to post keys for one run; absent while another run (the self-test) holds it.
struct Job {};
std::optional<Job> acquireJob();

// One press with exactly these flags.
void post(std::uint16_t keyCode, std::uint64_t flags);
// Types key notation ("<Esc>", "<C-r>", plain characters through the layout), pausing
// `delayMicroseconds` after each element; `guard` is asked before each and stops the typing when
// false. False when it was stopped.
bool type(std::string_view text, std::uint32_t delayMicroseconds, const std::function<bool()>& guard);
// A left click: down, 60 ms, up, 60 ms.
void click(Platform::Point point);

} // namespace Kestrova::LabKeys
