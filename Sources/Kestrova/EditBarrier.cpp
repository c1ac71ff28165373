/*
 * Reports no edit in progress and ignores requests, except that `afterEdit` calls its work before
 * returning.
 */
#include "Kestrova/EditBarrier.hpp"

namespace Kestrova::EditBarrier {

bool hold(const Platform::Event&) {
    return false;
}

bool active() {
    return false;
}

void begin(Platform::Element, std::function<bool(const std::string&)>) {}

void begin(Platform::Element, const std::string&) {}

void run(std::function<void()>) {}

void afterEdit(std::function<void()> work) {
    // Calling an empty `std::function` would throw.
    if (work) work();
}

} // namespace Kestrova::EditBarrier
