/*
 * Splits a field's text into characters and relates their indexes to UTF-16 offsets, lines and
 * columns. The engine helpers look the controller up at each call, and without one they do nothing
 * or answer absent. An armed Restore writes the first value back when it is destroyed.
 */
#include "Kestrova/LiveLab/LabField.hpp"

#include "Kestrova/LiveLab/LabEngine.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Utf.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>

namespace Kestrova::LabField {

Characters::Characters(const std::string& text) : list(Unicode::characters(text)) {
    utf16.reserve(list.size() + 1);
    std::int64_t at = 0;
    utf16.push_back(0);
    // For "a😀b" the offsets become 0, 1, 3, 4: the emoji takes two units, and the last entry is
    // the end of the text.
    for (auto& character : list) {
        at += static_cast<std::int64_t>(Platform::toUtf16(character).size());
        utf16.push_back(at);
    }
}

std::int64_t Characters::offsetOf(std::int64_t index) const {
    return utf16[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, count()))];
}

std::int64_t Characters::indexOf(std::int64_t offset) const {
    // An offset inside a character moves on to the next one: with 0, 1, 3, 4, offset 2 gives index
    // 2. Past the end the search lands one beyond the last entry, which min cuts to the count.
    auto found = std::lower_bound(utf16.begin(), utf16.end(), offset);
    return std::min<std::int64_t>(found - utf16.begin(), count());
}

Position positionOf(const Characters& text, std::int64_t index) {
    Position position;
    auto end = std::clamp<std::int64_t>(index, 0, text.count());
    for (std::int64_t i = 0; i < end; ++i) {
        if (text.list[static_cast<std::size_t>(i)] == "\n") {
            ++position.line;
            position.col = 0;
        } else {
            ++position.col;
        }
    }
    return position;
}

std::string shown(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Going byte by byte works because UTF-8 has no line feed byte inside a longer character.
    for (char c : text) {
        if (c == '\n')
            out += "\u23CE";
        else
            out.push_back(c);
    }
    return out;
}

std::string firstCharacters(const std::string& text, std::size_t most) {
    auto characters = Unicode::characters(text);
    std::string out;
    for (std::size_t i = 0; i < characters.size() && i < most; ++i)
        out += characters[i];
    return out;
}

void waitForIdle() {
    if (auto* vim = LabEngine::vim()) vim->waitUntilIdle(Platform::milliseconds(80), Platform::seconds(4));
}

void resetEngine() {
    if (auto* vim = LabEngine::vim()) vim->resetForTesting();
}

void resyncEngine() {
    if (auto* vim = LabEngine::vim()) vim->resyncForTesting();
}

std::optional<VimController::EngineView> engineView() {
    auto* vim = LabEngine::vim();
    if (!vim) return std::nullopt;
    return vim->engineView();
}

bool isFrontmost(int pid) {
    auto front = Platform::workspace().frontmostApplication();
    return front && front->pid == pid;
}

KeyPoster::Guard frontmostGuard(int pid) {
    return [pid] { return isFrontmost(pid); };
}

Restore::~Restore() {
    if (armed) Platform::accessibility().setAttribute(field, "AXValue", value);
}

} // namespace Kestrova::LabField
