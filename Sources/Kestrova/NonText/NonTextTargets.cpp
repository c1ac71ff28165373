/*
 * Answers questions about a focused element by reading accessibility attributes and, for several
 * of them, climbing through AX::parent a bounded number of levels. The climbing functions differ
 * in what stops them: a matching role, a blocking role, or a match whose attributes can be read.
 * Rows travel as a vector that the caller gets from rowsOf and hands back to select and
 * selectedIndices, so indices mean positions in that vector. Nothing is cached between calls.
 */
#include "Kestrova/NonText/NonTextTargets.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace Kestrova::NonTextTargets {

using Platform::Element;

std::string roleOf(Element element) {
    // A failed read gives an empty string, which is in none of the role tables, so callers need no
    // separate error path.
    return AX::string(element, "AXRole").value_or("");
}

std::optional<double> number(Element element, std::string_view attribute) {
    auto value = AX::value(element, attribute);
    if (!value) return std::nullopt;
    // A value held as another type counts as absent; nothing is converted.
    if (auto* found = value->get<double>()) return *found;
    return std::nullopt;
}

std::vector<Element> elements(const Platform::AXValue& value) {
    std::vector<Element> found;
    if (auto* list = value.get<Platform::AXArray>())
        for (auto& item : *list)
            if (auto* element = item.get<Element>()) found.push_back(*element);
    return found;
}

// The web area test comes first, so the page element itself counts. After that the nearest
// decisive role wins: a button inside the page is refused, and so is text two levels below an
// AXTable. With the table four levels up, the climb goes on to the web area.
bool isPageContent(Element element) {
    auto role = roleOf(element);
    if (role == "AXWebArea") return true;
    if (listed(webControls, role)) return false;
    auto at = element;
    for (int level = 1; level <= 25; ++level) {
        auto parent = AX::parent(at);
        if (!parent) return false;
        auto parentRole = roleOf(*parent);
        if (parentRole == "AXWebArea") return true;
        if (level <= 3 && listed(webControls, parentRole)) return false;
        at = *parent;
    }
    return false;
}

std::optional<Element> rowContainer(Element element) {
    auto at = std::optional(element);
    for (int level = 0; level < 4 && at; ++level, at = AX::parent(*at)) {
        // A listed role without a readable AXRows list is passed over and the climb continues. An
        // empty list still qualifies, so the returned container may have no rows.
        if (!listed(rowContainers, roleOf(*at))) continue;
        auto rows = AX::value(*at, "AXRows");
        if (rows && rows->get<Platform::AXArray>()) return at;
    }
    return std::nullopt;
}

std::vector<Element> rowsOf(Element container) {
    auto rows = AX::value(container, "AXRows");
    return rows ? elements(*rows) : std::vector<Element>{};
}

std::optional<ScrollBar> scrollBar(Element element) {
    auto at = std::optional(element);
    for (int level = 0; level < 6 && at; ++level, at = AX::parent(*at)) {
        if (roleOf(*at) != "AXScrollArea") continue;
        auto barValue = AX::value(*at, "AXVerticalScrollBar");
        auto* bar = barValue ? barValue->get<Element>() : nullptr;
        auto area = AX::frame(*at);
        // The first scroll area decides: without a bar or a frame the answer is absent, and no
        // outer area is tried.
        if (!bar || !area) return std::nullopt;
        std::optional<Element> content;
        // AXContents is preferred and the children are the fallback; either way the first element
        // alone stands for the content.
        if (auto contents = AX::value(*at, "AXContents"); contents && !elements(*contents).empty())
            content = elements(*contents).front();
        else if (auto children = AX::children(*at); !children.empty())
            content = children.front();
        auto contentFrame = content ? AX::frame(*content) : std::nullopt;
        // Equal heights are refused too, so a returned extent is above zero. An area 400 high with
        // content 1000 high gives an extent of 600.
        if (!contentFrame || contentFrame->size.height <= area->size.height) return std::nullopt;
        return ScrollBar{*bar, area->size.height, contentFrame->size.height - area->size.height};
    }
    return std::nullopt;
}

