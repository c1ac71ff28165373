#include "Kestrova/LiveLab/LiveLab.hpp"

#include "Kestrova/Support/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

LiveLab& LiveLab::shared() {
    return Platform::shared<LiveLab>();
}

void LiveLab::runAsync(const std::string& request) {
    StandIns::record("LiveLab.runAsync " + request);
}

} // namespace Kestrova
