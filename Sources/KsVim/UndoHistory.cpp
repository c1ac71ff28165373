#include "KsVim/UndoHistory.hpp"

#include <algorithm>

namespace KsVim {

void SnapshotStack::compress(Entry& lower, const Text& above) {
    const Text& t = lower.full.text;
    Index n = t.count();
    Index m = above.count();
    Index prefix = 0;
    Index limit = std::min(n, m);
    while (prefix < limit && t.at(prefix).identical(above.at(prefix))) ++prefix;
    Index suffix = 0;
    while (suffix < limit - prefix && t.at(n - 1 - suffix).identical(above.at(m - 1 - suffix))) ++suffix;
    lower.prefix = prefix;
    lower.suffix = suffix;
    lower.middle = t.slice(prefix, n - suffix);
    lower.cursor = lower.full.cursor;
    lower.full = Snapshot{};
    lower.isFull = false;
}

void SnapshotStack::expand(Entry& e, const Text& above) {
    Text t;
    t.reserve(static_cast<std::size_t>(e.prefix + e.middle.count() + e.suffix));
    t.insert(t.end(), above.begin(), above.begin() + e.prefix);
    t.insert(t.end(), e.middle.begin(), e.middle.end());
    t.insert(t.end(), above.end() - e.suffix, above.end());
    e.full = Snapshot{std::move(t), e.cursor};
    e.middle = Text();
    e.isFull = true;
}

void SnapshotStack::push(Snapshot s, std::optional<SnapshotStack> stash) {
    // The entry that now falls to third from the top is stored against the one above it.
    if (entries_.size() >= 2 && entries_[entries_.size() - 2].isFull)
        compress(entries_[entries_.size() - 2], entries_.back().full.text);
    Entry e;
    e.cursor = s.cursor;
    e.full = std::move(s);
    if (stash && !stash->empty()) e.stash = std::make_unique<SnapshotStack>(std::move(*stash));
    entries_.push_back(std::move(e));
}

Snapshot SnapshotStack::pop() {
    Snapshot s = std::move(entries_.back().full);
    entries_.pop_back();
    if (!entries_.empty() && !entries_.back().isFull) expand(entries_.back(), s.text);
    return s;
}

std::optional<SnapshotStack> SnapshotStack::popDiscard() {
    std::unique_ptr<SnapshotStack> stash = std::move(entries_.back().stash);
    pop();
    if (!stash) return std::nullopt;
    return std::move(*stash);
}

void SnapshotStack::releaseTopStash() {
    if (!entries_.empty()) entries_.back().stash.reset();
}

std::size_t SnapshotStack::memoryBytes() const {
    std::size_t bytes = entries_.capacity() * sizeof(Entry);
    for (const auto& e : entries_) {
        bytes += e.full.text.capacity() * sizeof(Character) + e.middle.capacity() * sizeof(Character);
        if (e.stash) bytes += e.stash->memoryBytes();
    }
    return bytes;
}

} // namespace KsVim
