/*
 * Translates between character indexes and UTF-16 unit or UTF-8 byte offsets in a text. Characters
 * are grouped into stretches holding starts relative to the stretch, while three running-total
 * tables place each stretch in the whole text. An edit therefore measures only the stretches
 * around it again, and index() then rebuilds the totals. Lookups search the totals for the stretch
 * before reading inside it, so they are right only once update() has been given each change to the
 * text in turn.
 */
#include "Kestrova/TextFields/TextOffsets.hpp"

#include <algorithm>

namespace Kestrova {

namespace {

// Characters a stretch holds when built; an edit that leaves a stretch smaller than the least
// takes its neighbours into the rebuild, so many edits in one place do not splinter the offsets.
constexpr KsVim::Index stretchSize = 512;
constexpr KsVim::Index leastStretch = 128;

std::uint32_t unitsOf(const KsVim::Character& character) {
    // One code point is most characters: one unit, or a surrogate pair beyond the basic plane.
    if (character.isSingle()) return character.first() > 0xFFFF ? 2 : 1;
    return static_cast<std::uint32_t>(character.utf16Length());
}

std::uint32_t bytesOf(const KsVim::Character& character) {
    if (character.isSingle() && character.first() < 0x80) return 1;
    return static_cast<std::uint32_t>(character.utf8Length());
}

} // namespace

TextOffsets::TextOffsets(const KsVim::Text& text) : version_(text.version()), count_(text.count()) {
    build(text, 0, count_, stretches_);
    index();
}

// Appends to `out` without clearing it. Sizes are evened out rather than filled to the maximum:
// 1025 characters make 3 pieces of at most 342, giving 342, 342 and 341 instead of 512, 512 and 1.
void TextOffsets::build(const KsVim::Text& text, KsVim::Index from, KsVim::Index to,
                        std::vector<Stretch>& out) {
    if (from >= to) return;
    auto pieces = (to - from + stretchSize - 1) / stretchSize;
    auto each = (to - from + pieces - 1) / pieces;
    Stretch* open = nullptr;
    text.forEachChunk(from, to, [&](const KsVim::Character* run, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            // A stretch may span several chunks, so `open` outlives the callback. It is taken
            // afresh after each emplace_back, which may move the earlier stretches.
            if (!open || open->characters == each) {
                out.emplace_back();
                open = &out.back();
                open->unitStarts.reserve(static_cast<std::size_t>(each));
                open->byteStarts.reserve(static_cast<std::size_t>(each));
            }
            open->unitStarts.push_back(static_cast<std::uint32_t>(open->units));
            open->byteStarts.push_back(static_cast<std::uint32_t>(open->bytes));
            open->units += unitsOf(run[i]);
            open->bytes += bytesOf(run[i]);
            ++open->characters;
        }
    });
}

// Each table has one entry more than there are stretches, the last being the total. An empty text
// still gets a single 0, so back() is valid.
void TextOffsets::index() {
    auto n = stretches_.size();
    firstCharacter_.assign(n + 1, 0);
    firstUnit_.assign(n + 1, 0);
    firstByte_.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        firstCharacter_[i + 1] = firstCharacter_[i] + stretches_[i].characters;
        firstUnit_[i + 1] = firstUnit_[i] + stretches_[i].units;
        firstByte_[i + 1] = firstByte_[i] + stretches_[i].bytes;
    }
    count_ = firstCharacter_[n];
}

// Needs at least one stretch. The clamp puts an index equal to the character count into the last
// stretch.
std::size_t TextOffsets::stretchOf(KsVim::Index index) const {
    auto found = std::upper_bound(firstCharacter_.begin(), firstCharacter_.end(), index);
    auto at = static_cast<std::size_t>(found - firstCharacter_.begin());
    return std::clamp<std::size_t>(at, 1, stretches_.size()) - 1;
}

void TextOffsets::update(const KsVim::Text& after, const KsVim::Text::Change& change) {
    version_ = after.version();
    if (stretches_.empty() || after.count() == 0) {
        stretches_.clear();
        build(after, 0, after.count(), stretches_);
        index();
        return;
    }
    // The stretches the change touches: the one holding its first character through the one
    // holding its last (an insertion touches the one it goes into).
    auto first = stretchOf(std::min(change.from, count_ - 1));
    // `change.end` is exclusive and counts in the old text.
    auto last = change.end > change.from ? stretchOf(change.end - 1) : first;
    last = std::max(first, last);
    if (firstCharacter_[last + 1] - firstCharacter_[first] < leastStretch) {
        if (first > 0) --first;
        if (last + 1 < stretches_.size()) ++last;
    }
    auto from = firstCharacter_[first];
    // The old end shifted by the growth of the edit gives the end in the new text: replacing 10
    // characters by 13 turns 1024 into 1027.
    auto to = firstCharacter_[last + 1] + (change.afterEnd - change.end);
    std::vector<Stretch> rebuilt;
    build(after, from, to, rebuilt);
    auto begin = stretches_.begin() + static_cast<std::ptrdiff_t>(first);
    auto end = stretches_.begin() + static_cast<std::ptrdiff_t>(last + 1);
    begin = stretches_.erase(begin, end);
    stretches_.insert(begin, std::make_move_iterator(rebuilt.begin()),
                      std::make_move_iterator(rebuilt.end()));
    index();
}

std::int64_t TextOffsets::units(KsVim::Index index) const {
    index = std::clamp<KsVim::Index>(index, 0, count_);
    // The end position has no start entry of its own, so the total answers for it, also in an
    // empty text.
    if (index == count_) return firstUnit_.back();
    auto k = stretchOf(index);
    return firstUnit_[k] + stretches_[k].unitStarts[static_cast<std::size_t>(index - firstCharacter_[k])];
}

std::int64_t TextOffsets::bytes(KsVim::Index index) const {
    index = std::clamp<KsVim::Index>(index, 0, count_);
    if (index == count_) return firstByte_.back();
    auto k = stretchOf(index);
    return firstByte_[k] + stretches_[k].byteStarts[static_cast<std::size_t>(index - firstCharacter_[k])];
}

// An offset inside a character rounds up to the next one. With characters of 1, 2 and 1 units the
// starts are 0, 1 and 3, so offsets 2 and 3 both give index 2.
KsVim::Index TextOffsets::charIndex(std::int64_t offset) const {
    if (count_ == 0 || offset <= 0) return 0;
    if (offset > firstUnit_.back()) return count_;
    // The first stretch that reaches the offset, then the first of its characters at or after it.
    auto reaching = std::lower_bound(firstUnit_.begin() + 1, firstUnit_.end(), offset);
    auto k = static_cast<std::size_t>(reaching - firstUnit_.begin()) - 1;
    auto& starts = stretches_[k].unitStarts;
    auto local = static_cast<std::uint32_t>(offset - firstUnit_[k]);
    auto at = std::lower_bound(starts.begin(), starts.end(), local);
    // The offset lies beyond the last start here, inside the last character or at the stretch's
    // end; both give the next stretch's first index.
    if (at == starts.end()) return firstCharacter_[k + 1];
    return firstCharacter_[k] + static_cast<KsVim::Index>(at - starts.begin());
}

} // namespace Kestrova
