#pragma once
// Where each character of a text starts in UTF-16 units (as accessibility counts) and in UTF-8
// bytes (as the field's value is held), kept in stretches: an edit of the text rebuilds only the
// stretches it touches and moves the starts of those after it, so a key on a large field costs
// what it changed, not the field's length.

#include "KsVim/TextBuffer.hpp"

#include <cstdint>
#include <vector>

namespace Kestrova {

class TextOffsets {
  public:
    explicit TextOffsets(const KsVim::Text& text);

    // The version of the text the offsets describe.
    std::uint64_t version() const { return version_; }
    KsVim::Index count() const { return count_; }
    // Brings the offsets from the text they describe to `after`, which differs from it only in
    // `change` (the engine's change record between the two texts).
    void update(const KsVim::Text& after, const KsVim::Text::Change& change);

    // Where a character index (clamped to 0 ... count) starts.
    std::int64_t units(KsVim::Index index) const;
    std::int64_t bytes(KsVim::Index index) const;
    // The first character that starts at or after a UTF-16 offset (0 below, the count beyond).
    KsVim::Index charIndex(std::int64_t units) const;

  private:
    struct Stretch {
        KsVim::Index characters = 0;
        std::int64_t units = 0, bytes = 0; // of the whole stretch
        // Where each character starts inside the stretch.
        std::vector<std::uint32_t> unitStarts, byteStarts;
    };
    // Stretches for the characters [from, to) of `text`, appended to `out`.
    static void build(const KsVim::Text& text, KsVim::Index from, KsVim::Index to, std::vector<Stretch>& out);
    void index();
    // The stretch holding character `index` (the last one for the count).
    std::size_t stretchOf(KsVim::Index index) const;

    std::uint64_t version_ = 0;
    KsVim::Index count_ = 0;
    std::vector<Stretch> stretches_;
    // Where each stretch starts, in characters, units and bytes; one entry more than stretches.
    std::vector<KsVim::Index> firstCharacter_;
    std::vector<std::int64_t> firstUnit_, firstByte_;
};

} // namespace Kestrova
