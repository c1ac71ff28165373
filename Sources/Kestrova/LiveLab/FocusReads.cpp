/*
 * Reports what has the focus, which mode the editor is in and whether a hint is showing, and posts
 * Command chords under a guard. The focus is reduced to one string that can be compared between
 * two moments, and the role can be cut back out of that string later. Values that can't be read
 * become placeholders rather than errors. Nothing is remembered between calls, so each answer
 * describes only the moment it was asked for.
 */
#include "Kestrova/LiveLab/FocusReads.hpp"

#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/LiveLab/LabEngine.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Events.hpp"
#include "Platform/Workspace.hpp"

#include <cmath>

namespace Kestrova::FocusReads {

namespace {

// Past this a coordinate is no screen's, and converting it to an integer would not be defined.
constexpr double mostCoordinate = 1e9;

bool usable(double value) {
    return std::isfinite(value) && std::abs(value) <= mostCoordinate;
}

} // namespace

// All or nothing: one infinite, NaN or oversized number discards the whole frame, so callers may
// convert any part of it to an integer.
std::optional<Platform::Rect> readableFrame(Platform::Element element) {
    auto frame = AX::frame(element);
    if (!frame) return std::nullopt;
    for (double value : {frame->origin.x, frame->origin.y, frame->size.width, frame->size.height})
        if (!usable(value)) return std::nullopt;
    return frame;
}

// Joins pid, role and place, as in "812|AXTextArea|100,240,600". The height is left out, so a
// field that only grows taller keeps its identity. Fractions are cut off, and "-" stands for an
// unreadable frame.
std::string focusID() {
    auto focused = AX::focusedElement();
    if (!focused) return "none";
    auto pid = AX::pid(*focused);
    std::string identity = (pid ? std::to_string(*pid) : std::string("?")) + "|" +
                           AX::string(*focused, "AXRole").value_or("?") + "|";
    auto frame = readableFrame(*focused);
    if (!frame) return identity + "-";
    auto whole = [](double value) { return std::to_string(static_cast<long long>(std::trunc(value))); };
    return identity + whole(frame->origin.x) + "," + whole(frame->origin.y) + "," + whole(frame->size.width);
}

// The role is the second piece: "812|AXTextArea|-" gives "AXTextArea", while "none" has a single
// piece and gives "?".
std::string roleOf(const std::string& identity) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        auto bar = identity.find('|', start);
        auto piece = identity.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return pieces.size() < 2 ? "?" : pieces[1];
}

std::string modeName() {
    auto* vim = LabEngine::vim();
    auto view = vim ? vim->engineView() : std::nullopt;
    if (!view) return "?";
    return std::string(KsVim::rawValue(view->mode));
}

bool hintShown() {
    return Island::shared().state().hint.has_value();
}

// The guard owns its copy of the identifier and looks up the frontmost application at each call,
// so it can outlive the caller's string.
KeyPoster::Guard frontmostIs(std::string bundleIdentifier) {
    return [bundle = std::move(bundleIdentifier)] {
        auto front = Platform::workspace().frontmostApplication();
        return front && front->bundleIdentifier == bundle;
    };
}

bool command(char character, std::uint16_t fallback, const KeyPoster::Guard& guard, const std::string& to) {
    // The key is looked up by character because its position depends on the keyboard layout. The
    // fallback code serves when the layout yields no key.
    auto key = Layout::reverse(std::string(1, character));
    // The layout's modifiers for the character are not wanted: the chord is Command and the key.
    if (KeyPoster::post(key ? key->keyCode : fallback, Platform::EventFlags::command, guard)) return true;
    Log::write(std::string("live: Cmd+") + character + " not posted: " + to + " is not frontmost");
    return false;
}

} // namespace Kestrova::FocusReads
