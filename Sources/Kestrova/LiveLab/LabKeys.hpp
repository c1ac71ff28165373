#pragma once
// The lab's clicks, posted at the HID level without the program's event marker, as a user's.
// Worker thread; blocks for its pauses. Keys go through KeyPoster.

#include "Platform/Geometry.hpp"

namespace Kestrova::LabKeys {

// A left click: down, 60 ms, up, 60 ms.
void click(Platform::Point point);

} // namespace Kestrova::LabKeys
