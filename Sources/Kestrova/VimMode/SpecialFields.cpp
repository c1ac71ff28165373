// The controller's tests for fields that need special treatment: a field that announces a
// suggestion list, a results list near a search field, and an open menu.

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Components.hpp"
#include "Platform/Time.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <array>
#include <deque>

namespace Kestrova {

namespace {

using Platform::Clock;
using Platform::Element;

// Answers three questions about what surrounds the focused field, each by asking the running
// application through accessibility calls. The suggestion test reads the field's own attributes;
// the results test climbs from the field and searches breadth first around each ancestor, within
// fixed limits; the menu test asks the application first and the system's window list last. Only
// the results test keeps its answer, in one shared cache entry for one element.
constexpr std::array<std::string_view, 3> containerRoles = {"AXGroup", "AXScrollArea", "AXSplitGroup"};
constexpr std::array<std::string_view, 3> listRoles = {"AXTable", "AXOutline", "AXList"};
constexpr std::array<std::string_view, 2> suggestionFieldRoles = {"AXComboBox", "AXIncrementor"};
constexpr int resultLevels = 4;
// Counts the elements taken from the queue, the field itself included: with 4 levels a search
// looks at no more than 600.
constexpr int resultsPerLevel = 150;
constexpr Platform::Duration resultsReuse = Platform::seconds(1.5);
// An application that does not answer must not stall the focus watcher.
constexpr double menuTimeout = 0.15;
// The window level of pop-up and context menus.
constexpr int popUpMenuLevel = 101;

template <std::size_t N> bool listed(const std::array<std::string_view, N>& table, std::string_view role) {
    return std::find(table.begin(), table.end(), role) != table.end();
}

std::string roleOf(Element element) {
    return AX::string(element, "AXRole").value_or("");
}

// The last answer of the results-list test: a burst of list keys walks the tree once. Used on the
// tap thread only.
struct ResultsCache {
    std::optional<Element> element;
    Clock::time_point at;
    bool value = false;
};

// `AXRows` decides only when it is an array holding nothing but elements. An empty array passes
// that check too and means no rows, without a look at the children.
bool hasRows(Element list) {
    if (auto rows = AX::value(list, "AXRows"))
        if (auto* items = rows->get<Platform::AXArray>()) {
            auto isElement = [](const Platform::AXValue& item) { return item.get<Element>() != nullptr; };
            if (std::all_of(items->begin(), items->end(), isElement)) return !items->empty();
        }
    return !AX::children(list).empty();
}

// Each level searches below the next ancestor, starting with the field's siblings. It gives up on
// reaching the web area, so a list elsewhere in a page's top level does not count.
bool findResults(Element field) {
    auto at = field;
    for (int level = 0; level < resultLevels; ++level) {
        auto parent = AX::parent(at);
        if (!parent || roleOf(*parent) == "AXWebArea") return false;
        std::deque<Element> queue;
        for (auto& child : AX::children(*parent))
            queue.push_back(child);
        for (int taken = 0; taken < resultsPerLevel && !queue.empty(); ++taken) {
            auto element = queue.front();
            queue.pop_front();
            // Skipped before its role is read, so neither the field nor anything inside it can
            // pass for its results.
            if (element == field) continue;
            auto role = roleOf(element);
            if (listed(listRoles, role) && hasRows(element)) return true;
            // Only plain containers are opened; a list without rows is not searched further.
            if (listed(containerRoles, role))
                for (auto& child : AX::children(element))
                    queue.push_back(child);
        }
        at = *parent;
    }
    return false;
}

} // namespace

bool VimController::hasSuggestionList(Element element) {
    if (listed(suggestionFieldRoles, roleOf(element))) return true;
    if (AX::boolean(element, "AXHasPopup") == true) return true;
    auto popup = AX::string(element, "AXPopupValue");
    // An attribute the element lacks compares unequal to both words, so absence counts as no.
    if (popup == "listbox" || popup == "menu") return true;
    auto completion = AX::string(element, "AXAutocompleteValue");
    return completion == "list" || completion == "both";
}

bool VimController::hasResultsList(Element element) {
    auto& cache = Platform::shared<ResultsCache>();
    auto now = Clock::now();
    // Before the first answer the cached element is absent and equals no field, so the unset time
    // is never relied on. A false answer is reused as well.
    if (cache.element == element && now - cache.at < resultsReuse) return cache.value;
    bool found = findResults(element);
    // The time is the one taken before the walk: after a walk of 0.5 s the answer serves for 1 s
    // more.
    cache = {element, now, found};
    return found;
}

bool VimController::menuOpen(int frontPid) {
    auto& ax = Platform::accessibility();
    auto app = ax.application(frontPid);
    ax.setMessagingTimeout(app, menuTimeout);
    if (auto bar = AX::value(app, "AXMenuBar"); bar && bar->get<Element>())
        for (auto& item : AX::children(*bar->get<Element>()))
            if (AX::boolean(item, "AXSelected") == true) return true;
    for (auto& child : AX::children(app))
        if (roleOf(child) == "AXMenu") return true;
    if (auto focused = AX::value(app, "AXFocusedUIElement"); focused && focused->get<Element>()) {
        auto element = *focused->get<Element>();
        // Must come before the window list: while a text field has the focus, another process's
        // window at the menu level does not count as a menu.
        if (listed(TextBridge::textRoles, roleOf(element)) || TextMarkers::isCompose(element)) return false;
    }
    auto own = Platform::workspace().currentPid();
    for (auto& window : Platform::workspace().windowList())
        if (window.onScreen && window.layer == popUpMenuLevel && window.ownerPid != own) return true;
    return false;
}

} // namespace Kestrova
