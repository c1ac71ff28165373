#pragma once
// What the lab's experiments share about the field they type into: its text as characters with
// their UTF-16 offsets, positions as line and column, the engine as the worker may see it, the
// guard every posted key passes, and the field's first value put back however a run ends.
// Worker thread.

#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Accessibility.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kestrova::LabField {

// A field's text read back in place of a value when a key could not go to the target.
inline const std::string notFrontmost = "<target not frontmost>";

// A text as characters, with where each starts in UTF-16 units (one entry more than characters).
struct Characters {
    std::vector<std::string> list;
    std::vector<std::int64_t> utf16;

    explicit Characters(const std::string& text);
    std::int64_t count() const { return static_cast<std::int64_t>(list.size()); }
    // The offset of a character index, the index clamped to 0 ... count.
    std::int64_t offsetOf(std::int64_t index) const;
    // The first character at or after the offset; a location past the text is its end.
    std::int64_t indexOf(std::int64_t offset) const;
};

struct Position {
    std::int64_t line = 0, col = 0;
    bool operator==(const Position&) const = default;
};

// Line feeds before the index, and characters since the last of them; the index is cut to the text.
Position positionOf(const Characters& text, std::int64_t index);

// The text with every line feed shown as "⏎", and its first `most` characters.
std::string shown(const std::string& text);
std::string firstCharacters(const std::string& text, std::size_t most);

// The controller's idle wait as the experiments use it: 0.08 s without a key, at most 4 s.
void waitForIdle();
// The controller's test hooks; nothing without an engine.
void resetEngine();
void resyncEngine();

// The engine of the program's Vim controller, copied once the keys handed in are handled; absent
// without an engine or while it stays busy.
std::optional<VimController::EngineView> engineView();

// True while the application of `pid` is frontmost: no key may go elsewhere.
KeyPoster::Guard frontmostGuard(int pid);
bool isFrontmost(int pid);

// Puts the field's first value back as the object goes, once something was written to it.
struct Restore {
    Platform::Element field;
    std::string value;
    bool armed = false;
    Restore(Platform::Element field, std::string value) : field(field), value(std::move(value)) {}
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;
    ~Restore();
};

} // namespace Kestrova::LabField
