/*
 * Consumes no key: every call returns false whatever its arguments.
 */
#include "Kestrova/NonTextNavigator.hpp"

namespace Kestrova {

bool NonTextNavigator::handle(const KeyInput&, Platform::Element, MenuState) {
    return false;
}

} // namespace Kestrova
