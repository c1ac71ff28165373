/*
 * Keeps the program's status items and plays the system's part towards them: opening a menu,
 * choosing an entry, dragging an item away. Visibility changes from the program and from the user
 * meet in `change`, which stores the value under the item's lock and then tells the observers. The
 * bar's list has a lock of its own, and the two locks are taken one after the other, not nested.
 * `Menu` has no lock and relies on its callers staying on one thread.
 */
#include "Platform/StatusBar.hpp"

#include "Platform/Components.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Dispatch.hpp"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

namespace Platform {

MenuItem MenuItem::separatorItem() {
    MenuItem item;
    item.separator = true;
    item.keyModifiers = 0;
    return item;
}

// An index past the end appends: in a menu of 3 items, index 9 is cut to 3.
void Menu::insertItem(MenuItem item, size_t index) {
    items_.insert(items_.begin() + static_cast<long>(std::min(index, items_.size())), std::move(item));
}

void Menu::removeItem(size_t index) {
    if (index < items_.size()) items_.erase(items_.begin() + static_cast<long>(index));
}

// An item without a represented object matches no argument, not even an empty string.
std::optional<size_t> Menu::indexOfItem(const std::string& representedObject) const {
    for (size_t index = 0; index < items_.size(); ++index)
        if (items_[index].representedObject == representedObject) return index;
    return std::nullopt;
}

bool StatusItem::isVisible() const {
    std::unique_lock held(lock_);
    return visible_ && !removed_;
}

void StatusItem::setVisible(bool visible) {
    change(visible, false);
}

void StatusItem::change(bool visible, bool fromSystem) {
    std::vector<std::shared_ptr<Observer>> observers;
    {
        // The lock covers only the store and the copying of live observers. Handlers run after its
        // release, so one that reads `isVisible` does not meet a lock its own thread holds.
        std::unique_lock held(lock_);
        // The system turns the request down without a word.
        if (visible && staysHidden_ && !fromSystem) return;
        visible_ = visible;
        for (auto& weak : observers_)
            if (auto observer = weak.lock()) observers.push_back(std::move(observer));
    }
    for (auto& observer : observers) {
        if (!fromSystem) {
            observer->handler(visible);
            continue;
        }
        // The queued block holds the observer weakly, so a token dropped before the block runs
        // silences it.
        std::weak_ptr<Observer> weak = observer;
        Queue::global()->async([weak, visible] {
            if (auto alive = weak.lock()) alive->handler(visible);
        });
    }
}

void StatusItem::setImage(std::any image) {
    std::unique_lock held(lock_);
    image_ = std::move(image);
}

std::any StatusItem::image() const {
    std::unique_lock held(lock_);
    return image_;
}

void StatusItem::setTitle(ButtonTitle title) {
    std::unique_lock held(lock_);
    title_ = std::move(title);
}

ButtonTitle StatusItem::title() const {
    std::unique_lock held(lock_);
    return title_;
}

void StatusItem::setImagePosition(ImagePosition position) {
    std::unique_lock held(lock_);
    position_ = position;
}

ImagePosition StatusItem::imagePosition() const {
    std::unique_lock held(lock_);
    return position_;
}

void StatusItem::setMenu(std::shared_ptr<Menu> menu) {
    std::unique_lock held(lock_);
    menu_ = std::move(menu);
}

std::shared_ptr<Menu> StatusItem::menu() const {
    std::unique_lock held(lock_);
    return menu_;
}

std::shared_ptr<void> StatusItem::observeVisibility(std::function<void(bool)> handler) {
    auto observer = std::make_shared<Observer>(Observer{std::move(handler)});
    std::unique_lock held(lock_);
    // The list holds weak references, so the returned token decides how long the handler lives.
    // Dead entries are swept out at each new registration.
    std::erase_if(observers_, [](auto& weak) { return weak.expired(); });
    observers_.push_back(observer);
    return observer;
}

// Refuses later requests to show; an item that is visible now stays visible.
void StatusItem::setStaysHidden(bool hides) {
    std::unique_lock held(lock_);
    staysHidden_ = hides;
}

StatusBar& StatusBar::system() {
    return shared<StatusBar>();
}

std::shared_ptr<StatusItem> StatusBar::statusItem() {
    auto item = std::make_shared<StatusItem>();
    // The system brings back the visibility it remembers for the program's first item.
    auto remembered = Defaults::standard().object(rememberedVisibleKey);
    // Needs no item lock, as no other thread can have the item yet. With nothing remembered, the
    // default (visible) stands.
    if (remembered && !Coerce::boolean(*remembered)) item->visible_ = false;
    std::unique_lock held(lock_);
    items_.push_back(item);
    return item;
}

void StatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
    if (!item) return;
    {
        std::unique_lock itemHeld(item->lock_);
        // Outlasts the list entry: a holder may still call `setVisible(true)`, yet `isVisible`
        // keeps answering false.
        item->removed_ = true;
    }
    std::unique_lock held(lock_);
    std::erase(items_, item);
}

std::vector<std::shared_ptr<StatusItem>> StatusBar::items() const {
    std::unique_lock held(lock_);
    return items_;
}

bool StatusBar::open(StatusItem& item) {
    auto menu = item.menu();
    if (!menu || !item.isVisible()) return false;
    if (auto delegate = menu->delegate.lock()) delegate->menuNeedsUpdate(*menu);
    return true;
}

// A skipped entry does not end the search: with a disabled entry ahead of an enabled one of the
// same title, the second runs.
bool StatusBar::choose(StatusItem& item, const std::string& title) {
    auto menu = item.menu();
    if (!menu) return false;
    for (auto& entry : menu->items()) {
        if (entry.separator || entry.title != title || !entry.enabled || !entry.perform) continue;
        auto perform = entry.perform; // the action may rebuild the menu
        perform();
        return true;
    }
    return false;
}

void StatusBar::userRemoves(StatusItem& item) {
    Defaults::standard().set(rememberedVisibleKey, false);
    item.change(false, true);
}

} // namespace Platform
