/*
 * Fetches a signed release feed, picks the newest allowed item, downloads and verifies its archive
 * and swaps the installed bundle. A started updater runs one cycle at a time: network work goes to
 * a serial queue, and each result returns to the main queue, where the updater's state is changed.
 * The cycle number travels with the work, and a result whose number is no longer current is
 * dropped. An accepted archive is either installed at once, followed by a relaunch, or kept in
 * memory until the program quits. Ordinary cycles end in `finish`, which allows the next check.
 */
#include "Kestrova/Services/UpdaterFramework.hpp"

#include "Kestrova/Services/Resume.hpp"
#include "Kestrova/Support/Base64.hpp"
#include "Kestrova/Services/UpdateWindow.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Application.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/FileManager.hpp"
#include "Platform/Files.hpp"
#include "Platform/Http.hpp"
#include "Platform/Outside.hpp"
#include "Platform/Process.hpp"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace Kestrova::UpdateFramework {

using Platform::seconds;

namespace {

constexpr auto kFeedTimeout = seconds(30);
constexpr auto kDownloadTimeout = seconds(300);
// Applies to each tar run separately, so listing and extracting may take up to 120 seconds
// together.
constexpr auto kToolTimeout = seconds(60);
constexpr auto kScheduledInterval = std::chrono::hours(24);
constexpr const char* kTar = "/usr/bin/tar";

// Accepts a JSON integer or a string of digits, so 42 and "0042" both give 42, while "-5", "4.2"
// and a JSON 4.2 give nothing.
std::optional<long long> number(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<long long>();
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    // Eighteen digits fit a long long (its largest value has nineteen), so `stoll` below cannot
    // throw for a string that passes.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
        return std::nullopt;
    return std::stoll(text);
}

// Plain text cut at a character's edge.
std::string boundedNotes(const std::string& notes) {
    if (notes.size() <= kLongestReleaseNotes) return notes;
    std::string cut;
    for (auto& character : Unicode::characters(notes)) {
        // The limit counts bytes, but only whole characters are kept: after 1999 bytes a
        // three-byte character would make 2002, so the cut stays at 1999 and the ellipsis is added
        // on top.
        if (cut.size() + character.size() > kLongestReleaseNotes) break;
        cut += character;
    }
    return cut + "…";
}

// Version, length, display version and address are required; without one the entry gives nothing.
// Channel, notes and signature are optional.
std::optional<Item> parseItem(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::nullopt;
    // A value of another type counts as missing, so a bad field cannot make the JSON library throw
    // here.
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto found = entry.find(key);
        if (found == entry.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    auto version = entry.contains("version") ? number(entry["version"]) : std::nullopt;
    auto length = entry.contains("length") ? number(entry["length"]) : std::nullopt;
    auto display = text("displayVersion");
    auto url = text("url");
    if (!version || !length || !display || !url) return std::nullopt;
    // A missing signature becomes an empty string rather than a refusal; `fetchFeed` turns that
    // into an error if the item is chosen.
    return Item{*version,
                *display,
                text("channel"),
                boundedNotes(text("notes").value_or("")),
                *url,
                *length,
                text("signature").value_or("")};
}

// `answered` is independent of `error`: "no update found" is an error that still counts as a
// completed check, whereas a failed connection does not.
struct Found {
    std::optional<Error> error;
    Item item;
    bool answered = false; // the feed gave a verified answer
};

Found failed(int code, std::string description, bool answered = false) {
    return {Error{code, std::move(description)}, {}, answered};
}

// The newest allowed item of the verified feed; runs off the main thread and touches nothing on disk.
Found fetchFeed(const std::string& feedURL, const std::string& publicKey,
                const std::set<std::string>& channels, long long runningBuild) {
    // The key is checked before the request, so a malformed one ends the cycle without any network
    // traffic.
    auto key = Base64::decode(publicKey);
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) return failed(2, "the update key is missing or malformed");
    auto feed = Platform::Http::perform([&] {
        Platform::Http::Request request("GET", feedURL);
        request.timeout = kFeedTimeout;
        request.maximumBodyBytes = largestFeed;
        return request;
    }());
    if (!feed.succeeded()) return failed(3, "the update feed could not be loaded");
    auto choice = chooseFromFeed(feed.response->body, publicKey, channels, runningBuild);
    if (choice.error) {
        if (choice.error->code == noUpdateError)
            Log::write("update: nothing newer than build " + std::to_string(runningBuild));
        return {choice.error, {}, choice.answered};
    }
    // Checked after the choice, so an unsigned newest item ends the cycle; there is no fall back
    // to an older signed one.
    if (choice.item.signature.empty())
        return failed(5, "the update " + choice.item.displayVersion + " is not signed", true);
    return {std::nullopt, std::move(choice.item), true};
}

// `archive` holds bytes only when `error` is empty.
struct Downloaded {
    std::optional<Error> error;
    std::string archive;
};

// The item's archive, verified; `received` hears its length so far on the transfer's thread.
Downloaded downloadVerified(const Item& item, const std::string& publicKey,
                            std::function<void(size_t)> received) {
    auto download = Platform::Http::perform([&] {
        Platform::Http::Request request("GET", item.url);
        request.timeout = kDownloadTimeout;
        // The stated length caps the transfer. Clamping comes first because a negative length cast
        // to size_t would become an enormous limit; the comparison below then refuses the negative
        // length anyway.
        request.maximumBodyBytes = static_cast<size_t>(std::max(item.length, 0LL));
        request.received = std::move(received);
        return request;
    }());
    if (!download.succeeded())
        return {Error{6, "the update " + item.displayVersion + " could not be downloaded"}, {}};
    if (static_cast<long long>(download.response->body.size()) != item.length)
        return {Error{7, "the update " + item.displayVersion + " does not have its stated length"}, {}};
    // The signature covers the archive's bytes, so this needs the complete body; the cheaper
    // length comparison comes first.
    if (!verifySignature(download.response->body, item.signature, publicKey))
        return {Error{8, "the update " + item.displayVersion + "'s signature does not verify"}, {}};
    return {std::nullopt, std::move(download.response->body)};
}

// `lastUpdateCheckDate` does the reverse conversion, so both must keep using seconds held in a
// double.
double secondsSince1970(Platform::WallClock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream stream(text);
    // Empty lines are skipped because `isSafeMember` refuses an empty name, and one refusal
    // rejects the whole archive.
    for (std::string line; std::getline(stream, line);)
        if (!line.empty()) found.push_back(line);
    return found;
}

// Expects a path that has already been resolved. The error_code overload keeps a failed removal
// from throwing, so callers cannot tell whether the tree is gone.
void removeTree(const std::string& resolved) {
    std::error_code ignored;
    std::filesystem::remove_all(resolved, ignored);
}

// Unpacks beside the bundle and swaps by rename; the installed bundle is touched only by the
// final renames.
std::optional<Error> unpackAndSwap(const std::string& bundlePath, const std::string& archive, unsigned long long cycle) {
    auto& files = Platform::fileManager();
    auto parent = Platform::Files::parent(bundlePath);
    // Staging shares the bundle's parent directory because a rename cannot cross file systems.
    // Cycle 3, for example, uses ".Kestrova-update-3".
    auto staging = Platform::Files::join(parent, ".Kestrova-update-" + std::to_string(cycle));
    // tar and std::filesystem are given resolved paths, while the Platform::Files calls take the
    // unresolved ones; keep the two kinds apart when adding a step.
    auto resolvedStaging = files.resolve(staging);
    // Cycle numbers start again with each new updater, so an earlier run may have left a directory
    // of the same name.
    removeTree(resolvedStaging);
    auto unpacked = Platform::Files::join(staging, "unpacked");
    auto archivePath = Platform::Files::join(staging, "update.tar");
    auto cleanUp = [&] { removeTree(resolvedStaging); };
    if (!Platform::Files::createDirectories(unpacked) || !Platform::Files::writeAtomically(archivePath, archive)) {
        cleanUp();
        return Error{9, "the update cannot be staged"};
    }
    // The archive is listed before it is extracted, so every name is checked before tar writes any
    // member.
    auto listing = Platform::runProcess({kTar, {"-tf", files.resolve(archivePath)}}, kToolTimeout);
    if (listing.status != 0) {
        cleanUp();
        return Error{9, "the update archive cannot be read"};
    }
    for (auto& member : lines(listing.output))
        if (!isSafeMember(member)) {
            cleanUp();
            return Error{10, "the update archive holds an unsafe member: " + member};
        }
    // The two flags keep tar from applying the owners and exact permissions recorded in the
    // archive.
    auto extract = Platform::runProcess(
        {kTar, {"-xf", files.resolve(archivePath), "-C", files.resolve(unpacked), "--no-same-owner", "--no-same-permissions"}},
        kToolTimeout);
    // The archive must hold a top-level directory with the installed bundle's own name:
    // "/opt/Kestrova" gives "Kestrova", so "unpacked/Kestrova" must exist after extraction.
    auto name = bundlePath.substr(bundlePath.find_last_of('/') + 1);
    auto fresh = Platform::Files::join(unpacked, name);
    if (extract.status != 0 || !Platform::Files::isDirectory(fresh)) {
        cleanUp();
        return Error{11, "the update archive holds no " + name};
    }
    auto previous = Platform::Files::join(staging, "previous");
    // The old bundle moves aside first because a rename cannot replace a directory that has
    // contents. It stays in staging so that it can be moved back if the second rename fails.
    if (!Platform::Files::rename(bundlePath, previous)) {
        cleanUp();
        return Error{12, "the installed bundle cannot be moved aside"};
    }
    if (!Platform::Files::rename(fresh, bundlePath)) {
        Platform::Files::rename(previous, bundlePath);
        cleanUp();
        return Error{12, "the update cannot be moved into place"};
    }
    // This also deletes the old bundle, so it must come after the new one is in place.
    cleanUp();
    return std::nullopt;
}

} // namespace

