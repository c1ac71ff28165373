/*
 * Turns usage calls into JSON event records, holds them in a bounded queue in memory with a copy
 * on disk, and uploads them in batches. Public calls hop onto one serial queue, where enqueue adds
 * a record, schedulePersist writes the file a little later and flushLocked posts the oldest
 * records. uploadEnded then drops what was accepted and carries on until nothing is left or an
 * upload fails. Per-day counts live in the settings instead, and rollOver turns a finished day
 * into an event. The private methods take no lock and rely on running on that serial queue.
 */
#include "Kestrova/Services/Analytics.hpp"

#include "Kestrova/Services/CrashReporter.hpp"
#include "Kestrova/Support/BuildSettings.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Components.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Files.hpp"
#include "Platform/Http.hpp"
#include "Platform/Lock.hpp"
#include "Platform/MetricManager.hpp"
#include "Platform/Outside.hpp"
#include "Platform/ProcessInfo.hpp"
#include "Platform/WriteFailures.hpp"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <set>
#include <nlohmann/json.hpp>

namespace Kestrova {

using Platform::seconds;

namespace {

// Indexed by the numeric value of Feature, so the order must match the enum. The names are also
// the keys of the stored daily counts and the stems of the summary's "_count" properties; renaming
// one would orphan counts already saved.
constexpr std::array<std::string_view, 5> featureNames = {"edit", "click", "clickAction", "scroll", "safari"};
constexpr size_t kMaximumPending = 500;
// Both the most records one upload carries and the number waiting that triggers an upload.
constexpr size_t kBatchSize = 50;
constexpr auto kFlushInterval = seconds(60);
// Events recorded within this delay share one file write.
constexpr auto kPersistDelay = seconds(5);
constexpr auto kUploadTimeout = seconds(15);
// Much shorter than the upload timeout, so a slow server cannot hold up quitting.
constexpr auto kExitWait = seconds(1.5);
constexpr size_t kRecentNames = 8;
// 500 records with call stacks of 7000 characters stay well inside this.
constexpr size_t kLargestQueueFile = 16 * 1024 * 1024;
// Each of these makes the process a developer tool, which never sends.
constexpr std::string_view kToolSwitches[] = {"--testhost", "--render-ui", "--settings-preview", "--feedback-preview"};

// Through the settings store, so that `analyticsEnabled` has its registered default.
Prefs& prefs() {
    return Prefs::shared();
}


// Days since 1970-01-01 of a yyyy-MM-dd day; absent when it is no such day.
std::optional<long long> civilDays(const std::string& day) {
    int year, month, date;
    char extra;
    // The trailing %c catches leftovers: a clean day fills exactly three fields, while
    // "2024-1-1xx" also has ten characters but fills a fourth and is refused.
    if (day.size() != 10 || std::sscanf(day.c_str(), "%4d-%2d-%2d%c", &year, &month, &date, &extra) != 3) return std::nullopt;
    if (month < 1 || month > 12 || date < 1 || date > 31) return std::nullopt;
    // Years are counted from March, which puts the leap day at the end of the year. 1970-01-01
    // becomes year 1969, era 4, year of era 369, day of year 306 and day of era 135080; 4 * 146097
    // + 135080 - 719468 gives 0.
    year -= month <= 2;
    long long era = (year >= 0 ? year : year - 399) / 400;
    long long yearOfEra = year - era * 400;
    long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + date - 1;
    long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// One value that is not an integer disqualifies the whole table, and callers then start from an
// empty one. An empty object passes.
bool isCountTable(const nlohmann::json& counts) {
    if (!counts.is_object()) return false;
    return std::all_of(counts.begin(), counts.end(), [](auto& value) { return value.is_number_integer(); });
}

// Events carry text from outside (a crash report's lines, an application's name); a byte that is
// not UTF-8 must not stop the queue from being written or sent.
std::string dumpOutsideText(const nlohmann::json& value) {
    // The library's default handler throws on an invalid byte; this one writes U+FFFD in its
    // place.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An empty array passes, so a queue file holding "[]" decodes to no records rather than counting
// as corrupt.
bool isArrayOfObjects(const nlohmann::json& value) {
    return value.is_array() && std::all_of(value.begin(), value.end(), [](auto& item) { return item.is_object(); });
}

// major.minor.patch, whatever the platform reports.
std::string osVersion() {
    auto reported = Platform::ProcessInfo::current().osVersion;
    // Parts that are not reported stay 0 and parts after the third are ignored: "14.5" gives
    // "14.5.0". A piece without leading digits also reads as 0.
    std::array<long, 3> parts{0, 0, 0};
    size_t index = 0;
    for (size_t start = 0; start <= reported.size() && index < parts.size(); ++index) {
        auto end = reported.find('.', start);
        auto piece = reported.substr(start, end == std::string::npos ? std::string::npos : end - start);
        parts[index] = std::strtol(piece.c_str(), nullptr, 10);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

std::string randomUUID() {
    std::random_device source;
    std::array<unsigned char, 16> bytes;
    for (auto& byte : bytes)
        byte = static_cast<unsigned char>(source());
    // The high four bits of byte 6 carry UUID version 4 and the top two bits of byte 8 the
    // standard variant: 0xff becomes 0x4f in the first and 0xbf in the second. The other bits stay
    // random.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    std::string text;
    char hex[3];
    for (size_t index = 0; index < bytes.size(); ++index) {
        // Hyphens before these bytes give the usual groups of 8, 4, 4, 4 and 12 hex digits.
        if (index == 4 || index == 6 || index == 8 || index == 10) text += '-';
        std::snprintf(hex, sizeof hex, "%02x", bytes[index]);
        text += hex;
    }
    return text;
}

} // namespace

std::string_view Analytics::rawValue(Feature feature) {
    return featureNames[static_cast<std::size_t>(feature)];
}

Analytics::Configuration Analytics::Configuration::fromBuildSettings() {
    return {BuildSettings::statisticsHost, BuildSettings::statisticsApiKey, BuildSettings::bundleIdentifier,
            BuildSettings::statisticsLib, Platform::Files::join(SupportFolder::path(), "analytics-queue.json")};
}

Analytics& Analytics::shared() {
    return Platform::shared<Analytics>();
}

std::shared_ptr<Analytics> Analytics::sharedPointer() {
    return Platform::sharedPointer<Analytics>();
}

Analytics::Analytics() : Analytics(Configuration::fromBuildSettings()) {}

Analytics::Analytics(Configuration configuration) : configuration_(std::move(configuration)) {}

Analytics::~Analytics() = default;

// Sending needs the release bundle identifier, no opt-out variable in the environment, no tool
// switch among the arguments and the user's setting. It is evaluated afresh at each call, so
// switching the setting off takes effect for the next queued operation without a restart.
bool Analytics::canSend() const {
    if (Platform::Bundle::main().bundleIdentifier != configuration_.releaseBundleIdentifier) return false;
    auto process = Platform::ProcessInfo::current();
    if (process.environment.contains("KESTROVA_NO_ANALYTICS")) return false;
    // Starts at 1 because argument 0 is the program itself.
    for (size_t index = 1; index < process.arguments.size(); ++index)
        for (auto tool : kToolSwitches)
            if (process.arguments[index] == tool) return false;
    return prefs()[Settings::analyticsEnabled];
}

// The instance must already be owned by a shared_ptr: otherwise weak_from_this is empty and the
// queued block does nothing. The reporter gets a weak pointer too, since this object owns it and a
// strong one would form a cycle.
void Analytics::start() {
    if (!metrics_) metrics_ = std::make_shared<CrashReporter>(weak_from_this());
    queue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->startOnQueue();
    });
    // Diagnostics of earlier crashes only reach a run that may send them.
    if (canSend()) Platform::metricManager().add(metrics_);
}

void Analytics::startOnQueue() {
    // A second start would load the file again and queue its events twice.
    if (started_) return;
    started_ = true;
    // Loaded before this launch's own events are added, so that the older events keep their place
    // at the front and leave first.
    loadQueueFile();
    if (!canSend()) {
        // With sending off, events left from an earlier run are discarded; writing the empty queue
        // deletes the file.
        pending_.clear();
        writeQueueFile();
        return;
    }
    if (!prefs()[Settings::analyticsFirstLaunchSent]) {
        // The flag is set before the event is queued, so the event is made at most once per
        // settings store.
        prefs().set(Settings::analyticsFirstLaunchSent, true);
        enqueue("app_first_launch", nlohmann::json::object());
    }
    enqueue("app_launched", {{"onboarding_done", prefs()[Settings::onboardingDone]}});
    // Before the flush, so that the summary of an earlier day can leave with this launch's first
    // upload.
    rollOver();
    flushLocked(nullptr);
    flushTimer_ = Platform::Timer::repeating(queue_, kFlushInterval, kFlushInterval, [weak = weak_from_this()] {
        auto self = weak.lock();
        // Checked on every tick because the setting can change while the timer runs.
        if (!self || !self->canSend()) return;
        self->rollOver();
        self->flushLocked(nullptr);
    });
}

void Analytics::track(const std::string& event) {
    track(event, nlohmann::json::object());
}

void Analytics::track(const std::string& event, nlohmann::json properties) {
    queue_->async([weak = weak_from_this(), event, properties = std::move(properties)] {
        auto self = weak.lock();
        // The check runs on the queue at the moment the event would be added; a refused event is
        // dropped, not held back for later.
        if (self && self->canSend()) self->enqueue(event, properties);
    });
}

void Analytics::use(Feature feature) {
    queue_->async([weak = weak_from_this(), feature] {
        if (auto self = weak.lock()) self->count(feature);
    });
}

void Analytics::permissions(bool accessibility, bool inputMonitoring) {
    queue_->async([weak = weak_from_this(), accessibility, inputMonitoring] {
        if (auto self = weak.lock()) self->reportPermissions(accessibility, inputMonitoring);
    });
}

// Writes the queue file, starts a last upload and blocks the caller until that ends or the wait
// runs out. It must not be called on the statistics queue: the block it waits for could not run
// there, and the full wait would pass.
void Analytics::flushAtExit() {
    struct Signal {
        Platform::Lock lock;
        Platform::Condition condition;
        bool done = false;
        void raise() {
            std::unique_lock held(lock);
            done = true;
            condition.notifyAll();
        }
    };
    // Shared with the queued block, which may still run after the wait below has timed out and
    // this function has returned.
    auto signal = std::make_shared<Signal>();
    queue_->async([weak = weak_from_this(), signal] {
        auto self = weak.lock();
        if (!self || !self->canSend()) {
            signal->raise();
            return;
        }
        // Written before the upload starts, so the events are on disk even if the process ends
        // before the server answers.
        self->writeQueueFile();
        self->flushLocked([signal] { signal->raise(); });
    });
    std::unique_lock held(signal->lock);
    // An upload still out by then goes with the process; its events are in the file.
    signal->condition.waitUntil(held, Platform::Clock::now() + kExitWait, [&] { return signal->done; });
}

void Analytics::flushNow(std::function<void()> done) {
    queue_->async([weak = weak_from_this(), done = std::move(done)] {
        // Both paths go through this, so done reaches the main queue even when sending is off or
        // the service is gone.
        auto onMain = [done] { Platform::Queue::main()->async(done); };
        auto self = weak.lock();
        if (!self || !self->canSend()) {
            onMain();
            return;
        }
        self->flushLocked(onMain);
    });
}

void Analytics::debugInfo(std::function<void(DebugInfo)> callback) {
    queue_->async([weak = weak_from_this(), callback = std::move(callback)] {
        auto self = weak.lock();
        if (!self) return;
        DebugInfo info{self->canSend(), static_cast<int>(self->pending_.size()), {}};
        for (auto record = self->pending_.rbegin();
             record != self->pending_.rend() && info.recent.size() < kRecentNames; ++record) {
            // Records loaded from the file are only known to be objects, so one without a text
            // name is passed over here while still counting as pending.
            auto name = record->event->find("event");
            if (name != record->event->end() && name->is_string()) info.recent.push_back(*name);
        }
        Platform::Queue::main()->async([callback, info] { callback(info); });
    });
}

nlohmann::json Analytics::baseProperties() const {
    auto bundle = Platform::Bundle::main();
    return {{"app_version", bundle.infoString("CFBundleShortVersionString").value_or("unknown")},
            {"app_build", bundle.infoString("CFBundleVersion").value_or("unknown")},
            {"os_version", osVersion()},
            {"arch", "arm64"},
            {"$lib", configuration_.lib},
            {"$process_person_profile", false},
            {"$geoip_disable", true},
            {"$ip", "0.0.0.0"}};
}

// The identifier is made on first need and then kept in the settings, so later events and later
// runs carry the same one.
std::string Analytics::installID() {
    if (auto stored = prefs()[Settings::analyticsInstallID]) return *stored;
    auto made = randomUUID();
    prefs().set(Settings::analyticsInstallID, made);
    return made;
}

// Expects canSend to have been checked by the caller. The record is complete once it is queued: a
// later change of version or identifier does not alter it.
void Analytics::enqueue(const std::string& event, const nlohmann::json& properties) {
    auto merged = baseProperties();
    for (auto& [key, value] : properties.items())
        merged[key] = value;
    pending_.push_back({nextSequence_++,
                        nlohmann::json{{"event", event},
                                       {"distinct_id", installID()},
                                       {"properties", merged},
                                       {"timestamp", Log::timestamp(Platform::WallClock::now())}}});
    // The oldest go first: with 500 waiting, a new event pushes out the one at the front.
    while (pending_.size() > kMaximumPending)
        pending_.pop_front();
    schedulePersist();
    // After a failed upload the queue may still hold 50 or more, and then the next event tries
    // again without waiting for the timer.
    if (pending_.size() >= kBatchSize) flushLocked(nullptr);
}

// The first event of a burst arms the write and the rest find the flag set, so the file is written
// once per delay and not once per event.
void Analytics::schedulePersist() {
    if (persistScheduled_) return;
    persistScheduled_ = true;
    queue_->asyncAfter(kPersistDelay, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared first, so that an event arriving after this write arms a new one.
        self->persistScheduled_ = false;
        self->writeQueueFile();
    });
}

void Analytics::writeQueueFile() {
    const auto& path = configuration_.queueFile;
    // No file stands for an empty queue, so the next start finds nothing to load.
    if (pending_.empty()) {
        Platform::Files::remove(path);
        return;
    }
    Platform::Files::createDirectories(Platform::Files::parent(path));
    std::vector<nlohmann::json> records;
    for (auto& record : pending_)
        records.push_back(*record.event);
    Platform::Files::createDirectories(Platform::Files::parent(path));
    auto written = Platform::Files::writeAtomicallySaying(path, encodeQueueFile(records));
    if (!written.written) Platform::reportWriteFailure(path, written.cause); // the events stay in memory
}

void Analytics::loadQueueFile() {
    const auto& path = configuration_.queueFile;
    auto file = Platform::Files::readBounded(path, kLargestQueueFile);
    using Outcome = Platform::Files::BoundedRead::Outcome;
    if (file.outcome == Outcome::Link) {
        // Read through, it would send whatever file it points at.
        Platform::Files::remove(path);
        Log::write("analytics-queue.json is a link: removed, not read");
        return;
    }
    // Nothing to load; a file that cannot be read is left in place.
    if (file.outcome == Outcome::Missing || file.outcome == Outcome::Unreadable) return;
    // An outcome other than a full read, such as a file over the size limit, is treated like
    // content that does not decode.
    auto records = file.outcome == Outcome::Read ? decodeQueueFile(file.bytes) : std::nullopt;
    if (!records) {
        // Kept for a look before the next write replaces it.
        Platform::Files::rename(path, path + ".corrupt");
        return;
    }
    for (auto& record : *records)
        pending_.push_back({nextSequence_++, std::move(record)});
}

std::optional<std::vector<nlohmann::json>> Analytics::decodeQueueFile(std::string_view bytes) {
    auto parsed = Platform::Outside::parseJson(bytes, kLargestQueueFile);
    if (!parsed || !isArrayOfObjects(*parsed)) return std::nullopt;
    // Keeps the tail, which holds the newest: of 620 records the first 120 are skipped and 120 to
    // 619 are kept.
    size_t skip = parsed->size() > kMaximumPending ? parsed->size() - kMaximumPending : 0;
    std::vector<nlohmann::json> records;
    for (size_t index = skip; index < parsed->size(); ++index)
        records.push_back(std::move((*parsed)[index]));
    return records;
}

std::string Analytics::encodeQueueFile(const std::vector<nlohmann::json>& records) {
    return dumpOutsideText(records);
}

// Sends the oldest records, at most one batch, and allows one upload at a time. When an upload is
// already out or nothing waits, done runs at once, before this returns.
void Analytics::flushLocked(std::function<void()> done) {
    if (flushing_ || pending_.empty()) {
        if (done) done();
        return;
    }
    flushing_ = true;
    std::vector<unsigned long long> sent;
    auto batch = nlohmann::json::array();
    for (size_t index = 0; index < std::min(kBatchSize, pending_.size()); ++index) {
        // The records stay in pending_ while the upload runs, so a failure loses nothing. The
        // sequence numbers tell uploadEnded which ones to remove, as positions may have shifted by
        // then.
        sent.push_back(pending_[index].sequence);
        batch.push_back(*pending_[index].event);
    }
    auto body = dumpOutsideText({{"api_key", configuration_.apiKey},
                                 {"batch", batch},
                                 {"sent_at", Log::timestamp(Platform::WallClock::now())}});
    Platform::Http::Request request("POST", configuration_.host);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = std::move(body);
    request.timeout = kUploadTimeout;
    // The completion re-enters the statistics queue before it touches any state.
    Platform::Http::send(std::move(request), queue_,
                         [weak = weak_from_this(), sent = std::move(sent), done = std::move(done)](
                             Platform::Http::Outcome outcome) {
                             // If the service is gone by the time the upload ends, done is not
                             // called.
                             if (auto self = weak.lock()) self->uploadEnded(sent, outcome.succeeded(), done);
                         });
}

void Analytics::uploadEnded(const std::vector<unsigned long long>& sent, bool accepted, std::function<void()> done) {
    // Cleared before anything else, as flushLocked below would otherwise refuse to send the next
    // batch.
    flushing_ = false;
    if (accepted) {
        std::set<unsigned long long> gone(sent.begin(), sent.end());
        // Matching by sequence number tolerates records that the 500 limit has already dropped.
        std::erase_if(pending_, [&](const Record& record) { return gone.contains(record.sequence); });
        writeQueueFile();
        if (!pending_.empty()) {
            // Passes done along so that it runs once, after the last batch: 120 waiting records
            // leave as 50, 50 and 20. A failed upload stops the chain, keeps the records and still
            // runs done.
            flushLocked(std::move(done));
            return;
        }
    }
    if (done) done();
}

// Closes the stored day once the calendar has moved past it and queues its summary. A record
// without a text date is left alone here; count replaces it at the next use.
void Analytics::rollOver() {
    auto today = calendarDay(Platform::WallClock::now());
    auto record = prefs()[Settings::analyticsToday];
    if (!record) return;
    auto date = record->find("date");
    if (date == record->end() || !date->is_string() || *date == today) return;
    std::string day = *date;
    auto stored = record->find("counts");
    auto counts = stored != record->end() && isCountTable(*stored) ? *stored : nlohmann::json::object();
    // Removed before the event is queued, so the same day cannot be summarised twice.
    prefs().remove(Settings::analyticsToday);
    if (counts.empty()) return; // a day without a counted use has no summary

    nlohmann::json properties = {{"day", day}};
    // Features not used that day are reported as 0, so each summary has the same set of counts.
    for (auto name : featureNames)
        properties[std::string(name) + "_count"] = counts.value(std::string(name), 0LL);
    auto activeDays = prefs()[Settings::analyticsActiveDays].value_or(std::vector<std::string>{});
    if (auto found = std::find(activeDays.begin(), activeDays.end(), day); found != activeDays.end())
        properties["active_day_index"] = found - activeDays.begin() + 1;
    if (auto first = prefs()[Settings::analyticsFirstUseDay]) {
        auto from = civilDays(*first), to = civilDays(day);
        // A first use on 2024-02-28 and a day of 2024-03-01 give 2, the leap day included. If
        // either day cannot be parsed the value is 0.
        properties["days_since_first_use"] = from && to ? *to - *from : 0;
    }
    enqueue("daily_summary", properties);
}

void Analytics::count(Feature feature) {
    if (!canSend()) return;
    // Must come before today's record is stored below, which would overwrite the counts of an
    // earlier day still waiting for their summary.
    rollOver();
    auto today = calendarDay(Platform::WallClock::now());
    // Stays empty when the stored record is missing, damaged or from another day, so counting
    // starts again from zero.
    auto counts = nlohmann::json::object();
    if (auto record = prefs()[Settings::analyticsToday]) {
        auto date = record->find("date");
        auto stored = record->find("counts");
        if (date != record->end() && *date == today && stored != record->end() && isCountTable(*stored))
            counts = *stored;
    }
    auto name = std::string(rawValue(feature));
    // The settings file may hold any number.
    counts[name] = Platform::Outside::saturatingAdd(counts.value(name, 0LL), 1);
    auto activeDays = prefs()[Settings::analyticsActiveDays].value_or(std::vector<std::string>{});
    // clickAction adds to the daily count only: it makes no day active, sets no first use day and
    // has no first use event.
    if (feature != Feature::clickAction) {
        if (std::find(activeDays.begin(), activeDays.end(), today) == activeDays.end()) {
            activeDays.push_back(today);
            prefs().set(Settings::analyticsActiveDays, activeDays);
        }
        if (!prefs()[Settings::analyticsFirstUseDay]) prefs().set(Settings::analyticsFirstUseDay, today);
    }
    prefs().set(Settings::analyticsToday, {{"date", today}, {"counts", counts}});
    if (feature == Feature::clickAction) return;
    auto reported = prefs()[Settings::analyticsFirstUseFeatures].value_or(std::vector<std::string>{});
    if (std::find(reported.begin(), reported.end(), name) != reported.end()) return;
    reported.push_back(name);
    prefs().set(Settings::analyticsFirstUseFeatures, reported);
    // Today is already in activeDays, so a feature first used on the third active day reports 3.
    enqueue("feature_first_use", {{"feature", name}, {"active_days_so_far", activeDays.size()}});
}

void Analytics::reportPermissions(bool accessibility, bool inputMonitoring) {
    if (!canSend()) return;
    // One digit for each permission, accessibility first: "10" means accessibility granted and
    // input monitoring not. Comparing with the stored text lets only a change through, also across
    // launches.
    std::string state = std::string(accessibility ? "1" : "0") + (inputMonitoring ? "1" : "0");
    if (prefs()[Settings::analyticsPermissionState] == state) return;
    prefs().set(Settings::analyticsPermissionState, state);
    enqueue("permission_state", {{"accessibility", accessibility}, {"input_monitoring", inputMonitoring}});
}

} // namespace Kestrova
