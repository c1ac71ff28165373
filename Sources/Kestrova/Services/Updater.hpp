#pragma once
// The update service: decides whether this copy may update itself at all, runs the update
// framework's standard controller when it may, mirrors the framework's can-check flag for the
// views, offers a user-initiated check (the download page when updating is off), switches the
// development channel and logs and reports the update cycle. Main thread only.

#include "Kestrova/Services/UpdaterFramework.hpp"
#include "Kestrova/Support/Observers.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Kestrova {

class Updater final : public UpdateFramework::UpdaterDelegate,
                      public UpdateFramework::UserDriverDelegate,
                      public std::enable_shared_from_this<Updater> {
  public:
    static Updater& shared();

    void start();
    bool canCheck() const { return canCheck_; }
    // Until the token is dropped: hears every change of `canCheck` and every `announce()`.
    [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> changed) {
        return observers_.add(std::move(changed));
    }
    // Tells the observers that something they show changed (a setting written through the framework).
    void announce() { observers_.notify(); }
    void checkForUpdates();
    bool devBuilds() const;
    void setDevBuilds(bool enabled);
    std::string feedURL() const;
    // Whether an updater runs in this copy.
    bool hasUpdater() const { return controller_ != nullptr; }
    // The running controller, absent while no updater runs.
    UpdateFramework::StandardUpdaterController* controller() const { return controller_.get(); }

    static std::optional<std::string> disabledReason();
    static bool isDevBuild();

    // The framework's questions and notices.
    std::set<std::string> allowedChannels() override;
    void didFinishUpdateCycle(const std::optional<UpdateFramework::Error>& error) override;
    void willInstallUpdate(const UpdateFramework::Item& item) override;
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    void willHandleShowingUpdate() override;

  private:
    std::unique_ptr<UpdateFramework::StandardUpdaterController> controller_;
    bool canCheck_ = false;
    Observers observers_;
};

} // namespace Kestrova
