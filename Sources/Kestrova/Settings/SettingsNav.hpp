#pragma once
// The settings window's navigation: the current pane with the panes left behind and those gone
// back from. Observers hear every change. Main thread only.

#include "Kestrova/Support/Observers.hpp"
#include "Kestrova/Settings/Pane.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace Kestrova {

class SettingsNav {
  public:
    Pane current = Pane::general;
    std::vector<Pane> back;
    std::vector<Pane> forward;

    // The current pane goes onto the back list and the forward list empties; the same pane is no move.
    void go(Pane pane);
    // Like a browser's history: back to the last pane left (the current one goes forward), and
    // forward again; nothing when the list is empty. Entries stay whether listed or not.
    void goBack();
    void goForward();

    // Until the returned token is dropped.
    [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> changed);

  private:
    Observers observers_;
};

} // namespace Kestrova
