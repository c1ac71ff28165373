#include "Kestrova/Services/UpdaterFramework.hpp"

#include "Kestrova/Services/Resume.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Platform/Application.hpp"
#include "Platform/FileManager.hpp"
#include "Platform/Files.hpp"
#include "Platform/Http.hpp"
#include "Platform/Outside.hpp"
#include "Platform/Process.hpp"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace Kestrova::UpdateFramework {

using Platform::seconds;

namespace {

constexpr auto kFeedTimeout = seconds(30);
constexpr auto kDownloadTimeout = seconds(300);
constexpr auto kToolTimeout = seconds(60);
constexpr auto kScheduledInterval = std::chrono::hours(24);
constexpr const char* kTar = "/usr/bin/tar";

std::optional<std::string> fromBase64(const std::string& text) {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) std::abort(); // no safe randomness or verification without it
    });
    std::string bytes(text.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::optional<long long> number(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<long long>();
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
        return std::nullopt;
    return std::stoll(text);
}

std::optional<Item> parseItem(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::nullopt;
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
    return Item{*version, *display, text("channel"), *url, *length, text("signature").value_or("")};
}

struct Found {
    std::optional<Error> error;
    Item item;
    std::string archive;
};

Found failed(int code, std::string description) {
    return {Error{code, std::move(description)}, {}, {}};
}

// Everything up to a verified archive; runs off the main thread and touches nothing on disk.
Found fetchVerified(const std::string& feedURL, const std::string& publicKey, const std::set<std::string>& channels,
                    long long runningBuild) {
    auto key = fromBase64(publicKey);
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
        return {choice.error, {}, {}};
    }
    auto newest = std::make_optional(std::move(choice.item));
    if (newest->signature.empty()) return failed(5, "the update " + newest->displayVersion + " is not signed");
    auto download = Platform::Http::perform([&] {
        Platform::Http::Request request("GET", newest->url);
        request.timeout = kDownloadTimeout;
        request.maximumBodyBytes = static_cast<size_t>(std::max(newest->length, 0LL));
        return request;
    }());
    if (!download.succeeded()) return failed(6, "the update " + newest->displayVersion + " could not be downloaded");
    if (static_cast<long long>(download.response->body.size()) != newest->length)
        return failed(7, "the update " + newest->displayVersion + " does not have its stated length");
    if (!verifySignature(download.response->body, newest->signature, publicKey))
        return failed(8, "the update " + newest->displayVersion + "'s signature does not verify");
    return {std::nullopt, *newest, std::move(download.response->body)};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty()) found.push_back(line);
    return found;
}

void removeTree(const std::string& resolved) {
    std::error_code ignored;
    std::filesystem::remove_all(resolved, ignored);
}

// Unpacks beside the bundle and swaps by rename; the installed bundle is touched only by the
// final renames.
std::optional<Error> unpackAndSwap(const std::string& bundlePath, const std::string& archive, unsigned long long cycle) {
    auto& files = Platform::fileManager();
    auto parent = Platform::Files::parent(bundlePath);
    auto staging = Platform::Files::join(parent, ".Kestrova-update-" + std::to_string(cycle));
    auto resolvedStaging = files.resolve(staging);
    removeTree(resolvedStaging);
    auto unpacked = Platform::Files::join(staging, "unpacked");
    auto archivePath = Platform::Files::join(staging, "update.tar");
    auto cleanUp = [&] { removeTree(resolvedStaging); };
    if (!Platform::Files::createDirectories(unpacked) || !Platform::Files::writeAtomically(archivePath, archive)) {
        cleanUp();
        return Error{9, "the update cannot be staged"};
    }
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
    auto extract = Platform::runProcess(
        {kTar, {"-xf", files.resolve(archivePath), "-C", files.resolve(unpacked), "--no-same-owner", "--no-same-permissions"}},
        kToolTimeout);
    auto name = bundlePath.substr(bundlePath.find_last_of('/') + 1);
    auto fresh = Platform::Files::join(unpacked, name);
    if (extract.status != 0 || !Platform::Files::isDirectory(fresh)) {
        cleanUp();
        return Error{11, "the update archive holds no " + name};
    }
    auto previous = Platform::Files::join(staging, "previous");
    if (!Platform::Files::rename(bundlePath, previous)) {
        cleanUp();
        return Error{12, "the installed bundle cannot be moved aside"};
    }
    if (!Platform::Files::rename(fresh, bundlePath)) {
        Platform::Files::rename(previous, bundlePath);
        cleanUp();
        return Error{12, "the update cannot be moved into place"};
    }
    cleanUp();
    return std::nullopt;
}

} // namespace

