/*
 * Lets key events through untouched: process returns false whatever it is given, and start merely
 * sets a flag.
 */
#include "Kestrova/HyperKey.hpp"

#include "Platform/Components.hpp"

namespace Kestrova {

HyperKey& HyperKey::shared() {
    return Platform::shared<HyperKey>();
}

void HyperKey::start() {
    observing_.exchange(true);
}

bool HyperKey::process(std::int64_t, bool, Platform::Event&) {
    return false;
}

} // namespace Kestrova