FeedChoice chooseFromFeed(std::string_view body, const std::string& publicKey,
                          const std::set<std::string>& channels, long long runningBuild) {
    // Leaves `answered` false, since nothing has been verified at the points where it is used.
    auto malformed = [] { return FeedChoice{Error{4, "the update feed is malformed"}, {}}; };
    auto envelope = Platform::Outside::parseJson(body, largestFeed);
    if (!envelope || !envelope->is_object() || !envelope->contains("payload") ||
        !(*envelope)["payload"].is_string() || !envelope->contains("signature") ||
        !(*envelope)["signature"].is_string())
        return malformed();
    // This is the decoded string, with JSON escapes already resolved. The signature must therefore
    // cover the payload text itself, not its escaped form inside the envelope.
    const std::string& payload = (*envelope)["payload"].get_ref<const std::string&>();
    if (!verifySignature(payload, (*envelope)["signature"], publicKey))
        return {Error{4, "the update feed's signature does not verify"}, {}};
    // Signed by us, and still read with the same bounds: a key can leak.
    auto document = Platform::Outside::parseJson(payload, largestFeed);
    // The signature has verified by now, so even a malformed document sets `answered` and its
    // check time is recorded.
    if (!document || !document->is_object() || !document->contains("items") ||
        !(*document)["items"].is_array())
        return {Error{4, "the update feed is malformed"}, {}, true};

    std::optional<Item> newest;
    for (auto& entry : (*document)["items"]) {
        auto item = parseItem(entry);
        // An entry that cannot be parsed is skipped without failing the feed. An item without a
        // channel is open to everyone; one with a channel needs that name in `channels`.
        if (!item || (item->channel && !channels.contains(*item->channel))) continue;
        // The comparison is strict, so of two items with the same version the first in the feed
        // stays.
        if (!newest || item->version > newest->version) newest = std::move(item);
    }
    // With build 41 running and no channels allowed, items 40, 42 and 43 on "dev" give 42. With
    // build 42 running, the same feed gives `noUpdateError`.
    if (!newest || newest->version <= runningBuild) return {Error{noUpdateError, "no update found"}, {}, true};
    return {std::nullopt, std::move(*newest), true};
}

