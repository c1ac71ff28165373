#pragma once
// Usage statistics: anonymous events queued in memory and in the support folder's queue file and
// sent in batches of at most 50 to the statistics service's batch endpoint — every 60 s, as soon
// as 50 are waiting, on request, and once more as the program quits. Besides named events it
// keeps per-day feature counts (one summary per active day), reports each feature's first use
// and every change of the two permissions. Nothing is queued or sent unless `canSend`.
//
// Every state lives on the queue "kestrova.analytics"; each public operation is one
// asynchronous dispatch to it, except `flushAtExit`, which waits at most 1.5 s.

#include "Kestrova/Support/CalendarDay.hpp"
#include "Kestrova/Support/Usage.hpp"
#include "Platform/Dispatch.hpp"

#include "Platform/JsonBox.hpp"

#include <nlohmann/json_fwd.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

class CrashReporter;


class Analytics : public Usage::Recorder, public std::enable_shared_from_this<Analytics> {
  public:
    using Feature = Usage::Feature;
    static std::string_view rawValue(Feature feature);

    // Where and as whom the service sends; `shared` takes the build's settings, a test its own
    // loopback endpoint.
    struct Configuration {
        std::string host; // the batch endpoint's URL
        std::string apiKey;
        std::string releaseBundleIdentifier;
        std::string lib; // the "$lib" tag
        std::string queueFile;
        static Configuration fromBuildSettings();
    };

    struct DebugInfo {
        bool sending = false;
        int pending = 0;
        std::vector<std::string> recent; // newest first, at most 8
    };

    static Analytics& shared();
    static std::shared_ptr<Analytics> sharedPointer();

    Analytics();
    explicit Analytics(Configuration configuration);
    ~Analytics();

    bool canSend() const;
    void start();
    void track(const std::string& event);
    void track(const std::string& event, nlohmann::json properties);
    void use(Feature feature);
    void permissions(bool accessibility, bool inputMonitoring);
    void flushAtExit();
    // `done` runs on the main queue once the upload ended or nothing was sent.
    void flushNow(std::function<void()> done);
    void debugInfo(std::function<void(DebugInfo)> callback);

    const std::shared_ptr<Platform::Queue>& queue() const { return queue_; }
    const Configuration& configuration() const { return configuration_; }

    // What the modes report through the usage seam.
    void recordUse(Feature feature) override { use(feature); }
    void recordEvent(const std::string& event) override { track(event); }

    // The queue file's records as `start` loads them (the newest 500); absent when the file is
    // unreadable: not JSON within its size and nesting bounds, or not an array of objects.
    static std::optional<std::vector<nlohmann::json>> decodeQueueFile(std::string_view bytes);
    // The queue file's text for these records, written whatever text they hold.
    static std::string encodeQueueFile(const std::vector<nlohmann::json>& records);

  private:
    // Records carry a sequence number in memory only, so that a success removes exactly the
    // records that were sent, whatever the 500-record window dropped meanwhile.
    struct Record {
        unsigned long long sequence;
        Platform::JsonBox event;
    };

    void startOnQueue();
    void enqueue(const std::string& event, const nlohmann::json& properties);
    void schedulePersist();
    void writeQueueFile();
    void loadQueueFile();
    void flushLocked(std::function<void()> done);
    void uploadEnded(const std::vector<unsigned long long>& sent, bool accepted, std::function<void()> done);
    void rollOver();
    void count(Feature feature);
    void reportPermissions(bool accessibility, bool inputMonitoring);
    nlohmann::json baseProperties() const;
    std::string installID();

    const Configuration configuration_;
    const std::shared_ptr<Platform::Queue> queue_ = Platform::Queue::serial("kestrova.analytics");
    std::deque<Record> pending_;
    unsigned long long nextSequence_ = 0;
    std::unique_ptr<Platform::Timer> flushTimer_;
    bool persistScheduled_ = false;
    bool flushing_ = false;
    bool started_ = false;
    std::shared_ptr<CrashReporter> metrics_;
};

} // namespace Kestrova
