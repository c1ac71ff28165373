#pragma once
// Synthetic key, mouse and scroll-wheel events. Every event posted here carries the event marker,
// so the program's own tap lets it pass untouched.

#include "Platform/Events.hpp"

#include <cstdint>

namespace Kestrova::Synth {

// The fixed value in the event-source user-data field of every event the program posts itself.
inline constexpr std::int64_t eventMarker = 0x4B535452; // "KSTR"

bool isMarked(const Platform::Event& event);
void mark(Platform::Event& event);

void tap(std::uint16_t keyCode, std::uint64_t flags);
// How many events this thread has posted through here; a caller compares before and after.
unsigned long long postedOnThisThread();
// The same, entering the stream where the hardware's keys do.
void tapAtHID(std::uint16_t keyCode, std::uint64_t flags);
// `count` is at least 1.
void click(Platform::Point at, Platform::MouseButton button, int count, std::uint64_t flags);
void scroll(Platform::Point at, std::int32_t dx, std::int32_t dy);
void scrollNoMove(std::int32_t dx, std::int32_t dy);
// A marked mouse-moved event at the HID level: the pointer goes there, and wheel events follow it.
void moveMouse(Platform::Point at);

} // namespace Kestrova::Synth
