#pragma once
// The menu bar as the indicator sees it: the status item's glyph can carry the mode, and the
// router needs to know whether that item stands in the menu bar at all. The status menu, above
// the indicator, answers; the shell plugs it in.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Kestrova {

class MenuBarIndicator {
  public:
    virtual ~MenuBarIndicator() = default;
    // The mode drawn into the glyph and the detail beside it; no mode and no detail: the plain glyph.
    virtual void setIndicator(const std::optional<std::string>& mode, const std::string& detail) = 0;
    // The item exists, is asked to be visible and is shown (main thread).
    virtual bool statusItemShown() const = 0;

    // The world's menu bar, asked for at each use; none: the glyph is left alone and counts as
    // not shown.
    static void install(std::function<std::shared_ptr<MenuBarIndicator>()> menuBar);
    static std::shared_ptr<MenuBarIndicator> current();
};

} // namespace Kestrova
