#pragma once
// The first-run window's owner: it makes the window with an `OnboardingModel`, shows the toolkit's
// onboarding root in it, hands the window's key-downs to the model's key handler, keeps the Dock
// icon while the window is open, and takes everything down when the user finishes or closes the
// window. While it is open `active` is set: the event tap leaves every key alone, the Esc tip
// stays hidden and the reopen handler brings this window forward. Main thread only, but `active`.

#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Application.hpp"
#include "Platform/JsonBox.hpp"
#include "Platform/Window.hpp"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace Kestrova {

class OnboardingModel;

class OnboardingController final : public Platform::WindowDelegate,
                                   public std::enable_shared_from_this<OnboardingController> {
  public:
    static OnboardingController& shared();
    // Any thread.
    static bool active();
    // #0A0B12, the window's ground.
    static constexpr Color background{10 / 255.0, 11 / 255.0, 18 / 255.0, 1};
    static constexpr Platform::Size kContentSize{1200, 675};

    // Shows the window, making it (and a model over `resume`) when none is open; an open one is
    // only brought forward and `resume` is not used.
    void show(std::optional<Platform::JsonBox> resume);
    // Removes the key monitor, clears `active`, lets the Dock icon go and orders the window out at
    // once; the window's content and the model go one main-queue turn later, so that a click or
    // key that finished the onboarding returns into living widgets.
    void close();
    void windowWillClose() override;

    std::shared_ptr<Platform::Window> window;
    std::shared_ptr<OnboardingModel> model;
    std::optional<Platform::LocalMonitorToken> monitor;

  private:
    bool takeKey(const Platform::Window* target, const Platform::Event* record);
};

} // namespace Kestrova
