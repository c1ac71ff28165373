#pragma once
// Stand-in: Vim keys in lists, tables, menus and web pages. It stays in its Insert mode and lets
// every key pass; the controller already keeps its application and mode-change hook.

#include "Kestrova/KeyInput.hpp"
#include "Platform/Accessibility.hpp"

#include <functional>
#include <string>

namespace Kestrova {

enum class MenuState { closed, open };

class NonTextNavigator {
  public:
    // The process whose elements the navigator last served.
    int appPid = 0;
    // Told of every mode it shows: (mode text, detail text).
    std::function<void(const std::string& mode, const std::string& detail)> onModeChange;

    bool isInsert() const { return true; }
    void reset() {}
    // True: consumed.
    bool handle(const KeyInput& key, Platform::Element element, MenuState menu);
};

} // namespace Kestrova
