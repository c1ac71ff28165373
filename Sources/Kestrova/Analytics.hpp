#pragma once
// Usage statistics, the least of them: per-day counts of the product's features, kept in the
// defaults while statistics may be sent. Nothing is queued for sending and nothing is sent yet.
// Starting, events, permission states and the flush at exit are stand-ins that record their
// calls (StandIns.hpp).

#include "Platform/Dispatch.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace Kestrova {

class Analytics : public std::enable_shared_from_this<Analytics> {
  public:
    enum class Feature { edit, click, clickAction, scroll, safari };
    static std::string_view rawValue(Feature feature);

    static Analytics& shared();

    // Statistics may be collected: the release bundle, no KESTROVA_NO_ANALYTICS, `analyticsEnabled`.
    bool canSend() const;
    // Returns at once; counts one use of the feature for today on the statistics queue.
    void use(Feature feature);
    const std::shared_ptr<Platform::Queue>& queue() const { return queue_; }

    void start();
    void track(const std::string& event);
    void permissions(bool accessibility, bool inputMonitoring);
    // Sends what is queued, waiting at most 1.5 s.
    void flushAtExit();

  private:
    void count(Feature feature);

    const std::shared_ptr<Platform::Queue> queue_ = Platform::Queue::serial("kestrova.analytics");
};

} // namespace Kestrova