bool verifySignature(const std::string& bytes, const std::string& signatureBase64, const std::string& publicKeyBase64) {
    auto signature = Base64::decode(signatureBase64);
    auto key = Base64::decode(publicKeyBase64);
    // libsodium reads a fixed 64 signature bytes and 32 key bytes without being told their
    // lengths, so shorter input must be refused before the call.
    if (!signature || !key || signature->size() != crypto_sign_BYTES || key->size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       reinterpret_cast<const unsigned char*>(key->data())) == 0;
}

bool isSafeMember(const std::string& member) {
    if (member.empty() || member.front() == '/') return false;
    std::istringstream parts(member);
    // Whole components are compared, so "a/../b" is refused while "a/..b/c" passes.
    for (std::string part; std::getline(parts, part, '/');)
        if (part == "..") return false;
    return true;
}

// The delegates are held weakly because the class implementing both interfaces also owns the
// controller; strong pointers back to it could keep both alive forever.
Updater::Updater(std::weak_ptr<UpdaterDelegate> delegate, std::weak_ptr<UserDriverDelegate> userDriver)
    : delegate_(std::move(delegate)), userDriver_(std::move(userDriver)) {}

Updater::~Updater() {
    if (quitToken_) Platform::NotificationCenter::shared().removeObserver(*quitToken_);
}

