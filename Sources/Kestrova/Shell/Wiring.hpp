#pragma once
// Where the shell plugs the higher parts into the seams the lower ones define: the statistics
// service behind the modes' usage reports, the status menu behind the indicator's menu-bar glyph.
// A launch does it first; a scenario that plays the program's part does it too.

namespace Kestrova::Wiring {

// For the calling thread's world; calling again changes nothing.
void plugIn();

} // namespace Kestrova::Wiring
