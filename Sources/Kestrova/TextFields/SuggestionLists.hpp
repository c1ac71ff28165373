#pragma once
// A single-line field with a list beside it: a pop-up of suggestions it announces, or a results
// list near a search field. In Normal mode j and k walk the list with the arrow keys, Return
// takes the highlighted entry and Esc closes the list; while the list has the focus, keys still
// go to the field whose list it is (the session).

#include "Kestrova/TextFields/TextBridge.hpp"
#include "KsVim/Types.hpp"
#include "Platform/Accessibility.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace Kestrova {

class SuggestionLists {
  public:
    // Roles a suggestion list's entry reports when it takes the focus.
    static constexpr std::array<std::string_view, 7> suggestionRoles = {
        "AXStaticText", "AXListItem", "AXMenuItem", "AXCell", "AXRow", "AXGroup", "AXOption"};

    // The element a key goes to: the field whose list's entry has the focus, else the focused one
    // (and a session whose list lost the focus ends).
    Platform::Element keyTarget(Platform::Element focused);
    // A session is open; for the one walking `field`, when given.
    bool walking() const { return session_.has_value(); }
    bool walking(Platform::Element field) const { return session_ && session_->element == field; }
    // Walks the list of an idle single-line field; absent when the key is not for a list.
    std::optional<bool> handleKey(const KsVim::Key& vim, const TextSnapshot& snapshot);
    // The form took its Return: whatever list there was is gone.
    void end() { session_.reset(); }

    // A single-line field that announces a pop-up suggestion list, or has a results list near it.
    static bool hasSuggestionList(Platform::Element element);
    static bool hasResultsList(Platform::Element element);

  private:
    struct Session {
        Platform::Element element;
        int pid = 0;
    };
    std::optional<Session> session_; // tap thread only
};

} // namespace Kestrova