bool Updater::automaticallyChecksForUpdates() const {
    auto& defaults = Platform::Defaults::standard();
    // Presence is tested first because a missing setting means on, which the boolean alone could
    // not express.
    return !defaults.object(automaticChecksKey) || defaults.boolean(automaticChecksKey);
}

void Updater::setAutomaticallyChecksForUpdates(bool on) {
    Platform::Defaults::standard().set(automaticChecksKey, on);
}

bool Updater::automaticallyDownloadsUpdates() const {
    return Platform::Defaults::standard().boolean(automaticDownloadsKey);
}

void Updater::setAutomaticallyDownloadsUpdates(bool on) {
    Platform::Defaults::standard().set(automaticDownloadsKey, on);
}

std::optional<Platform::WallClock::time_point> Updater::lastUpdateCheckDate() const {
    auto& defaults = Platform::Defaults::standard();
    // A missing setting means that no verified answer has been recorded yet, which callers must be
    // able to tell from a real time.
    if (!defaults.object(lastCheckKey)) return std::nullopt;
    auto since = std::chrono::duration<double>(defaults.number(lastCheckKey));
    return Platform::WallClock::time_point(
        std::chrono::duration_cast<Platform::WallClock::time_point::duration>(since));
}

std::optional<Item> Updater::updateForQuit() const {
    if (!staged_) return std::nullopt;
    return staged_->item;
}

std::optional<std::string> Updater::feedURL() const {
    return Platform::Bundle::main().infoString(feedURLKey);
}

std::optional<Error> Updater::start() {
    // A repeated start succeeds without adding a second timer or quit observer. A failed one
    // leaves `started_` false, so checks do nothing and start can be tried again.
    if (started_) return std::nullopt;
    auto feed = feedURL().value_or("");
    if (!feed.starts_with("https://") && !feed.starts_with("http://"))
        return Error{1, "the feed address \"" + feed + "\" is not a web address"};
    started_ = true;
    setCanCheck(true);
    schedule_ = Platform::Timer::repeating(Platform::Queue::main(), kScheduledInterval, kScheduledInterval,
                                           [weak = weak_from_this()] {
                                               // The updater owns this timer, so a strong capture
                                               // would keep the updater alive. The setting is read
                                               // at each tick, so a change applies without a
                                               // restart.
                                               auto self = weak.lock();
                                               if (self && self->automaticallyChecksForUpdates())
                                                   self->checkForUpdatesInBackground();
                                           });
    // At once as the program quits: an update downloaded for the quit goes in before the process ends.
    quitToken_ = Platform::NotificationCenter::shared().addObserver(
        Platform::Notifications::applicationWillTerminate,
        [weak = weak_from_this()](const Platform::Notification&) {
            if (auto self = weak.lock()) self->installAtQuit();
        });
    return std::nullopt;
}

void Updater::observeCanCheckForUpdates(std::function<void(bool)> observer) {
    observer_ = std::move(observer);
    // Setting the unchanged value again is what delivers the current state to the new observer,
    // which replaces any earlier one.
    setCanCheck(canCheck_);
}

void Updater::setCanCheck(bool value) {
    canCheck_ = value;
    if (!observer_) return;
    // The observer and value are copied, so a queued call reports the value as it was set, even if
    // either has changed since.
    Platform::Queue::main()->async([observer = observer_, value] { observer(value); });
}

void Updater::checkForUpdates() {
    beginCycle(Initiator::User);
}

void Updater::checkForUpdatesInBackground() {
    beginCycle(Initiator::Scheduled);
}

void Updater::resetUpdateCycle() {
    // With cycle 5 in flight this gives 6 and the next check gets 7, so results carrying 5 are
    // ignored. The transfer itself is not stopped, and new work waits behind it on the serial
    // queue.
    ++cycle_;
    inFlight_ = false;
    setCanCheck(started_);
}

