#pragma once
// The test host served on the simulated desktop: a launch of the main bundle's executable with
// exactly "--testhost" runs the program's own `TestHost` in process, as a second application of
// the desktop (our bundle identifier and name, a pid of its own, a regular application) whose
// window is made of elements: an "AXWindow" with its close button, the three "AXButton"s that
// take "AXPress", and an "AXScrollArea" with a vertical bar around the "AXTextArea". The host's
// main thread is that application's own thread, so the keys it is given and its commands take
// turns there, as on the real machine.

#include "Platform/Sim/Desktop.hpp"

namespace Kestrova::Sim {

void serveTestHost(Platform::Sim::Desktop& desktop);

// The host window's frame on the desktop's screen (top-left coordinates): the content of
// 520 x 260 under a title bar.
Platform::Rect servedHostFrame();

} // namespace Kestrova::Sim
