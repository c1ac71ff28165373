/*
 * Holds the status item's visibility and the last indicator in memory, and notes each changing
 * call through StandIns. The menu and the item have a lock each: show lets go of the menu's before
 * setVisible takes the item's.
 */
#include "Kestrova/StatusMenu.hpp"

#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"

#include <mutex>

namespace Kestrova {

bool StatusItem::isVisible() const {
    std::unique_lock held(lock_);
    return visible_;
}

void StatusItem::setVisible(bool visible) {
    {
        std::unique_lock held(lock_);
        visible_ = visible;
    }
    StandIns::record(std::string("StatusMenu.item.isVisible ") + (visible ? "true" : "false"));
}

StatusMenu& StatusMenu::shared() {
    return Platform::shared<StatusMenu>();
}

void StatusMenu::install() {
    StandIns::record("StatusMenu.install");
    std::unique_lock held(lock_);
    // An existing item is kept, so its visibility survives and pointers handed out by item() stay
    // valid.
    if (!item_) item_.emplace();
}

void StatusMenu::show() {
    StandIns::record("StatusMenu.show");
    if (auto* status = item()) status->setVisible(true);
}

StatusItem* StatusMenu::item() {
    std::unique_lock held(lock_);
    return item_ ? &*item_ : nullptr;
}

void StatusMenu::setIndicator(std::optional<std::string> mode, std::optional<std::string> detail) {
    // The line is built first, because the strings are moved away below.
    StandIns::record("StatusMenu.setIndicator " + mode.value_or("-") + " " + detail.value_or("-"));
    std::unique_lock held(lock_);
    indicator_ = {std::move(mode), std::move(detail)};
}

StatusMenu::Indicator StatusMenu::indicator() const {
    std::unique_lock held(lock_);
    return indicator_;
}

} // namespace Kestrova
