#pragma once
// The application's side of the link with the Safari web extension. It keeps the shared state
// file current with the settings, copies Safari's bookmarks for the extension's bookmark search,
// watches the extension's usage record for statistics, follows whether the extension is switched
// on in Safari, and tells the key road when a key in a Safari web page is the extension's.
//
// Everything but the extension state lives on the main thread; the extension state is also read
// on the event-tap thread, always under the lock.

#include "Kestrova/Safari/SafariShared.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"
#include "Platform/NotificationCenter.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

class SafariBridge : public std::enable_shared_from_this<SafariBridge> {
  public:
    struct ExtensionState {
        enum class Case { unknown, enabled, disabled, unavailable } state = Case::unknown;
        std::string message; // only for `unavailable`
        bool operator==(const ExtensionState&) const = default;
        // "enabled"; "unavailable(\"message\")".
        std::string text() const;
    };
    enum class Publication { IfChanged, Forced };
    // Safari's bookmarks file as a read found it: enough to tell a changed file from the same one.
    struct BookmarksFile {
        size_t size = 0;
        Platform::WallClock::time_point modified{};
        bool operator==(const BookmarksFile&) const = default;
    };

    // Posted on the default centre, with no object, after every state write and state change.
    static constexpr const char* changed = "KestrovaSafariChanged";
    // System Settings at Privacy & Security, Full Disk Access.
    static constexpr const char* fullDiskAccessURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
    static bool isSafari(const std::optional<std::string>& bundle);

    static SafariBridge& shared();
    SafariBridge() = default;
    ~SafariBridge();

    // Main thread, once per process (later calls do nothing).
    void start();
    // Writes the shared state, unless it is unchanged (whatever its time) and not forced.
    void publish(Publication publication);
    SafariShared::State currentState();
    // True when Safari's bookmarks file was read and parsed (its copy is then written); false when
    // it could not be, or when sharing is off (the copy is then removed).
    bool syncBookmarks();
    // Whether Safari's bookmarks file reads now, whole, within the bound the copy reads it under
    // (whatever `safariBookmarks` says); absent when it does not.
    static std::optional<BookmarksFile> probeBookmarks();
    // libplist's node (`plist_t`): flattens a bookmarks tree depth first, in its order, skipping
    // proxies and the Reading List, at most 10000 entries.
    using PlistNode = void*;
    static void collect(PlistNode node, SafariShared::Bookmarks& into);
    // A bookmarks file's bytes (XML or binary) as `syncBookmarks` copies them; absent when they
    // are no property list with a dictionary at its root, or one larger or deeper than Safari's.
    static std::optional<SafariShared::Bookmarks> readBookmarks(std::string_view bytes);
    void pollUsage();
    // Asks Safari; the completion, if any, runs on the main thread afterwards.
    void refreshExtensionState(std::function<void()> completion = {});
    ExtensionState extensionState();
    void openSafariExtensionSettings();
    // Event-tap thread: true only in Safari (or its preview) with `safariEnabled` on and the
    // extension enabled, when the element or one of its nearest 24 ancestors is a web area.
    bool ownsKey(Platform::Element focused, const std::optional<std::string>& bundle);
    // "safari=ext:enabled on:true active:true bookmarks:false container:ok", every value read now.
    std::string diagnostics();

  private:
    std::optional<SafariShared::Usage> readUsage();
    void settingsChanged();
    void safariActivated();

    Platform::Lock lock_;
    ExtensionState extensionState_;
    bool started_ = false;
    std::optional<SafariShared::State> lastWritten_;
    bool publishScheduled_ = false;
    double usageSeen_ = 0;
    std::optional<Platform::Clock::time_point> bookmarksSyncedAt_; // absent: the distant past
    std::vector<std::unique_ptr<Platform::Timer>> timers_;
    std::vector<std::pair<Platform::NotificationCenter*, Platform::ObserverToken>> observers_;
};

} // namespace Kestrova
