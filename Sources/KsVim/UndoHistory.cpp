#include "KsVim/UndoHistory.hpp"

namespace KsVim {

void SnapshotStack::push(Snapshot s, std::optional<SnapshotStack> stash) {
    Entry e;
    e.snapshot = std::move(s);
    if (stash && !stash->empty()) e.stash = std::make_unique<SnapshotStack>(std::move(*stash));
    entries_.push_back(std::move(e));
}

Snapshot SnapshotStack::pop() {
    Snapshot s = std::move(entries_.back().snapshot);
    entries_.pop_back();
    return s;
}

std::optional<SnapshotStack> SnapshotStack::popDiscard() {
    std::unique_ptr<SnapshotStack> stash = std::move(entries_.back().stash);
    entries_.pop_back();
    if (!stash) return std::nullopt;
    return std::move(*stash);
}

void SnapshotStack::releaseTopStash() {
    if (!entries_.empty()) entries_.back().stash.reset();
}

std::size_t SnapshotStack::memoryBytes(std::unordered_set<const void*>& seen) const {
    std::size_t bytes = entries_.capacity() * sizeof(Entry);
    for (const auto& e : entries_) {
        bytes += e.snapshot.text.heapBytes(seen);
        if (e.stash) bytes += sizeof(SnapshotStack) + e.stash->memoryBytes(seen);
    }
    return bytes;
}

} // namespace KsVim
