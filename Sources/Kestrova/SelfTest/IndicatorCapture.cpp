#include "Kestrova/SelfTest/IndicatorCapture.hpp"

#include "Kestrova/Support/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

void IndicatorCapture::run() {
    StandIns::record("IndicatorCapture.run");
}

} // namespace Kestrova
