#pragma once
// Finding the clickable elements of an application and giving them short typed labels. A
// namespace without state: every call walks the accessibility tree afresh; only its role tables
// are fixed. Frames stay in the accessibility API's coordinates (top-left origin, y down).

#include "Kestrova/Indicator/Display.hpp"
#include "Platform/Accessibility.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Kestrova {

// One clickable element and its label (empty until Click mode gives it one).
struct Hint {
    Platform::Element element;
    Rect frame;
    std::string title;
    std::string role;
    std::string label;
    bool operator==(const Hint&) const = default;
};

// A window of another process floating above the normal ones.
struct OverlayWindow {
    int ownerPid = 0;
    Rect bounds;
    int layer = 0;
    bool operator==(const OverlayWindow&) const = default;
};

namespace ElementFinder {

struct Scope {
    bool includeMenuBar = false;
    bool includeDock = false;
    double budget = 0.7; // seconds, tested at every node
    int limit = 3000;    // visited nodes
};

// The deduplicated clickable elements of the application, in discovery order. Never fails: an
// accessibility failure drops only the part it concerns.
std::vector<Hint> collect(int pid, const Scope& scope);
// The status items of every running application, in no fixed order; queried in parallel.
std::vector<Hint> menuBarExtras();
// The open menus of the application that meet `within`, in walk order.
std::vector<Platform::Element> openMenus(int pid, Rect within, int maxDepth);
// The bounds of the active displays (at most 16).
std::vector<Rect> screenRects();
std::vector<OverlayWindow> overlayWindows(int excluding);

// "minX/3,minY/3,width/3,height/3", truncated toward zero; absent for a frame that cannot be
// keyed (a coordinate that is not finite or beyond any display).
std::optional<std::string> dedupeKey(const Rect& frame);
std::vector<Hint> dedupe(std::vector<Hint> hints);
// Reading order: rows more than 12 points apart top to bottom, left to right within a row.
bool readsBefore(const Hint& a, const Hint& b);
void sortInReadingOrder(std::vector<Hint>& hints);
// `count` prefix-free labels over the alphabet, shortest first; never more than the alphabet can
// make (one character makes one label, none makes none).
std::vector<std::string> labels(int count, const std::vector<std::string>& alphabet);

// The characters Click mode labels with: the chosen alphabet (`Prefs::hintAlphabet`), or the
// shipped one when the chosen has fewer than two characters, since one character labels only one
// element. Read afresh each call; it logs nothing, so the caller says once that it fell back.
struct LabelAlphabet {
    std::vector<std::string> characters;
    bool fellBack = false;
};
LabelAlphabet labelAlphabet();
inline constexpr const char* kAlphabetFallbackLine =
    "click mode: hint alphabet has fewer than two characters, using the default";

} // namespace ElementFinder

} // namespace Kestrova
