#pragma once
// The update service: decides whether this copy may update itself at all, runs the update
// framework's standard controller when it may, mirrors the framework's can-check flag for the
// views, offers a user-initiated check (the download page when updating is off), switches the
// development channel and logs and reports the update cycle. Main thread only.

#include "Kestrova/Services/UpdaterFramework.hpp"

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
    // Hears every change of `canCheck`.
    void observeCanCheck(std::function<void(bool)> observer) { observers_.push_back(std::move(observer)); }
    void checkForUpdates();
    bool devBuilds() const;
    void setDevBuilds(bool enabled);
    std::string feedURL() const;
    // Whether an updater runs in this copy.
    bool hasUpdater() const { return controller_ != nullptr; }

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
    std::vector<std::function<void(bool)>> observers_;
};

} // namespace Kestrova
