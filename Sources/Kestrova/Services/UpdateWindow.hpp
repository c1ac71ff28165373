#pragma once
// The update framework's own window: one window for a whole cycle that the user sees, showing the
// update found (its version and release notes, Install and Later), then the download's progress,
// then the outcome. Its content is drawn by the toolkit the program installs
// (`installUpdateWindowContent`); without one, the window is there but shows nothing, and the
// model answers as its buttons would. Main thread only.

#include "Kestrova/Services/UpdaterFramework.hpp"
#include "Kestrova/Support/Observers.hpp"
#include "Platform/Window.hpp"

#include <functional>
#include <memory>
#include <string>

namespace Kestrova::UpdateFramework {

class UpdateWindowModel {
  public:
    enum class Phase { found, downloading, result };
    Phase phase = Phase::found;
    UserDriver::Found found;
    long long received = 0, expected = 0;
    UserDriver::Outcome outcome = UserDriver::Outcome::upToDate;
    std::string resultText;

    // The window's texts for what it shows now.
    std::string title() const;
    std::string message() const;
    // The buttons: Install and Later while an update is offered, OK once the cycle ended.
    void install();
    void later();
    void close();
    bool answered() const { return !reply_; }

    [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> changed) {
        return observers_.add(std::move(changed));
    }
    void changed() const { observers_.notify(); }

  private:
    friend class StandardUserDriver;
    std::function<void(bool)> reply_;
    std::function<void()> close_;
    Observers observers_;
};

using UpdateWindowContentMaker =
    std::function<std::shared_ptr<Platform::WindowContent>(std::shared_ptr<UpdateWindowModel> model)>;
// The calling world's toolkit draws the window with this from now on.
void installUpdateWindowContent(UpdateWindowContentMaker maker);

class StandardUserDriver final : public UserDriver,
                                 public Platform::WindowDelegate,
                                 public std::enable_shared_from_this<StandardUserDriver> {
  public:
    explicit StandardUserDriver(std::weak_ptr<UserDriverDelegate> delegate)
        : delegate_(std::move(delegate)) {}
    void showUpdateFound(const Found& found, std::function<void(bool install)> reply) override;
    void showDownloadProgress(long long received, long long expected) override;
    void showResult(Outcome outcome, const std::string& text) override;

    // The open window and its model; absent while none is open.
    std::shared_ptr<Platform::Window> window() const { return window_; }
    std::shared_ptr<UpdateWindowModel> model() const { return window_ ? model_ : nullptr; }

    void windowWillClose() override;

  private:
    // Opens the window (or keeps the open one), brought forward unless `gentle`.
    void present(bool gentle);

    std::weak_ptr<UserDriverDelegate> delegate_;
    std::shared_ptr<Platform::Window> window_;
    std::shared_ptr<UpdateWindowModel> model_;
};

} // namespace Kestrova::UpdateFramework
