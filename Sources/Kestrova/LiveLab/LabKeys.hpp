#pragma once
// The lab's clicks, posted at the HID level without the program's event marker, as a user's.
// Worker thread; blocks for its pauses. Keys go through KeyPoster.

#include "Platform/Geometry.hpp"

namespace Kestrova::LabKeys {

// A left click: down, 60 ms, up, 60 ms.
void click(Platform::Point point);

// Whether a click at the point lands on the application of `pid`: a moved or covered window puts
// another application's element there.
bool pointIsTargets(Platform::Point point, int pid);

} // namespace Kestrova::LabKeys