void Updater::beginCycle(Initiator initiator) {
    // A request made while a cycle is in flight is ignored, not queued, and that includes one from
    // the user.
    if (!started_ || inFlight_) return;
    inFlight_ = true;
    setCanCheck(false);
    auto cycle = ++cycle_;
    auto bundle = Platform::Bundle::main();
    auto feed = bundle.infoString(feedURLKey).value_or("");
    auto key = bundle.infoString(publicKeyKey).value_or("");
    // Item versions are compared with this number, so the bundle version must be a plain integer;
    // a missing or other value counts as build 0.
    auto build = number(bundle.infoString("CFBundleVersion").value_or("0")).value_or(0);
    std::set<std::string> channels;
    // The delegate is asked here, on the calling thread, because its methods belong to the main
    // thread; the background work gets a copy of the answer.
    if (auto delegate = delegate_.lock()) channels = delegate->allowedChannels();
    queue_->async([weak = weak_from_this(), cycle, initiator, feed, key, build, channels] {
        auto result = fetchFeed(feed, key, channels, build);
        Platform::Queue::main()->async([weak, cycle, initiator, result = std::move(result)]() mutable {
            auto self = weak.lock();
            // This test comes before anything is stored, so a forgotten cycle does not change the
            // last check time either.
            if (!self || cycle != self->cycle_) return;
            if (result.answered)
                Platform::Defaults::standard().set(lastCheckKey,
                                                   secondsSince1970(Platform::WallClock::now()));
            if (result.error) {
                self->tellResult(initiator, result.error);
                self->finish(cycle, result.error);
                return;
            }
            self->found(cycle, initiator, std::move(result.item));
        });
    });
}

void Updater::tellResult(Initiator initiator, const std::optional<Error>& error) {
    // Scheduled checks stay quiet about failures and about finding nothing; the delegate still
    // hears the outcome through `finish`.
    if (initiator != Initiator::User || !driver_) return;
    if (!error || error->code == noUpdateError)
        driver_->showResult(UserDriver::Outcome::upToDate, {});
    else
        driver_->showResult(UserDriver::Outcome::failed, error->localizedDescription);
}

void Updater::found(unsigned long long cycle, Initiator initiator, Item item) {
    // Read once, so what the window says about Later matches what Later does, even if the setting
    // changes while the window is open.
    bool forQuit = automaticallyDownloadsUpdates();
    auto stage = [weak = weak_from_this(), cycle, item](std::string archive) {
        auto self = weak.lock();
        if (!self || cycle != self->cycle_) return;
        // Replaces any archive staged earlier. The cycle then finishes, so new checks are possible
        // while this one waits for the quit.
        self->staged_ = Staged{item, std::move(archive)};
        self->finish(cycle, std::nullopt);
    };
    // Allowed to download on its own: nothing to ask, it goes in as the program quits.
    if (initiator == Initiator::Scheduled && forQuit) {
        download(cycle, item, false, stage);
        return;
    }
    // With no driver there is nobody to ask, so the cycle ends without an error and without a
    // download.
    if (!driver_) {
        finish(cycle, std::nullopt);
        return;
    }
    auto userDriver = userDriver_.lock();
    bool gentle = initiator == Initiator::Scheduled && userDriver &&
                  userDriver->supportsGentleScheduledUpdateReminders();
    // The cycle remains in flight until the reply arrives, so daily checks in the meantime do
    // nothing.
    driver_->showUpdateFound(
        {item, gentle, forQuit}, [weak = weak_from_this(), cycle, item, forQuit, stage](bool install) {
            auto self = weak.lock();
            // The user may answer long after a reset, so the reply must still belong to the
            // current cycle.
            if (!self || cycle != self->cycle_) return;
            if (install) {
                self->download(cycle, item, true, [weak, cycle, item](std::string archive) {
                    auto again = weak.lock();
                    if (again && cycle == again->cycle_) again->install(cycle, item, std::move(archive));
                });
                return;
            }
            // Later: without automatic downloads nothing is installed.
            if (forQuit)
                self->download(cycle, item, false, stage);
            else
                self->finish(cycle, std::nullopt);
        });
}

