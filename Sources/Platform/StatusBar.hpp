#pragma once
// StatusBar: the system status bar, its items and the menus they open.
//
// The program asks for an item and gives its button an image, a title and a menu. The image is
// the program's own drawing, kept opaque here. An item's visibility can change under the program:
// the user drags it out of the menu bar, and the system remembers that under
// "NSStatusItem Visible Item-0" in the program's defaults, so that a new item starts hidden too.
// An observation of `isVisible` hears every change with the new value: on the changing thread
// for the program's own changes, on a system thread for the user's.
//
// The system side (`open`, `choose`, `userRemoves`, `staysHidden`) is how a simulated user and a
// scenario reach the menu bar. Menus, buttons and their callbacks belong to the main thread;
// visibility may be read from any thread.

#include "Platform/Lock.hpp"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// Key-equivalent modifier masks, as the system's event flags spell them.
namespace MenuModifiers {
inline constexpr unsigned shift = 1u << 17, control = 1u << 18, option = 1u << 19, command = 1u << 20;
} // namespace MenuModifiers

enum class ControlState { Off, On };

struct MenuItem {
    std::string title;
    std::string action;            // the action's name; empty: the item has none
    std::function<void()> perform; // main thread, when the user chooses the item
    std::string keyEquivalent;
    unsigned keyModifiers = MenuModifiers::command;
    ControlState state = ControlState::Off;
    bool enabled = true;
    std::optional<std::string> representedObject;
    bool separator = false;

    static MenuItem separatorItem();
};

class Menu;

class MenuDelegate {
  public:
    virtual ~MenuDelegate() = default;
    // Just before the menu opens, on the main thread.
    virtual void menuNeedsUpdate(Menu& menu) = 0;
};

class Menu {
  public:
    const std::vector<MenuItem>& items() const { return items_; }
    void removeAllItems() { items_.clear(); }
    void addItem(MenuItem item) { items_.push_back(std::move(item)); }
    void insertItem(MenuItem item, size_t index);
    void removeItem(size_t index);
    std::optional<size_t> indexOfItem(const std::string& representedObject) const;

    bool autoenablesItems = true;
    std::weak_ptr<MenuDelegate> delegate;

  private:
    std::vector<MenuItem> items_;
};

enum class ImagePosition { ImageOnly, ImageLeading };

struct ButtonTitle {
    std::string text;
    double fontSize = 0;
    std::string weight; // "semibold", ...; empty: the button's own
    bool monospaced = false;
    double baselineOffset = 0;
    bool operator==(const ButtonTitle&) const = default;
};

class StatusItem {
  public:
    bool isVisible() const;
    void setVisible(bool visible);

    // The button; every item has one.
    void setImage(std::any image);
    std::any image() const;
    void setTitle(ButtonTitle title);
    ButtonTitle title() const;
    void setImagePosition(ImagePosition position);
    ImagePosition imagePosition() const;

    void setMenu(std::shared_ptr<Menu> menu);
    std::shared_ptr<Menu> menu() const;

    // Hears `isVisible` changes (new values only) until the returned token is dropped.
    [[nodiscard]] std::shared_ptr<void> observeVisibility(std::function<void(bool)> handler);

    // The system side: the item refuses to be shown (a crowded menu bar, a system that keeps it
    // hidden) while this holds.
    void setStaysHidden(bool hides);

  private:
    friend class StatusBar;
    void change(bool visible, bool fromSystem);

    struct Observer {
        std::function<void(bool)> handler;
    };
    mutable Lock lock_;
    bool visible_ = true;
    bool staysHidden_ = false;
    bool removed_ = false;
    std::any image_;
    ButtonTitle title_;
    ImagePosition position_ = ImagePosition::ImageOnly;
    std::shared_ptr<Menu> menu_;
    std::vector<std::weak_ptr<Observer>> observers_;
};

class StatusBar {
  public:
    // The calling thread's world's status bar.
    static StatusBar& system();

    // An item of variable length, at the end of the program's items.
    std::shared_ptr<StatusItem> statusItem();
    void removeStatusItem(const std::shared_ptr<StatusItem>& item);

    // The system side ------------------------------------------------------------------------
    std::vector<std::shared_ptr<StatusItem>> items() const;
    // The user clicks the item: its menu's delegate runs, then the menu shows (main thread).
    // False when the item is hidden or has no menu.
    bool open(StatusItem& item);
    // The user chooses the first enabled item with this title from the open menu (main thread).
    bool choose(StatusItem& item, const std::string& title);
    // The user drags the item out of the menu bar.
    void userRemoves(StatusItem& item);

    static constexpr const char* rememberedVisibleKey = "NSStatusItem Visible Item-0";
    static constexpr const char* rememberedVisibleControlCenterKey = "NSStatusItem VisibleCC Item-0";

  private:
    mutable Lock lock_;
    std::vector<std::shared_ptr<StatusItem>> items_;
};

} // namespace Platform
