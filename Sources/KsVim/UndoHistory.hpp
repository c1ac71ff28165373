#pragma once

#include "KsVim/TextBuffer.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace KsVim {

// A copy of the buffer and cursor taken before a change.
struct Snapshot {
    Text text;
    Index cursor = 0;
    bool operator==(const Snapshot& other) const { return cursor == other.cursor && text.identical(other.text); }
};

// A stack of whole snapshots. The top two entries are held in full; every entry below them
// keeps just the stretch where it differs from the entry above, so a long history of small edits
// to a large field costs little memory, while pop and top still hand out complete copies. Two in
// full make the common "snapshot, change nothing, withdraw it" round cost no rescans.
class SnapshotStack {
public:
    SnapshotStack() = default;
    SnapshotStack(SnapshotStack&&) noexcept = default;
    SnapshotStack& operator=(SnapshotStack&&) noexcept = default;
    SnapshotStack(const SnapshotStack&) = delete;
    SnapshotStack& operator=(const SnapshotStack&) = delete;

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

    // `stash` is what this push displaced elsewhere (the redo history a new change cleared);
    // it comes back with `popDiscard` when the change is withdrawn.
    void push(Snapshot s, std::optional<SnapshotStack> stash = std::nullopt);
    const Snapshot& top() const { return entries_.back().full; }
    Snapshot pop();
    // Removes the top entry without using it and returns its stash, if any.
    std::optional<SnapshotStack> popDiscard();
    // The top entry's change has been kept: its stash is no longer needed.
    void releaseTopStash();
    // Approximate heap bytes held, for the memory benchmark.
    std::size_t memoryBytes() const;

private:
    struct Entry {
        bool isFull = true;
        Snapshot full;          // valid when isFull
        Index prefix = 0;       // for lower entries: characters shared with the entry above ...
        Index suffix = 0;       // ... at its start and at its end
        Text middle;            // what differs
        Index cursor = 0;
        std::unique_ptr<SnapshotStack> stash;
    };
    void compress(Entry& lower, const Text& above);
    void expand(Entry& e, const Text& above);

    std::vector<Entry> entries_;
};

} // namespace KsVim