void Updater::download(unsigned long long cycle, Item item, bool shown,
                       std::function<void(std::string)> verified) {
    auto key = Platform::Bundle::main().infoString(publicKeyKey).value_or("");
    if (shown && driver_) driver_->showDownloadProgress(0, item.length);
    // The transfer's thread reports as often as bytes arrive; the window hears the newest count once
    // per turn of the main queue.
    auto latest = std::make_shared<std::atomic<long long>>(0);
    auto pending = std::make_shared<std::atomic<bool>>(false);
    std::function<void(size_t)> received;
    if (shown)
        received = [weak = weak_from_this(), cycle, latest, pending, expected = item.length](size_t bytes) {
            latest->store(static_cast<long long>(bytes));
            // Only the first report since the last main-queue turn queues an update. If 1000, 2000
            // and 3000 bytes arrive before that turn runs, one call is queued and it shows 3000.
            if (pending->exchange(true)) return;
            Platform::Queue::main()->async([weak, cycle, latest, pending, expected] {
                // Cleared before the count is read, so bytes arriving after the read can queue
                // another turn instead of going unshown.
                pending->store(false);
                auto self = weak.lock();
                if (self && cycle == self->cycle_ && self->driver_)
                    self->driver_->showDownloadProgress(latest->load(), expected);
            });
        };
    queue_->async([weak = weak_from_this(), cycle, item, key, shown, received,
                   verified = std::move(verified)] {
        auto result = downloadVerified(item, key, received);
        Platform::Queue::main()->async([weak, cycle, shown, result = std::move(result), verified]() mutable {
            auto self = weak.lock();
            if (!self || cycle != self->cycle_) return;
            if (result.error) {
                // `shown` is set only after the user chose Install, so the failure is reported as
                // theirs even if a scheduled check found the update.
                if (shown) self->tellResult(Initiator::User, result.error);
                self->finish(cycle, result.error);
                return;
            }
            // The callback takes over the cycle and must lead to `finish`, or `inFlight_` stays
            // set and later checks are ignored.
            verified(std::move(result.archive));
        });
    });
}

void Updater::install(unsigned long long cycle, Item item, std::string archive) {
    if (cycle != cycle_) return;
    if (driver_) driver_->showResult(UserDriver::Outcome::installing, item.displayVersion);
    // Told before the bundle is touched, so the notice also goes out for an install that then
    // fails.
    if (auto delegate = delegate_.lock()) delegate->willInstallUpdate(item);
    auto bundlePath = Platform::Bundle::main().bundlePath;
    if (auto error = unpackAndSwap(bundlePath, archive, cycle)) {
        if (driver_) driver_->showResult(UserDriver::Outcome::failed, error->localizedDescription);
        finish(cycle, error);
        return;
    }
    // Drops any older archive staged for the quit; otherwise `installAtQuit` could put it over the
    // bundle just installed.
    staged_.reset();
    // Comes before terminating so that the delegate hears the end of the cycle while the program
    // still runs.
    finish(cycle, std::nullopt);
    Resume::startRelaunchCommand();
    Platform::application().terminate();
}

void Updater::installAtQuit() {
    // Emptied before the work starts, so a second quit notice finds nothing to install.
    auto staged = std::exchange(staged_, std::nullopt);
    if (!staged) return;
    if (auto delegate = delegate_.lock()) delegate->willInstallUpdate(staged->item);
    // The raised number names a new staging directory and makes callbacks still in flight stale.
    // Failure is only logged, because this update's cycle already finished when it was staged.
    if (auto error = unpackAndSwap(Platform::Bundle::main().bundlePath, staged->archive, ++cycle_))
        Log::write("update at quit failed: " + error->localizedDescription);
}

void Updater::finish(unsigned long long cycle, std::optional<Error> error) {
    if (cycle != cycle_) return;
    // The state is reset before the delegate is called, so the delegate may start another check
    // from its callback.
    inFlight_ = false;
    setCanCheck(true);
    if (auto delegate = delegate_.lock()) delegate->didFinishUpdateCycle(error);
}

// Members are initialised in their declared order: `updater_` copies `userDriver` before `driver_`
// moves from it. Swapping the two declarations would hand the updater an empty pointer.
StandardUpdaterController::StandardUpdaterController(std::weak_ptr<UpdaterDelegate> delegate,
                                                     std::weak_ptr<UserDriverDelegate> userDriver)
    : updater_(std::make_shared<Updater>(std::move(delegate), userDriver)),
      driver_(std::make_shared<StandardUserDriver>(std::move(userDriver))) {
    updater_->setUserDriver(driver_);
}

} // namespace Kestrova::UpdateFramework
