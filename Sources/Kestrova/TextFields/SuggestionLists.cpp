/*
 * Lets Vim keys walk a list that belongs to a single-line field. A key is first matched against a
 * fixed table of moves, then the field is tested for an announced suggestion list or, failing
 * that, for a list with rows near it in the accessibility tree. Moves down and up are posted as
 * arrow keys and open a session on the field. While that session lasts, `keyTarget` sends keys
 * back to the field although a list entry has the focus.
 */
#include "Kestrova/TextFields/SuggestionLists.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Platform/Components.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Time.hpp"

#include <algorithm>
#include <array>
#include <deque>

namespace Kestrova {

namespace {

using Platform::Clock;
using Platform::Element;

constexpr std::array<std::string_view, 3> containerRoles = {"AXGroup", "AXScrollArea", "AXSplitGroup"};
constexpr std::array<std::string_view, 3> listRoles = {"AXTable", "AXOutline", "AXList"};
constexpr std::array<std::string_view, 2> suggestionFieldRoles = {"AXComboBox", "AXIncrementor"};
// Together these bound one search: 4 ancestors with 150 elements each, so at most 600 elements are
// examined.
constexpr int resultLevels = 4;
constexpr int resultsPerLevel = 150;
constexpr Platform::Duration resultsReuse = Platform::seconds(1.5);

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

// An `AXRows` array made up of elements decides alone, so an empty one means no rows; only an
// absent or mixed answer falls back to the children.
bool hasRows(Element list) {
    if (auto rows = AX::value(list, "AXRows"))
        if (auto* items = rows->get<Platform::AXArray>()) {
            auto isElement = [](const Platform::AXValue& item) { return item.get<Element>() != nullptr; };
            if (std::all_of(items->begin(), items->end(), isElement)) return !items->empty();
        }
    return !AX::children(list).empty();
}

// Climbs from the field one ancestor at a time and searches breadth-first below each, so near
// lists are found before distant ones. The climb ends at a web area, which is not searched itself.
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
            // The field still uses up one of the level's 150 turns.
            if (element == field) continue;
            auto role = roleOf(element);
            if (listed(listRoles, role) && hasRows(element)) return true;
            // Other roles are not descended into, which keeps the walk out of the contents of
            // rowless lists.
            if (listed(containerRoles, role))
                for (auto& child : AX::children(element))
                    queue.push_back(child);
        }
        at = *parent;
    }
    return false;
}

using KsVim::Key;

enum class ListMove { down, up, take, close };
// `character` is read for the character and ctrl kinds alone; the others leave it 0.
struct ListKey {
    Key::Kind kind;
    char32_t character;
    ListMove move;
};
// The Vim keys that walk a suggestion or results list from a single-line field.
constexpr ListKey listKeys[] = {
    {Key::Kind::character, U'j', ListMove::down}, {Key::Kind::character, U'+', ListMove::down},
    {Key::Kind::ctrl, U'n', ListMove::down},      {Key::Kind::ctrl, U'j', ListMove::down},
    {Key::Kind::character, U'k', ListMove::up},   {Key::Kind::character, U'-', ListMove::up},
    {Key::Kind::ctrl, U'p', ListMove::up},        {Key::Kind::enter, 0, ListMove::take},
    {Key::Kind::esc, 0, ListMove::close},
};

// The kind must match before the character counts: Ctrl-J passes over the plain `j` entry and
// matches the ctrl one, while Ctrl-K matches nothing.
std::optional<ListMove> listMove(const Key& key) {
    for (auto& entry : listKeys) {
        if (entry.kind != key.kind) continue;
        bool carriesCharacter = entry.kind == Key::Kind::character || entry.kind == Key::Kind::ctrl;
        if (!carriesCharacter || key.ch.is(entry.character)) return entry.move;
    }
    return std::nullopt;
}

} // namespace

Element SuggestionLists::keyTarget(Element focused) {
    if (!session_ || session_->element == focused) return focused;
    // An entry must come from the process the session began in; a focused element whose pid can't
    // be read ends the session.
    if (AX::pid(focused) == session_->pid && TextBridge::contains(suggestionRoles, AX::string(focused, "AXRole")))
        return session_->element;
    session_.reset();
    return focused;
}

std::optional<bool> SuggestionLists::handleKey(const Key& vim, const TextSnapshot& snapshot) {
    auto move = listMove(vim);
    if (!move) return std::nullopt;
    // Without a session Esc isn't a list key, so it keeps its other meanings.
    if (*move == ListMove::close && !session_) return std::nullopt;
    auto element = snapshot.element;
    // The cheaper attribute test runs first; the tree walk is skipped for Esc and for text areas.
    bool qualifies = hasSuggestionList(element) ||
                     (*move != ListMove::close && AX::string(element, "AXRole") != "AXTextArea" &&
                      hasResultsList(element));
    if (!qualifies) return std::nullopt;
    switch (*move) {
    case ListMove::down:
    case ListMove::up:
        Synth::tap(*move == ListMove::down ? Platform::KeyCode::down : Platform::KeyCode::up, 0);
        session_ = Session{element, AX::pid(element).value_or(0)};
        return true;
    case ListMove::take:
    case ListMove::close:
        // The application takes the highlighted entry, or closes its list.
        session_.reset();
        return false;
    }
    return std::nullopt;
}

bool SuggestionLists::hasSuggestionList(Element element) {
    if (listed(suggestionFieldRoles, roleOf(element))) return true;
    if (AX::boolean(element, "AXHasPopup") == true) return true;
    auto popup = AX::string(element, "AXPopupValue");
    if (popup == "listbox" || popup == "menu") return true;
    auto completion = AX::string(element, "AXAutocompleteValue");
    return completion == "list" || completion == "both";
}

bool SuggestionLists::hasResultsList(Element element) {
    auto& cache = Platform::shared<ResultsCache>();
    auto now = Clock::now();
    // Negative answers are reused too, so a list that appears within 1.5 seconds of a failed
    // search is noticed only afterwards. A hit doesn't renew the time.
    if (cache.element == element && now - cache.at < resultsReuse) return cache.value;
    bool found = findResults(element);
    cache = {element, now, found};
    return found;
}


} // namespace Kestrova
