#pragma once
// What the editing of pages made of separate blocks keeps that the focus monitor reads on its own
// queue: the block being edited, by its DOM identifier (a page may replace a block's element and
// keep the block), and a Visual selection that runs over several blocks. Any thread.

#include "KsVim/Types.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Lock.hpp"

#include <mutex>
#include <optional>
#include <string>

namespace Kestrova {

class BlockPageTrack {
  public:
    // A selection over blocks.
    struct Cross {
        bool linewise = false;
        std::string count;               // digits typed during the selection
        std::optional<KsVim::Index> col; // the moving end's column; absent: it follows the line's ends
    };

    std::optional<Cross> cross() const;
    void setCross(std::optional<Cross> cross);
    // Reads and changes the selection in one step; `work` must not call out.
    template <class Work> void withCross(Work&& work) {
        std::lock_guard held(lock_);
        work(cross_);
    }
    void setBlockId(std::optional<std::string> identifier);
    // Whether the element is a block of a page with the tracked block's identifier.
    bool isTracked(std::optional<Platform::Element> element) const;

  private:
    mutable Platform::Lock lock_; // never held across an accessibility call
    std::optional<std::string> blockId_;
    std::optional<Cross> cross_;
};

} // namespace Kestrova
