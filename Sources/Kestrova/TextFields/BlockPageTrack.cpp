/*
 * Keeps a block identifier and an optional selection under one lock and hands the selection out as
 * a copy, so changing that copy leaves the shared state alone until it is stored back.
 */
#include "Kestrova/TextFields/BlockPageTrack.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/TextFields/NotionPage.hpp"

#include <mutex>

namespace Kestrova {

std::optional<BlockPageTrack::Cross> BlockPageTrack::cross() const {
    std::lock_guard held(lock_);
    return cross_;
}

void BlockPageTrack::setCross(std::optional<Cross> cross) {
    std::lock_guard held(lock_);
    cross_ = std::move(cross);
}

void BlockPageTrack::setBlockId(std::optional<std::string> identifier) {
    std::lock_guard held(lock_);
    blockId_ = std::move(identifier);
}

bool BlockPageTrack::isTracked(std::optional<Platform::Element> element) const {
    std::optional<std::string> blockId;
    {
        std::lock_guard held(lock_);
        blockId = blockId_;
    }
    // Without a tracked identifier the answer must be no here: an element lacking AXDOMIdentifier
    // would otherwise compare equal to the absent one.
    if (!blockId || !element || !NotionPage::isLeaf(*element)) return false;
    return AX::string(*element, "AXDOMIdentifier") == blockId;
}

} // namespace Kestrova
