#pragma once
// What the Safari pane shows of the Safari bridge: the extension's state as Safari last gave it,
// and whether Safari's bookmarks file reads. The model asks Safari again every 2 s, whenever a
// window becomes key and when the pane shows, with at most one question of its own out at a time,
// so a slow or hung extension manager never gets questions stacked up. A bookmarks file that
// reads but that the copy refuses is tried again by the timer only once it changed. Dropping the
// model ends its observers and its timer. Main thread only.

#include "Kestrova/Safari/SafariBridge.hpp"
#include "Kestrova/Support/Observers.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/NotificationCenter.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

class SafariPaneModel final : public std::enable_shared_from_this<SafariPaneModel> {
  public:
    using State = SafariBridge::ExtensionState;
    static constexpr Platform::Duration kRefreshInterval = Platform::seconds(2);

    static std::shared_ptr<SafariPaneModel> make();
    ~SafariPaneModel();
    SafariPaneModel(const SafariPaneModel&) = delete;
    SafariPaneModel& operator=(const SafariPaneModel&) = delete;

    State state() const { return state_; }
    bool bookmarksReadable() const { return bookmarksReadable_; }
    // Until the token is dropped: hears every change of the two values.
    [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> changed) {
        return observers_.add(std::move(changed));
    }

    // Asks Safari (unless a question of this model is still out) and, while sharing is on and the
    // bookmarks did not read, tries the file again when it reads and is not the one a copy refused.
    void refresh();
    // The bookmarks switch turned on (`askForAccess`) and "Check Again": always copies.
    void checkBookmarks(bool askForAccess);
    bool questionOut() const { return asking_; }

    static std::string_view headline(const State& state, bool safariEnabled);
    static std::string_view detail(const State& state, bool safariEnabled);
    // Up to four sample labels in the look of Click mode's, from the stored alphabet.
    static std::vector<std::string> previewLabels(std::string_view alphabet);

    struct KeyRow {
        std::string_view title;
        std::string_view keys; // separated by single spaces
    };
    static const std::array<KeyRow, 8>& keyTable();
    // One key cap a piece; empty pieces dropped.
    static std::vector<std::string> splitKeys(std::string_view keys);

  private:
    SafariPaneModel();
    void subscribe();
    void setState(const State& state);
    void setReadable(bool readable);

    State state_;
    bool bookmarksReadable_ = false;
    bool asking_ = false;
    // The file as it was when a copy last refused it.
    std::optional<SafariBridge::BookmarksFile> refused_;
    Observers observers_;
    std::vector<Platform::ObserverToken> tokens_;
    std::unique_ptr<Platform::Timer> timer_;
};

} // namespace Kestrova