std::optional<ScrollTarget> scrollTarget(Element element) {
    auto centreOf = [](Platform::Rect rect) {
        return ScrollTarget{{rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2},
                            rect.size.height};
    };
    auto at = std::optional(element);
    for (int level = 0; level < 6 && at; ++level, at = AX::parent(*at)) {
        auto role = roleOf(*at);
        if (role != "AXScrollArea" && role != "AXWebArea") continue;
        auto position = AX::value(*at, "AXPosition");
        auto size = AX::value(*at, "AXSize");
        auto origin = position ? AX::point(*position) : std::nullopt;
        auto extent = size ? AX::size(*size) : std::nullopt;
        // Unlike scrollBar, an area whose position or size cannot be read does not end the climb.
        // A frame at (100, 50) sized 400 by 300 gives the centre (300, 200) and the height 300.
        if (origin && extent) return centreOf({*origin, *extent});
    }
    auto own = AX::frame(element);
    return own ? std::optional(centreOf(*own)) : std::nullopt;
}

std::int32_t pixels(double amount) {
    // NaN passes through clamp unchanged, and converting it to an integer is undefined. The clamp
    // works on doubles for the same reason: the value must fit before the cast.
    if (std::isnan(amount)) return 0;
    return static_cast<std::int32_t>(std::clamp<double>(std::round(amount),
                                                        std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()));
}

// Selects rows lo … hi (clamped) and scrolls one of them into view.
void select(Element container, const std::vector<Element>& rows, std::int64_t lo, std::int64_t hi,
            std::optional<std::int64_t> head) {
    if (rows.empty()) return;
    auto last = static_cast<std::int64_t>(rows.size()) - 1;
    // With 10 rows, a request for -2 to 20 becomes 0 to 9. A request for 12 to 15 becomes 12 to 9,
    // which is empty, so the selection stays as it was.
    hi = std::min(hi, last);
    lo = std::max<std::int64_t>(lo, 0);
    if (hi < lo) return;
    Platform::AXArray chosen;
    for (auto index = lo; index <= hi; ++index)
        chosen.emplace_back(rows[static_cast<std::size_t>(index)]);
    Platform::accessibility().setAttribute(container, "AXSelectedRows", Platform::AXValue(std::move(chosen)));
    // The head is held inside the selected range: for rows 2 to 6, a head of 9 scrolls row 6 into
    // view.
    auto visible = head ? std::min(hi, std::max(*head, lo)) : hi;
    Platform::accessibility().performAction(rows[static_cast<std::size_t>(visible)], "AXScrollToVisible");
}

// If the process or its bundle cannot be read, the bundle stays absent, compares unequal to
// Finder, and a plain Delete is sent.
void deleteSelection(Element element) {
    std::optional<std::string> bundle;
    if (auto pid = AX::pid(element))
        if (auto app = AX::runningApplication(*pid)) bundle = app->bundleIdentifier;
    // Finder deletes nothing on a plain Delete; Command+Delete moves the items to the Trash.
    Synth::tap(Platform::KeyCode::deleteKey,
               bundle == "com.apple.finder" ? Platform::EventFlags::command : 0);
}

std::vector<std::int64_t> selectedIndices(Element container, const std::vector<Element>& rows) {
    auto selected = AX::value(container, "AXSelectedRows");
    if (!selected) return {};
    // One map from row to index: a scan of the rows for each selected one is quadratic.
    std::unordered_map<std::uint64_t, std::int64_t> indexOf;
    indexOf.reserve(rows.size());
    // emplace keeps the first index if an id occurs twice.
    for (std::size_t index = 0; index < rows.size(); ++index)
        indexOf.emplace(rows[index].id, static_cast<std::int64_t>(index));
    std::vector<std::int64_t> indices;
    // Selected elements that are missing from the given rows are dropped.
    for (auto& row : elements(*selected))
        if (auto found = indexOf.find(row.id); found != indexOf.end()) indices.push_back(found->second);
    // The result must ascend whatever order the selection was reported in: rows 7 and 2 come back
    // as 2, 7.
    std::sort(indices.begin(), indices.end());
    return indices;
}

} // namespace Kestrova::NonTextTargets
