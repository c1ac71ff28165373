#pragma once
// The software-update framework the update service drives: a signed JSON feed of releases, the
// choice of the newest allowed one, a verified download, and an install that unpacks beside the
// bundle, swaps by rename and relaunches.
//
// Feed (at the Info.plist's `KSUpdateFeedURL`): {"payload": <text>, "signature": <base64>}, where
// the signature is the Ed25519 signature of the payload's bytes and the payload is the JSON
// {"items": [{"version": build number, "displayVersion", "channel" (optional), "url", "length",
// "signature": the archive's Ed25519 signature, base64}]}. The public key is `KSUpdatePublicKey`
// (base64 of 32 bytes). Every step fails closed: nothing is unpacked or swapped until the
// archive has passed, and each failure ends the cycle with an error.

#include "Platform/Bundle.hpp"
#include "Platform/Dispatch.hpp"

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

struct Error {
    int code = 0;
    std::string localizedDescription;
};

struct Item {
    long long version = 0; // the build number
    std::string displayVersion;
    std::optional<std::string> channel;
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
};
FeedChoice chooseFromFeed(std::string_view body, const std::string& publicKey,
                          const std::set<std::string>& channels, long long runningBuild);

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
    void checkForUpdatesInBackground(); // the daily scheduled check
    bool automaticallyChecksForUpdates() const { return true; }
    std::optional<std::string> feedURL() const;
    // Forgets a cycle in flight: its outcome is dropped, and a new check may start.
    void resetUpdateCycle();

  private:
    enum class Initiator { User, Scheduled };
    void beginCycle(Initiator initiator);
    void setCanCheck(bool value);
    void finish(unsigned long long cycle, std::optional<Error> error);
    void install(unsigned long long cycle, Item item, std::string archive);

    std::weak_ptr<UpdaterDelegate> delegate_;
    std::weak_ptr<UserDriverDelegate> userDriver_;
    bool started_ = false;
    bool canCheck_ = false;
    unsigned long long cycle_ = 0;
    bool inFlight_ = false;
    std::function<void(bool)> observer_;
    std::unique_ptr<Platform::Timer> schedule_;
    const std::shared_ptr<Platform::Queue> queue_ = Platform::Queue::serial("kestrova.update");
};

// Made without starting its updater; `startUpdater` starts it.
class StandardUpdaterController {
  public:
    StandardUpdaterController(std::weak_ptr<UpdaterDelegate> delegate, std::weak_ptr<UserDriverDelegate> userDriver)
        : updater_(std::make_shared<Updater>(std::move(delegate), std::move(userDriver))) {}
    Updater& updater() { return *updater_; }
    std::optional<Error> startUpdater() { return updater_->start(); }
    void checkForUpdates() { updater_->checkForUpdates(); }

  private:
    std::shared_ptr<Updater> updater_;
};

} // namespace Kestrova::UpdateFramework
