#pragma once

#include "KsVim/TextBuffer.hpp"

#include <deque>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace KsVim {

// The buffer and cursor as they were before a change. The text shares its unchanged chunks
// with the buffer and with the other snapshots, so a snapshot costs O(1) to take and holds
// only what later edits replaced.
struct Snapshot {
    Text text;
    Index cursor = 0;
    bool operator==(const Snapshot& other) const { return cursor == other.cursor && text.identical(other.text); }
};

// A stack of snapshots, top last. The top two entries are held as texts; every entry below them
// keeps only the stretch where it differs from the entry above, packed at about a byte an ASCII
// character, so a long history of changes to the whole text (a substitution on every line) is
// bounded by what changed rather than by copies of the text. Two held whole make the common
// "snapshot, change nothing, withdraw it" round cost nothing.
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
    const Snapshot& top() const { return entries_.back().snapshot; }
    Snapshot pop();
    // Removes the top entry without using it and returns its stash, if any.
    std::optional<SnapshotStack> popDiscard();
    // The top entry's change has been kept: its stash is no longer needed.
    void releaseTopStash();
    // Heap bytes held by the entries and not already in `seen` (which collects them): pass the
    // buffer's own chunks in first to count only what the history alone keeps alive.
    std::size_t memoryBytes(std::unordered_set<const void*>& seen) const;

private:
    struct Entry {
        bool packed = false;
        Snapshot snapshot;          // the text is empty while packed
        Index prefix = 0;           // while packed: characters shared with the entry above ...
        Index suffix = 0;           // ... at its start and at its end
        std::string middle;         // what differs, packed
        std::unique_ptr<SnapshotStack> stash;
    };
    static void pack(Entry& lower, const Text& above);
    static void unpack(Entry& e, const Text& above);
    // A deque: a long history grows without moving the entries it holds, so the edit that
    // takes it past a power of two costs what any other does.
    std::deque<Entry> entries_;
};

} // namespace KsVim
