/*
 * One table ties each source to its stored text, its title and its HID usage, and every lookup
 * here is a linear scan of it. Stored text becomes a source first, and the source then yields the
 * rest: "rightOption" leads to `rightOption` and on to usage 0xE6.
 */
#include "Kestrova/Keys/HyperSource.hpp"

namespace Kestrova {

namespace {

struct SourceEntry {
    HyperSource source;
    std::string_view raw, title;
    std::uint32_t usage; // 0: no key
};

// The `none` row must stay first, since `entry` falls back to it for a value without a row.
constexpr SourceEntry kSources[] = {
    {HyperSource::none, "none", "None", 0},
    {HyperSource::capsLock, "capsLock", "Caps Lock (\u21EA)", 0x39},
    {HyperSource::leftControl, "leftControl", "Left Control (\u2303)", 0xE0},
    {HyperSource::leftShift, "leftShift", "Left Shift (\u21E7)", 0xE1},
    {HyperSource::leftOption, "leftOption", "Left Option (\u2325)", 0xE2},
    {HyperSource::leftCommand, "leftCommand", "Left Command (\u2318)", 0xE3},
    {HyperSource::rightControl, "rightControl", "Right Control (\u2303)", 0xE4},
    {HyperSource::rightShift, "rightShift", "Right Shift (\u21E7)", 0xE5},
    {HyperSource::rightOption, "rightOption", "Right Option (\u2325)", 0xE6},
    {HyperSource::rightCommand, "rightCommand", "Right Command (\u2318)", 0xE7},
};

const SourceEntry& entry(HyperSource source) {
    for (const auto& candidate : kSources)
        if (candidate.source == source) return candidate;
    return kSources[0];
}

} // namespace

std::optional<HyperSource> hyperSourceFromRaw(std::string_view raw) {
    for (const auto& candidate : kSources)
        if (candidate.raw == raw) return candidate.source;
    return std::nullopt;
}

std::string_view id(HyperSource source) { return entry(source).raw; }

std::string_view title(HyperSource source) { return entry(source).title; }

std::optional<std::uint32_t> usage(HyperSource source) {
    auto value = entry(source).usage;
    // The table's 0 becomes an absent value here, so callers never build a mapping from it.
    if (value == 0) return std::nullopt;
    return value;
}

} // namespace Kestrova
