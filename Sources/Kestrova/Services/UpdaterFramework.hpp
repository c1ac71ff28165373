#pragma once
// The software-update framework the update service drives: a signed JSON feed of releases, the
// choice of the newest allowed one, a verified download, and an install that unpacks beside the
// bundle, swaps by rename and relaunches, or, when the user let it download on its own, swaps
// when the program quits.
//
// Feed (at the Info.plist's `KSUpdateFeedURL`): {"payload": <text>, "signature": <base64>}, where
// the signature is the Ed25519 signature of the payload's bytes and the payload is the JSON
// {"items": [{"version": build number, "displayVersion", "channel" (optional), "notes" (optional
// plain text), "url", "length", "signature": the archive's Ed25519 signature, base64}]}. The public key is
// `KSUpdatePublicKey` (base64 of 32 bytes). Every step fails closed: nothing is unpacked or swapped until the
// archive has passed, and each failure ends the cycle with an error.

#include "Platform/Bundle.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Time.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Kestrova::UpdateFramework {

inline constexpr const char* feedURLKey = "KSUpdateFeedURL";
inline constexpr const char* publicKeyKey = "KSUpdatePublicKey";
// The outcome that no update was found.
inline constexpr int noUpdateError = 1001;
// The settings the framework keeps in the program's defaults.
inline constexpr const char* automaticChecksKey = "KSUpdateAutomaticChecks";       // absent: on
inline constexpr const char* automaticDownloadsKey = "KSUpdateAutomaticDownloads"; // absent: off
inline constexpr const char* lastCheckKey = "KSUpdateLastCheckTime";               // seconds since 1970
// Release notes longer than this are cut (with "…"): the window shows plain text, not a book.
inline constexpr size_t kLongestReleaseNotes = 2000;

struct Error {
    int code = 0;
    std::string localizedDescription;
};

struct Item {
    long long version = 0; // the build number
    std::string displayVersion;
    std::optional<std::string> channel;
    std::string notes; // plain text, at most kLongestReleaseNotes bytes and the ellipsis
    std::string url;
    long long length = 0;
    std::string signature; // base64; empty: the item is unsigned
};

// Called on the main thread.
class UpdaterDelegate {
  public:
    virtual ~UpdaterDelegate() = default;
    virtual std::set<std::string> allowedChannels() = 0;
    virtual void didFinishUpdateCycle(const std::optional<Error>& error) = 0;
    virtual void willInstallUpdate(const Item& item) = 0;
};

class UserDriverDelegate {
  public:
    virtual ~UserDriverDelegate() = default;
    virtual bool supportsGentleScheduledUpdateReminders() = 0;
    virtual void willHandleShowingUpdate() = 0;
};

// A feed is a few kilobytes; a larger answer is not ours.
inline constexpr std::size_t largestFeed = 1024 * 1024;

// The feed's newest item on an allowed channel, when it is newer than `runningBuild`; else the
// cycle's error (a malformed or unverified feed: 4; nothing newer: `noUpdateError`). The feed's
// envelope and its signed payload are both read within the bounds of Platform/Outside.hpp.
struct FeedChoice {
    std::optional<Error> error;
    Item item;
    bool answered = false; // the envelope's signature verified: the feed itself answered
};
FeedChoice chooseFromFeed(std::string_view body, const std::string& publicKey,
                          const std::set<std::string>& channels, long long runningBuild);

// What the user sees of a cycle: the update found (Install / Later), the download's progress and
// the outcome. The standard one is the framework's window (UpdateWindow.hpp). Main thread.
class UserDriver {
  public:
    virtual ~UserDriver() = default;
    struct Found {
        Item item;
        bool gentle = false;         // a scheduled find, shown without bringing the program forward
        bool installsAtQuit = false; // automatic downloads: Later still downloads, for the quit
    };
    // `reply(true)` for Install, `reply(false)` for Later (closing the window is Later too).
    virtual void showUpdateFound(const Found& found, std::function<void(bool install)> reply) = 0;
    virtual void showDownloadProgress(long long received, long long expected) = 0;
    enum class Outcome { upToDate, failed, installing, installsAtQuit };
    // `text`: the failure as one sentence, or the version concerned.
    virtual void showResult(Outcome outcome, const std::string& text) = 0;
};

