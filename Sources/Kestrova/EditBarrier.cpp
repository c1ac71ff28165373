#include "Kestrova/EditBarrier.hpp"

namespace Kestrova::EditBarrier {

bool hold(const Platform::Event&) {
    return false;
}

} // namespace Kestrova::EditBarrier
