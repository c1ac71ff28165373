/*
 * Stores undo snapshots as a chain in which an older text is rebuilt from the one above it.
 * Pushing reduces the entry about to become third from the top to a prefix length, a suffix length
 * and the packed characters between them. Popping hands out the top text and, when the entry
 * beneath is packed, first restores that one against it. An entry's text must therefore stay
 * unchanged while the entry below is packed against it.
 */
#include "KsVim/UndoHistory.hpp"

namespace KsVim {

namespace {

// A character as bytes: an ASCII one as itself; any other as a marker, its code point count
// when it has more than one, and each code point in three bytes. Clusters stay exactly as they
// were: nothing is split again on the way back.
constexpr unsigned char kOneCodePoint = 0xFE;
constexpr unsigned char kCodePoints = 0xFF;

void putCodePoint(std::string& out, char32_t cp) {
    out += static_cast<char>(cp & 0xFF);
    out += static_cast<char>((cp >> 8) & 0xFF);
    out += static_cast<char>((cp >> 16) & 0xFF);
}

char32_t takeCodePoint(const std::string& in, std::size_t& at) {
    // Without the cast to unsigned char, a byte such as 0xE9 would sign-extend where char is
    // signed and spoil the higher bits.
    const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(in[at + k])); };
    const char32_t cp = byte(0) | (byte(1) << 8) | (byte(2) << 16);
    at += 3;
    return cp;
}

std::string packCharacters(const Text& text, Index from, Index to) {
    std::string out;
    out.reserve(static_cast<std::size_t>(std::max<Index>(to - from, 0)));
    text.forEachChunk(from, to, [&](const Character* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const Character& c = p[i];
            if (c.isSingle() && c.first() < 0x80) {
                out += static_cast<char>(c.first());
                continue;
            }
            const std::u32string cps = c.codePoints();
            if (cps.size() == 1) {
                out += static_cast<char>(kOneCodePoint);
            } else {
                out += static_cast<char>(kCodePoints);
                // The count goes out seven bits at a time, low bits first, with the high bit set
                // while more follow: 2 is just 02, 200 becomes C8 01.
                for (std::size_t k = cps.size(); ; k >>= 7) {
                    out += static_cast<char>((k & 0x7F) | (k >= 0x80 ? 0x80 : 0));
                    if (k < 0x80) break;
                }
            }
            for (char32_t cp : cps) putCodePoint(out, cp);
        }
    });
    return out;
}

std::vector<Character> unpackCharacters(const std::string& in) {
    std::vector<Character> out;
    // Each character took at least one byte, so this is an upper bound and the vector does not
    // regrow.
    out.reserve(in.size());
    std::size_t at = 0;
    while (at < in.size()) {
        const auto lead = static_cast<unsigned char>(in[at++]);
        if (lead < 0x80) {
            out.emplace_back(static_cast<char32_t>(lead));
            continue;
        }
        if (lead == kOneCodePoint) {
            out.emplace_back(takeCodePoint(in, at));
            continue;
        }
        std::size_t count = 0;
        for (int shift = 0;; shift += 7) {
            const auto b = static_cast<unsigned char>(in[at++]);
            count |= static_cast<std::size_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        std::u32string cps;
        cps.reserve(count);
        for (std::size_t k = 0; k < count; ++k) cps.push_back(takeCodePoint(in, at));
        out.emplace_back(std::u32string_view(cps));
    }
    return out;
}

} // namespace

void SnapshotStack::pack(Entry& lower, const Text& above) {
    const Text& t = lower.snapshot.text;
    // No change means equal texts; the fallback then records an empty stretch at the end: for 10
    // characters, prefix 10, suffix 0, empty middle.
    const Text::Change change = t.changeTo(above).value_or(Text::Change{t.count(), t.count(), above.count()});
    lower.prefix = change.from;
    lower.suffix = t.count() - change.end;
    lower.middle = packCharacters(t, change.from, change.end);
    // `t` refers to this very text, so it may be dropped only once the lengths and the middle are
    // taken from it.
    lower.snapshot.text = Text();
    lower.packed = true;
}

void SnapshotStack::unpack(Entry& e, const Text& above) {
    Text t = above;
    // With "abXYd" above, prefix 2, suffix 1 and middle "c", characters 2 up to 4 are replaced,
    // giving "abcd".
    t.replaceRange(e.prefix, above.count() - e.suffix, unpackCharacters(e.middle));
    e.snapshot.text = std::move(t);
    e.middle = std::string();
    e.packed = false;
}

void SnapshotStack::push(Snapshot s, std::optional<SnapshotStack> stash) {
    // The entry that now falls to third from the top is stored against the one above it.
    if (entries_.size() >= 2 && !entries_[entries_.size() - 2].packed)
        pack(entries_[entries_.size() - 2], entries_.back().snapshot.text);
    Entry e;
    e.snapshot = std::move(s);
    if (stash && !stash->empty()) e.stash = std::make_unique<SnapshotStack>(std::move(*stash));
    entries_.push_back(std::move(e));
}

Snapshot SnapshotStack::pop() {
    Snapshot s = std::move(entries_.back().snapshot);
    entries_.pop_back();
    // The entry below can only be decoded while the popped text is at hand, so this happens before
    // `s` is returned. The stack must not be empty on entry.
    if (!entries_.empty() && entries_.back().packed) unpack(entries_.back(), s.text);
    return s;
}

std::optional<SnapshotStack> SnapshotStack::popDiscard() {
    // Taken out first, because pop() destroys the entry along with any stash still in it.
    std::unique_ptr<SnapshotStack> stash = std::move(entries_.back().stash);
    pop();
    if (!stash) return std::nullopt;
    return std::move(*stash);
}

void SnapshotStack::releaseTopStash() {
    if (!entries_.empty()) entries_.back().stash.reset();
}

std::size_t SnapshotStack::memoryBytes(std::unordered_set<const void*>& seen) const {
    std::size_t bytes = entries_.size() * sizeof(Entry);
    for (const auto& e : entries_) {
        bytes += e.snapshot.text.heapBytes(seen) + e.middle.capacity();
        // Sharing `seen` with the nested stack keeps a chunk used by both from being counted
        // twice.
        if (e.stash) bytes += sizeof(SnapshotStack) + e.stash->memoryBytes(seen);
    }
    return bytes;
}

} // namespace KsVim