FeedChoice chooseFromFeed(std::string_view body, const std::string& publicKey,
                          const std::set<std::string>& channels, long long runningBuild) {
    auto malformed = [] { return FeedChoice{Error{4, "the update feed is malformed"}, {}}; };
    auto envelope = Platform::Outside::parseJson(body, largestFeed);
    if (!envelope || !envelope->is_object() || !envelope->contains("payload") ||
        !(*envelope)["payload"].is_string() || !envelope->contains("signature") ||
        !(*envelope)["signature"].is_string())
        return malformed();
    const std::string& payload = (*envelope)["payload"].get_ref<const std::string&>();
    if (!verifySignature(payload, (*envelope)["signature"], publicKey))
        return {Error{4, "the update feed's signature does not verify"}, {}};
    // Signed by us, and still read with the same bounds: a key can leak.
    auto document = Platform::Outside::parseJson(payload, largestFeed);
    if (!document || !document->is_object() || !document->contains("items") ||
        !(*document)["items"].is_array())
        return malformed();

    std::optional<Item> newest;
    for (auto& entry : (*document)["items"]) {
        auto item = parseItem(entry);
        if (!item || (item->channel && !channels.contains(*item->channel))) continue;
        if (!newest || item->version > newest->version) newest = std::move(item);
    }
    if (!newest || newest->version <= runningBuild) return {Error{noUpdateError, "no update found"}, {}};
    return {std::nullopt, std::move(*newest)};
}

bool verifySignature(const std::string& bytes, const std::string& signatureBase64, const std::string& publicKeyBase64) {
    auto signature = fromBase64(signatureBase64);
    auto key = fromBase64(publicKeyBase64);
    if (!signature || !key || signature->size() != crypto_sign_BYTES || key->size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       reinterpret_cast<const unsigned char*>(key->data())) == 0;
}

bool isSafeMember(const std::string& member) {
    if (member.empty() || member.front() == '/') return false;
    std::istringstream parts(member);
    for (std::string part; std::getline(parts, part, '/');)
        if (part == "..") return false;
    return true;
}

Updater::Updater(std::weak_ptr<UpdaterDelegate> delegate, std::weak_ptr<UserDriverDelegate> userDriver)
    : delegate_(std::move(delegate)), userDriver_(std::move(userDriver)) {}

Updater::~Updater() = default;

std::optional<std::string> Updater::feedURL() const {
    return Platform::Bundle::main().infoString(feedURLKey);
}

std::optional<Error> Updater::start() {
    if (started_) return std::nullopt;
    auto feed = feedURL().value_or("");
    if (!feed.starts_with("https://") && !feed.starts_with("http://"))
        return Error{1, "the feed address \"" + feed + "\" is not a web address"};
    started_ = true;
    setCanCheck(true);
    schedule_ = Platform::Timer::repeating(Platform::Queue::main(), kScheduledInterval, kScheduledInterval,
                                           [weak = weak_from_this()] {
                                               if (auto self = weak.lock()) self->checkForUpdatesInBackground();
                                           });
    return std::nullopt;
}

void Updater::observeCanCheckForUpdates(std::function<void(bool)> observer) {
    observer_ = std::move(observer);
    setCanCheck(canCheck_);
}

void Updater::setCanCheck(bool value) {
    canCheck_ = value;
    if (!observer_) return;
    Platform::Queue::main()->async([observer = observer_, value] { observer(value); });
}

void Updater::checkForUpdates() {
    beginCycle(Initiator::User);
}

void Updater::checkForUpdatesInBackground() {
    beginCycle(Initiator::Scheduled);
}

void Updater::resetUpdateCycle() {
    ++cycle_;
    inFlight_ = false;
    setCanCheck(started_);
}

void Updater::beginCycle(Initiator) {
    if (!started_ || inFlight_) return;
    inFlight_ = true;
    setCanCheck(false);
    auto cycle = ++cycle_;
    auto bundle = Platform::Bundle::main();
    auto feed = bundle.infoString(feedURLKey).value_or("");
    auto key = bundle.infoString(publicKeyKey).value_or("");
    auto build = number(bundle.infoString("CFBundleVersion").value_or("0")).value_or(0);
    std::set<std::string> channels;
    if (auto delegate = delegate_.lock()) channels = delegate->allowedChannels();
    queue_->async([weak = weak_from_this(), cycle, feed, key, build, channels] {
        auto found = fetchVerified(feed, key, channels, build);
        Platform::Queue::main()->async([weak, cycle, found = std::move(found)]() mutable {
            auto self = weak.lock();
            if (!self || cycle != self->cycle_) return;
            if (found.error) {
                self->finish(cycle, found.error);
                return;
            }
            self->install(cycle, std::move(found.item), std::move(found.archive));
        });
    });
}

void Updater::install(unsigned long long cycle, Item item, std::string archive) {
    if (auto driver = userDriver_.lock()) driver->willHandleShowingUpdate();
    Platform::application().runModalAlert(
        {"A new version of Kestrova is ready", "Kestrova " + item.displayVersion + " installs now and opens again."});
    if (cycle != cycle_) return;
    if (auto delegate = delegate_.lock()) delegate->willInstallUpdate(item);
    auto bundlePath = Platform::Bundle::main().bundlePath;
    if (auto error = unpackAndSwap(bundlePath, archive, cycle)) {
        finish(cycle, error);
        return;
    }
    finish(cycle, std::nullopt);
    Resume::startRelaunchCommand();
    Platform::application().terminate();
}

void Updater::finish(unsigned long long cycle, std::optional<Error> error) {
    if (cycle != cycle_) return;
    inFlight_ = false;
    setCanCheck(true);
    if (auto delegate = delegate_.lock()) delegate->didFinishUpdateCycle(error);
}

} // namespace Kestrova::UpdateFramework
