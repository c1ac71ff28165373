/*
 * Turns the Vim engine's text, cursor and selection into one UTF-16 string with styled runs. A
 * single pass hands each character, whole, to a Builder that joins neighbours of one look. Cursor
 * marks are added to the string, so it can be longer than the engine's text.
 */
#include "Kestrova/UI/Onboarding/EditorText.hpp"

#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Utf.hpp"

#include <algorithm>

namespace Kestrova::UI {

namespace {

class Builder {
  public:
    explicit Builder(EditorText& out) : out_(out) {}
    void add(const std::u16string& units, EditorText::Look look) {
        // Nothing to add must not leave a run of length 0.
        if (units.empty()) return;
        int start = static_cast<int>(out_.text.size());
        out_.text += units;
        int length = static_cast<int>(units.size());
        if (!out_.runs.empty() && out_.runs.back().look == look)
            out_.runs.back().length += length;
        else
            out_.runs.push_back({start, length, look});
    }

  private:
    EditorText& out_;
};

} // namespace

EditorText EditorText::build(const KsVim::VimEngine& engine) {
    using KsVim::Mode;
    EditorText shown;
    Builder add(shown);
    auto characters = Unicode::characters(engine.textString());
    auto count = static_cast<KsVim::Index>(characters.size());
    // A cursor at or past the end becomes count, which the loop never reaches; the lines after the
    // loop draw it.
    auto cursor = std::min<KsVim::Index>(engine.cursor, count);
    auto mode = engine.mode;
    auto selection = engine.selection();
    bool blockMode = mode == Mode::normal || mode == Mode::visual || mode == Mode::visualLine;
    const std::u16string bar(1, kBar), space = u" ";
    for (KsVim::Index index = 0; index < count; ++index) {
        auto units = Platform::toUtf16(characters[static_cast<size_t>(index)]);
        bool atCursor = index == cursor;
        bool lineBreak = characters[static_cast<size_t>(index)] == "\n";
        // No continue here: the character follows its bar. "ab" with the cursor at 1 reads "a<▏>b"
        // in marked().
        if (mode == Mode::insert && atCursor) add.add(bar, Look::bar);
        if (blockMode && atCursor && !lineBreak) {
            add.add(units, Look::block);
            continue;
        }
        // A line break has no width to cover, so a space before it carries the block: "a", "[ ]",
        // then the break.
        if (mode == Mode::normal && atCursor && lineBreak) {
            add.add(space, Look::block);
            add.add(units, Look::plain);
            continue;
        }
        // Both ends of the selection are included.
        bool selected = selection && selection->start <= index && index <= selection->end;
        add.add(units, selected ? Look::selected : Look::plain);
    }
    if (engine.cursor >= count)
        add.add(mode == Mode::insert ? bar : space, mode == Mode::insert ? Look::bar : Look::block);
    return shown;
}

std::string EditorText::marked() const {
    std::string out;
    for (auto& run : runs) {
        auto piece =
            Platform::toUtf8(text.substr(static_cast<size_t>(run.start), static_cast<size_t>(run.length)));
        switch (run.look) {
        case Look::plain:
            out += piece;
            break;
        case Look::bar:
            out += "<" + piece + ">";
            break;
        case Look::block:
            out += "[" + piece + "]";
            break;
        case Look::selected:
            out += "{" + piece + "}";
            break;
        }
    }
    return out;
}

} // namespace Kestrova::UI
