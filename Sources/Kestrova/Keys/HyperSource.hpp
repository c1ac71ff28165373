#pragma once
// The keys that can become the Hyper key. The raw value is what the `hyperKey` setting stores; the
// usage is the key's number on the USB HID keyboard page, which the system's key remapping takes.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Kestrova {

enum class HyperSource {
    none,
    capsLock,
    leftControl,
    leftShift,
    leftOption,
    leftCommand,
    rightControl,
    rightShift,
    rightOption,
    rightCommand,
};

// Every case, in the order pickers list them.
inline constexpr std::array<HyperSource, 10> kAllHyperSources = {
    HyperSource::none,        HyperSource::capsLock,     HyperSource::leftControl, HyperSource::leftShift,
    HyperSource::leftOption,  HyperSource::leftCommand,  HyperSource::rightControl, HyperSource::rightShift,
    HyperSource::rightOption, HyperSource::rightCommand,
};

// Absent for text that is no raw value (exact, case-sensitive).
std::optional<HyperSource> hyperSourceFromRaw(std::string_view raw);
// The raw value, which also identifies the case in pickers.
std::string_view id(HyperSource source);
std::string_view title(HyperSource source);
// Absent for none.
std::optional<std::uint32_t> usage(HyperSource source);

} // namespace Kestrova
