#include "Platform/SafariServices.hpp"

#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"

#include <mutex>

namespace Platform {

namespace {

constexpr const char* kNoSafari = "Safari is not available on this computer.";

class NoSafari final : public SafariServices {
  public:
    void getStateOfSafariExtension(
        const std::string&,
        std::function<void(std::optional<SafariExtensionState>, std::optional<std::string>)> completion) override {
        // Queued instead of called here, so a caller meets the later answer it must expect from
        // Safari too. The completion is moved into the work because the call has returned by then.
        Queue::global()->async([completion = std::move(completion)] { completion(std::nullopt, kNoSafari); });
    }
    void showPreferencesForExtension(const std::string&,
                                     std::function<void(std::optional<std::string>)> completion) override {
        Queue::global()->async([completion = std::move(completion)] { completion(kNoSafari); });
    }
};

// One per world, like every installed service.
struct SafariSlot {
    Lock lock;
    std::shared_ptr<SafariServices> service = std::make_shared<NoSafari>();
};

} // namespace

SafariServices& safariServices() {
    auto& slot = shared<SafariSlot>();
    std::lock_guard held(slot.lock);
    return *slot.service;
}

void installSafariServices(std::shared_ptr<SafariServices> implementation) {
    auto& slot = shared<SafariSlot>();
    std::lock_guard held(slot.lock);
    slot.service = implementation ? std::move(implementation) : std::make_shared<NoSafari>();
}

} // namespace Platform
