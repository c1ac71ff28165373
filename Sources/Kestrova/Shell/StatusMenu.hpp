#pragma once
// The program's face in the menu bar: the status item with its glyph and the menu of the modes,
// the Safari switch, settings, updates, feedback and quit, rebuilt every time it opens. The item
// doubles as the mode indicator when the indicator sits in the menu bar. It keeps the item's
// visibility and the `showMenuBarIcon` setting in step, also when the user drags the item out of
// the menu bar. Main thread only, but for the visibility observation, which hops there.

#include "Kestrova/Indicator/MenuBarIndicator.hpp"
#include "Platform/StatusBar.hpp"

#include <memory>
#include <optional>
#include <string>

namespace Kestrova {

class StatusMenu : public Platform::MenuDelegate,
                   public MenuBarIndicator,
                   public std::enable_shared_from_this<StatusMenu> {
  public:
    static StatusMenu& shared();
    static std::shared_ptr<StatusMenu> sharedPointer();

    // Creates the item and the menu once; later calls do nothing.
    void install();
    // Makes the item visible, and half a second later makes a new one if it still is not.
    void show();
    // The mode drawn into the glyph and the detail beside it; no mode and no detail: the plain glyph.
    void setIndicator(const std::optional<std::string>& mode, const std::string& detail) override;
    bool statusItemShown() const override;
    void menuNeedsUpdate(Platform::Menu& menu) override;

    // Absent until `install`, and while `recreate` replaces it.
    std::shared_ptr<Platform::StatusItem> item() const { return item_; }
    const std::shared_ptr<Platform::Menu>& menu() const { return menu_; }
    // The visibility last asked for, by the settings or by the user through the menu bar.
    std::optional<bool> requestedVisible;

    void rebuild();
    Platform::MenuItem safariItem();
    void recreate();
    // Forgets the visibility the system remembers for the program's first status item.
    static void clearRemembered();

    static constexpr double kGlyphHeight = 15;
    static constexpr size_t kShortDetail = 14;

  private:
    void watchVisibility(const std::shared_ptr<Platform::StatusItem>& item);
    Platform::MenuItem entry(std::string title, std::string action, void (StatusMenu::*handler)(),
                             std::string key = {}, unsigned modifiers = Platform::MenuModifiers::command);

    void toggleVim();
    void startClick();
    void startScroll();
    void toggleSafari();
    void enableSafari();
    void openSafariSettings();
    void grant();
    void openSettings();
    void checkForUpdates();
    void sendFeedback();
    void quit();

    std::shared_ptr<Platform::StatusItem> item_;
    std::shared_ptr<Platform::Menu> menu_ = std::make_shared<Platform::Menu>();
    std::shared_ptr<void> visibilityObserver_;
};

} // namespace Kestrova
