/*
 * Running this only records the call by name; nothing is captured.
 */
#include "Kestrova/IndicatorCapture.hpp"

#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

void IndicatorCapture::run() {
    StandIns::record("IndicatorCapture.run");
}

} // namespace Kestrova
