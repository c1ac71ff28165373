#include "Kestrova/HyperKey.hpp"

namespace Kestrova {

HyperKey& HyperKey::shared() {
    static HyperKey instance;
    return instance;
}

void HyperKey::start() {
    observing_.exchange(true);
}

bool HyperKey::process(std::int64_t, bool, Platform::Event&) {
    return false;
}

} // namespace Kestrova
