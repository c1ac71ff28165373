#pragma once
// What the Vim demo's editor shows, as data: the engine's text with its cursor (a green bar in
// Insert mode, a white block in Normal and the Visual modes) and the Visual selection tinted, as
// one string and its styled runs. Indices of the engine count grapheme clusters; the runs count the
// string's UTF-16 units, each cluster whole, so a block never covers half of "é" or "👍🏽".

#include "KsVim/VimEngine.hpp"

#include <string>
#include <vector>

namespace Kestrova::UI {

struct EditorText {
    enum class Look { plain, bar, block, selected };
    struct Run {
        int start = 0, length = 0; // UTF-16 units of `text`
        Look look = Look::plain;
        bool operator==(const Run&) const = default;
    };
    static constexpr char16_t kBar = u'\u258F';

    std::u16string text;
    std::vector<Run> runs; // cover `text` in order; neighbours of one look are one run

    static EditorText build(const KsVim::VimEngine& engine);
    // The text with its looks marked, for reading: [block] {selected} <bar>.
    std::string marked() const;
};

} // namespace Kestrova::UI
