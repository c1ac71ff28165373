#pragma once
// Usage statistics, the least of them: per-day counts of the product's features, kept in the
// defaults while statistics may be sent. Nothing is queued for sending and nothing is sent yet.

#include "Platform/Dispatch.hpp"

#include <memory>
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

  private:
    void count(Feature feature);

    const std::shared_ptr<Platform::Queue> queue_ = Platform::Queue::serial("kestrova.analytics");
};

} // namespace Kestrova