// Verifies a detached Ed25519 signature (base64) of `bytes` with a base64 public key.
bool verifySignature(const std::string& bytes, const std::string& signatureBase64, const std::string& publicKeyBase64);
// Members of a tar archive as `tar -t` lists them; an absolute path or a ".." component makes
// the archive unsafe.
bool isSafeMember(const std::string& member);

class Updater : public std::enable_shared_from_this<Updater> {
  public:
    Updater(std::weak_ptr<UpdaterDelegate> delegate, std::weak_ptr<UserDriverDelegate> userDriver);
    ~Updater();

    // Main thread. Fails when the bundle names no usable feed address.
    std::optional<Error> start();
    bool canCheckForUpdates() const { return canCheck_; }
    // `observer` hears the current value at once and every change after, on the main queue.
    void observeCanCheckForUpdates(std::function<void(bool)> observer);
    void checkForUpdates();             // user-initiated
    void checkForUpdatesInBackground(); // the daily scheduled check, while automatic checks are on
    // Kept in the program's defaults; the daily check runs only while this is on.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    // On: a scheduled check downloads a verified update on its own and swaps it in as the program
    // quits, without asking.
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool on);
    // When a cycle last got the feed's verified answer.
    std::optional<Platform::WallClock::time_point> lastUpdateCheckDate() const;
    std::optional<std::string> feedURL() const;
    void setUserDriver(std::shared_ptr<UserDriver> driver) { driver_ = std::move(driver); }
    // The verified update waiting for the program to quit.
    std::optional<Item> updateForQuit() const;
    // Forgets a cycle in flight: its outcome is dropped, and a new check may start.
    void resetUpdateCycle();

  private:
    enum class Initiator { User, Scheduled };
    void beginCycle(Initiator initiator);
    void setCanCheck(bool value);
    void finish(unsigned long long cycle, std::optional<Error> error);
    void found(unsigned long long cycle, Initiator initiator, Item item);
    void download(unsigned long long cycle, Item item, bool shown,
                  std::function<void(std::string archive)> verified);
    void install(unsigned long long cycle, Item item, std::string archive);
    void installAtQuit();
    void tellResult(Initiator initiator, const std::optional<Error>& error);

    std::weak_ptr<UpdaterDelegate> delegate_;
    std::weak_ptr<UserDriverDelegate> userDriver_;
    bool started_ = false;
    bool canCheck_ = false;
    unsigned long long cycle_ = 0;
    bool inFlight_ = false;
    std::function<void(bool)> observer_;
    std::unique_ptr<Platform::Timer> schedule_;
    std::shared_ptr<UserDriver> driver_;
    struct Staged {
        Item item;
        std::string archive;
    };
    std::optional<Staged> staged_;
    std::optional<Platform::ObserverToken> quitToken_;
    const std::shared_ptr<Platform::Queue> queue_ = Platform::Queue::serial("kestrova.update");
};

// Made without starting its updater; `startUpdater` starts it.
class StandardUserDriver;

// Made without starting its updater; `startUpdater` starts it. Its updater shows the standard
// windows.
class StandardUpdaterController {
  public:
    StandardUpdaterController(std::weak_ptr<UpdaterDelegate> delegate,
                              std::weak_ptr<UserDriverDelegate> userDriver);
    Updater& updater() { return *updater_; }
    StandardUserDriver& userDriver() { return *driver_; }
    std::optional<Error> startUpdater() { return updater_->start(); }
    void checkForUpdates() { updater_->checkForUpdates(); }

  private:
    std::shared_ptr<Updater> updater_;
    std::shared_ptr<StandardUserDriver> driver_;
};

} // namespace Kestrova::UpdateFramework
