/*
 * Builds the menu bar item and its menu, and turns menu choices into calls on the engine, the
 * settings, the updater and the windows. The menu is thrown away and rebuilt from current state at
 * each opening, so handlers change a setting and leave the ticks to the next rebuild. Visibility
 * flows both ways: show() turns the item on and replaces it if it stays hidden, while the observer
 * writes changes made elsewhere back to the setting. The object must be held by a shared pointer,
 * because its callbacks keep only weak references.
 */
#include "Kestrova/Shell/StatusMenu.hpp"

#include "Kestrova/Click/ClickMode.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Settings/FeedbackWindowController.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Indicator/MenuBarIcon.hpp"
#include "Kestrova/Onboarding/PermissionGuide.hpp"
#include "Kestrova/Services/Permissions.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Safari/SafariBridge.hpp"
#include "Kestrova/Scroll/ScrollMode.hpp"
#include "Kestrova/Settings/SettingsNavBridge.hpp"
#include "Kestrova/Settings/SettingsWindowController.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Kestrova/Services/Updater.hpp"
#include "Platform/Application.hpp"
#include "Platform/Components.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Dispatch.hpp"

namespace Kestrova {

using Platform::ControlState;
using Platform::MenuItem;
namespace Modifiers = Platform::MenuModifiers;

namespace {

// Marks the Safari entry so that it can be found again in a menu that may have been rebuilt since.
constexpr const char* kSafariObject = "safari";

const char* truth(bool value) {
    return value ? "true" : "false";
}

} // namespace

StatusMenu& StatusMenu::shared() {
    return Platform::shared<StatusMenu>();
}

std::shared_ptr<StatusMenu> StatusMenu::sharedPointer() {
    return Platform::sharedPointer<StatusMenu>();
}

bool StatusMenu::statusItemShown() const {
    // A visibility not yet asked for counts as shown, so before any request the item's own state
    // decides.
    return item_ && requestedVisible.value_or(true) && item_->isVisible();
}

void StatusMenu::install() {
    if (item_) return;
    auto item = Platform::StatusBar::system().statusItem();
    item->setImage(MenuBarIcon::image(kGlyphHeight, std::nullopt));
    menu_->delegate = weak_from_this();
    // With automatic enabling on, the system would override the enabled flags that rebuild() sets
    // on the heading and the update entry.
    menu_->autoenablesItems = false;
    item->setMenu(menu_);
    // Set before the observation starts, because its callback ignores reports for any item other
    // than this one.
    item_ = item;
    watchVisibility(item);
    rebuild();
}

void StatusMenu::watchVisibility(const std::shared_ptr<Platform::StatusItem>& item) {
    std::weak_ptr<StatusMenu> weak = weak_from_this();
    std::weak_ptr<Platform::StatusItem> watched = item;
    visibilityObserver_ = item->observeVisibility([weak, watched](bool) {
        // The system may tell on a thread of its own.
        Platform::Queue::main()->async([weak, watched] {
            auto menu = weak.lock();
            auto item = watched.lock();
            // A report may still be queued when recreate() has replaced the item; it speaks of the
            // old one and must not change the setting.
            if (!menu || !item || item != menu->item_) return;
            // Read afresh rather than taken from the report, so that of several queued reports
            // each acts on the present state. An unset request equals neither value, so the first
            // report is always stored.
            bool visible = item->isVisible();
            if (menu->requestedVisible == visible) return;
            // Stored first, so that the setting's re-application finds nothing to do.
            menu->requestedVisible = visible;
            Prefs::shared().set(Settings::showMenuBarIcon, visible);
        });
    });
}

MenuItem StatusMenu::entry(std::string title, std::string action, void (StatusMenu::*handler)(), std::string key,
                           unsigned modifiers) {
    MenuItem item;
    item.title = std::move(title);
    item.action = std::move(action);
    // The menu belongs to this object and the entry to the menu; a strong reference here would
    // form a cycle and keep all three alive. A null handler leaves the entry without anything to
    // perform, as for the "Modes:" heading.
    std::weak_ptr<StatusMenu> weak = weak_from_this();
    if (handler)
        item.perform = [weak, handler] {
            if (auto menu = weak.lock()) ((*menu).*handler)();
        };
    item.keyEquivalent = std::move(key);
    item.keyModifiers = modifiers;
    return item;
}

void StatusMenu::rebuild() {
    menu_->removeAllItems();
    if (!Permissions::allGranted()) {
        menu_->addItem(entry("Grant permissions…", "grant", &StatusMenu::grant));
        menu_->addItem(MenuItem::separatorItem());
    }
    auto modes = entry("Modes:", "", nullptr);
    modes.enabled = false;
    menu_->addItem(std::move(modes));
    auto vim = entry("Vim in text inputs", "toggleVim", &StatusMenu::toggleVim, "e");
    vim.state = Prefs::shared()[Settings::vimEnabled] ? ControlState::On : ControlState::Off;
    menu_->addItem(std::move(vim));
    // Fixed keys: they act only while the menu is open, whatever the configured shortcuts are.
    menu_->addItem(entry("Click mode", "startClick", &StatusMenu::startClick, " ", Modifiers::shift | Modifiers::command));
    menu_->addItem(entry("Scroll mode", "startScroll", &StatusMenu::startScroll, "j", Modifiers::shift | Modifiers::command));
    menu_->addItem(safariItem());
    menu_->addItem(MenuItem::separatorItem());
    menu_->addItem(entry("Settings…", "openSettings", &StatusMenu::openSettings, ","));
    auto updates = entry("Check for Updates…", "checkForUpdates", &StatusMenu::checkForUpdates);
    auto& updater = Updater::shared();
    // Without an updater the check opens the download page, so it is always there to choose.
    updates.enabled = !updater.hasUpdater() || updater.canCheck();
    menu_->addItem(std::move(updates));
    menu_->addItem(entry("Send Feedback…", "sendFeedback", &StatusMenu::sendFeedback));
    menu_->addItem(MenuItem::separatorItem());
    menu_->addItem(entry("Quit Kestrova", "quit", &StatusMenu::quit, "q"));
}

MenuItem StatusMenu::safariItem() {
    using Case = SafariBridge::ExtensionState::Case;
    struct Face {
        const char* title;
        const char* action;
        void (StatusMenu::*handler)();
    };
    static constexpr Face kOff{"Vim keys in Safari — Turn On in Safari…", "enableSafari", &StatusMenu::enableSafari};
    static constexpr Face kOn{"Vim keys in Safari", "toggleSafari", &StatusMenu::toggleSafari};
    static constexpr Face kSetUp{"Vim keys in Safari — Set Up…", "openSafariSettings", &StatusMenu::openSafariSettings};
    auto state = SafariBridge::shared().extensionState().state;
    // Any state other than enabled or unavailable gets the face that leads to turning the
    // extension on.
    const Face& face = state == Case::enabled ? kOn : state == Case::unavailable ? kSetUp : kOff;
    auto item = entry(face.title, face.action, face.handler);
    item.representedObject = kSafariObject;
    // The tick needs both the extension and the setting: with the setting on but the extension
    // off, the entry shows no tick.
    if (state == Case::enabled && Prefs::shared()[Settings::safariEnabled]) item.state = ControlState::On;
    return item;
}

void StatusMenu::menuNeedsUpdate(Platform::Menu&) {
    // The menu opens at once with the extension state known so far; when the refresh answers, only
    // the Safari entry is swapped, and the rest of the open menu stays put.
    rebuild();
    std::weak_ptr<StatusMenu> weak = weak_from_this();
    SafariBridge::shared().refreshExtensionState([weak] {
        auto menu = weak.lock();
        if (!menu) return;
        // Looked up when the answer comes, since the permission entry and its separator may have
        // come or gone meanwhile and shifted the position.
        auto index = menu->menu_->indexOfItem(kSafariObject);
        if (!index) return;
        menu->menu_->removeItem(*index);
        menu->menu_->insertItem(menu->safariItem(), *index);
    });
}

void StatusMenu::setIndicator(const std::optional<std::string>& mode, const std::string& detail) {
    if (!item_) return;
    item_->setImage(MenuBarIcon::image(kGlyphHeight, mode));
    // Counted in characters, not bytes, so that shortening cannot split a multi-byte character.
    // Beyond 14 the end is kept, where the latest input stands: 20 characters become "…" and the
    // last 13, again 14 in all.
    auto characters = Unicode::characters(detail);
    std::string shown = detail;
    if (characters.size() > kShortDetail) {
        shown = "…";
        for (auto at = characters.end() - static_cast<long>(kShortDetail - 1); at != characters.end(); ++at) shown += *at;
    }
    if (mode && !shown.empty()) {
        item_->setTitle({shown, 11.5, "semibold", true, 0.5});
        item_->setImagePosition(Platform::ImagePosition::ImageLeading);
        return;
    }
    // Reached without a mode or without a detail; the title is emptied so that no text from an
    // earlier mode stays beside the glyph.
    item_->setTitle({});
    item_->setImagePosition(Platform::ImagePosition::ImageOnly);
}

void StatusMenu::show() {
    // Forgotten before the item is turned on, so that a remembered hidden state does not work
    // against the request.
    clearRemembered();
    if (item_) item_->setVisible(true);
    std::weak_ptr<StatusMenu> weak = weak_from_this();
    Platform::Queue::main()->asyncAfter(Platform::seconds(0.5), [weak] {
        auto menu = weak.lock();
        // The request may have been withdrawn during the half second. This method does not set
        // requestedVisible itself, so the check and a possible replacement happen only where it
        // has been set to true.
        if (!menu || menu->requestedVisible != true) return;
        bool visible = menu->item_ && menu->item_->isVisible();
        Log::write(std::string("menu bar icon visible=") + truth(visible));
        if (visible) return;
        Log::write("menu bar icon still hidden after turning it on; creating a new status item");
        menu->recreate();
    });
}

void StatusMenu::recreate() {
    // The observation goes before the item does, so that the removal is not taken for the user
    // hiding the icon.
    visibilityObserver_.reset();
    if (item_) Platform::StatusBar::system().removeStatusItem(item_);
    // install() does nothing while an item is held, so the old one must be let go first.
    item_.reset();
    // Cleared again after the removal, so that the new item does not start from a state left by
    // the old one.
    clearRemembered();
    install();
    item_->setVisible(true);
    Log::write(std::string("menu bar icon visible after recreating: ") + truth(item_->isVisible()));
}

void StatusMenu::clearRemembered() {
    auto& defaults = Platform::Defaults::standard();
    defaults.remove(Platform::StatusBar::rememberedVisibleKey);
    defaults.remove(Platform::StatusBar::rememberedVisibleControlCenterKey);
}

void StatusMenu::toggleVim() {
    auto& prefs = Prefs::shared();
    prefs.set(Settings::vimEnabled, !prefs[Settings::vimEnabled]);
}

void StatusMenu::startClick() {
    Engine::shared().click().activate();
}

void StatusMenu::startScroll() {
    Engine::shared().scroll().activate();
}

void StatusMenu::toggleSafari() {
    auto& prefs = Prefs::shared();
    prefs.set(Settings::safariEnabled, !prefs[Settings::safariEnabled]);
}

void StatusMenu::enableSafari() {
    // The setting goes on first: once the user enables the extension in Safari, the keys need no
    // second switch here.
    Prefs::shared().set(Settings::safariEnabled, true);
    SafariBridge::shared().openSafariExtensionSettings();
}

void StatusMenu::openSafariSettings() {
    SettingsWindowController::shared().show();
    // The pane is chosen 0.2 seconds after the window is shown, which gives the window time to
    // come up first.
    Platform::Queue::main()->asyncAfter(Platform::seconds(0.2), [] { SettingsNavBridge::select(Pane::safari); });
}

void StatusMenu::grant() {
    PermissionGuide::shared().begin(std::nullopt);
}

void StatusMenu::openSettings() {
    SettingsWindowController::shared().show();
}

void StatusMenu::checkForUpdates() {
    Updater::shared().checkForUpdates();
}

void StatusMenu::sendFeedback() {
    FeedbackWindowController::shared().show(FeedbackKind::bug);
}

void StatusMenu::quit() {
    Platform::application().terminate();
}

} // namespace Kestrova
